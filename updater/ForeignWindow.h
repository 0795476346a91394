// Messages to another program's windows, never waited on without limit: that program may have
// stopped answering. These calls block; the run makes them on its close worker (CloseWorker.h),
// never on the update window's thread.
#pragma once
#include <windows.h>
#include <atomic>

namespace swt {

// How long a close message may keep the updater waiting for the other window to handle it. A
// window that has stopped answering is given up at once (the system knows it as hung).
inline constexpr UINT kCloseReplyLimitMs = 3000;
// How long a window may take to answer a ping.
inline constexpr UINT kPingLimitMs = 500;

// The three system calls that deliver messages to other programs. Windows refuses a message to a
// process of a higher integrity level (error 5); tests hand in calls that refuse.
struct TMessageCalls {
    decltype(&::SendMessageTimeoutW) SendTimeout = &::SendMessageTimeoutW;
    decltype(&::SendMessageCallbackW) SendCallback = &::SendMessageCallbackW;
    decltype(&::PostMessageW) Post = &::PostMessageW;
};

// Whether the window's thread handles messages: it answers a ping within limitMs. A thread that
// runs a dialog's message loop answers; one that is busy or hung does not.
bool AnswersMessages(HWND w, UINT limitMs = kPingLimitMs, const TMessageCalls& calls = {});

// Makes the window the foreground window and flashes its caption once. Flashing waits for the
// window to redraw its caption: a window that does not answer is left as it is (false).
bool BringForward(HWND w, const TMessageCalls& calls = {});

enum class TCloseReply {
    Handled,        // the window handled WM_CLOSE
    StillHandling,  // it is still handling it and answers other messages (a confirmation dialog)
    NoAnswer,       // it does not answer (hung, or busy without handling messages), or it is gone
    Refused,        // the system did not deliver the message (the window's process runs at a higher
                    // integrity level): nothing was closed
};

// Sends WM_CLOSE to w and waits at most limitMs for it to be handled.
TCloseReply SendCloseMessage(HWND w, UINT limitMs = kCloseReplyLimitMs, const TMessageCalls& calls = {});

// Sends WM_CLOSE to the calling program's window w and waits until it has been handled: as long as
// the window answers pings (its user is asked "save changes?"), however long that takes; a window
// that leaves a ping unanswered for kCloseReplyLimitMs is given up
// (NoAnswer). Once handled, WM_QUIT is posted to it. Refused when the system refuses the close or
// the WM_QUIT; then the program was not closed. stop, when set, ends the wait (NoAnswer).
TCloseReply CloseCallerWindow(HWND w, const std::atomic<bool>* stop = nullptr, const TMessageCalls& calls = {});

}  // namespace swt
