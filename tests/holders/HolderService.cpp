// A small service for the tests: run by the service manager, it holds one file open (read, no
// write and no delete sharing) while it runs and lets it go when it is stopped.
//   holder_service <file>
// The service's name is whatever the manager started it as (an own-process service).
#include <windows.h>

namespace {

SERVICE_STATUS_HANDLE g_status = nullptr;
HANDLE g_stop = nullptr;
wchar_t g_file[32768];

void Report(DWORD state) {
    SERVICE_STATUS s{};
    s.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    s.dwCurrentState = state;
    s.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
    s.dwWaitHint = 2000;
    ::SetServiceStatus(g_status, &s);
}

DWORD WINAPI Handler(DWORD control, DWORD, LPVOID, LPVOID) {
    if (control == SERVICE_CONTROL_STOP) {
        Report(SERVICE_STOP_PENDING);
        ::SetEvent(g_stop);
        return NO_ERROR;
    }
    return control == SERVICE_CONTROL_INTERROGATE ? NO_ERROR : ERROR_CALL_NOT_IMPLEMENTED;
}

void WINAPI ServiceMain(DWORD, LPWSTR*) {
    g_status = ::RegisterServiceCtrlHandlerExW(L"", Handler, nullptr);
    if (!g_status) return;
    g_stop = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE held = ::CreateFileW(g_file, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    Report(SERVICE_RUNNING);
    // Ends by itself after ten minutes, should a test never stop it.
    ::WaitForSingleObject(g_stop, 600000);
    if (held != INVALID_HANDLE_VALUE) ::CloseHandle(held);
    Report(SERVICE_STOPPED);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    ::lstrcpynW(g_file, argv[1], 32768);
    wchar_t name[] = L"";
    SERVICE_TABLE_ENTRYW table[] = {{name, ServiceMain}, {nullptr, nullptr}};
    return ::StartServiceCtrlDispatcherW(table) ? 0 : 1;
}
