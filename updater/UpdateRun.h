// The update run: the job's location and state, reading the job, the log, the passes that copy
// files and track their holders, and closing and restarting the calling program. The window
// TForm1 owns one run and forwards its timers, actions, worker messages and close to it. The run
// alone keeps the process list in step with the scan and asks the window for rows; the rows'
// actions come back through TProcessRowSite.
//
// Where a run stands is one state (TRunState, table in docs/architecture.md). Every wait is a
// state left by a message: a worker's result (copy, scan, close message) or the window's wait
// timer. Nothing on the window's thread sleeps or runs a message loop of its own.
#pragma once
#include <windows.h>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "lockscan/DevicePaths.h"
#include "updater/PassWorkers.h"
#include "updater/ProcessList.h"
#include "updater/ToDoList.h"
#include "updater/UpdateHost.h"
#include "updater/UpdateRecord.h"
#include "updater/UpdateJob.h"
#include "updater/Sweep.h"

namespace swt {

// The run's millisecond clock (GetTickCount64's shape); tests pass their own.
using TRunClock = ULONGLONG (*)();

enum class TRunState {
    Idle,              // between passes: the pass timer runs
    Copying,           // a pass's copy is on the copy worker (the wait timer refreshes the header)
    CopyRetryWait,     // a rename refused for a moment waits (kRenameRetryWaitsMs), then the copy again
    Scanning,          // a pass's lock scan is on the scan worker
    ClosingCaller,     // the calling program holds a file: its close is on the close worker
    CallerClosedWait,  // 1000 ms after the caller's close, then the pass's next cycle
    ClosingHolders,    // "Alle beenden": the rows' closes are on the close worker
    HoldersClosedWait, // 1000 ms after the last of them, then a pass
    Ending,            // the window closes: waiting for the copy to stop or the caller's close
    RestartWait,       // hidden, 500 ms before the caller is started again
    RestartedWait,     // 1000 ms after it was started
    Finished,          // the run is over; the window may close
};

// What a run is made with besides its arguments and window; tests give their own.
struct TRunParts {
    TRunClock Clock = nullptr;                  // none: GetTickCount64
    std::unique_ptr<TPassWorkers> Workers;      // none: threads announcing to the host's window
};

class TUpdateRun : public TProcessRowSite {
public:
    // Caption and class name of the updater's window.
    static constexpr const wchar_t* kCaption = L"Update";
    static constexpr const wchar_t* kWindowClass = L"TForm1";
    // The run gives up after this long and closes the window with what is left.
    static constexpr ULONGLONG kTimeLimitMs = 23ull * 60 * 60 * 1000;
    // Log lines of a run that resumes an interrupted update, and of one that ends by the user's or
    // the time limit's choice with files left (whose record then goes).
    static constexpr const wchar_t* kResumeLine = L"FORTSETZUNG unterbrochenes Update: ";
    static constexpr const wchar_t* kRecordDiscardedLine = L"ENDE ohne Fortsetzung, Dateien nicht ersetzt: ";
    // An all-or-nothing run given up with files left: no installed file was changed.
    static constexpr const wchar_t* kAllUnchangedLine = L"ENDE ohne Änderung, alle Dateien unverändert: ";
    // The sweep of an all-or-nothing run: begun, undone (a destination refused its rename), failed.
    static constexpr const wchar_t* kSweepLine = L"START Alle Dateien ersetzen: ";
    static constexpr const wchar_t* kSweepUndoneLine = L"WARN Ersetzen rückgängig gemacht, Datei blockiert: ";
    static constexpr const wchar_t* kSweepFailedLine = L"FEHLER Ersetzen weder abgeschlossen noch rückgängig: ";
    // A resumed run completes (or undoes) the sweep its interrupted run had begun.
    static constexpr const wchar_t* kSweepResumedLine = L"FORTSETZUNG unterbrochenes Ersetzen: ";
    static constexpr unsigned kPassIntervalMs = 3000;
    // The waits: after the caller's close, before and after its restart, after "Alle beenden".
    static constexpr unsigned kCallerClosedWaitMs = 1000;
    static constexpr unsigned kRestartWaitMs = 500;
    static constexpr unsigned kRestartedWaitMs = 1000;
    static constexpr unsigned kHoldersClosedWaitMs = 1000;
    // How long the end waits for a copy to see its stop before leaving it to end on its own.
    static constexpr unsigned kCopyStopWaitMs = 1500;
    // The header tells of the copies once they have taken this long.
    static constexpr ULONGLONG kShowCopyingAfterMs = 200;
    // ... and from then on says how far they are this often.
    static constexpr unsigned kCopyProgressEveryMs = 250;

    // args: the program's arguments, element 0 being the program path. host: the window (not
    // owned); none for a run without a window, whose passes run to their end in one call.
    explicit TUpdateRun(std::vector<std::wstring> args, TUpdateHost* host = nullptr, TRunParts parts = {});
    ~TUpdateRun();
    TUpdateRun(const TUpdateRun&) = delete;
    TUpdateRun& operator=(const TUpdateRun&) = delete;

    // The run begins: its start time, its job section, the claim on it.
    void Begin();
    // Reads the update job (one value, ReadJob), takes it over and erases the job; creates the
    // to-do list and the process list. The holders of its entries are found by the first pass's
    // scan. Raises swt::Error for a job value of a non-string type, after taking over what was
    // read before it.
    void ReadUpdateJob();
    // Takes over the job as read: the log file (then "RegistryRead" is logged), the caller, the
    // restart command, the entries left out (logged) and the entries of the to-do list.
    void TakeJob(const TUpdateJob& job);
    // The calling program: its process and the window its close goes to.
    void NameCaller(uint32_t processId, HWND window);
    // Appends one line to the job's log; silent while no log file is known.
    void WriteLog(int level, const std::wstring& category, const std::wstring& text) const noexcept;
    void Log(const std::wstring& text) const noexcept override { WriteLog(0, L"ExternUpdate", text); }
    // The run gives up after ms instead of kTimeLimitMs (a test build's entry).
    void SetTimeLimit(ULONGLONG ms) { timeLimitMs_ = ms; }

    // The pass timer's tick, and "aktualisieren": the time limit, then (window visible) reading
    // the job and a pass. Not while a pass or another wait runs: the timer restarts at its end.
    void Tick();
    // A pass: each file still to do is tried (on the copy worker), then the holders of those
    // still held are looked for (on the scan worker); when the calling program holds a file it is
    // closed and the pass goes round once more. Without a window the whole pass runs here.
    void RunPass();
    // "Alle beenden": each row's process is asked to close (on the close worker), then, 1000 ms
    // after the last reply, a pass. Asked for during a pass, it comes at the pass's end.
    void CloseAllHolders();
    // Closes the calling program's window (a pass does when the caller holds a file).
    void CloseCaller();
    // Starts the calling program again (after the window closed, when the run closed it).
    void RestartCaller();

    // The workers' messages and the wait timer, from the window. Each is dropped when the run no
    // longer waits for it.
    void ScanArrived();
    void CopyArrived();
    void CopyProgressed();
    void CloseArrived();
    void WaitElapsed();

    // The window is asked to close (by the user, the time limit or the run's end): the first ask
    // gives up what is left (the record goes, the scan is dropped, the copy is stopped) and sets
    // the run's end going. True once the run has ended and the window may close; until then the
    // window is hidden and closed by the run when the end is done.
    bool MayClose();

    // TProcessRowSite
    void ScheduleScan(unsigned ms) override;
    void ReturnToFront() override;
    void SendClose(HWND window, std::wstring caption) override;

    TUpdateHost* Host() const { return host_; }
    TRunState State() const { return state_; }
    // A pass is in progress (any of its states).
    bool InPass() const;
    // Anything is under way: a pass, a wait, a close, the run's end.
    bool Busy() const;
    // The window was asked to close.
    bool Closed() const { return closed_; }
    // Whether the thread of the last scan still runs, also one given up when the window closed.
    bool ScanThreadRunning() const { return workers_->ScanThreadRunning(); }
    // What the run's last scan did (the benchmark's figures); read only while no scan runs.
    TLockScanStats LastScan() const { return workers_->LastScan(); }

    const std::wstring& Section() const { return section_; }
    const std::wstring& BaseKey() const { return baseKey_; }
    const SYSTEMTIME& StartTime() const { return startTime_; }
    HWND CallerWindow() const { return callerWindow_; }
    uint32_t CallerProcessId() const { return callerProcessId_; }
    const std::wstring& RunApp() const { return runApp_; }
    const std::wstring& LogFile() const { return logFile_; }
    bool RestartsCaller() const { return restartCaller_; }
    bool AllOrNothing() const { return allOrNothing_; }
    TToDoList* ToDoList() const { return toDoList_.get(); }
    TProcessList* ProcessList() const { return processList_.get(); }

private:
    // A close message on its way or waiting for the close worker.
    struct TPendingClose {
        HWND Window;
        TCloseKind Kind;
        std::wstring Caption;  // the row's, for its log line
    };

    void ReleaseJob();
    // Keeps the entries read as the record of what is left: a new one, or, for a run that resumes
    // a record, that record without the entries skipped because their sources are gone.
    void KeepRecord(const TUpdateJob& job);
    // Enters state; a wait state starts the wait timer.
    void Enter(TRunState state, unsigned waitMs = 0);
    // The first half of a cycle of the pass: the copies, last entry first, from the end of the list.
    void CopyAndScan();
    // The next copy (copying_ again after its wait, else the entries before copyAt_), or, when none
    // is left, the scan.
    void NextCopy();
    // The copy's result taken over by its entry (copying_): its kept copy, then the bookkeeping of
    // a file put in place (FinishPlacement). False when the rename was refused for a moment and
    // waits to be tried again (CopyRetryWait); the entry stays copying_ then.
    bool TakeCopy(const TCopyDone& done);
    // The log lines, the source's deletion, the record and the list after the entry's file was
    // put in place (or found in place), in that order.
    void FinishPlacement(TUpdateItem& entry);
    void StartScan();
    // All or nothing: every destination has its whole copy beside it and the scan named no holder.
    bool SweepReady() const;
    // The entries the sweep puts in place (not done, not superseded), in list order.
    std::vector<TUpdateItem*> SweepEntries() const;
    // Their destinations, in the same order.
    std::vector<std::wstring> SweepDests() const;
    // Puts every kept copy in place at once (SweepIntoPlace); undone: the pass goes on waiting.
    void Sweep();
    // A resumed record whose run was interrupted in its sweep: completed (or undone) from disk.
    void CompleteSweep();
    // After a sweep that is done: the set-aside files go, each entry is finished (FinishPlacement).
    void FinishSweep(const std::vector<std::wstring>& dests);
    // The sweep is over without being done: the record says so again; the log says why.
    void SweepNotDone(const TSweepResult& result, const std::vector<std::wstring>& dests);
    // Runs a step of a pass, the one catch of a pass: the pass ends there (TickEnds) unless the
    // step left it waiting in another state.
    template <class Step>
    void RunPassStep(Step step);
    // The second half, on the window's thread: the scan's result applied to entries, items and
    // rows; the calling program closed when it holds a file (and then the next cycle); else the
    // pass's end.
    void ApplyScan(std::vector<std::unique_ptr<TProcessLockList>> locks);
    // Each scanned entry takes its list, and each new holder gets an item with its row, in the
    // order of the entries (job order at the run's first scan, else last to first) and their locks.
    void TakeLocks(const std::vector<TUpdateItem*>& entries, std::vector<std::unique_ptr<TProcessLockList>> locks);
    // The END lines, and the window closed when nothing is left.
    void FinishPass();
    // After a pass (or a tick that failed before it): the run is idle again, the timer restarts
    // (or "Alle beenden" asked for meanwhile begins), an error is shown.
    void TickEnds(std::exception_ptr error);
    // The item of the lock's process; a new one, with a row from the window, when there is none.
    TProcessItem& ItemFor(const TProcessLockInfo& lock);
    // Adds the files of the entry's locks, last to first, to the items of their processes, as
    // drive-letter paths (users know files by those; the scan may name them in device form).
    void AttachLocks(TUpdateItem& entry, const TDevicePaths& devices);
    // Drops the items that hold no file any more; the window lays out the rows left.
    void DropIdleItems();
    // failed: the entries whose copy failed in this cycle. One of them without any holder the scan
    // can name is logged once per run, and the header says so until every one has a holder again.
    void ReportHoldersNotFound(const std::vector<TUpdateItem*>& failed);
    // The calling program's main window for the job's class and caption, never the updater's own.
    HWND FindCallerWindow(bool haveClassAndCaption, const std::wstring& cls, const std::wstring& caption) const;
    // Puts a close on the close worker's queue (the caller's first) and starts the next one.
    void QueueClose(TPendingClose close, bool first);
    void NextClose();
    // The reply of the caller's close: logged, and the run restarts it at its end when it closed.
    void CallerCloseReplied(TCloseReply reply);
    // The end after the window was asked to close, once no copy and no caller's close is out: the
    // caller's restart, then Finished; closeWindow: the window is asked to close again then.
    void GoOnEnding(bool closeWindow = true);
    void ShowCopyProgress();

    std::vector<std::wstring> args_;
    TUpdateHost* host_;
    TRunClock clock_;
    std::unique_ptr<TPassWorkers> workers_;
    ULONGLONG timeLimitMs_ = kTimeLimitMs;

    std::wstring section_;
    std::wstring baseKey_;
    SYSTEMTIME startTime_{};
    // The time limit is measured on the run's clock, so changing the wall clock changes nothing.
    ULONGLONG startTick_ = 0;
    HWND callerWindow_ = nullptr;
    uint32_t callerProcessId_ = 0;
    std::wstring runApp_;
    std::wstring logFile_;
    bool restartCaller_ = false;
    // The job's "allOrNothing": files are kept beside their destinations and swept in together.
    bool allOrNothing_ = false;
    // A resumed record's run had begun its sweep: the first pass completes it.
    bool sweepInterrupted_ = false;
    std::unique_ptr<TToDoList> toDoList_;
    std::unique_ptr<TProcessList> processList_;
    // What is left of the job, kept until every entry is in place or the run is given up.
    TUpdateRecord record_;

    TRunState state_ = TRunState::Idle;
    // The window was asked to close.
    bool closed_ = false;
    // The run's first scan makes its rows in job order.
    bool firstScan_ = true;
    // An error box of a pass is open.
    bool showingError_ = false;
    // "Alle beenden" was asked for during a pass.
    bool closeAllAsked_ = false;
    // "Alle beenden" is queuing its closes.
    bool queuingAll_ = false;
    // The interval a row's action asked for while the run was busy; the pass's end keeps it.
    unsigned scheduled_ = 0;
    // The copies of the cycle left: the entries before this index; the one on the worker.
    size_t copyAt_ = 0;
    TUpdateItem* copying_ = nullptr;
    // The waits copying_ has had before its rename was tried again (kRenameRetryWaitsMs).
    size_t renameTries_ = 0;
    // The copies of this cycle: when they began, how many were tried, how many there are.
    ULONGLONG copiesSince_ = 0;
    size_t copiesDone_ = 0;
    size_t copiesToDo_ = 0;
    bool showingCopies_ = false;
    // The entries the running scan is for, last to first.
    std::vector<TUpdateItem*> scanned_;
    // The close on the close worker (none: the worker is free), and those waiting for it.
    std::optional<TPendingClose> closeOut_;
    std::deque<TPendingClose> closes_;
};

}  // namespace swt
