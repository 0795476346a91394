// What the update run needs of its window: the timer, showing and closing, the rows, the error
// display. The window TForm1 is the one real host; without a host the run works on files, the
// registry and processes alone.
#pragma once
#include <windows.h>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace swt {

class TProcessItem;

// How far the copies of a pass are.
struct TCopyStatus {
    size_t FilesDone = 0;
    size_t Files = 0;
    uint64_t BytesCopied = 0;  // of the running file
    uint64_t Bytes = 0;        // its size
};

// The on-screen row of one process: the part of it the scan pass writes.
class TProcessRowView {
public:
    virtual ~TProcessRowView() = default;
    virtual std::wstring Hint() const = 0;
    virtual void SetHint(const std::wstring& hint) = 0;
};

class TUpdateHost {
public:
    virtual ~TUpdateHost() = default;
    virtual bool WindowVisible() = 0;
    virtual void HideWindow() = 0;
    // Asks the window to close, later, from its message loop (never from inside this call); its
    // close asks the run first (TUpdateRun::MayClose).
    virtual void CloseWindow() = 0;
    // The pass timer: a tick (TUpdateRun::Tick) after ms.
    virtual void StopTimer() = 0;
    virtual void StartTimer(unsigned ms) = 0;
    // The wait timer of the run's waits: TUpdateRun::WaitElapsed once, after ms. A new start
    // replaces the wait before.
    virtual void StartWait(unsigned ms) = 0;
    virtual void StopWait() = 0;
    // Rows are added and removed between these two without a layout pass for each.
    virtual void BeginRowUpdate() = 0;
    virtual void EndRowUpdate() = 0;
    // A new row for the item (appended below the others), or none when it cannot be made: setting
    // up a row never reports.
    virtual std::unique_ptr<TProcessRowView> CreateRow(TProcessItem& item) noexcept = 0;
    // Rows have gone: the window lays out again and sizes itself to the rows left.
    virtual void RowRemoved() = 0;
    // The updater's own window becomes the foreground window again.
    virtual void ReturnToFront() = 0;
    // The window a scan thread announces its result to (TScanThread::kScanDone, which the window
    // hands to TUpdateRun::ScanArrived); none: the run scans on its own thread.
    virtual HWND ScanWindow() { return nullptr; }
    // The standard error display.
    virtual void ShowError(const std::wstring& text) = 0;
    // notFound: a file stays blocked and the lock scan names no holder for it; the header tells
    // the user what is left to do. False: the header shows its usual text.
    virtual void ShowHolderNotFound(bool notFound) { (void)notFound; }
    // The copies of a pass have taken a while: the header says how far they are (file done of
    // files, the running file's bytes). None: the copies are over, the header shows its usual text.
    virtual void ShowCopying(const std::optional<TCopyStatus>& progress) { (void)progress; }
    // needed: one of the holders is a critical system process, which is never ended; the header
    // tells the user that its files are replaced only after a restart. False: the usual text.
    virtual void ShowRestartNeeded(bool needed) { (void)needed; }
    // needed: a resumed update is refused for lack of rights; the header asks for a start with
    // administrator rights. False: the header shows its usual text.
    virtual void ShowNeedsElevation(bool needed) { (void)needed; }
};

}  // namespace swt
