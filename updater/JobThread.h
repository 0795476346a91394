// One job at a time on a thread of its own, its result handed over under a lock and announced by
// a message posted to a window; the window's thread takes it (Take). Each job has its own shared
// state: a thread given up (Abandon) finds its own, posts nothing and touches nothing else.
#pragma once
#include <windows.h>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "base/UniqueHandle.h"

namespace swt {

template <class Result>
class TJobThread {
public:
    // The job; it looks at cancel where it can stop. It must not raise (its thread has no one to
    // tell): a job's errors are part of its result.
    using Job = std::function<Result(const std::atomic<bool>& cancel)>;

    TJobThread() = default;
    ~TJobThread() { Abandon(0); }
    TJobThread(const TJobThread&) = delete;
    TJobThread& operator=(const TJobThread&) = delete;

    // Starts job on a new thread; msg goes to window once its result waits. False when no thread
    // could be started or a job is still out: nothing is posted then.
    bool Start(HWND window, UINT msg, Job job) {
        if (Busy()) return false;
        auto shared = std::make_shared<Shared>();
        auto request = std::make_unique<Request>(Request{shared, window, msg, std::move(job)});
        UniqueHandleT thread(::CreateThread(nullptr, 0, &Entry, request.get(), 0, nullptr));
        if (!thread) return false;
        request.release();  // the thread's now
        shared_ = std::move(shared);
        thread_ = std::move(thread);
        return true;
    }
    // Whether a job was started whose result has not been taken (nor given up).
    bool Busy() const { return shared_ != nullptr; }
    // The finished job's result, once; none while it runs.
    std::optional<Result> Take() {
        if (!shared_) return std::nullopt;
        std::optional<Result> result;
        {
            std::lock_guard<std::mutex> lock(shared_->Lock);
            result = std::move(shared_->Value);
        }
        if (result) shared_.reset();
        return result;
    }
    // Asks the running job to stop; its result still comes.
    void Cancel() noexcept {
        if (shared_) shared_->Cancel = true;
    }
    // Gives the job up: it is cancelled, nothing is posted from here on and its result is
    // dropped; waits at most waitMs for the thread, which else ends on its own.
    void Abandon(DWORD waitMs) noexcept {
        if (!shared_) return;
        {
            // Under the lock: a thread about to post either has posted already or never will.
            std::lock_guard<std::mutex> lock(shared_->Lock);
            shared_->Cancel = true;
            shared_->Abandoned = true;
        }
        shared_.reset();
        if (thread_ && waitMs) ::WaitForSingleObject(thread_.get(), waitMs);
    }
    // Whether the thread of the last job still runs (also one given up).
    bool Running() const { return thread_ && ::WaitForSingleObject(thread_.get(), 0) == WAIT_TIMEOUT; }

private:
    struct Shared {
        std::atomic<bool> Cancel{false};
        std::mutex Lock;
        // Under Lock.
        bool Abandoned = false;
        std::optional<Result> Value;
    };
    struct Request {
        std::shared_ptr<Shared> State;
        HWND Window;
        UINT Msg;
        Job Work;
    };

    static DWORD WINAPI Entry(void* param) noexcept {
        std::unique_ptr<Request> request(static_cast<Request*>(param));
        try {
            Result result = request->Work(request->State->Cancel);
            std::lock_guard<std::mutex> lock(request->State->Lock);
            if (request->State->Abandoned) return 0;
            request->State->Value = std::move(result);
            ::PostMessageW(request->Window, request->Msg, 0, 0);  // own window
        } catch (...) {
            // Out of memory while handing over: the job's result is lost, and the run's wait for
            // it ends when the window closes.
        }
        return 0;
    }

    std::shared_ptr<Shared> shared_;
    UniqueHandleT thread_;
};

}  // namespace swt
