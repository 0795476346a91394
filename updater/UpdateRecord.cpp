#include "updater/UpdateRecord.h"

#include <algorithm>

#include "base/PathName.h"
#include "updater/FileReplace.h"
#include "updater/SwaptideCaller.h"
#include "updater/UpdateJob.h"

namespace swt {

namespace {

std::wstring RecordPath(const std::wstring& section) {
    return std::wstring(swaptide_detail::kUpdateKey) + L"\\" + section;
}

void EraseEntryValues(HKEY record, int number) {
    // The source first: a number without its source value is no entry, whatever is left of it.
    ::RegDeleteValueW(record, (std::to_wstring(number) + L"_Source").c_str());
    ::RegDeleteValueW(record, (std::to_wstring(number) + L"_Dest").c_str());
}

}  // namespace

bool TUpdateRecord::IsRecord(const TUpdateJobKey& job) { return job.HasValue(swaptide_detail::kResumeOfValue); }

std::wstring TUpdateRecord::RunOnceName(const std::wstring& section) { return L"!" + section; }

namespace {

std::wstring CommandOf(const std::wstring& exe, const std::wstring& section) {
    return L"\"" + exe + L"\" doit " + section;
}

// The 8.3 form of an existing file's path; empty where the volume keeps no short names.
std::wstring ShortPathOf(const std::wstring& path) {
    const std::wstring longForm = ExtendedPath(path);
    if (longForm.empty()) return {};
    std::wstring buf(longForm.size() + 1, L'\0');
    const DWORD got = ::GetShortPathNameW(longForm.c_str(), buf.data(), static_cast<DWORD>(buf.size()));
    if (got == 0 || got >= buf.size()) return {};
    buf.resize(got);
    // The command names the program as the system's start of a command line reads it.
    constexpr std::wstring_view kLocal = L"\\\\?\\", kUnc = L"\\\\?\\UNC\\";
    if (buf.starts_with(kUnc)) return L"\\\\" + buf.substr(kUnc.size());
    if (buf.starts_with(kLocal)) return buf.substr(kLocal.size());
    return buf;
}

}  // namespace

std::optional<std::wstring> TUpdateRecord::RunOnceCommand(const std::wstring& exe, const std::wstring& section) {
    std::wstring command = CommandOf(exe, section);
    if (command.size() <= kMaxRunOnceChars) return command;
    const std::wstring shortExe = ShortPathOf(exe);
    if (shortExe.empty()) return std::nullopt;
    command = CommandOf(shortExe, section);
    if (command.size() <= kMaxRunOnceChars) return command;
    return std::nullopt;
}

void TUpdateRecord::Claim(const std::wstring& section) {
    if (section.empty() || section[0] != L'{') return;
    wchar_t name[swaptide_detail::kMaxJobNameChars + 32];
    swaptide_detail::ResumeMutexName(section.c_str(), name);
    UniqueHandleT mutex(::CreateMutexW(nullptr, FALSE, name));
    if (mutex) claims_.push_back(std::move(mutex));
}

void TUpdateRecord::Write(const std::wstring& origin, const std::wstring& logFile, const std::wstring& runApp,
                          const std::vector<TRecordEntry>& entries, bool allOrNothing) {
    using namespace swaptide_detail;
    if (entries.empty()) return;
    wchar_t name[39];
    NewJobName(name);
    const std::wstring section = name;
    const std::wstring path = RecordPath(section);
    // Claimed before it exists, so that no caller starts a second updater for it.
    Claim(section);
    bool ok = false;
    {
        UniqueKey key;
        if (::RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, key.put(),
                              nullptr) != ERROR_SUCCESS)
            return;
        int highest = 0;
        for (const TRecordEntry& e : entries) highest = std::max(highest, e.Number);
        // A record never closes or restarts a calling program: no process id, no window.
        ok = SetText(key.get(), L"this_logfile", logFile.c_str()) && SetNumber(key.get(), L"this_processID", 0) &&
             SetNumber(key.get(), L"this_processAPP_FormHandle", 0) && SetText(key.get(), L"runApp", runApp.c_str()) &&
             SetNumber(key.get(), L"count", highest);
        if (ok && allOrNothing) ok = SetText(key.get(), L"allOrNothing", L"1");
        for (const TRecordEntry& e : entries) {
            if (!ok) break;
            const std::wstring n = std::to_wstring(e.Number);
            ok = SetText(key.get(), (n + L"_Source").c_str(), e.Source.c_str()) &&
                 SetText(key.get(), (n + L"_Dest").c_str(), e.Dest.c_str());
        }
        // The mark last: a record cut short by the updater's death is never taken for one.
        ok = ok && SetText(key.get(), kResumeOfValue, origin.c_str());
    }
    if (!ok) {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, path.c_str());
        return;
    }
    section_ = section;
    left_.clear();
    for (const TRecordEntry& e : entries) left_.insert(e.Number);
    SetRunOnce();
}

void TUpdateRecord::Adopt(const std::wstring& section, const std::vector<int>& kept, const std::vector<int>& skipped) {
    section_ = section;
    resumed_ = true;
    left_ = std::set<int>(kept.begin(), kept.end());
    if (left_.empty()) {
        Remove();
        return;
    }
    UniqueKey key;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, RecordPath(section).c_str(), 0, KEY_SET_VALUE, key.put()) == ERROR_SUCCESS)
        for (int number : skipped) EraseEntryValues(key.get(), number);
    // The system may be running the entry that started this run right now: rewriting it would
    // race with its removal after the command. An entry under either name is left alone.
    UniqueKey runOnce;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, kRunOnceKey, 0, KEY_QUERY_VALUE, runOnce.put()) == ERROR_SUCCESS) {
        for (const std::wstring& name : {RunOnceName(section_), section_})
            if (::RegQueryValueExW(runOnce.get(), name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS)
                return;
    }
    SetRunOnce();
}

void TUpdateRecord::NoteFailure(int number, const std::wstring& dest, DWORD error) {
    if (section_.empty() || !resumed_ || !left_.contains(number)) return;
    // A folder in the file's place is refused with the same code; no rights would help there.
    const std::wstring place = ExtendedPath(dest);
    const DWORD attributes = place.empty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW(place.c_str());
    const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    if (error != ERROR_ACCESS_DENIED || folder) {
        denied_.erase(number);
        return;
    }
    if (denied_.empty()) {
        UniqueKey key;
        if (::RegOpenKeyExW(HKEY_CURRENT_USER, RecordPath(section_).c_str(), 0, KEY_SET_VALUE, key.put()) ==
            ERROR_SUCCESS)
            swaptide_detail::SetText(key.get(), swaptide_detail::kNeedsElevationValue, L"1");
    }
    denied_.insert(number);
}

void TUpdateRecord::EntryDone(int number) {
    if (section_.empty() || left_.erase(number) == 0) return;
    denied_.erase(number);
    if (left_.empty()) {
        Remove();
        return;
    }
    UniqueKey key;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, RecordPath(section_).c_str(), 0, KEY_SET_VALUE, key.put()) ==
        ERROR_SUCCESS)
        EraseEntryValues(key.get(), number);
}

bool TUpdateRecord::MarkSweep(bool begun) {
    // No record (nothing could be kept): the sweep is not held back for it.
    if (section_.empty()) return true;
    UniqueKey key;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, RecordPath(section_).c_str(), 0, KEY_SET_VALUE, key.put()) != ERROR_SUCCESS)
        return false;
    const bool set = begun ? swaptide_detail::SetText(key.get(), L"sweepBegun", L"1")
                           : ::RegDeleteValueW(key.get(), L"sweepBegun") == ERROR_SUCCESS;
    return set && ::RegFlushKey(key.get()) == ERROR_SUCCESS;
}

TUpdateRecord::TEnd TUpdateRecord::Discard() {
    const size_t left = left_.size();
    if (section_.empty()) return {};
    // Giving up here would leave the installation half old, half new for good: the record waits
    // for a run with the rights it needs (the caller header's elevated start, or the next logon).
    if (!denied_.empty()) return {0, left};
    Remove();
    return {left, 0};
}

void TUpdateRecord::SetRunOnce() {
    UniqueKey runOnce;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, kRunOnceKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, runOnce.put(),
                          nullptr) != ERROR_SUCCESS)
        return;
    // A command the system would cut off is not written: the record is then finished only by the
    // caller header's SwaptideResumePending.
    if (const std::optional<std::wstring> command = RunOnceCommand(OwnExecutablePath(), section_))
        swaptide_detail::SetText(runOnce.get(), RunOnceName(section_).c_str(), command->c_str());
}

void TUpdateRecord::Remove() {
    // The record first: a run-once entry left without it starts an updater that finds no job and
    // ends at once.
    ::RegDeleteTreeW(HKEY_CURRENT_USER, RecordPath(section_).c_str());
    UniqueKey runOnce;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, kRunOnceKey, 0, KEY_SET_VALUE, runOnce.put()) == ERROR_SUCCESS) {
        ::RegDeleteValueW(runOnce.get(), RunOnceName(section_).c_str());
        ::RegDeleteValueW(runOnce.get(), section_.c_str());  // an older updater's name
    }
    section_.clear();
    left_.clear();
    denied_.clear();
}

}  // namespace swt
