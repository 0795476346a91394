// Services and the shell as holders: a service is stopped through the service manager (never
// terminated behind its back) and the shell is asked to end the way Windows asks it; both are
// started again once the update is done, as the calling program is.
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "base/UniqueHandle.h"
#include "updater/HolderKind.h"

namespace swt {

namespace detail {
inline void CloseScHandle(SC_HANDLE h) noexcept { ::CloseServiceHandle(h); }
}  // namespace detail
using UniqueScHandle = UniqueHandle<detail::SimpleTraits<SC_HANDLE, detail::CloseScHandle>>;

enum class TServiceStop {
    Stopped,        // every service of the process has stopped
    StopPending,    // asked to stop; not stopped within the limit
    NotAllowed,     // the service manager refused the right to stop it: an administrator is needed
    CannotStop,     // the service does not accept a stop now, or the request failed otherwise
    NoService,      // the process runs no service (any more)
};

struct TServiceStopResult {
    TServiceStop Outcome = TServiceStop::NoService;
    DWORD Error = 0;                    // the system's error code where the manager refused
    std::vector<THolderService> Asked;  // the services asked to stop
};

// Whether the updater may stop the service (SERVICE_STOP granted by the service manager).
bool MayStopService(const std::wstring& name);

// Asks the service manager to stop every service that runs in process pid and waits up to limitMs
// (polling its status between waits on the process, never without limit) until they have
// stopped. Each service asked is remembered for RestartStoppedHolders.
TServiceStopResult StopServiceOf(DWORD pid, DWORD limitMs);

// Ends the shell (explorer.exe, pid) the way Windows asks it to end: its taskbar window is sent
// the shell's own "exit" message (the one the taskbar's "Exit Explorer" sends), not WM_CLOSE,
// which would bring up the shutdown dialog. Remembered for RestartStoppedHolders. False when no
// taskbar window of the process was found or the message could not be posted.
bool EndShell(DWORD pid);
// A shell ended otherwise (killed): remembered for RestartStoppedHolders.
void RememberShellEnded(const std::wstring& imagePath);

// The line the log gets for a stop (German, in the log's style).
std::wstring ServiceStopLogLine(const TServiceStopResult& result);

// Starts again what StopServiceOf and EndShell (or a kill of the shell) stopped during this run:
// every remembered service that is stopped now, and the shell when none runs. Each start is
// logged through log; the list is emptied, so a second call starts nothing.
void RestartStoppedHolders(const std::function<void(const std::wstring&)>& log);

}  // namespace swt
