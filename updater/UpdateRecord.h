// The record of what an update run has left to do, kept so that an interrupted update finishes
// later instead of being lost: a job like any other (same value names, readable with regedit)
// under a new name "{GUID}" in HKCU\Software\Veltra Software\Update, marked by "resumeOf" (the
// job it was kept of), and a RunOnce entry of the same name that runs "<updater>" doit <name> at
// the next logon. A run that resumes such a record takes it over instead of writing a new one.
#pragma once
#include <windows.h>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/UniqueHandle.h"

namespace swt {

class TUpdateJobKey;

// One entry to keep: its number in the job (the record keeps it) and its paths.
struct TRecordEntry {
    int Number = 0;
    std::wstring Source;
    std::wstring Dest;
};

class TUpdateRecord {
public:
    // The key of the current user's run-once list.
    static constexpr const wchar_t* kRunOnceKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

    TUpdateRecord() = default;
    TUpdateRecord(const TUpdateRecord&) = delete;
    TUpdateRecord& operator=(const TUpdateRecord&) = delete;

    // The system runs a run-once command of at most this many characters.
    static constexpr size_t kMaxRunOnceChars = 260;
    // The log line of a run that ends with a record kept for lack of rights, and the number left.
    static constexpr const wchar_t* kKeptForElevationLine =
        L"ENDE, Fortsetzung braucht Administratorrechte, Dateien nicht ersetzt: ";

    // What is left of the record when the run gives up.
    struct TEnd {
        size_t Dropped = 0;  // entries given up with the record
        size_t Kept = 0;     // entries kept for a run with administrator rights
    };

    // Whether the job is a record kept of an interrupted run.
    static bool IsRecord(const TUpdateJobKey& job);
    // The name of a record's run-once entry: "!" and the record's name. Updaters before it named
    // the entry like the record; both names are removed with the record.
    static std::wstring RunOnceName(const std::wstring& section);
    // The command of a record's run-once entry: "<exe>" doit <section>, through the short form of
    // the updater's path when the long one would pass kMaxRunOnceChars; none when even that is
    // too long (the system would start a cut-off command).
    static std::optional<std::wstring> RunOnceCommand(const std::wstring& exe, const std::wstring& section);

    // Holds the mutex that tells callers (SwaptideResumePending) an updater runs the job
    // `section`, for the rest of the process's life; a section that is no "{...}" name cannot be
    // a record and takes none.
    void Claim(const std::wstring& section);
    // Before the job `origin` is erased: writes a new record of the entries with the job's log and
    // command line, and its run-once entry. Nothing is kept when there are no entries or when the
    // registry refuses (a half-written record is removed again).
    // allOrNothing: the record is kept as such a job too ("allOrNothing").
    void Write(const std::wstring& origin, const std::wstring& logFile, const std::wstring& runApp,
               const std::vector<TRecordEntry>& entries, bool allOrNothing = false);
    // Before the first rename of an all-or-nothing sweep: "sweepBegun" is set and flushed to the
    // disk, so that a run that resumes the record completes the sweep instead of starting over;
    // begun false (the sweep was undone) takes the mark back. False when the registry refused
    // (the sweep then does not begin).
    bool MarkSweep(bool begun);
    // A run of the record `section` takes it over with the entries `kept`; the `skipped` ones
    // (their sources are gone: done before the interruption) are erased. The run-once entry it was
    // started from stays as it is; only where there is none (an older updater's entry, which the
    // system removed before it started the command) a new one is set. Nothing kept: the record
    // goes.
    void Adopt(const std::wstring& section, const std::vector<int>& kept, const std::vector<int>& skipped);
    // Entry `number` could not be put in place at `dest` for the reason `error` (no holder in the
    // way). A resumed record whose file the system refuses for lack of rights (ERROR_ACCESS_DENIED
    // where no folder stands in the file's place: an installation an elevated run wrote, resumed
    // at the user's ordinary rights) is marked for a run with administrator rights (the value
    // "needsElevation", which the caller header reads).
    void NoteFailure(int number, const std::wstring& dest, DWORD error);
    // Whether an entry left was so refused at its last try.
    bool NeedsElevation() const { return !denied_.empty(); }
    // Entry `number` is in place: its values go; with the last one the record and its run-once
    // entry go too.
    void EntryDone(int number);
    // The run ends by the user's or the time limit's choice: record and run-once entry go, unless
    // an entry left was refused for lack of rights: then both stay for a run that has them.
    TEnd Discard();

    const std::wstring& Section() const { return section_; }
    size_t Left() const { return left_.size(); }

private:
    void SetRunOnce();
    void Remove();

    std::wstring section_;  // empty while there is no record
    std::set<int> left_;
    // Resumed records only: the entries left that the system refused for lack of rights.
    bool resumed_ = false;
    std::set<int> denied_;
    // The mutexes of the job this run was started for and of the record it wrote.
    std::vector<UniqueHandleT> claims_;
};

}  // namespace swt
