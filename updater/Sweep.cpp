#include "updater/Sweep.h"

#include "base/PathName.h"
#include "updater/CopySeam.h"
#include "updater/FileReplace.h"

namespace swt {

namespace {

constexpr DWORD kNoFile = INVALID_FILE_ATTRIBUTES;

DWORD AttributesOf(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()); }
bool Exists(const std::wstring& path) { return AttributesOf(path) != kNoFile; }

// A rename whose new name is on disk before it returns; never onto an existing file: whatever
// stands in the way (a file a process made meanwhile) stops the sweep instead of being replaced.
bool Rename(const std::wstring& from, const std::wstring& to) {
    NoteCopyStep(TCopyStep::Sweep, to);
    if (const DWORD refused = RenameRefusedForTest(from, to)) {
        ::SetLastError(refused);
        return false;
    }
    return ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) != FALSE;
}

// Removes a file of the updater's own making, read-only or not; true when it is gone.
bool RemoveOwnFile(const std::wstring& path) {
    ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    return ::DeleteFileW(path.c_str()) || ::GetLastError() == ERROR_FILE_NOT_FOUND;
}

// The three names of one destination, in their long-path form.
struct TSweepNames {
    std::wstring Dest, Kept, Aside;
    explicit TSweepNames(const std::wstring& dest)
        : Dest(ExtendedPath(dest)), Kept(ReplacementTempName(Dest)), Aside(SetAsideName(Dest)) {}
};

// How far the sweep got with one destination.
struct TSweepStep {
    TSweepNames Names;
    bool SetAside = false;  // the installed file lies under Aside
    bool Placed = false;    // the new file has the destination's name
    DWORD KeptAttributes = kNoFile;
};

TSweepResult Stopped(TSweepOutcome outcome, size_t at, DWORD error) {
    return {outcome, at, error ? error : ERROR_GEN_FAILURE};
}

// Undoes one destination's step: the new file back to its kept name, the old one back to its
// own. False when a rename is refused.
bool UndoStep(TSweepStep& step) {
    if (step.Placed) {
        if (!Rename(step.Names.Dest, step.Names.Kept)) return false;
        step.Placed = false;
        if (step.KeptAttributes != kNoFile) ::SetFileAttributesW(step.Names.Kept.c_str(), step.KeptAttributes);
    }
    if (step.SetAside) {
        if (!Rename(step.Names.Aside, step.Names.Dest)) return false;
        step.SetAside = false;
    }
    return true;
}

// Sets the installed file aside (when there is one) and puts the kept copy in its place; the
// new file keeps the installed file's attributes. 0, or the error of the rename that was refused.
DWORD SweepStep(TSweepStep& step) {
    const TSweepNames& n = step.Names;
    step.KeptAttributes = AttributesOf(n.Kept);
    if (step.KeptAttributes == kNoFile) return ERROR_FILE_NOT_FOUND;
    const DWORD installed = AttributesOf(n.Dest);
    if (installed != kNoFile) {
        // An old file an earlier sweep left aside goes first: the name is the sweep's own.
        if (!RemoveOwnFile(n.Aside)) return ::GetLastError();
        if (!Rename(n.Dest, n.Aside)) return ::GetLastError();
        step.SetAside = true;
    }
    if (!Rename(n.Kept, n.Dest)) return ::GetLastError();
    step.Placed = true;
    // The kept copy already carries what the installed file passes on (hidden, system, not
    // indexed), never its read-only flag: a read-only file would refuse the next update.
    return 0;
}

// Undoes every step taken, last first; the destination at which undoing failed, if any.
bool UndoSteps(std::vector<TSweepStep>& steps, size_t& failedAt) {
    bool whole = true;
    for (size_t i = steps.size(); i-- > 0;) {
        if (!UndoStep(steps[i]) && whole) {
            whole = false;
            failedAt = i;
        }
    }
    return whole;
}

}  // namespace

TSweepResult SweepIntoPlace(const std::vector<std::wstring>& dests) {
    std::vector<TSweepStep> steps;
    steps.reserve(dests.size());
    for (size_t i = 0; i < dests.size(); ++i) {
        steps.push_back({TSweepNames(dests[i])});
        if (steps.back().Names.Dest.empty()) return Stopped(TSweepOutcome::Undone, i, ERROR_INVALID_NAME);
        // Every kept copy is there before anything moves.
        if (!Exists(steps.back().Names.Kept)) return Stopped(TSweepOutcome::Undone, i, ERROR_FILE_NOT_FOUND);
    }
    for (size_t i = 0; i < steps.size(); ++i) {
        const DWORD error = SweepStep(steps[i]);
        if (error == 0) continue;
        size_t undoFailedAt = i;
        // A refused rename leaves its own step half done at most; undoing it goes with the rest.
        if (UndoSteps(steps, undoFailedAt)) return Stopped(TSweepOutcome::Undone, i, error);
        return Stopped(TSweepOutcome::Failed, undoFailedAt, ::GetLastError());
    }
    return {TSweepOutcome::Done, 0, 0};
}

TSweepResult CompleteInterruptedSweep(const std::vector<std::wstring>& dests) {
    std::vector<TSweepStep> steps;
    steps.reserve(dests.size());
    bool completable = true;
    for (const std::wstring& dest : dests) {
        steps.push_back({TSweepNames(dest)});
        const TSweepNames& n = steps.back().Names;
        // A destination with neither its new file nor its kept copy cannot be completed.
        if (n.Dest.empty() || (!Exists(n.Kept) && !Exists(n.Dest))) completable = false;
    }
    if (completable) {
        // Roll forward: what still has its kept copy is swept; what has none is in place already.
        // A rename refused on the way (a process holds a destination by now) turns it into the
        // undo below, from what then lies on disk.
        bool rolled = true;
        for (size_t i = 0; i < steps.size() && rolled; ++i) {
            TSweepStep& step = steps[i];
            if (!Exists(step.Names.Kept)) continue;
            if (!Exists(step.Names.Dest)) {
                // Set aside before the interruption: the new file takes the free name.
                if (!Rename(step.Names.Kept, step.Names.Dest)) {
                    rolled = false;
                    continue;
                }
                continue;
            }
            if (SweepStep(step) != 0) rolled = false;
        }
        if (rolled) return {TSweepOutcome::Done, 0, 0};
    }
    // Undo, from the files on disk: a destination without its kept copy holds its new file (or
    // nothing), and the old file, if it had one, lies aside.
    for (TSweepStep& step : steps) {
        const TSweepNames& n = step.Names;
        if (n.Dest.empty()) continue;
        const bool kept = Exists(n.Kept), installed = Exists(n.Dest), aside = Exists(n.Aside);
        step.Placed = !kept && installed;
        step.SetAside = aside && (!installed || step.Placed);
    }
    size_t failedAt = 0;
    if (UndoSteps(steps, failedAt)) return {TSweepOutcome::Undone, 0, 0};
    return Stopped(TSweepOutcome::Failed, failedAt, ::GetLastError());
}

void RemoveSweptAside(const std::vector<std::wstring>& dests) {
    for (const std::wstring& dest : dests) {
        const std::wstring path = ExtendedPath(dest);
        if (path.empty()) continue;
        const std::wstring aside = SetAsideName(path);
        if (RemoveOwnFile(aside)) continue;
        // The running updater's own executable: the next run removes it, or else the system at
        // its next restart.
        ::MoveFileExW(aside.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    }
}

}  // namespace swt
