// The workers of an update run: the copy of one file, the lock scan, the close message to another
// program's window. Each takes one job at a time on a thread of its own and announces its result
// with a message to the update window, which hands it to the run (TUpdateRun::CopyArrived,
// ScanArrived, CloseArrived); the run takes it there, on the window's thread. Without a window
// the job runs on the calling thread and its result waits at once (TWorkStart::DoneHere).
#pragma once
#include <windows.h>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "updater/FileReplace.h"
#include "updater/ForeignWindow.h"
#include "updater/ScanThread.h"
#include "updater/JobThread.h"

namespace swt {

class TUpdateHost;

// One entry's copy, carried to the worker by value: the entry stays in the run's hands.
struct TCopyJob {
    std::wstring Source;
    std::wstring Dest;
    TKeptCopy Kept;
    // Only the whole copy beside the destination (KeepCopy), no rename: the sweep puts it in place.
    bool KeepOnly = false;
    // The last try of the rename (TCopyControl::LastTry); before it a moment's refusal gives Busy.
    bool LastTry = true;
};
// What the copy gave, and the kept copy's state for the entry to take back.
struct TCopyDone {
    TPlaceResult Place;
    TKeptCopy Kept;
};
// How far the running copy is: bytes of its file copied and the file's size.
struct TCopyMeter {
    uint64_t Copied = 0;
    uint64_t Total = 0;
};

enum class TCloseKind {
    Row,     // a row's process: brought forward, then WM_CLOSE within kCloseReplyLimitMs
    Caller,  // the calling program: WM_CLOSE waited for while it answers, then WM_QUIT
};
struct TCloseJob {
    HWND Window = nullptr;
    TCloseKind Kind = TCloseKind::Row;
};

enum class TWorkStart {
    Started,   // the result is announced to the window
    DoneHere,  // the job ran on the calling thread: the result waits already
};

class TPassWorkers {
public:
    // Posted (wParam and lParam 0) to the window once a result waits; kScanDone is the scan's.
    static constexpr UINT kScanDone = TScanThread::kScanDone;
    static constexpr UINT kCopyDone = WM_APP + 0x5D;
    static constexpr UINT kCloseDone = WM_APP + 0x5E;
    // Posted now and then while a copy runs (at most every kProgressEveryMs).
    static constexpr UINT kCopyProgress = WM_APP + 0x5F;
    static constexpr ULONGLONG kProgressEveryMs = 100;

    virtual ~TPassWorkers() = default;
    virtual TWorkStart StartCopy(TCopyJob job) = 0;
    // The finished copy's result, once; none while it runs.
    virtual std::optional<TCopyDone> TakeCopy() = 0;
    virtual TCopyMeter CopyMeter() const = 0;
    // Asks the running copy to stop; it ends as Cancelled (dest as it was) or done, and its result
    // still comes.
    virtual void CancelCopy() = 0;
    // Gives the copy up: nothing more comes from it; the thread ends on its own.
    virtual void AbandonCopy() noexcept = 0;

    virtual TWorkStart StartScan(std::vector<std::wstring> paths) = 0;
    // The finished scan's result, once (empty when none waits).
    virtual TScanResult TakeScan() = 0;
    // Gives the running scan up (waits for it a moment at most, see TScanThread::Stop).
    virtual void StopScan() noexcept = 0;
    virtual bool ScanThreadRunning() const { return false; }
    virtual TLockScanStats LastScan() const { return {}; }

    virtual TWorkStart StartClose(TCloseJob job) = 0;
    virtual std::optional<TCloseReply> TakeClose() = 0;
    // Gives the close up: its wait ends and nothing more comes from it.
    virtual void AbandonClose() noexcept = 0;
};

// The workers on threads of their own, announcing to the host's window (TUpdateHost::ScanWindow).
class TPassThreads final : public TPassWorkers {
public:
    // How long giving up a copy or a close waits for its thread.
    static constexpr DWORD kAbandonWaitMs = 1500;

    explicit TPassThreads(TUpdateHost* host, TMessageCalls calls = {});
    ~TPassThreads() override;

    TWorkStart StartCopy(TCopyJob job) override;
    std::optional<TCopyDone> TakeCopy() override;
    TCopyMeter CopyMeter() const override;
    void CancelCopy() override { copier_.Cancel(); }
    void AbandonCopy() noexcept override;
    TWorkStart StartScan(std::vector<std::wstring> paths) override;
    TScanResult TakeScan() override;
    void StopScan() noexcept override { scanner_.Stop(); }
    bool ScanThreadRunning() const override { return scanner_.Running(); }
    TLockScanStats LastScan() const override { return scanner_.LastScan(); }
    TWorkStart StartClose(TCloseJob job) override;
    std::optional<TCloseReply> TakeClose() override;
    void AbandonClose() noexcept override { closer_.Abandon(kAbandonWaitMs); }

    // The close as the worker runs it (also on the calling thread without a window).
    static TCloseReply RunClose(const TCloseJob& job, const std::atomic<bool>& stop, const TMessageCalls& calls);

private:
    struct Meter;
    HWND Window() const;

    TUpdateHost* host_;
    TMessageCalls calls_;
    TScanThread scanner_;
    std::optional<TScanResult> scannedHere_;
    TJobThread<TCopyDone> copier_;
    std::optional<TCopyDone> copiedHere_;
    std::shared_ptr<Meter> meter_;
    TJobThread<TCloseReply> closer_;
    std::optional<TCloseReply> closedHere_;
};

}  // namespace swt
