// Swaptide2SweepSeam.exe: the updater with a seam in its sweep, for the tests of an all-or-nothing
// run whose sweep meets a file grabbed between two of its renames, or that is killed in the middle
// of it. The environment variable SWT_TEST_SWEEP says what happens at the sweep's n-th rename
// (1-based; the renames of a destination that has an old file: old file aside, new file in):
//   grab:<n>  that rename's source is opened without delete sharing for 2 s, as a program
//             starting at that moment would: the rename is refused and the sweep undone.
//   kill:<n>  the updater ends at once, before that rename.
// The shipped Swaptide2.exe (updater/main.cpp) has no such seam.
#include <windows.h>

#include <atomic>
#include <cwchar>
#include <string>

#include "updater/CopySeam.h"
#include "updater/SwaptideMain.h"
#include "updater/UpdateRun.h"

namespace {

std::atomic<int> g_renames{0};
int g_at = 0;
bool g_kill = false;

DWORD WINAPI ReleaseLater(void* handle) {
    ::Sleep(2000);
    ::CloseHandle(handle);
    return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    wchar_t mode[64] = {};
    ::GetEnvironmentVariableW(L"SWT_TEST_SWEEP", mode, 63);
    if (std::wcsncmp(mode, L"kill:", 5) == 0) {
        g_kill = true;
        g_at = _wtoi(mode + 5);
    } else if (std::wcsncmp(mode, L"grab:", 5) == 0) {
        g_at = _wtoi(mode + 5);
    }
    swt::TRefuseRenames seam([](const std::wstring& from, const std::wstring&) -> DWORD {
        if (++g_renames != g_at) return 0;
        if (g_kill) ::TerminateProcess(::GetCurrentProcess(), 9);
        // Grabbed: a program opens the file that is about to be renamed.
        HANDLE grab = ::CreateFileW(from.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (grab == INVALID_HANDLE_VALUE) return 0;
        if (HANDLE t = ::CreateThread(nullptr, 0, &ReleaseLater, grab, 0, nullptr)) ::CloseHandle(t);
        return 0;
    });
    return swt::SwaptideMain(swt::TUpdateRun::kTimeLimitMs);
}
