/*
 * Sorts a process that holds a file into a kind by checks in a fixed order, stopping at the first
 * that matches. First comes the system's own critical flag where it can be asked, or else the
 * image path compared with known names in the system folder. Then explorer.exe in the Windows
 * folder, then the service manager's list of active services. The image path is read once and kept
 * in the result whatever the kind. Paths are compared as text only, ordinal and without regard to
 * letter case.
 */
#include "updater/HolderKind.h"

#include <memory>

#include "updater/ServiceControl.h"

namespace swt {

// Consulted only when the system cannot say whether a process is critical (AskIsProcessCritical
// gives -1).
const wchar_t* const kCriticalImageNames[6] = {L"csrss.exe", L"wininit.exe", L"winlogon.exe",
                                               L"services.exe", L"lsass.exe", L"smss.exe"};

namespace {

// No normalisation: "C:\Windows\System32\lsass.exe" equals "c:\windows\system32\LSASS.EXE", but a
// short name or a '/' in either path makes them differ.
bool SamePathText(const std::wstring& a, const std::wstring& b) {
    return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                                  TRUE) == CSTR_EQUAL;
}

std::wstring InFolder(const std::wstring& folder, const wchar_t* file) {
    // An unread folder gives an empty path, which never equals the non-empty image path it is
    // compared with, so nothing matches it.
    if (folder.empty()) return {};
    return folder.back() == L'\\' ? folder + file : folder + L"\\" + file;
}

std::wstring ImagePathOf(HANDLE process) {
    if (!process) return {};
    // 32768 wide characters hold the longest path the system allows; size goes in as the buffer's
    // length and comes back as the characters written, without the terminator.
    std::wstring buffer(32768, L'\0');
    DWORD size = static_cast<DWORD>(buffer.size());
    if (!::QueryFullProcessImageNameW(process, 0, buffer.data(), &size)) return {};
    buffer.resize(size);
    return buffer;
}

// IsProcessCritical where kernel32 has it (Windows 8.1 and later): true or false, or -1 when it
// is missing or cannot tell.
int AskIsProcessCritical(HANDLE process) {
    using Fn = BOOL(WINAPI*)(HANDLE, PBOOL);
    // Looked up once, on the first call; a function-local static is initialised once even when
    // threads race.
    static const Fn isCritical = [] {
        HMODULE kernel32 = ::GetModuleHandleW(L"kernel32.dll");
        return kernel32 ? reinterpret_cast<Fn>(::GetProcAddress(kernel32, "IsProcessCritical")) : nullptr;
    }();
    BOOL critical = FALSE;
    if (!isCritical || !process || !isCritical(process, &critical)) return -1;
    return critical ? 1 : 0;
}

}  // namespace

THolderFolders SystemHolderFolders() {
    THolderFolders folders;
    wchar_t buffer[MAX_PATH * 2];
    UINT n = ::GetSystemDirectoryW(buffer, MAX_PATH * 2);
    // A return of 0 is a failure, and one at or above the buffer's size is the size needed: either
    // way the folder stays empty rather than truncated.
    if (n > 0 && n < MAX_PATH * 2) folders.SystemFolder.assign(buffer, n);
    n = ::GetSystemWindowsDirectoryW(buffer, MAX_PATH * 2);
    if (n > 0 && n < MAX_PATH * 2) folders.WindowsFolder.assign(buffer, n);
    return folders;
}

std::vector<THolderService> ServicesOfProcess(DWORD pid) {
    std::vector<THolderService> services;
    if (pid == 0) return services;
    UniqueScHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ENUMERATE_SERVICE));
    if (!manager) return services;
    DWORD resume = 0;
    std::vector<BYTE> buffer(64 * 1024);
    // Each round reads the next part of the list; the list ends when the manager says so, and
    // the rounds are bounded whatever it answers.
    for (int round = 0; round < 64; ++round) {
        DWORD needed = 0, returned = 0;
        // resume carries the position in the list from one call to the next.
        const BOOL ok = ::EnumServicesStatusExW(manager.get(), SC_ENUM_PROCESS_INFO, SERVICE_WIN32, SERVICE_ACTIVE,
                                                buffer.data(), static_cast<DWORD>(buffer.size()), &needed, &returned,
                                                &resume, nullptr);
        const DWORD error = ok ? ERROR_SUCCESS : ::GetLastError();
        // Any other error ends the list, keeping the matches found in the parts read so far.
        if (!ok && error != ERROR_MORE_DATA) break;
        const auto* entries = reinterpret_cast<const ENUM_SERVICE_STATUS_PROCESSW*>(buffer.data());
        for (DWORD i = 0; i < returned; ++i)
            if (entries[i].ServiceStatusProcess.dwProcessId == pid)
                services.push_back({entries[i].lpServiceName ? entries[i].lpServiceName : L"",
                                    entries[i].lpDisplayName ? entries[i].lpDisplayName : L""});
        // Success means this call returned the last part of the list.
        if (ok) break;
        if (returned == 0) {
            // When not even one entry fit, the buffer grows to what the manager asks for, up to 16
            // MiB; an answer no larger than the buffer would only repeat the same call, so the
            // list ends there.
            if (needed <= buffer.size() || needed > 16 * 1024 * 1024) break;
            buffer.resize(needed);
        }
    }
    return services;
}

THolderInfo HolderKindOf(HANDLE process, DWORD pid, const THolderFolders& folders) {
    THolderInfo info;
    info.ImagePath = ImagePathOf(process);
    // 1 settles it; 0 means the system says not critical, so the name list is skipped; only -1
    // falls back to it.
    const int critical = AskIsProcessCritical(process);
    if (critical == 1) {
        info.Kind = THolderKind::Critical;
        return info;
    }
    if (critical == -1 && !info.ImagePath.empty())
        for (const wchar_t* name : kCriticalImageNames)
            if (SamePathText(info.ImagePath, InFolder(folders.SystemFolder, name))) {
                info.Kind = THolderKind::Critical;
                return info;
            }
    if (!info.ImagePath.empty() && SamePathText(info.ImagePath, InFolder(folders.WindowsFolder, L"explorer.exe"))) {
        info.Kind = THolderKind::Shell;
        return info;
    }
    // Asked only for processes that are neither critical nor the shell; pid 0 runs no service
    // here.
    info.Services = ServicesOfProcess(pid);
    if (!info.Services.empty()) info.Kind = THolderKind::Service;
    return info;
}

}  // namespace swt
