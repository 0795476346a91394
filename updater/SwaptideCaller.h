// For calling applications: write an update job and start the updater. Needs only windows.h.
//
//     SwaptideFile files[] = {{L"C:\\App\\new\\app.exe", L"C:\\App\\app.exe"}};
//     SwaptideJob job{};
//     job.logFile = L"C:\\App\\update.log";
//     job.processId = GetCurrentProcessId();     // the updater may close this program ...
//     job.windowClass = L"MyMainWindowClass";    // ... through this window (class and caption;
//     job.windowCaption = L"My Application";     //     leave both null to let the updater take
//                                                //     the process's first visible window)
//     job.runApp = L"\"C:\\App\\app.exe\" /updated";  // ... and start this after the update
//     job.files = files;
//     job.fileCount = 1;
//     SwaptideRunUpdate(L"C:\\App\\Swaptide2.exe", job);
//
// The job is written under HKEY_CURRENT_USER\Software\Veltra Software\Update\{job GUID}; the
// updater reads and erases it. Every value of the job is written: "this_logfile",
// "this_processID", "this_class" and "this_caption" (when given), "this_processAPP_FormHandle",
// "runApp", "count", and "<n>_Source" / "<n>_Dest" for n = 1 .. count; "allOrNothing" = "1"
// unless perFileUpdates is set.
//
// An update that was interrupted (the updater killed, the session ended, the power lost) is not
// lost: the updater keeps what is left as a job of its own under the same key, marked by the value
// "resumeOf", and registers itself in the current user's RunOnce list to finish it at the next
// logon. To finish it at once instead, call at the application's start:
//
//     if (SwaptideResumePending(L"C:\\App\\Swaptide2.exe")) { /* an update is being finished */ }
//
// A record that a resumed run could not finish for lack of rights (an installation under Program
// Files, updated by an elevated run and resumed at the user's ordinary rights) is kept and marked
// "needsElevation"; SwaptideResumePending counts it in SwaptideResumeInfo::needsElevation and
// starts it only when given SwaptideStartElevated (the system's elevation prompt).
//
// The updater is started outside the calling program's job object where the job allows it
// (JOB_OBJECT_LIMIT_BREAKAWAY_OK or JOB_OBJECT_LIMIT_SILENT_BREAKAWAY_OK): a terminal, an IDE or a
// browser-like host that ends its job when it closes then does not end the updater with it. A job
// that allows no breakaway keeps the updater: it is started inside it, and ends when the job's
// last handle closes with JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE; the record of what is left then
// finishes the update at the next logon or SwaptideResumePending.
#pragma once
#include <windows.h>
#include <shellapi.h>

struct SwaptideFile {
    const wchar_t* source;  // the new file, already on disk
    const wchar_t* dest;    // where it goes; an existing file there is replaced
};

// SwaptideStart's flags: start through the system's elevation prompt ("runas"), for an installation
// that only an administrator may write.
inline constexpr DWORD SwaptideStartElevated = 0x1;

// What SwaptideResumePending found besides its result.
struct SwaptideResumeInfo {
    int running;         // records an updater runs now (started by the call or before it)
    int needsElevation;  // records kept for lack of rights, not started without SwaptideStartElevated
};

struct SwaptideJob {
    const wchar_t* logFile;        // full path of the log; null or empty: no log
    DWORD processId;               // this program's id, or 0: it is never closed or restarted
    const wchar_t* windowClass;    // its main window's class name (with processId)
    const wchar_t* windowCaption;  // its main window's caption (with processId)
    HWND formHandle;               // its main window when processId is 0
    const wchar_t* runApp;         // command line started after the updater closed this program
    const SwaptideFile* files;
    int fileCount;
    // 0 (as in SwaptideJob job{}): all or nothing. The files are written whole beside their
    // destinations first, and none is replaced until every destination is free; then all of them
    // at once, so the installation is the old version or the new one, never a mix. Given up (the
    // user closes the updater's window, 23 hours), every installed file stays as it was and the
    // sources stay. Nonzero: each file goes into place the moment it is free.
    int perFileUpdates;
};

namespace swaptide_detail {

inline bool SetText(HKEY key, const wchar_t* name, const wchar_t* value) {
    if (!value) value = L"";
    const DWORD bytes = static_cast<DWORD>((lstrlenW(value) + 1) * sizeof(wchar_t));
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), bytes) == ERROR_SUCCESS;
}

inline bool SetNumber(HKEY key, const wchar_t* name, long long value) {
    wchar_t text[32];
    wchar_t* p = text + 31;
    *p = L'\0';
    const bool negative = value < 0;
    unsigned long long v = negative ? 0ull - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    do {
        *--p = static_cast<wchar_t>(L'0' + v % 10);
        v /= 10;
    } while (v);
    if (negative) *--p = L'-';
    return SetText(key, name, p);
}

// A new GUID in registry form, "{8-4-4-4-12}"; from CoCreateGuid of the system's ole32, else from
// the clock, the process id and the tick count.
inline void NewJobName(wchar_t (&name)[39]) {
    GUID g{};
    bool made = false;
    if (HMODULE ole = LoadLibraryExW(L"ole32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
        using CreateGuid = HRESULT(WINAPI*)(GUID*);
        if (auto create = reinterpret_cast<CreateGuid>(reinterpret_cast<void*>(GetProcAddress(ole, "CoCreateGuid"))))
            made = create(&g) == S_OK;
        FreeLibrary(ole);
    }
    if (!made) {
        FILETIME ft;
        GetSystemTimeAsFileTime(&ft);
        LARGE_INTEGER counter;
        QueryPerformanceCounter(&counter);
        g.Data1 = ft.dwLowDateTime;
        g.Data2 = static_cast<WORD>(GetCurrentProcessId());
        g.Data3 = static_cast<WORD>(GetTickCount());
        for (int i = 0; i < 8; ++i) g.Data4[i] = static_cast<BYTE>(counter.QuadPart >> (i * 8));
    }
    wsprintfW(name, L"{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3, g.Data4[0],
              g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
}

// Where jobs lie, and the value that marks a job the updater keeps of an interrupted run.
inline constexpr const wchar_t* kUpdateKey = L"Software\\Veltra Software\\Update";
inline constexpr const wchar_t* kResumeOfValue = L"resumeOf";
// The value that marks a record a run at the user's ordinary rights could not finish.
inline constexpr const wchar_t* kNeedsElevationValue = L"needsElevation";
// The longest job name the registry allows (a key name), in characters.
inline constexpr int kMaxJobNameChars = 255;

// The mutex an updater holds while it runs the job `jobName` ("Local\Swaptide2.Resume.<jobName>"),
// named here for both sides: the updater creates it, SwaptideResumePending looks for it.
inline void ResumeMutexName(const wchar_t* jobName, wchar_t (&name)[kMaxJobNameChars + 32]) {
    lstrcpyW(name, L"Local\\Swaptide2.Resume.");
    lstrcpynW(name + lstrlenW(name), jobName, kMaxJobNameChars + 1);
}

inline bool ResumeRunning(const wchar_t* jobName) {
    wchar_t name[kMaxJobNameChars + 32];
    ResumeMutexName(jobName, name);
    HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, name);
    // An elevated updater's mutex exists but is not ours to open.
    if (!mutex) return GetLastError() == ERROR_ACCESS_DENIED;
    CloseHandle(mutex);
    return true;
}

// The calling process's job object, as far as starting the updater needs it.
struct CallerJob {
    bool inJob;
    DWORD limitFlags;  // JOBOBJECT_BASIC_LIMIT_INFORMATION::LimitFlags
};

#ifdef SWAPTIDE_CALLER_TEST_SEAM
// Test programs only, which define these three: what the header asks of the system, seen and
// answered by the test (job objects and elevation cannot be shown on every system the tests run
// on). Nothing of it exists in a calling application's build.
CallerJob QueryCallerJob();
BOOL CreateUpdaterProcess(wchar_t* commandLine, DWORD creationFlags, PROCESS_INFORMATION* pi);
BOOL ShellExecuteUpdater(SHELLEXECUTEINFOW* info);
#else
inline CallerJob QueryCallerJob() {
    BOOL inJob = FALSE;
    if (!IsProcessInJob(GetCurrentProcess(), nullptr, &inJob) || !inJob) return {false, 0};
    JOBOBJECT_BASIC_LIMIT_INFORMATION limits{};
    // A job that cannot be read may still allow leaving it: asked, the system says.
    if (!QueryInformationJobObject(nullptr, JobObjectBasicLimitInformation, &limits, sizeof limits, nullptr))
        return {true, JOB_OBJECT_LIMIT_BREAKAWAY_OK};
    return {true, limits.LimitFlags};
}

inline BOOL CreateUpdaterProcess(wchar_t* commandLine, DWORD creationFlags, PROCESS_INFORMATION* pi) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    return CreateProcessW(nullptr, commandLine, nullptr, nullptr, FALSE, creationFlags, nullptr, nullptr, &si, pi);
}

// ShellExecuteExW of the system's shell32, loaded at run time: the calling program links nothing
// for it.
inline BOOL ShellExecuteUpdater(SHELLEXECUTEINFOW* info) {
    HMODULE shell = LoadLibraryExW(L"shell32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!shell) return FALSE;
    using Execute = BOOL(WINAPI*)(SHELLEXECUTEINFOW*);
    auto execute = reinterpret_cast<Execute>(reinterpret_cast<void*>(GetProcAddress(shell, "ShellExecuteExW")));
    const BOOL ok = execute ? execute(info) : FALSE;
    const DWORD error = GetLastError();
    FreeLibrary(shell);
    SetLastError(error);
    return ok;
}
#endif

// The creation flags that take the updater out of the caller's job: only where the job allows it
// (a request the job does not allow fails the whole start).
inline DWORD BreakawayFlags(const CallerJob& job) {
    if (!job.inJob) return 0;
    const DWORD allowing = JOB_OBJECT_LIMIT_BREAKAWAY_OK | JOB_OBJECT_LIMIT_SILENT_BREAKAWAY_OK;
    return (job.limitFlags & allowing) ? CREATE_BREAKAWAY_FROM_JOB : 0;
}

// Starts "<updater>" doit <job>, elevated through the system's prompt with SwaptideStartElevated;
// the new process's handle (the caller closes it), or null.
inline HANDLE StartUpdater(const wchar_t* updaterExe, const wchar_t* jobName, DWORD flags = 0) {
    if (!updaterExe || !jobName) return nullptr;
    if (flags & SwaptideStartElevated) {
        wchar_t parameters[kMaxJobNameChars + 8];
        if (lstrlenW(jobName) > kMaxJobNameChars) return nullptr;
        wsprintfW(parameters, L"doit %s", jobName);
        SHELLEXECUTEINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC;
        info.lpVerb = L"runas";
        info.lpFile = updaterExe;
        info.lpParameters = parameters;
        info.nShow = SW_SHOWNORMAL;
        // Declined by the user (ERROR_CANCELLED) or refused: nothing started.
        if (!ShellExecuteUpdater(&info)) return nullptr;
        return info.hProcess;
    }
    wchar_t commandLine[1024];
    if (lstrlenW(updaterExe) + lstrlenW(jobName) + 10 > 1024) return nullptr;
    wsprintfW(commandLine, L"\"%s\" doit %s", updaterExe, jobName);
    PROCESS_INFORMATION pi{};
    const DWORD breakaway = BreakawayFlags(QueryCallerJob());
    // A job whose breakaway is refused after all (a job further out that does not allow it): the
    // updater starts inside the caller's job.
    if (!CreateUpdaterProcess(commandLine, breakaway, &pi) &&
        (breakaway == 0 || !CreateUpdaterProcess(commandLine, 0, &pi)))
        return nullptr;
    CloseHandle(pi.hThread);
    return pi.hProcess;
}

}  // namespace swaptide_detail

// Writes the job and returns its name (the GUID) in jobName; false when the registry refused.
inline bool SwaptideWriteJob(const SwaptideJob& job, wchar_t (&jobName)[39]) {
    using namespace swaptide_detail;
    NewJobName(jobName);
    wchar_t path[128];
    wsprintfW(path, L"%s\\%s", kUpdateKey, jobName);
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    bool ok = SetText(key, L"this_logfile", job.logFile) && SetNumber(key, L"this_processID", job.processId) &&
              SetNumber(key, L"this_processAPP_FormHandle", reinterpret_cast<LONG_PTR>(job.formHandle)) &&
              SetText(key, L"runApp", job.runApp) && SetNumber(key, L"count", job.fileCount > 0 ? job.fileCount : 0);
    if (ok && job.windowClass) ok = SetText(key, L"this_class", job.windowClass);
    if (ok && job.windowCaption) ok = SetText(key, L"this_caption", job.windowCaption);
    if (ok && !job.perFileUpdates) ok = SetText(key, L"allOrNothing", L"1");
    for (int n = 1; ok && n <= job.fileCount; ++n) {
        wchar_t name[32];
        wsprintfW(name, L"%d_Source", n);
        ok = SetText(key, name, job.files[n - 1].source);
        wsprintfW(name, L"%d_Dest", n);
        if (ok) ok = SetText(key, name, job.files[n - 1].dest);
    }
    RegCloseKey(key);
    if (!ok) RegDeleteKeyW(HKEY_CURRENT_USER, path);
    return ok;
}

// Starts the updater for the named job ("<updater>" doit <job>), outside the caller's job object
// where the job allows it, through the system's elevation prompt with SwaptideStartElevated; false
// when it could not start (the prompt declined, too).
inline bool SwaptideStart(const wchar_t* updaterExe, const wchar_t* jobName, DWORD flags = 0) {
    HANDLE process = swaptide_detail::StartUpdater(updaterExe, jobName, flags);
    if (!process) return false;
    CloseHandle(process);
    return true;
}

// Both: writes the job and starts the updater for it. The calling program then goes on; the
// updater closes it when it holds one of the files.
inline bool SwaptideRunUpdate(const wchar_t* updaterExe, const SwaptideJob& job, DWORD flags = 0) {
    wchar_t jobName[39];
    return SwaptideWriteJob(job, jobName) && SwaptideStart(updaterExe, jobName, flags);
}

// Finishes an interrupted update at once: starts the updater for every job it kept of an
// interrupted run that no updater runs now, and waits (10 s at most each) until that updater has
// taken the job, so that a second call starts no second one. True when such a job was found,
// whether started now or already being finished; false when there is none. A job kept for lack of
// rights is started only with SwaptideStartElevated (else it is counted in info->needsElevation
// and left for the caller to ask for the prompt).
inline bool SwaptideResumePending(const wchar_t* updaterExe, SwaptideResumeInfo* info = nullptr, DWORD flags = 0) {
    using namespace swaptide_detail;
    SwaptideResumeInfo found{};
    if (info) *info = found;
    HKEY update = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kUpdateKey, 0, KEY_READ, &update) != ERROR_SUCCESS) return false;
    bool pending = false;
    // A running updater may remove a finished job meanwhile, which ends the listing early at
    // worst; the index limit ends it whatever the registry answers.
    for (DWORD i = 0; i < 100000; ++i) {
        wchar_t jobName[kMaxJobNameChars + 1];
        DWORD chars = kMaxJobNameChars + 1;
        const LONG rc = RegEnumKeyExW(update, i, jobName, &chars, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_MORE_DATA) continue;
        if (rc != ERROR_SUCCESS) break;
        if (jobName[0] != L'{') continue;
        HKEY job = nullptr;
        if (RegOpenKeyExW(update, jobName, 0, KEY_READ, &job) != ERROR_SUCCESS) continue;
        const bool kept = RegQueryValueExW(job, kResumeOfValue, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
        const bool needsElevation =
            RegQueryValueExW(job, kNeedsElevationValue, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
        RegCloseKey(job);
        if (!kept) continue;
        if (ResumeRunning(jobName)) {
            pending = true;
            ++found.running;
            continue;
        }
        if (needsElevation && !(flags & SwaptideStartElevated)) {
            ++found.needsElevation;
            continue;
        }
        // A record that needs no rights is pending once found, as it always was for callers.
        if (!needsElevation) pending = true;
        HANDLE process = StartUpdater(updaterExe, jobName, needsElevation ? flags : flags & ~SwaptideStartElevated);
        if (!process) {
            if (needsElevation) ++found.needsElevation;  // the prompt declined
            continue;
        }
        pending = true;
        ++found.running;
        for (int waited = 0; waited < 10000 && !ResumeRunning(jobName); waited += 20)
            if (WaitForSingleObject(process, 20) == WAIT_OBJECT_0) break;
        CloseHandle(process);
    }
    RegCloseKey(update);
    if (info) *info = found;
    return pending;
}
