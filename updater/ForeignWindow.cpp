#include "updater/ForeignWindow.h"

namespace swt {

namespace {

bool RefusedBySystem() { return ::GetLastError() == ERROR_ACCESS_DENIED; }

// Called on the sending thread, from its message retrieval, once the window has handled the
// message.
void CALLBACK CloseHandled(HWND, UINT, ULONG_PTR data, LRESULT) noexcept {
    reinterpret_cast<std::atomic<bool>*>(data)->store(true);
}

}  // namespace

bool AnswersMessages(HWND w, UINT limitMs, const TMessageCalls& calls) {
    DWORD_PTR result = 0;
    return calls.SendTimeout(w, WM_NULL, 0, 0, SMTO_NORMAL | SMTO_ABORTIFHUNG, limitMs, &result) != 0;
}

bool BringForward(HWND w, const TMessageCalls& calls) {
    if (!AnswersMessages(w, kPingLimitMs, calls)) return false;
    ::SetForegroundWindow(w);
    ::FlashWindow(w, TRUE);
    return true;
}

TCloseReply SendCloseMessage(HWND w, UINT limitMs, const TMessageCalls& calls) {
    DWORD_PTR result = 0;
    ::SetLastError(0);
    if (calls.SendTimeout(w, WM_CLOSE, 0, 0, SMTO_NORMAL | SMTO_ABORTIFHUNG, limitMs, &result))
        return TCloseReply::Handled;
    // A message the system would not deliver was never handled, and never will be.
    if (RefusedBySystem()) return TCloseReply::Refused;
    if (!::IsWindow(w)) return TCloseReply::NoAnswer;
    return AnswersMessages(w, kPingLimitMs, calls) ? TCloseReply::StillHandling : TCloseReply::NoAnswer;
}

TCloseReply CloseCallerWindow(HWND w, const std::atomic<bool>* stop, const TMessageCalls& calls) {
    // The flag outlives this call: a close given up may still be handled later, and its callback
    // then comes whenever this thread looks at its messages again. Freed when the callback came
    // while the close was waited for; else left (a few bytes per close given up).
    auto* handledFlag = new std::atomic<bool>(false);
    std::atomic<bool>& handled = *handledFlag;
    ::SetLastError(0);
    if (!calls.SendCallback(w, WM_CLOSE, 0, 0, &CloseHandled, reinterpret_cast<ULONG_PTR>(handledFlag))) {
        delete handledFlag;
        return RefusedBySystem() ? TCloseReply::Refused : TCloseReply::NoAnswer;
    }
    // The callback comes through this thread's message retrieval. Between looks, a ping bounded
    // by the close's limit: the wait lasts as long as the window answers, and a window that is
    // busy without handling messages gets as long as any close message.
    for (;;) {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
        if (handled) break;
        if (stop && stop->load()) return TCloseReply::NoAnswer;  // the flag stays
        // A window destroyed while handling its close has been closed (its callback may still
        // come: the flag stays).
        if (!::IsWindow(w)) {
            handledFlag = nullptr;
            break;
        }
        if (!AnswersMessages(w, kCloseReplyLimitMs, calls)) {
            ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // a callback that came meanwhile
            if (handled) break;
            // Destroyed while it was pinged: it has been closed, not hung (the flag stays).
            if (!::IsWindow(w)) {
                handledFlag = nullptr;
                break;
            }
            return TCloseReply::NoAnswer;  // the flag stays
        }
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
    }
    delete handledFlag;
    // The window has handled WM_CLOSE: its program's message loop ends. A window that has gone
    // meanwhile takes no message any more and its program is ending anyway.
    ::SetLastError(0);
    if (!calls.Post(w, WM_QUIT, 0, 0) && RefusedBySystem()) return TCloseReply::Refused;
    return TCloseReply::Handled;
}

}  // namespace swt
