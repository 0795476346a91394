// Putting a new file into place so that the destination is always the old file or the new one,
// whole: when the updater is killed in the middle of the copy, when the disk fills up, when the
// source and the destination are one file, and when the destination is the updater's own
// executable.
#pragma once
#include <windows.h>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "base/PathName.h"

namespace swt {

// The name the new file is written under next to dest before it replaces it. Derived from dest
// alone, so a run that was killed mid-copy leaves a file that the next run reuses and replaces.
std::wstring ReplacementTempName(const std::wstring& dest);

// Whether both paths name existing files (or folders) and these are one and the same: the same
// volume and file index, however the paths are spelled (letter case, '/', "." and "..", short
// names, links).
bool SameFile(const std::wstring& a, const std::wstring& b);

enum class TPlaceOutcome {
    Placed,          // dest now holds a copy of source
    AlreadyInPlace,  // source and dest are one file: nothing was written
    Held,            // a process holds dest in a way that keeps the new file out; dest is as it was
    Failed,          // anything else (disk full, no access, a folder at dest, no source); dest is as it was
    Cancelled,       // the copy was told to stop (TCopyControl::Cancel); dest is as it was
    Kept,            // KeepCopy: the whole new file lies flushed beside dest; dest is as it was
    Busy,            // the rename was refused for a moment (see kRenameRetryWaitsMs); the whole copy
                     // is kept and dest is as it was
};

// The waits before the rename of a kept copy is tried again after Busy: 50 + 100 + 150 + 200 ms,
// half a second at most per file and pass; the try after the last wait is the last one
// (TCopyControl::LastTry). Only a new file that another process has open (a virus scanner or an
// indexer looks at every new file, and lets go within a moment), or a destination whose holders
// would let the new file be written over it, is waited for; a destination held in a way that keeps
// the new file out is not (it is held for longer, and the next pass comes anyway). The caller
// waits, never the copy: on the window's thread a wait is a state of the pass.
inline constexpr unsigned kRenameRetryWaitsMs[] = {50, 100, 150, 200};

struct TPlaceResult {
    TPlaceOutcome Outcome = TPlaceOutcome::Failed;
    // Held and Failed: the system's error code.
    DWORD Error = 0;
    // dest holds the new file.
    bool Done() const { return Outcome == TPlaceOutcome::Placed || Outcome == TPlaceOutcome::AlreadyInPlace; }
};

// The copy of the new file kept next to its destination (ReplacementTempName) from pass to pass,
// and what it was made from. The entry owns it; plain data, so a copy worker may carry it off and
// hand it back.
struct TKeptCopy {
    // The temporary file holds the whole new file as made from the source described below.
    bool Whole = false;
    uint64_t SourceSize = 0;
    FILETIME SourceWriteTime{};
    DWORD SourceVolume = 0;
    uint64_t SourceIndex = 0;
    // The identity of the temporary file made then: a file put there by anyone else since is not
    // taken for it.
    DWORD CopyVolume = 0;
    uint64_t CopyIndex = 0;
};

// How a copy that runs on a worker is stopped and followed, and whether it may ask to be tried again.
struct TCopyControl {
    // Set: the copy stops as soon as it can, and dest is left as it was (TPlaceOutcome::Cancelled).
    const std::atomic<bool>* Cancel = nullptr;
    // Bytes of this file copied so far, and its size; called on the copying thread.
    std::function<void(uint64_t copied, uint64_t total)> Progress;
    // False: a rename refused for a moment gives Busy. True (the last try, and every caller that
    // does not try again): it is decided at once, Held or a write over dest where that is the
    // only way (see PutFileInPlace).
    bool LastTry = true;
};

// Puts the new file source in place of dest so that dest is always the old file or the new one,
// whole; long paths are used in their "\\?\" form and the folder chain of dest is created first.
// The source is never touched.
// - The copy: source is written next to dest under ReplacementTempName(dest), its data flushed to
//   the disk, and given the source's last write time and dest's attributes (without read-only).
//   While dest is held the copy is kept whole (kept) from try to try: it is made again only when
//   the source changed (size, last write time, identity) or the file there is no longer the one
//   made. A copy found without memory of it (a run that was killed) is taken when its size and
//   last write time are the source's, which the copy gets only once its data are on the disk.
// - The rename: one replacing rename asking for write-through (where the system offers it, one
//   that also replaces a dest that others hold open with delete sharing); a read-only dest loses
//   its flag for it. A new file that another process looks at for a moment (a virus scanner), or
//   a dest whose holders would let it be written over, gives Busy unless this is the last try
//   (control.LastTry): the caller tries again after kRenameRetryWaitsMs.
// - dest is this program's own running executable: it is renamed aside (SetAsideName), the new
//   file takes its name, and the old one is removed at the next run or the next restart of the
//   system; when the new file cannot take the name the old one is put back.
// - Only when dest itself still refuses the rename and every holder of it shares write access is
//   the new file written over dest (the holders do not let it be replaced any other way).
// Nothing else ever writes to dest: a copy that fails (disk full, no access) or is stopped
// (control.Cancel: Cancelled) leaves dest untouched and removes its temporary file; one kept
// whole stays for the next try until the entry is done or DiscardKeptCopy. control.Progress
// follows the copy.
TPlaceResult PutFileInPlace(const std::wstring& source, const std::wstring& dest, TKeptCopy& kept,
                            const TCopyControl& control);
// The copy of PutFileInPlace without its rename: the whole new file is made (or a kept one
// confirmed) beside dest under ReplacementTempName(dest), flushed, and dest is not touched (Kept);
// AlreadyInPlace when source and dest are one file. For putting many files in place together
// (SweepIntoPlace).
TPlaceResult KeepCopy(const std::wstring& source, const std::wstring& dest, TKeptCopy& kept,
                      const TCopyControl& control);
// Removes the kept copy of dest, if any (the entry was given up, or the job ended).
void DiscardKeptCopy(const std::wstring& dest, TKeptCopy& kept);

// The same for one try with no copy kept: the temporary file is removed on every failure.
TPlaceResult PutFileInPlace(const std::wstring& source, const std::wstring& dest);

// The name the running executable exe is renamed to when it is replaced: "<exe>.swtold".
std::wstring SetAsideName(const std::wstring& exe);
// Removes what an earlier run set aside of the executable exe ("<exe>.swtold" and
// "<exe>.<n>.swtold"); files still in use stay for a later run.
void RemoveSetAsideFiles(const std::wstring& exe);
// The full path of this program's executable.
std::wstring OwnExecutablePath();

}  // namespace swt
