// Putting a set of new files in place together, so that the installation is the old version or
// the new one and never a mix. Each new file already lies whole and flushed next to its
// destination under ReplacementTempName(dest) (the kept copy); the sweep only renames.
#pragma once
#include <windows.h>
#include <cstddef>
#include <string>
#include <vector>

namespace swt {

enum class TSweepOutcome {
    Done,    // every destination holds its new file; the old ones lie aside (RemoveSweptAside)
    Undone,  // a rename was refused: every destination is as it was, every kept copy is still there
    Failed,  // an interrupted sweep could be neither completed nor undone for some destination
};

struct TSweepResult {
    TSweepOutcome Outcome = TSweepOutcome::Failed;
    // Undone and Failed: the destination that stopped the sweep, and the system's error code.
    size_t At = 0;
    DWORD Error = 0;
};

// Puts the kept copy of every destination in place. Each installed file is first renamed aside
// (SetAsideName: "<dest>.swtold"), then its new file takes its name; both renames write through.
// A destination that did not exist yet simply gets its new file. The new file comes with the
// attributes its kept copy was given (never read-only). When any rename is refused (a process opened a destination
// in between), every rename done so far is undone at once, last first: the new files go back to
// their kept names and the old ones to theirs, so the next attempt writes nothing again.
// A destination without a kept copy is refused with ERROR_FILE_NOT_FOUND before anything moves.
TSweepResult SweepIntoPlace(const std::vector<std::wstring>& dests);

// Finishes a sweep that was interrupted (the updater was killed, the power failed), from what
// lies on disk. Where every destination has either its kept copy or its new file, the sweep is
// completed (roll forward: the kept copies are whole and flushed); otherwise, and when a rename
// of the completion is refused (a process holds a destination by now), it is undone, so that
// either way the installation is one version.
TSweepResult CompleteInterruptedSweep(const std::vector<std::wstring>& dests);

// After a completed sweep: removes the old files it set aside. One still in use (the running
// updater's own executable) is left for the next run or the next restart of the system.
void RemoveSweptAside(const std::vector<std::wstring>& dests);

}  // namespace swt
