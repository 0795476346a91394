/*
 * Runs a pass's copy, scan and close work on threads that post to the host's scan window. Where
 * there is no window or no thread starts, the same work runs at once on the caller's thread, and
 * its result is stored here. Each Start reports Started or DoneHere, and the matching Take hands
 * back a stored result first, else the worker's. Copy progress goes through a shared Meter: the
 * copy thread writes it and posts at most one message per kProgressEveryMs, and the window's
 * thread reads it through CopyMeter.
 */
#include "updater/PassWorkers.h"

#include <utility>

#include "updater/UpdateHost.h"

namespace swt {

// The running copy's progress, shared with its thread.
struct TPassThreads::Meter {
    // Written on the copy thread and read on the window's thread, hence atomics; LastPost is the
    // tick of the last progress message.
    std::atomic<uint64_t> Copied{0};
    std::atomic<uint64_t> Total{0};
    std::atomic<ULONGLONG> LastPost{0};
};

TPassThreads::TPassThreads(TUpdateHost* host, TMessageCalls calls)
    : host_(host), calls_(calls), meter_(std::make_shared<Meter>()) {}

TPassThreads::~TPassThreads() {
    copier_.Abandon(kAbandonWaitMs);
    // The close worker is not waited for: giving it up sets its cancel flag, which is the stop
    // that ends CloseCallerWindow's wait.
    closer_.Abandon(0);
}

HWND TPassThreads::Window() const { return host_ ? host_->ScanWindow() : nullptr; }

TWorkStart TPassThreads::StartCopy(TCopyJob job) {
    meter_->Copied = 0;
    meter_->Total = 0;
    // LastPost starts at now, so the first progress message comes no sooner than kProgressEveryMs
    // after the start.
    meter_->LastPost = ::GetTickCount64();
    const HWND window = Window();
    // mutable: the copy updates its own job.Kept, which is returned in done.Kept for the owner to
    // keep for the next pass.
    auto copy = [job, window, meter = meter_](const std::atomic<bool>& cancel) mutable {
        TCopyControl control;
        control.Cancel = &cancel;
        control.LastTry = job.LastTry;
        control.Progress = [&](uint64_t copied, uint64_t total) {
            meter->Copied = copied;
            meter->Total = total;
            const ULONGLONG now = ::GetTickCount64();
            // Unsigned tick difference; a message is posted only when a window exists.
            if (window && now - meter->LastPost >= kProgressEveryMs) {
                meter->LastPost = now;
                ::PostMessageW(window, kCopyProgress, 0, 0);  // own window
            }
        };
        TCopyDone done;
        try {
            done.Place = job.KeepOnly ? KeepCopy(job.Source, job.Dest, job.Kept, control)
                                      : PutFileInPlace(job.Source, job.Dest, job.Kept, control);
        } catch (...) {
            // Out of memory on the way: the destination is as it was, the next pass tries again.
            done.Place = {TPlaceOutcome::Failed, ERROR_NOT_ENOUGH_MEMORY};
        }
        done.Kept = job.Kept;
        return done;
    };
    // With no window or no thread, the copy runs here with a cancel flag that is never set, and
    // its result waits for TakeCopy.
    if (window && copier_.Start(window, kCopyDone, copy)) return TWorkStart::Started;
    const std::atomic<bool> never{false};
    copiedHere_ = copy(never);
    return TWorkStart::DoneHere;
}

std::optional<TCopyDone> TPassThreads::TakeCopy() {
    if (copiedHere_) return std::exchange(copiedHere_, std::nullopt);
    return copier_.Take();
}

TCopyMeter TPassThreads::CopyMeter() const { return {meter_->Copied.load(), meter_->Total.load()}; }

void TPassThreads::AbandonCopy() noexcept {
    // Told to stop first: a copy that ends at once leaves no file half-written behind.
    copier_.Cancel();
    copier_.Abandon(kAbandonWaitMs);
}

TWorkStart TPassThreads::StartScan(std::vector<std::wstring> paths) {
    const HWND window = Window();
    if (window && scanner_.Start(window, paths)) return TWorkStart::Started;
    TScanResult result;
    try {
        result.Locks = scanner_.ScanHere(paths);
    } catch (...) {
        // A failing scan run here is not raised here: the exception travels in the result to
        // whoever takes it.
        result.Error = std::current_exception();
    }
    scannedHere_ = std::move(result);
    return TWorkStart::DoneHere;
}

TScanResult TPassThreads::TakeScan() {
    if (scannedHere_) return std::exchange(scannedHere_, std::nullopt).value();
    return scanner_.Take();
}

TCloseReply TPassThreads::RunClose(const TCloseJob& job, const std::atomic<bool>& stop, const TMessageCalls& calls) {
    if (job.Kind == TCloseKind::Caller) return CloseCallerWindow(job.Window, &stop, calls);
    // A window that does not answer a ping is not sent WM_CLOSE at all.
    if (!BringForward(job.Window, calls)) return TCloseReply::NoAnswer;
    return SendCloseMessage(job.Window, kCloseReplyLimitMs, calls);
}

TWorkStart TPassThreads::StartClose(TCloseJob job) {
    const HWND window = Window();
    // The calls are copied into the job, so a worker given up does not depend on this object.
    auto close = [job, calls = calls_](const std::atomic<bool>& stop) { return RunClose(job, stop, calls); };
    if (window && closer_.Start(window, kCloseDone, close)) return TWorkStart::Started;
    const std::atomic<bool> never{false};
    closedHere_ = close(never);
    return TWorkStart::DoneHere;
}

std::optional<TCloseReply> TPassThreads::TakeClose() {
    if (closedHere_) return std::exchange(closedHere_, std::nullopt);
    return closer_.Take();
}

}  // namespace swt
