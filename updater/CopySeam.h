// The copy's seams for tests: the durable steps of putting a file in place as they happen (the
// flush of the new file, each rename try), so that a test sees their order and counts the copies
// made; and renames refused as Windows refuses some that Wine lets through (onto a read-only file,
// onto a file open with delete sharing). Nothing a caller of a program can set (environment,
// registry, files) reaches them; only a test program that links swt_updater_seam can install one.
#pragma once
#include <windows.h>
#include <functional>
#include <string>

namespace swt {

enum class TCopyStep {
    Copy,    // the new file is being written to its temporary name (path: that name)
    Flush,   // its data are flushed (path: the temporary name)
    Rename,  // a try of the replacing rename onto the destination (path: the destination)
    Sweep,   // a rename of a sweep (SweepIntoPlace, CompleteInterruptedSweep) is next (path: its target)
};

// Tells an installed watcher about a step; does nothing in a shipped program.
void NoteCopyStep(TCopyStep step, const std::wstring& path);
// The error a test has a rename from -> to refused with; 0 (always in a shipped program): none.
DWORD RenameRefusedForTest(const std::wstring& from, const std::wstring& to);

namespace detail {
using TCopyStepFn = void (*)(TCopyStep step, const std::wstring& path);
// Installed by TWatchCopySteps only; nullptr: nobody watches.
void SetCopyStepFn(TCopyStepFn fn);
using TRenameRefusalFn = DWORD (*)(const std::wstring& from, const std::wstring& to);
// Installed by TRefuseRenames only; nullptr: the system alone decides.
void SetRenameRefusalFn(TRenameRefusalFn fn);
}  // namespace detail

// Test builds only (library swt_updater_seam): for its lifetime, watch hears every copy step of
// every thread.
class TWatchCopySteps {
public:
    explicit TWatchCopySteps(std::function<void(TCopyStep, const std::wstring&)> watch);
    ~TWatchCopySteps();
    TWatchCopySteps(const TWatchCopySteps&) = delete;
    TWatchCopySteps& operator=(const TWatchCopySteps&) = delete;
};

// Test builds only (library swt_updater_seam): for its lifetime, every rename try from -> to is
// first put to refuse; an error other than 0 is the try's answer, as if the system had given it.
class TRefuseRenames {
public:
    explicit TRefuseRenames(std::function<DWORD(const std::wstring& from, const std::wstring& to)> refuse);
    ~TRefuseRenames();
    TRefuseRenames(const TRefuseRenames&) = delete;
    TRefuseRenames& operator=(const TRefuseRenames&) = delete;
};

}  // namespace swt
