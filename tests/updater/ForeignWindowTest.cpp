// Close messages to another thread's window: the caller's close waited for while its question is
// open, given up when the window stops answering, and a close the system refuses (a process at a
// higher integrity level; Wine never refuses, so the refusing calls are the test's own).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/common/TestSupport.h"
#include "tests/updater/UpdaterDriver.h"
#include "updater/ForeignWindow.h"
#include "updater/PassWorkers.h"

namespace swt::test {
namespace {

// A window on a thread of its own. Its WM_CLOSE runs onClose (which may run a message loop of its
// own, or not handle messages at all); it counts the WM_QUIT its thread gets.
struct OtherThreadWindow {
    enum class OnClose { Destroy, AskThenDestroy, Hang };
    explicit OtherThreadWindow(OnClose what, DWORD ms = 0) : what_(what), ms_(ms) {
        thread_ = std::thread([this] { Run(); });
        while (!window.load()) ::Sleep(5);
    }
    ~OtherThreadWindow() {
        done = true;
        ::PostMessageW(window, WM_APP, 0, 0);
        thread_.join();
    }
    void Run() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = [](HWND h, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
            auto* self = reinterpret_cast<OtherThreadWindow*>(::GetWindowLongPtrW(h, GWLP_USERDATA));
            if (msg == WM_CLOSE && self) {
                self->Close();
                return 0;
            }
            return ::DefWindowProcW(h, msg, w, l);
        };
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = L"SwtOtherThreadWindow";
        ::RegisterClassW(&wc);
        HWND h = ::CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
        ::SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        window = h;
        MSG msg;
        while (!done) {
            const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
            if (got == 0) {
                ++quits;
                continue;
            }
            if (got < 0) break;
            ::DispatchMessageW(&msg);
        }
        ::DestroyWindow(h);
    }
    void Close() {
        if (what_ == OnClose::Hang) ::Sleep(ms_);
        if (what_ == OnClose::AskThenDestroy) {
            // A question's message loop: handles messages until answered.
            asked = true;
            while (!answered) {
                MSG msg;
                while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
                ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
            }
        }
        closed = true;
    }
    std::atomic<HWND> window{nullptr};
    std::atomic<bool> asked{false}, answered{false}, closed{false}, done{false};
    std::atomic<int> quits{0};

private:
    OnClose what_;
    DWORD ms_;
    std::thread thread_;
};

// The caller's close lasts while its question is open, however long, and WM_QUIT follows the
// answer; a window that stops handling messages is given up without WM_QUIT.
TEST(ForeignWindow, CallersCloseWaitsForTheAnswerAndGivesUpAHungWindow) {
    {
        OtherThreadWindow caller(OtherThreadWindow::OnClose::AskThenDestroy);
        std::atomic<bool> finished{false};
        TCloseReply reply = TCloseReply::NoAnswer;
        std::thread closer([&] {
            reply = CloseCallerWindow(caller.window);
            finished = true;
        });
        ASSERT_TRUE(WaitUntil([&] { return caller.asked.load(); }));
        ::Sleep(kCloseReplyLimitMs + 500);
        EXPECT_FALSE(finished.load()) << "the question was cut short";
        EXPECT_EQ(caller.quits.load(), 0);
        caller.answered = true;
        closer.join();
        EXPECT_EQ(reply, TCloseReply::Handled);
        EXPECT_TRUE(WaitUntil([&] { return caller.quits.load() == 1; }));
    }
    {
        OtherThreadWindow hung(OtherThreadWindow::OnClose::Hang, kCloseReplyLimitMs + 1500);
        EXPECT_EQ(CloseCallerWindow(hung.window), TCloseReply::NoAnswer);
        EXPECT_FALSE(hung.closed.load());
        EXPECT_TRUE(WaitUntil([&] { return hung.closed.load(); }, 20000));
        ::Sleep(200);
        EXPECT_EQ(hung.quits.load(), 0) << "no WM_QUIT to a program that never handled its close";
    }
}

LRESULT WINAPI RefusingSendTimeout(HWND, UINT, WPARAM, LPARAM, UINT, UINT, PDWORD_PTR) {
    ::SetLastError(ERROR_ACCESS_DENIED);
    return 0;
}
// A window that takes its time to close (it writes its files without handling messages) closes
// within the close message's limit: a row's close and the caller's close both see it handled.
TEST(ForeignWindow, SlowCloseWithinTheLimitIsHandled) {
    {
        OtherThreadWindow slow(OtherThreadWindow::OnClose::Hang, 1500);
        EXPECT_EQ(SendCloseMessage(slow.window), TCloseReply::Handled);
    }
    {
        OtherThreadWindow slow(OtherThreadWindow::OnClose::Hang, 1500);
        EXPECT_EQ(CloseCallerWindow(slow.window), TCloseReply::Handled);
    }
}

BOOL WINAPI RefusingSendCallback(HWND, UINT, WPARAM, LPARAM, SENDASYNCPROC, ULONG_PTR) {
    ::SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}
BOOL WINAPI RefusingPost(HWND, UINT, WPARAM, LPARAM) {
    ::SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}

// A message the system refuses is no close: neither a row's (which is not logged as sent) nor the
// caller's, also when only its WM_QUIT is refused.
TEST(ForeignWindow, RefusedMessagesAreNoClose) {
    OtherThreadWindow window(OtherThreadWindow::OnClose::Destroy);
    TMessageCalls refuseSend;
    refuseSend.SendTimeout = &RefusingSendTimeout;
    TMessageCalls refuseCallback;
    refuseCallback.SendCallback = &RefusingSendCallback;
    TMessageCalls refuseQuit;
    refuseQuit.Post = &RefusingPost;
    const std::atomic<bool> never{false};

    EXPECT_EQ(SendCloseMessage(window.window, kCloseReplyLimitMs, refuseSend), TCloseReply::Refused);
    EXPECT_EQ(TPassThreads::RunClose({window.window, TCloseKind::Row}, never, refuseSend), TCloseReply::NoAnswer)
        << "a window that takes no ping is not brought forward, nor closed";
    EXPECT_EQ(CloseCallerWindow(window.window, nullptr, refuseCallback), TCloseReply::Refused);
    EXPECT_FALSE(window.closed.load());
    EXPECT_EQ(CloseCallerWindow(window.window, nullptr, refuseQuit), TCloseReply::Refused);
    EXPECT_TRUE(window.closed.load()) << "WM_CLOSE went through";
    EXPECT_EQ(window.quits.load(), 0);
    // Delivered: the same calls without refusal.
    EXPECT_EQ(TPassThreads::RunClose({window.window, TCloseKind::Caller}, never, {}), TCloseReply::Handled);
    EXPECT_TRUE(WaitUntil([&] { return window.quits.load() == 1; }));
}

}  // namespace
}  // namespace swt::test
