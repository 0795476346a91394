#include "updater/FileReplace.h"

#include <algorithm>
#include <vector>

#include "base/UniqueHandle.h"
#include "updater/CopySeam.h"

namespace swt {

namespace {

constexpr wchar_t kSetAsideSuffix[] = L".swtold";

// The copy's block size: large enough that a big file goes at the disk's pace, small enough that a
// stop (TCopyControl::Cancel) is heard soon.
constexpr DWORD kCopyBlock = 1u << 20;

// The attributes the installed file keeps when the new file takes its place. Read-only is not
// among them: on Windows a read-only file refuses the replacing rename, and every later update of
// it would fail.
// (A new file is marked for archiving anyway.)
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// FileRenameInfoEx (Windows 10 1709 on) and its flags, which older headers lack.
constexpr int kFileRenameInfoEx = 22;
constexpr DWORD kRenameReplaceIfExists = 0x1;
constexpr DWORD kRenamePosixSemantics = 0x2;
constexpr DWORD kRenameIgnoreReadOnly = 0x40;

struct TRenameInfoEx {
    DWORD Flags;
    HANDLE RootDirectory;
    DWORD FileNameLength;
    WCHAR FileName[1];
};

TPlaceResult Failed(DWORD error) { return {TPlaceOutcome::Failed, error ? error : ERROR_GEN_FAILURE}; }

bool IsHeldError(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_USER_MAPPED_FILE;
}

// A refusal of dest itself: Held when the error says that a process holds it.
TPlaceResult Refused(DWORD error) { return IsHeldError(error) ? TPlaceResult{TPlaceOutcome::Held, error} : Failed(error); }

uint64_t SizeOf(const BY_HANDLE_FILE_INFORMATION& info) {
    return (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
}
uint64_t IndexOf(const BY_HANDLE_FILE_INFORMATION& info) {
    return (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
}
bool SameTime(const FILETIME& a, const FILETIME& b) {
    return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

// Size, last write time and attributes of the file at path, without opening it.
bool FactsOf(const std::wstring& path, WIN32_FILE_ATTRIBUTE_DATA& facts) {
    return ::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &facts) != 0;
}
bool SameSizeAndTime(const WIN32_FILE_ATTRIBUTE_DATA& facts, const BY_HANDLE_FILE_INFORMATION& info) {
    return facts.nFileSizeHigh == info.nFileSizeHigh && facts.nFileSizeLow == info.nFileSizeLow &&
           SameTime(facts.ftLastWriteTime, info.ftLastWriteTime);
}

// What the file at path is, asking for no access: readable beside any holder, folders included.
bool InfoOf(const std::wstring& path, BY_HANDLE_FILE_INFORMATION& info) {
    UniqueFile f(::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return f && ::GetFileInformationByHandle(f.get(), &info);
}

// Removes a file of the updater's own making, read-only or not; false when it is still there.
bool RemoveFile(const std::wstring& path) {
    if (::DeleteFileW(path.c_str()) || ::GetLastError() == ERROR_FILE_NOT_FOUND) return true;
    ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    return ::DeleteFileW(path.c_str()) || ::GetLastError() == ERROR_FILE_NOT_FOUND;
}

// 0 when dest opens for writing beside every process that holds it (all of them share write
// access), else the reason it does not.
DWORD WriteRefusal(const std::wstring& dest) {
    UniqueFile f(::CreateFileW(dest.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return f ? 0 : ::GetLastError();
}

// Whether another process has the new file open in a way that keeps it from being renamed (a
// scanner looking at it without delete sharing).
bool TempHeld(const std::wstring& temp) {
    UniqueFile f(::CreateFileW(temp.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return !f && IsHeldError(::GetLastError());
}

// The rename that replaces a destination other processes hold open with delete sharing (their
// handles go on reading the old file); asks for no write-through of its own, so the new name is
// flushed through the handle afterwards, as MoveFileEx's MOVEFILE_WRITE_THROUGH does. Remembers
// when the system does not offer it (before Windows 10 1709, some file systems, Wine).
std::atomic<bool> g_posixRenameRefused{false};

bool PosixRename(const std::wstring& temp, const std::wstring& dest, DWORD& error) {
    if (g_posixRenameRefused.load()) return false;
    UniqueFile f(::CreateFileW(temp.c_str(), DELETE | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!f) {
        error = ::GetLastError();
        return false;
    }
    const DWORD nameBytes = static_cast<DWORD>(dest.size() * sizeof(wchar_t));
    std::vector<unsigned char> buffer(sizeof(TRenameInfoEx) + nameBytes);
    auto* info = reinterpret_cast<TRenameInfoEx*>(buffer.data());
    info->Flags = kRenameReplaceIfExists | kRenamePosixSemantics | kRenameIgnoreReadOnly;
    info->RootDirectory = nullptr;
    info->FileNameLength = nameBytes;
    std::copy(dest.begin(), dest.end(), info->FileName);
    if (::SetFileInformationByHandle(f.get(), static_cast<FILE_INFO_BY_HANDLE_CLASS>(kFileRenameInfoEx), info,
                                     static_cast<DWORD>(buffer.size()))) {
        ::FlushFileBuffers(f.get());
        return true;
    }
    const DWORD refusal = ::GetLastError();
    if (refusal == ERROR_INVALID_PARAMETER || refusal == ERROR_NOT_SUPPORTED || refusal == ERROR_INVALID_FUNCTION ||
        refusal == ERROR_CALL_NOT_IMPLEMENTED)
        g_posixRenameRefused = true;  // not offered here: the plain replacing rename alone from now on
    else
        error = refusal;
    return false;
}

// One try of the replacing rename temp -> dest, written through; 0 or the system's refusal.
DWORD RenameOnce(const std::wstring& temp, const std::wstring& dest) {
    NoteCopyStep(TCopyStep::Rename, dest);
    if (const DWORD refused = RenameRefusedForTest(temp, dest)) return refused;
    if (::MoveFileExW(temp.c_str(), dest.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
    DWORD error = ::GetLastError();
    // Refused while dest is open (with delete sharing) or read-only: the rename made for that.
    if ((error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) && PosixRename(temp, dest, error)) return 0;
    return error;
}

// Copies what is left to read of in into out, block by block; stops early when told to. 0, or
// the error (ERROR_REQUEST_ABORTED when stopped).
DWORD CopyData(HANDLE in, HANDLE out, uint64_t size, const TCopyControl& control) {
    std::vector<char> block(static_cast<size_t>(std::min<uint64_t>(std::max<uint64_t>(size, 1), kCopyBlock)));
    uint64_t copied = 0;
    while (copied < size) {
        if (control.Cancel && control.Cancel->load()) return ERROR_REQUEST_ABORTED;
        DWORD got = 0, written = 0;
        const DWORD want = static_cast<DWORD>(std::min<uint64_t>(size - copied, block.size()));
        if (!::ReadFile(in, block.data(), want, &got, nullptr)) return ::GetLastError();
        if (got == 0) return ERROR_HANDLE_EOF;  // shorter than it said: no whole copy
        if (!::WriteFile(out, block.data(), got, &written, nullptr)) return ::GetLastError();
        if (written != got) return ERROR_DISK_FULL;
        copied += got;
        if (control.Progress) {
            try {
                control.Progress(copied, size);
            } catch (...) {
                // Following the copy is a side matter: the copy goes on.
            }
        }
    }
    return 0;
}

// Writes the whole source (open as in, described by info) to temp with the given attributes, its
// data flushed to the disk, and then its last write time set to the source's: a file at temp with
// the source's size and last write time is a whole copy that reached the disk, also for a later
// run that finds it. 0 or the error; made: what the copy is.
DWORD MakeCopy(HANDLE in, const BY_HANDLE_FILE_INFORMATION& info, const std::wstring& temp, DWORD attributes,
               const TCopyControl& control, BY_HANDLE_FILE_INFORMATION& made) {
    NoteCopyStep(TCopyStep::Copy, temp);
    const DWORD flags = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
    UniqueFile out(::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, flags, nullptr));
    if (!out && ::GetLastError() == ERROR_ACCESS_DENIED) {
        // A leftover of a killed run with the read-only (or hidden) flag of its source.
        ::SetFileAttributesW(temp.c_str(), FILE_ATTRIBUTE_NORMAL);
        out.reset(::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, flags, nullptr));
    }
    if (!out) return ::GetLastError();
    if (const DWORD error = CopyData(in, out.get(), SizeOf(info), control)) return error;
    NoteCopyStep(TCopyStep::Flush, temp);
    if (!::FlushFileBuffers(out.get())) return ::GetLastError();
    if (!::SetFileTime(out.get(), nullptr, nullptr, &info.ftLastWriteTime) ||
        !::GetFileInformationByHandle(out.get(), &made))
        return ::GetLastError();
    return 0;
}

// Whether temp holds a whole copy of the source described by info: kept from an earlier pass
// (then it is still the very file made then, from this very source), or found after a run that
// was killed (then its size and last write time are the source's, which MakeCopy sets only once
// the data are on the disk).
bool KeptCopyFits(const std::wstring& temp, const TKeptCopy& kept, const BY_HANDLE_FILE_INFORMATION& source,
                  BY_HANDLE_FILE_INFORMATION& found) {
    // Most entries have none: a look without opening first.
    WIN32_FILE_ATTRIBUTE_DATA facts{};
    if (!FactsOf(temp, facts) || (facts.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !SameSizeAndTime(facts, source))
        return false;
    if (!InfoOf(temp, found) || SizeOf(found) != SizeOf(source) ||
        !SameTime(found.ftLastWriteTime, source.ftLastWriteTime))
        return false;
    if (!kept.Whole) return true;
    return kept.SourceSize == SizeOf(source) && SameTime(kept.SourceWriteTime, source.ftLastWriteTime) &&
           kept.SourceVolume == source.dwVolumeSerialNumber && kept.SourceIndex == IndexOf(source) &&
           kept.CopyVolume == found.dwVolumeSerialNumber && kept.CopyIndex == IndexOf(found);
}

// The running executable dest is renamed aside and temp takes its place; when temp cannot take
// it, the old one goes back. The old one cannot be removed while this program runs from it.
TPlaceResult PutAsideAndPlace(const std::wstring& temp, const std::wstring& dest) {
    std::wstring aside = SetAsideName(dest);
    // A copy an earlier run set aside and that no program runs from any more is removed; one
    // still running keeps its name and this one gets a name of its own.
    if (!RemoveFile(aside)) aside = dest + L"." + std::to_wstring(::GetCurrentProcessId()) + kSetAsideSuffix;
    if (!RemoveFile(aside) || !::MoveFileExW(dest.c_str(), aside.c_str(), MOVEFILE_WRITE_THROUGH))
        return Refused(::GetLastError());
    if (!::MoveFileExW(temp.c_str(), dest.c_str(), MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = ::GetLastError();
        ::MoveFileExW(aside.c_str(), dest.c_str(), MOVEFILE_WRITE_THROUGH);
        return Refused(error);
    }
    // Should no later run come, the system removes it at its next restart (where it lets us).
    ::MoveFileExW(aside.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    return {TPlaceOutcome::Placed, 0};
}

// The one case where the new file is written over the installed one instead of taking its name:
// dest's holders refuse the rename (they do not share delete access, so no rename of any kind
// can replace it while they hold it) but share write access, which says that they expect the file
// to change under them. Waiting for them may take until they end (a service, a program that keeps
// its data file open); writing over dest is what they allow. A kill or power cut in the middle of
// it leaves dest torn, which cannot be avoided for such a file: the data come from the whole,
// flushed copy at temp and are flushed again at the end, so the window is as short as the write.
TPlaceResult WriteOverDest(const std::wstring& temp, const std::wstring& dest, DWORD keptAttributes) {
    UniqueFile in(::CreateFileW(temp.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!in || !::GetFileInformationByHandle(in.get(), &info)) return Failed(::GetLastError());
    // Cut to nothing first, as a copy onto it would: a file mapped into a process's memory refuses
    // that (ERROR_USER_MAPPED_FILE) before a byte is written, and stays held.
    UniqueFile out(::CreateFileW(dest.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out) return Refused(::GetLastError());
    DWORD error = CopyData(in.get(), out.get(), SizeOf(info), {});
    if (!error) {
        NoteCopyStep(TCopyStep::Flush, dest);
        ::SetFileTime(out.get(), nullptr, nullptr, &info.ftLastWriteTime);
        if (!::FlushFileBuffers(out.get())) error = ::GetLastError();
    }
    out.reset();
    if (error) return Refused(error);
    ::SetFileAttributesW(dest.c_str(), keptAttributes ? keptAttributes : FILE_ATTRIBUTE_NORMAL);
    in.reset();
    RemoveFile(temp);
    return {TPlaceOutcome::Placed, 0};
}

// Puts the whole copy at temp in place of dest (described by destInfo when destExists).
TPlaceResult PlaceCopy(const std::wstring& temp, const std::wstring& dest, bool destExists, DWORD destAttributes,
                       bool lastTry) {
    // Windows refuses a replacing rename onto a read-only file: its flag goes first and comes back
    // when the new file does not take the name.
    const bool readOnly = destExists && (destAttributes & FILE_ATTRIBUTE_READONLY);
    if (readOnly) ::SetFileAttributesW(dest.c_str(), destAttributes & ~FILE_ATTRIBUTE_READONLY);
    const auto restoreReadOnly = [&] {
        if (readOnly) ::SetFileAttributesW(dest.c_str(), destAttributes);
    };
    DWORD error = RenameOnce(temp, dest);
    if (!error) return {TPlaceOutcome::Placed, 0};
    if (SameFile(dest, OwnExecutablePath())) {
        TPlaceResult aside = PutAsideAndPlace(temp, dest);
        if (!aside.Done()) restoreReadOnly();
        return aside;
    }
    // A scanner on the new file lets go within a moment; so may a holder of dest that would let
    // the new file be written over it, and a rename is always better than that: the caller tries
    // again shortly (Busy). A holder of dest that lets no writer in is not waited for.
    if (!lastTry && (TempHeld(temp) || WriteRefusal(dest) == 0)) {
        restoreReadOnly();
        return {TPlaceOutcome::Busy, error};
    }
    // Still on the new file: the destination is not what refuses, so nothing is written over it.
    if (TempHeld(temp)) {
        restoreReadOnly();
        return {TPlaceOutcome::Held, ERROR_SHARING_VIOLATION};
    }
    const DWORD refusal = destExists ? WriteRefusal(dest) : error;
    if (refusal != 0) {
        restoreReadOnly();
        return Refused(refusal == ERROR_FILE_NOT_FOUND ? error : refusal);
    }
    TPlaceResult over = WriteOverDest(temp, dest, destAttributes & kKeptAttributes);
    if (!over.Done()) restoreReadOnly();
    return over;
}

}  // namespace

std::wstring ReplacementTempName(const std::wstring& dest) { return dest + L".swtnew"; }

std::wstring SetAsideName(const std::wstring& exe) { return exe + kSetAsideSuffix; }

bool SameFile(const std::wstring& a, const std::wstring& b) {
    BY_HANDLE_FILE_INFORMATION info[2]{};
    const std::wstring* paths[2] = {&a, &b};
    for (int i = 0; i < 2; ++i) {
        const std::wstring path = ExtendedPath(*paths[i]);
        // No access asked: the identity can be read beside any holder.
        if (path.empty() || !InfoOf(path, info[i])) return false;
    }
    return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber && IndexOf(info[0]) == IndexOf(info[1]);
}

TPlaceResult PutFileInPlace(const std::wstring& sourcePath, const std::wstring& destPath) {
    TKeptCopy kept;
    const TPlaceResult result = PutFileInPlace(sourcePath, destPath, kept, {});
    // Nobody keeps the copy for a later try.
    if (!result.Done()) DiscardKeptCopy(destPath, kept);
    return result;
}

void DiscardKeptCopy(const std::wstring& dest, TKeptCopy& kept) {
    kept = {};
    const std::wstring path = ExtendedPath(dest);
    if (!path.empty()) RemoveFile(ReplacementTempName(path));
}

namespace {

// PutFileInPlace and KeepCopy: the copy, then (place) the rename.
TPlaceResult CopyAndPlace(const std::wstring& sourcePath, const std::wstring& destPath, TKeptCopy& kept,
                          const TCopyControl& control, bool place) {
    const std::wstring source = ExtendedPath(sourcePath), dest = ExtendedPath(destPath);
    if (source.empty() || dest.empty()) return Failed(ERROR_INVALID_NAME);
    // The source is opened once: what it is tells whether a kept copy is still its copy, and the
    // copy reads it through this handle. Nobody writes to it meanwhile.
    UniqueFile in(::CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr));
    BY_HANDLE_FILE_INFORMATION sourceInfo{};
    if (!in || !::GetFileInformationByHandle(in.get(), &sourceInfo)) {
        const DWORD error = ::GetLastError();
        // The source may be the destination itself, held by a process that lets no reader in.
        if (SameFile(source, dest)) return {TPlaceOutcome::AlreadyInPlace, 0};
        return Failed(error);
    }
    WIN32_FILE_ATTRIBUTE_DATA destFacts{};
    const bool destExists = FactsOf(dest, destFacts);
    const DWORD destError = destExists ? 0 : ::GetLastError();
    const DWORD destAttributes = destExists ? destFacts.dwFileAttributes : 0;
    // A folder is no file to replace; the system's own answer for copying onto one.
    if (destAttributes & FILE_ATTRIBUTE_DIRECTORY) return Failed(ERROR_ACCESS_DENIED);
    // Copying a file onto itself through the temporary name would leave it in place, and the
    // caller would then delete it as the source. Only a file of the source's size and last write
    // time can be it; only such a one is opened to see.
    BY_HANDLE_FILE_INFORMATION destInfo{};
    if (destExists && SameSizeAndTime(destFacts, sourceInfo) && InfoOf(dest, destInfo) &&
        destInfo.dwVolumeSerialNumber == sourceInfo.dwVolumeSerialNumber && IndexOf(destInfo) == IndexOf(sourceInfo))
        return {TPlaceOutcome::AlreadyInPlace, 0};
    // A folder that cannot be made is ignored: the copy then fails on its own.
    if (!destExists && destError == ERROR_PATH_NOT_FOUND) CreateFolderChain(FolderOf(dest));
    const DWORD keptAttributes = destAttributes & kKeptAttributes;

    const std::wstring temp = ReplacementTempName(dest);
    BY_HANDLE_FILE_INFORMATION copy{};
    if (!KeptCopyFits(temp, kept, sourceInfo, copy)) {
        kept = {};
        if (const DWORD error = MakeCopy(in.get(), sourceInfo, temp, keptAttributes, control, copy)) {
            // Disk full, no access, source gone, stopped: the destination has not been touched.
            RemoveFile(temp);
            if (error == ERROR_REQUEST_ABORTED && control.Cancel && control.Cancel->load())
                return {TPlaceOutcome::Cancelled, error};
            return Failed(error);
        }
    } else if ((copy.dwFileAttributes & kKeptAttributes) != keptAttributes ||
               (copy.dwFileAttributes & FILE_ATTRIBUTE_READONLY)) {
        // The destination's attributes changed since the copy was made.
        ::SetFileAttributesW(temp.c_str(), keptAttributes ? keptAttributes : FILE_ATTRIBUTE_NORMAL);
    }
    in.reset();
    kept.Whole = true;
    kept.SourceSize = SizeOf(sourceInfo);
    kept.SourceWriteTime = sourceInfo.ftLastWriteTime;
    kept.SourceVolume = sourceInfo.dwVolumeSerialNumber;
    kept.SourceIndex = IndexOf(sourceInfo);
    kept.CopyVolume = copy.dwVolumeSerialNumber;
    kept.CopyIndex = IndexOf(copy);
    if (!place) return {TPlaceOutcome::Kept, 0};

    const TPlaceResult placed = PlaceCopy(temp, dest, destExists, destAttributes, control.LastTry);
    // In place, the copy is gone (it took dest's name, or was written over it); else it is kept
    // whole for the next try.
    if (placed.Done()) kept = {};
    return placed;
}

}  // namespace

TPlaceResult PutFileInPlace(const std::wstring& source, const std::wstring& dest, TKeptCopy& kept,
                            const TCopyControl& control) {
    return CopyAndPlace(source, dest, kept, control, true);
}

TPlaceResult KeepCopy(const std::wstring& source, const std::wstring& dest, TKeptCopy& kept,
                      const TCopyControl& control) {
    return CopyAndPlace(source, dest, kept, control, false);
}

std::wstring OwnExecutablePath() {
    std::wstring buf(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 6; ++attempt) {
        const DWORD got = ::GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (got == 0) return {};
        if (got < buf.size()) {
            buf.resize(got);
            return buf;
        }
        buf.resize(buf.size() * 4);
    }
    return {};
}

void RemoveSetAsideFiles(const std::wstring& exe) {
    if (exe.empty()) return;
    const std::wstring folder = FolderOf(exe);
    WIN32_FIND_DATAW found{};
    UniqueFind find(::FindFirstFileW((ExtendedPath(exe) + L"*" + kSetAsideSuffix).c_str(), &found));
    if (!find) return;
    // Removing while listing: at most as many rounds as a folder can sensibly hold of them.
    for (int n = 0; n < 1000; ++n) {
        RemoveFile(ExtendedPath(folder + L"\\" + found.cFileName));
        if (!::FindNextFileW(find.get(), &found)) break;
    }
}

}  // namespace swt
