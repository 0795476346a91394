/*
 * Stops the services a process runs through the service manager, ends the shell by posting its
 * taskbar's exit message, and starts both again later. StopServiceOf and EndShell (through
 * RememberShellEnded) write what they stopped into one process-wide record guarded by a mutex.
 * RestartStoppedHolders swaps that record out and starts each entry, so it must run after the
 * stops, and a second call finds nothing. ServiceStopLogLine turns a stop result into the log's
 * line.
 */
#include "updater/ServiceControl.h"

#include <algorithm>
#include <mutex>

#include "base/SystemErrorText.h"
#include "support/StartProgram.h"

namespace swt {

namespace {

// The shell's taskbar ends the shell when it gets this message (what "Exit Explorer" sends).
constexpr UINT kShellExitMessage = WM_USER + 436;
// The longest single wait between two status checks; StopServiceOf shortens the last wait to what
// is left of its limit.
constexpr DWORD kPollMs = 100;

// What this run stopped and must start again: one updater runs one job per process.
struct TStopped {
    std::mutex Lock;
    std::vector<THolderService> Services;
    std::wstring Shell;  // the shell's executable, empty when the shell was not ended
};
// A function-local static, built on the first call and shared by every caller in the process.
TStopped& Stopped() {
    static TStopped stopped;
    return stopped;
}

// Keyed by Name: a service stopped twice is recorded once, so it is started once.
void RememberService(const THolderService& service) {
    TStopped& s = Stopped();
    std::lock_guard<std::mutex> lock(s.Lock);
    for (const THolderService& known : s.Services)
        if (known.Name == service.Name) return;
    s.Services.push_back(service);
}

// False when the query fails, leaving *state untouched.
bool QueryState(SC_HANDLE service, DWORD* state) {
    SERVICE_STATUS_PROCESS status{};
    DWORD needed = 0;
    if (!::QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status), sizeof status,
                                &needed))
        return false;
    *state = status.dwCurrentState;
    return true;
}

// Prefers the display name and falls back to the service name when it is empty.
std::wstring NameOf(const THolderService& s) { return s.DisplayName.empty() ? s.Name : s.DisplayName; }

std::wstring Names(const std::vector<THolderService>& services) {
    std::wstring text;
    // A separator goes before every name but the first, so "A" and "B" give "A, B".
    for (const THolderService& s : services) text += (text.empty() ? L"" : L", ") + NameOf(s);
    return text;
}

struct ShellWindowSearch {
    DWORD Pid;
    HWND Found;
};

// EnumWindows callback that returns FALSE to end the enumeration at the first window of Pid whose
// class is Shell_TrayWnd, compared without case; a class name of 64 characters or more is cut off
// and never matches.
BOOL CALLBACK FindTaskbarOf(HWND w, LPARAM l) noexcept {
    auto* search = reinterpret_cast<ShellWindowSearch*>(l);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(w, &pid);
    if (pid != search->Pid) return TRUE;
    wchar_t cls[64];
    const int n = ::GetClassNameW(w, cls, 64);
    if (n <= 0 || ::CompareStringOrdinal(cls, n, L"Shell_TrayWnd", -1, TRUE) != CSTR_EQUAL) return TRUE;
    search->Found = w;
    return FALSE;
}

}  // namespace

// Asks for the stop and query rights StopServiceOf needs, without SERVICE_START; whether the open
// succeeds is the answer, and the handle closes at once.
bool MayStopService(const std::wstring& name) {
    UniqueScHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager) return false;
    UniqueScHandle service(::OpenServiceW(manager.get(), name.c_str(), SERVICE_STOP | SERVICE_QUERY_STATUS));
    return static_cast<bool>(service);
}

TServiceStopResult StopServiceOf(DWORD pid, DWORD limitMs) {
    TServiceStopResult result;
    result.Asked = ServicesOfProcess(pid);
    if (result.Asked.empty()) return result;
    UniqueScHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager) {
        result.Outcome = TServiceStop::CannotStop;
        result.Error = ::GetLastError();
        return result;
    }
    // Every service is opened before any is asked to stop, so a refused open leaves all of them
    // running.
    std::vector<UniqueScHandle> opened;
    for (const THolderService& s : result.Asked) {
        UniqueScHandle service(
            ::OpenServiceW(manager.get(), s.Name.c_str(), SERVICE_STOP | SERVICE_QUERY_STATUS | SERVICE_START));
        if (!service) {
            result.Error = ::GetLastError();
            result.Outcome = result.Error == ERROR_ACCESS_DENIED ? TServiceStop::NotAllowed : TServiceStop::CannotStop;
            return result;
        }
        opened.push_back(std::move(service));
    }
    for (size_t i = 0; i < opened.size(); ++i) {
        SERVICE_STATUS status{};
        if (!::ControlService(opened[i].get(), SERVICE_CONTROL_STOP, &status)) {
            const DWORD error = ::GetLastError();
            // One already stopping or stopped is what was asked for.
            if (error != ERROR_SERVICE_NOT_ACTIVE && error != ERROR_SERVICE_CANNOT_ACCEPT_CTRL) {
                result.Error = error;
                result.Outcome = error == ERROR_ACCESS_DENIED ? TServiceStop::NotAllowed : TServiceStop::CannotStop;
                return result;
            }
        }
        // Remembered only once its stop was accepted or it was already stopping; services stopped
        // before a later failure stay remembered for the restart.
        RememberService(result.Asked[i]);
    }
    // Waited for with a limit: each round waits on the process (it ends with its last service),
    // then asks the manager.
    UniqueHandleT process(::OpenProcess(SYNCHRONIZE, FALSE, pid));
    const DWORD start = ::GetTickCount();
    for (;;) {
        bool allStopped = true;
        for (const UniqueScHandle& service : opened) {
            DWORD state = 0;
            // A service whose status cannot be read counts as stopped.
            if (QueryState(service.get(), &state) && state != SERVICE_STOPPED) allStopped = false;
        }
        if (allStopped) {
            result.Outcome = TServiceStop::Stopped;
            return result;
        }
        // Unsigned subtraction keeps the elapsed time right across a wrap of GetTickCount.
        const DWORD waited = ::GetTickCount() - start;
        if (waited >= limitMs) break;
        // With limitMs 250 the waits are 100, 100 and 50 ms; after the last one waited reaches 250
        // and the loop ends.
        const DWORD next = std::min(kPollMs, limitMs - waited);
        // The wait on the process returns early when it exits, so the next check comes sooner;
        // without a process handle it waits the full time.
        if (process) ::WaitForSingleObject(process.get(), next);
        else ::WaitForSingleObject(::GetCurrentProcess(), next);  // a bounded wait on an object that never ends
    }
    result.Outcome = TServiceStop::StopPending;
    return result;
}

// NoService gives an empty line.
std::wstring ServiceStopLogLine(const TServiceStopResult& result) {
    const std::wstring names = Names(result.Asked);
    switch (result.Outcome) {
    case TServiceStop::Stopped:
        return L"OKAY Dienst angehalten: " + names;
    case TServiceStop::StopPending:
        return L"WARN Dienst hält noch nicht an: " + names;
    case TServiceStop::NotAllowed:
        return L"WARN Dienst " + names + L" kann nur ein Administrator anhalten";
    case TServiceStop::CannotStop:
        return L"FEHLER Dienst " + names + L" nicht angehalten: " + SystemErrorText(result.Error) + L" (Code " +
               std::to_wstring(result.Error) + L")";
    case TServiceStop::NoService:
        break;
    }
    return {};
}

bool EndShell(DWORD pid) {
    ShellWindowSearch search{pid, nullptr};
    ::EnumWindows(&FindTaskbarOf, reinterpret_cast<LPARAM>(&search));
    if (!search.Found) return false;
    // Posting does not wait for the shell; true means only that the message was queued.
    if (!::PostMessageW(search.Found, kShellExitMessage, 0, 0)) return false;
    // Records the explorer.exe in the Windows folder, not the ended process's own image path.
    RememberShellEnded(SystemHolderFolders().WindowsFolder + L"\\explorer.exe");
    return true;
}

void RememberShellEnded(const std::wstring& imagePath) {
    TStopped& s = Stopped();
    std::lock_guard<std::mutex> lock(s.Lock);
    s.Shell = imagePath;
}

void RestartStoppedHolders(const std::function<void(const std::wstring&)>& log) {
    std::vector<THolderService> services;
    std::wstring shell;
    {
        TStopped& s = Stopped();
        std::lock_guard<std::mutex> lock(s.Lock);
        // The record is emptied under the lock and the lock is released before any start, so a
        // second call starts nothing and no slow start holds the lock.
        services.swap(s.Services);
        shell.swap(s.Shell);
    }
    if (!services.empty()) {
        UniqueScHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
        for (const THolderService& s : services) {
            UniqueScHandle service(
                manager ? ::OpenServiceW(manager.get(), s.Name.c_str(), SERVICE_START | SERVICE_QUERY_STATUS)
                        : nullptr);
            DWORD state = 0;
            // A service that is running or starting again is left alone and not logged.
            if (service && QueryState(service.get(), &state) && state != SERVICE_STOPPED) continue;  // runs again
            if (service && ::StartServiceW(service.get(), 0, nullptr)) {
                log(L"OKAY Dienst neu gestartet: " + NameOf(s));
                continue;
            }
            const DWORD error = ::GetLastError();
            // Started by someone else between the check and the start: treated as running and not
            // logged.
            if (error == ERROR_SERVICE_ALREADY_RUNNING) continue;
            log(L"FEHLER Dienst " + NameOf(s) + L" nicht gestartet: " + SystemErrorText(error) + L" (Code " +
                std::to_wstring(error) + L")");
        }
    }
    // The shell only when no other has taken its place meanwhile.
    if (!shell.empty() && !::GetShellWindow() && !::FindWindowW(L"Shell_TrayWnd", nullptr)) {
        // Quoted, so a Windows folder path with spaces stays one program path.
        if (StartProgram(L"\"" + shell + L"\"", false, false)) log(L"OKAY Shell neu gestartet");
        else log(L"FEHLER Shell nicht gestartet: " + shell);
    }
}

}  // namespace swt
