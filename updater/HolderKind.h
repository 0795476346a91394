// What kind of process holds a file, told apart once when its row is made: an ordinary program,
// a service under the service manager, the shell, or a process the system cannot run without.
// Each kind has its own way to be closed (see ProcessList.cpp and ServiceControl.h).
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace swt {

enum class THolderKind {
    Program,   // closed through its window, killable
    Service,   // stopped through the service manager, started again after the update
    Shell,     // the desktop's shell: "Alle beenden" passes it by, restarted after the update
    Critical,  // the system ends when it ends: neither closed nor killed
};

// One service running in a process.
struct THolderService {
    std::wstring Name;         // the service manager's key name
    std::wstring DisplayName;  // what the row shows
};

struct THolderInfo {
    THolderKind Kind = THolderKind::Program;
    std::vector<THolderService> Services;  // Service: every service the process runs
    std::wstring ImagePath;                // the full path of the executable, where it could be read
};

// The folders the kinds are told by: the system folder (critical processes) and the Windows
// folder (the shell). Read from the system unless a caller passes others.
struct THolderFolders {
    std::wstring SystemFolder;
    std::wstring WindowsFolder;
};
THolderFolders SystemHolderFolders();

// The processes a system cannot run without, looked for in the system folder where the system
// cannot say (IsProcessCritical is missing before Windows 8.1).
extern const wchar_t* const kCriticalImageNames[6];

// The kind of the process that process (opened with at least PROCESS_QUERY_LIMITED_INFORMATION;
// may be null) names and pid is the id of. Critical: IsProcessCritical where the system has it,
// else a full image path that is one of kCriticalImageNames in the system folder. Shell:
// explorer.exe in the Windows folder. Service: the process of an active service. Everything else,
// and a process whose path cannot be read and that runs no service, is a program.
THolderInfo HolderKindOf(HANDLE process, DWORD pid, const THolderFolders& folders = SystemHolderFolders());

// The services that run in process pid (the service manager's list of active services); empty
// when none or when the list cannot be read.
std::vector<THolderService> ServicesOfProcess(DWORD pid);

}  // namespace swt
