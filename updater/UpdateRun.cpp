#include "updater/UpdateRun.h"

#include <algorithm>
#include <unordered_set>
#include <exception>
#include <iterator>
#include <utility>

#include "lockscan/FileInUse_Tools.h"
#include "base/Error.h"
#include "base/SystemErrorText.h"
#include "base/ScopeGuard.h"
#include "support/StartProgram.h"
#include "updater/ForeignWindow.h"
#include "updater/FileReplace.h"
#include "updater/JobSection.h"
#include "updater/UpdateJob.h"
#include "updater/ServiceControl.h"
#include "updater/UpdateLog.h"

namespace swt {

namespace {

// The log line of an entry that cannot be put in place for a reason that is no lock.
std::wstring FailureLine(const std::wstring& source, const std::wstring& dest, DWORD error) {
    return L"FEHLER COPY " + source + L" -> " + dest + L": " + SystemErrorText(error);
}

std::wstring ErrorText(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const Error& error) {
        return error.message();
    } catch (const std::exception& error) {
        std::string what = error.what();
        return std::wstring(what.begin(), what.end());
    } catch (...) {
        return L"Unbekannter Fehler";
    }
}

}  // namespace

TUpdateRun::TUpdateRun(std::vector<std::wstring> args, TUpdateHost* host, TRunParts parts)
    : args_(std::move(args)),
      host_(host),
      clock_(parts.Clock ? parts.Clock : &::GetTickCount64),
      workers_(parts.Workers ? std::move(parts.Workers) : std::make_unique<TPassThreads>(host)) {}

TUpdateRun::~TUpdateRun() {
    // Workers still out are given up; none of them touches the run.
    workers_->StopScan();
    workers_->AbandonCopy();
    workers_->AbandonClose();
}

void TUpdateRun::Begin() {
    ::GetLocalTime(&startTime_);
    startTick_ = clock_();
    restartCaller_ = false;
    callerProcessId_ = 0;
    TJobSection job = JobSectionOf(args_);
    section_ = std::move(job.Section);
    baseKey_ = std::move(job.BaseKey);
    toDoList_.reset();
    record_.Claim(section_);
    // An executable of the updater that an earlier run replaced while it ran from it.
    RemoveSetAsideFiles(OwnExecutablePath());
}

HWND TUpdateRun::FindCallerWindow(bool haveClassAndCaption, const std::wstring& cls,
                                  const std::wstring& caption) const {
    // Only a window of the calling program itself: another instance of it may show the same class
    // and caption. Without them, or when none of its windows has them, its first visible, enabled
    // top-level window. The updater never takes its own.
    if (callerProcessId_ == ::GetCurrentProcessId()) return nullptr;
    if (haveClassAndCaption)
        if (HWND w = FindProcessWindow(callerProcessId_, cls, caption)) return w;
    return FindProcessWindow(callerProcessId_);
}

void TUpdateRun::ReadUpdateJob() {
    toDoList_ = std::make_unique<TToDoList>();
    processList_ = std::make_unique<TProcessList>(this);

    TUpdateJobKey key(baseKey_, section_);
    const TUpdateJob job = ReadJob(key);
    TakeJob(job);
    // What is left is kept first thing, before the first scan and before the job goes, so that a
    // run that dies from here on is finished later.
    if (!job.Failure) KeepRecord(job);
    // The entries read before a value that cannot be read stay; the next pass works on them.
    if (job.Failure) std::rethrow_exception(job.Failure);
    // A record being resumed stays until its entries are in place.
    if (job.Resumed) return;

    key.EraseSection();
    Log(L"RegistryErased: " + baseKey_ + L"\\Update");
}

void TUpdateRun::TakeJob(const TUpdateJob& job) {
    if (!job.LogFileRead) return;
    logFile_ = job.LogFile;
    Log(L"RegistryRead " + baseKey_ + L"\\Update");
    // A record kept of an interrupted run: no calling program to close or restart any more, and
    // the sources gone since were put in place before.
    if (job.Resumed) Log(kResumeLine + section_);
    callerProcessId_ = job.Resumed ? 0 : job.CallerProcessId;
    if (job.CallerRead && !job.Resumed)
        callerWindow_ = callerProcessId_ != 0
                            ? FindCallerWindow(job.HaveCallerClassAndCaption, job.CallerClass, job.CallerCaption)
                            : job.CallerFormHandle;
    runApp_ = job.RunApp;
    allOrNothing_ = job.AllOrNothing;
    sweepInterrupted_ = job.AllOrNothing && job.SweepBegun;
    // A source that is missing (or a folder) is said once.
    if (!job.Resumed)
        for (const TSkippedEntry& skipped : job.Skipped) Log(FailureLine(skipped.Source, skipped.Dest, skipped.Error));
    for (const TJobEntry& entry : job.Entries)
        TUpdateItem::Create(toDoList_.get(), entry.Source, entry.Dest, false).FNumber = entry.Number;
    if (!allOrNothing_) return;
    // Two entries for one destination: the earlier one in the job puts its file there, as in a
    // run file by file (its entries go last first, so the earliest is put in place last). The
    // later one keeps no copy of its own: one kept name per destination.
    std::unordered_set<std::wstring> dests;
    for (size_t i = 0; i < toDoList_->Count(); ++i) {
        TUpdateItem& entry = (*toDoList_)[i];
        if (!entry.FDestKey.empty() && !dests.insert(entry.FDestKey).second) entry.FSuperseded = true;
    }
}

void TUpdateRun::KeepRecord(const TUpdateJob& job) {
    std::vector<TRecordEntry> left;
    for (size_t i = 0; i < toDoList_->Count(); ++i) {
        const TUpdateItem& entry = (*toDoList_)[i];
        left.push_back({entry.FNumber, entry.FSource, entry.FDest});
    }
    if (!job.Resumed) {
        record_.Write(section_, logFile_, runApp_, left, allOrNothing_);
        return;
    }
    std::vector<int> kept, skipped;
    for (const TRecordEntry& e : left) kept.push_back(e.Number);
    for (const TSkippedEntry& e : job.Skipped) skipped.push_back(e.Number);
    record_.Adopt(section_, kept, skipped);
}

void TUpdateRun::WriteLog(int level, const std::wstring& category, const std::wstring& text) const noexcept {
    if (logFile_.empty()) return;
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    // Logging is a side operation: a line that cannot be built (out of memory) is left out.
    try {
        AppendLogLine(logFile_, FormatLogLine(now, UserTimeSeparator(), category, level, text));
    } catch (...) {
    }
}

void TUpdateRun::NameCaller(uint32_t processId, HWND window) {
    callerProcessId_ = processId;
    callerWindow_ = window;
}

bool TUpdateRun::InPass() const {
    switch (state_) {
    case TRunState::Copying:
    case TRunState::CopyRetryWait:
    case TRunState::Scanning:
    case TRunState::ClosingCaller:
    case TRunState::CallerClosedWait:
        return true;
    default:
        return false;
    }
}

bool TUpdateRun::Busy() const {
    return (state_ != TRunState::Idle && state_ != TRunState::Finished) || closeOut_ || !closes_.empty();
}

void TUpdateRun::Enter(TRunState state, unsigned waitMs) {
    state_ = state;
    if (waitMs == 0) return;
    if (host_) {
        host_->StartWait(waitMs);
        return;
    }
    // Without a window there is nothing to wait for between the steps.
    WaitElapsed();
}

// ---- the pass -----------------------------------------------------------------------------------

void TUpdateRun::Tick() {
    if (closed_) return;
    if (clock_() - startTick_ > timeLimitMs_) {
        if (host_) host_->StopTimer();
        // The window closes from its message loop, and its close ends the run (MayClose).
        if (host_) host_->CloseWindow();
        else MayClose();
        return;
    }
    if (host_ && !host_->WindowVisible()) return;
    // A tick or "aktualisieren" while a pass or another wait runs: the timer restarts at its end.
    if (state_ != TRunState::Idle) return;
    if (host_) host_->StopTimer();
    scheduled_ = 0;
    RunPassStep([this] {
        if (!toDoList_) ReadUpdateJob();
        RunPass();
    });
}

void TUpdateRun::RunPass() {
    if (state_ != TRunState::Idle || closed_) return;
    Log(L"START read depended Prozesses");
    if (toDoList_ && std::exchange(sweepInterrupted_, false)) CompleteSweep();
    if (toDoList_) CopyAndScan();
    else FinishPass();
}

template <class Step>
void TUpdateRun::RunPassStep(Step step) {
    std::exception_ptr error;
    try {
        step();
    } catch (...) {
        error = std::current_exception();
        // The pass ends with its error; a copy or scan still out is not waited for.
        if (state_ == TRunState::Copying) workers_->AbandonCopy();
        copying_ = nullptr;
        scanned_.clear();
        if (InPass()) state_ = TRunState::Idle;
    }
    if (state_ != TRunState::Idle) return;  // waiting: the pass goes on from a message
    TickEnds(error);
}

void TUpdateRun::TickEnds(std::exception_ptr error) {
    if (closed_) {
        // The window is closing: no timer, no "Alle beenden"; an error is still shown.
    } else if (std::exchange(closeAllAsked_, false)) {
        CloseAllHolders();
    } else if (host_) {
        host_->StartTimer(scheduled_ ? scheduled_ : kPassIntervalMs);
        scheduled_ = 0;
    }
    // The timer keeps running while the error is on screen: a later error waits for no box of its
    // own, so boxes never pile up.
    if (error && host_ && !showingError_) {
        showingError_ = true;
        ScopeExit shown([this] { showingError_ = false; });
        host_->ShowError(ErrorText(error));
    }
}

void TUpdateRun::CopyAndScan() {
    // Copy first, so that each file goes into place the moment it is free; then one walk of the
    // handle table for every entry still held, instead of one per entry.
    copyAt_ = toDoList_->Count();
    copiesSince_ = clock_();
    copiesDone_ = 0;
    copiesToDo_ = copyAt_;
    // The header tells of copies that take a while, also of one big file whose copy reports no
    // progress of its own.
    if (host_) host_->StartWait(static_cast<unsigned>(kShowCopyingAfterMs));
    NextCopy();
}

void TUpdateRun::NextCopy() {
    // The entry whose rename is tried again, else the next entry not yet done, last first. A copy
    // that succeeds takes its entry out of the list: the entries before it keep their places.
    // Copies done on this thread (no window) go round here; those on the worker come back through
    // CopyArrived.
    while (copying_ || copyAt_ > 0) {
        if (!copying_) {
            TUpdateItem& entry = (*toDoList_)[--copyAt_];
            if (entry.FDone || entry.FSuperseded) continue;
            copying_ = &entry;
            renameTries_ = 0;
        }
        const TUpdateItem& entry = *copying_;
        state_ = TRunState::Copying;
        const bool lastTry = renameTries_ == std::size(kRenameRetryWaitsMs);
        if (workers_->StartCopy({entry.FSource, entry.FDest, entry.FKeptCopy, allOrNothing_, lastTry}) ==
            TWorkStart::Started)
            return;
        std::optional<TCopyDone> done = workers_->TakeCopy();
        if (!done) copying_ = nullptr;
        else if (!TakeCopy(*done)) return;  // its rename is tried again after a wait
    }
    if (host_) host_->StopWait();
    if (showingCopies_ && host_) host_->ShowCopying(std::nullopt);
    showingCopies_ = false;
    StartScan();
}

void TUpdateRun::CopyArrived() {
    std::optional<TCopyDone> done = workers_->TakeCopy();
    if (!done || !copying_) return;
    if (state_ == TRunState::Ending) {
        // The window closed during the copy: a file that went into place before the copy saw
        // its stop is logged and done; the run's end goes on.
        if (done->Place.Done()) TakeCopy(*done);
        copying_ = nullptr;
        GoOnEnding();
        return;
    }
    if (state_ != TRunState::Copying) return;
    RunPassStep([&] {
        if (!TakeCopy(*done)) return;  // its rename is tried again after a wait
        ShowCopyProgress();
        NextCopy();
    });
}

void TUpdateRun::CopyProgressed() {
    if (state_ == TRunState::Copying) ShowCopyProgress();
}

void TUpdateRun::ShowCopyProgress() {
    if (!host_ || clock_() - copiesSince_ < kShowCopyingAfterMs) return;
    const TCopyMeter meter = workers_->CopyMeter();
    host_->ShowCopying(TCopyStatus{copiesDone_, copiesToDo_, meter.Copied, meter.Total});
    showingCopies_ = true;
}

bool TUpdateRun::TakeCopy(const TCopyDone& done) {
    TUpdateItem& entry = *copying_;
    entry.FKeptCopy = done.Kept;
    // Refused for a moment (a scanner on the new copy): the rename is tried again after a wait,
    // with the window answering meanwhile.
    if (done.Place.Outcome == TPlaceOutcome::Busy && renameTries_ < std::size(kRenameRetryWaitsMs)) {
        Enter(TRunState::CopyRetryWait, kRenameRetryWaitsMs[renameTries_++]);
        return false;
    }
    copying_ = nullptr;
    ++copiesDone_;
    entry.FLastPlace = done.Place;
    if (entry.FLastPlace.Done()) FinishPlacement(entry);
    return true;
}

void TUpdateRun::FinishPlacement(TUpdateItem& entry) {
    // The new file's data reached the disk before it took the destination's name, and the rename
    // was written through: only now do the source and the entry's values in the record go.
    TToDoList& list = *entry.FToDoList;
    if (entry.FLastPlace.Outcome == TPlaceOutcome::AlreadyInPlace) {
        // The source is the installed file: neither copied nor deleted. A copy an earlier try
        // left beside it goes.
        DiscardKeptCopy(entry.FDest, entry.FKeptCopy);
        Log(L"OKAY Quelle ist Ziel: " + entry.FSource + L" -> " + entry.FDest);
    } else {
        Log(L"OKAY COPY " + entry.FSource + L" -> " + entry.FDest);
        // A source that another entry still copies from, or that is a file of the installation,
        // stays until the last entry that names it is in place.
        const std::wstring source = ExtendedPath(entry.FSource);
        if (!list.SourceStillNeeded(entry) && !source.empty() && ::DeleteFileW(source.c_str()))
            Log(L"OKAY DELETE " + entry.FSource);
    }
    list.NotePlaced(entry);
    entry.FDone = true;
    record_.EntryDone(entry.FNumber);
    list.Remove(entry);
}

void TUpdateRun::StartScan() {
    scanned_.clear();  // last to first, as the locks are attached
    for (size_t i = toDoList_->Count(); i-- > 0;)
        if (!(*toDoList_)[i].FDone && !(*toDoList_)[i].FSuperseded) scanned_.push_back(&(*toDoList_)[i]);
    if (scanned_.empty()) {
        ApplyScan({});
        return;
    }
    std::vector<std::wstring> paths;
    paths.reserve(scanned_.size());
    for (const TUpdateItem* entry : scanned_) paths.push_back(entry->FDest);
    // The window goes on handling messages while the scan runs; the entries stay in the list
    // until the result is applied, since nothing but the pass removes them (a close during the
    // scan gives the scan up before it releases them).
    state_ = TRunState::Scanning;
    if (workers_->StartScan(std::move(paths)) == TWorkStart::Started) return;
    TScanResult result = workers_->TakeScan();
    if (result.Error) std::rethrow_exception(result.Error);
    ApplyScan(std::move(result.Locks));
}

void TUpdateRun::ScanArrived() {
    TScanResult result = workers_->TakeScan();
    // A result the pass no longer waits for (the window was closed meanwhile) is dropped.
    if (state_ != TRunState::Scanning || closed_) return;
    RunPassStep([&] {
        // The scan's error is the pass's error, as if raised on this thread: the pass ends.
        if (result.Error) std::rethrow_exception(result.Error);
        ApplyScan(std::move(result.Locks));
    });
}

void TUpdateRun::ApplyScan(std::vector<std::unique_ptr<TProcessLockList>> locks) {
    const std::vector<TUpdateItem*> held = std::move(scanned_);
    scanned_.clear();
    bool callerHolds = false;
    {
        if (host_) host_->BeginRowUpdate();
        ScopeExit rowsResumed([this] {
            if (host_) host_->EndRowUpdate();
        });
        if (processList_) processList_->ClearHeldFiles();
        TakeLocks(held, std::move(locks));
        const TDevicePaths devices;
        for (TUpdateItem* entry : held) AttachLocks(*entry, devices);
        ReportHoldersNotFound(held);
        DropIdleItems();
        callerHolds = callerProcessId_ != 0 && processList_ && processList_->FindProcess(callerProcessId_);
    }
    if (!callerHolds) {
        if (SweepReady()) Sweep();
        FinishPass();
        return;
    }
    // The calling program holds a file: it is closed once, and 1000 ms after its close the pass
    // goes round once more.
    state_ = TRunState::ClosingCaller;
    CloseCaller();
}

void TUpdateRun::FinishPass() {
    state_ = TRunState::Idle;
    size_t left = 0;
    if (toDoList_)
        for (size_t i = 0; i < toDoList_->Count(); ++i)
            if (!(*toDoList_)[i].FDone) ++left;
    if (left > 0) {
        Log(L"END read depended Prozesses (" + std::to_wstring(left) + L")");
        return;
    }
    Log(L"END Nix depended -> Call Close");
    // The window closes from its message loop, after this pass has ended.
    if (host_) host_->CloseWindow();
    else MayClose();
}

void TUpdateRun::TakeLocks(const std::vector<TUpdateItem*>& entries,
                           std::vector<std::unique_ptr<TProcessLockList>> locks) {
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i]->TakeLocks(i < locks.size() ? std::move(locks[i]) : nullptr);
    if (entries.empty() || !processList_) return;
    // The rows of the first scan stand in the order the job lists its files.
    const bool jobOrder = std::exchange(firstScan_, false);
    for (size_t n = 0; n < entries.size(); ++n) {
        const TUpdateItem& entry = *entries[jobOrder ? entries.size() - 1 - n : n];
        if (entry.FLocks)
            for (size_t k = 0; k < entry.FLocks->Count(); ++k) ItemFor((*entry.FLocks)[k]);
    }
}

TProcessItem& TUpdateRun::ItemFor(const TProcessLockInfo& lock) {
    if (TProcessItem* item = processList_->FindProcess(lock.ProcessId)) return *item;
    TProcessItem& item = TProcessItem::Create(processList_.get(), lock.ProcessId, lock.ProcessPath);
    // Setting up the row never reports: a row that cannot be made is left out.
    if (host_) item.FFrame = host_->CreateRow(item);
    return item;
}

void TUpdateRun::AttachLocks(TUpdateItem& entry, const TDevicePaths& devices) {
    if (!entry.FLocks || !processList_) return;
    for (size_t k = entry.FLocks->Count(); k-- > 0;) {
        const TProcessLockInfo& lock = (*entry.FLocks)[k];
        if (TProcessItem* item = processList_->FindProcess(lock.ProcessId)) item->AddHeldFile(devices.DrivePath(lock.FileName));
    }
}

void TUpdateRun::DropIdleItems() {
    if (!processList_) return;
    bool rowGone = false;
    for (size_t i = processList_->Count(); i-- > 0;) {
        if (!(*processList_)[i].FHeldFiles.empty()) continue;
        rowGone = rowGone || (*processList_)[i].FFrame;
        processList_->Delete(i);
    }
    if (rowGone && host_) host_->RowRemoved();
}

void TUpdateRun::ReportHoldersNotFound(const std::vector<TUpdateItem*>& failed) {
    bool notFound = false;
    for (TUpdateItem* entry : failed) {
        if (entry->FLocks && entry->FLocks->Count() > 0) continue;
        // Kept whole for the sweep: nothing failed.
        if (entry->FLastPlace.Outcome == TPlaceOutcome::Kept) continue;
        if (entry->FLastPlace.Outcome != TPlaceOutcome::Held) {
            record_.NoteFailure(entry->FNumber, entry->FDest, entry->FLastPlace.Error);
            // Disk full, no access, a folder or no source: no holder to look for; the system's
            // words, once.
            if (entry->FFailureLogged) continue;
            entry->FFailureLogged = true;
            Log(FailureLine(entry->FSource, entry->FDest, entry->FLastPlace.Error));
            continue;
        }
        notFound = true;
        if (entry->FNoHolderLogged) continue;
        entry->FNoHolderLogged = true;
        Log(L"WARN Keine blockierenden Prozesse gefunden: " + entry->FDest);
    }
    if (host_) host_->ShowHolderNotFound(notFound);
    // A critical system process among the holders is never ended: a restart is needed.
    bool restartNeeded = false;
    if (processList_)
        for (size_t i = 0; i < processList_->Count() && !restartNeeded; ++i)
            restartNeeded = (*processList_)[i].Kind() == THolderKind::Critical && !(*processList_)[i].FHeldFiles.empty();
    if (host_) host_->ShowRestartNeeded(restartNeeded);
    if (host_) host_->ShowNeedsElevation(record_.NeedsElevation());
}

// ---- all or nothing ------------------------------------------------------------------------------

std::vector<TUpdateItem*> TUpdateRun::SweepEntries() const {
    std::vector<TUpdateItem*> entries;
    for (size_t i = 0; i < toDoList_->Count(); ++i) {
        TUpdateItem& entry = (*toDoList_)[i];
        if (!entry.FDone && !entry.FSuperseded) entries.push_back(&entry);
    }
    return entries;
}

std::vector<std::wstring> TUpdateRun::SweepDests() const {
    std::vector<std::wstring> dests;
    for (const TUpdateItem* entry : SweepEntries()) dests.push_back(entry->FDest);
    return dests;
}

bool TUpdateRun::SweepReady() const {
    if (!allOrNothing_ || !toDoList_ || toDoList_->Count() == 0) return false;
    for (const TUpdateItem* entry : SweepEntries())
        if (entry->FLastPlace.Outcome != TPlaceOutcome::Kept || !entry->FKeptCopy.Whole ||
            (entry->FLocks && entry->FLocks->Count() > 0))
            return false;
    return true;
}

void TUpdateRun::Sweep() {
    const std::vector<std::wstring> dests = SweepDests();
    // The record says that the sweep has begun before its first rename: a run that resumes it
    // completes it instead of leaving the installation half swept.
    if (!record_.MarkSweep(true)) {
        Log(kSweepFailedLine + std::wstring(L"Registry"));
        return;
    }
    Log(kSweepLine + std::to_wstring(dests.size()));
    const TSweepResult result = SweepIntoPlace(dests);
    if (result.Outcome == TSweepOutcome::Done) FinishSweep(dests);
    else SweepNotDone(result, dests);
}

void TUpdateRun::CompleteSweep() {
    const std::vector<std::wstring> dests = SweepDests();
    Log(kSweepResumedLine + std::to_wstring(dests.size()));
    const TSweepResult result = CompleteInterruptedSweep(dests);
    if (result.Outcome == TSweepOutcome::Done) FinishSweep(dests);
    else SweepNotDone(result, dests);
}

void TUpdateRun::SweepNotDone(const TSweepResult& result, const std::vector<std::wstring>& dests) {
    const std::wstring dest = result.At < dests.size() ? dests[result.At] : std::wstring();
    if (result.Outcome == TSweepOutcome::Undone) {
        // Every installed file is as it was and every copy still beside it: the next pass tries again.
        record_.MarkSweep(false);
        Log(kSweepUndoneLine + dest + L": " + SystemErrorText(result.Error));
        return;
    }
    Log(kSweepFailedLine + dest + L": " + SystemErrorText(result.Error));
}

void TUpdateRun::FinishSweep(const std::vector<std::wstring>& dests) {
    RemoveSweptAside(dests);
    // Every entry left is in place now, those superseded by an earlier entry for their destination
    // too; last first, as a pass takes them, so that a source shared goes with its last entry.
    std::vector<TUpdateItem*> done;
    for (size_t i = toDoList_->Count(); i-- > 0;)
        if (!(*toDoList_)[i].FDone) done.push_back(&(*toDoList_)[i]);
    for (TUpdateItem* entry : done) {
        entry->FKeptCopy = {};
        entry->FLastPlace = {TPlaceOutcome::Placed, 0};
        entry->FSuperseded = false;
        FinishPlacement(*entry);
    }
}

// ---- closing other programs ---------------------------------------------------------------------

void TUpdateRun::CloseCaller() {
    const HWND window = callerWindow_;
    const uint32_t caller = callerProcessId_;
    callerWindow_ = nullptr;
    callerProcessId_ = 0;
    bool send = window && reinterpret_cast<intptr_t>(window) >= 0;
    // A window that has gone since the job was read (its handle may name another program's
    // window by now) is not the caller's.
    if (send && caller != 0) {
        DWORD owner = 0;
        ::GetWindowThreadProcessId(window, &owner);
        send = owner == caller;
    }
    if (!send) {
        if (state_ == TRunState::ClosingCaller) Enter(TRunState::CallerClosedWait, kCallerClosedWaitMs);
        return;
    }
    QueueClose({window, TCloseKind::Caller, std::wstring()}, true);
}

void TUpdateRun::CallerCloseReplied(TCloseReply reply) {
    switch (reply) {
    case TCloseReply::Handled:
    case TCloseReply::StillHandling:
        // Marked before the log line: a close of the update window from here on restarts it too.
        restartCaller_ = true;
        Log(L"OKAY Aufrufendes Programm beenden");
        break;
    case TCloseReply::NoAnswer:
        // Not reached: the caller's row stays for the user to kill; it is not restarted.
        Log(L"WARN Aufrufendes Programm antwortet nicht, Closemessage aufgegeben");
        break;
    case TCloseReply::Refused:
        // The system did not deliver it (the caller runs elevated): nothing was closed.
        Log(L"WARN Aufrufendes Programm: Closemessage nicht zugestellt");
        break;
    }
    if (state_ == TRunState::ClosingCaller) Enter(TRunState::CallerClosedWait, kCallerClosedWaitMs);
    else if (state_ == TRunState::Ending) GoOnEnding();
}

void TUpdateRun::SendClose(HWND window, std::wstring caption) {
    if (closed_) return;
    QueueClose({window, TCloseKind::Row, std::move(caption)}, false);
}

void TUpdateRun::QueueClose(TPendingClose close, bool first) {
    if (first) closes_.push_front(std::move(close));
    else closes_.push_back(std::move(close));
    if (!closeOut_) NextClose();
}

void TUpdateRun::NextClose() {
    // One close at a time; without a window each runs here and its reply is handled at once.
    while (!closeOut_ && !closes_.empty()) {
        closeOut_ = std::move(closes_.front());
        closes_.pop_front();
        if (workers_->StartClose({closeOut_->Window, closeOut_->Kind}) == TWorkStart::Started) return;
        CloseArrived();
    }
}

void TUpdateRun::CloseArrived() {
    std::optional<TCloseReply> reply = workers_->TakeClose();
    if (!reply || !closeOut_) return;
    const TPendingClose close = std::move(*closeOut_);
    closeOut_.reset();
    if (close.Kind == TCloseKind::Caller) {
        CallerCloseReplied(*reply);
    } else if (!closed_) {
        Log(CloseReplyLine(close.Caption, *reply));
        ScheduleScan(1000);
    }
    NextClose();
    // "Alle beenden" waits for the last of its closes.
    if (state_ == TRunState::ClosingHolders && !queuingAll_ && !closeOut_ && closes_.empty())
        Enter(TRunState::HoldersClosedWait, kHoldersClosedWaitMs);
}

void TUpdateRun::CloseAllHolders() {
    if (closed_) return;
    if (state_ != TRunState::Idle) {
        // During a pass: at its end.
        if (InPass()) closeAllAsked_ = true;
        return;
    }
    if (host_) host_->StopTimer();
    Log(L"START - Alle Beenden");
    state_ = TRunState::ClosingHolders;
    {
        // The closes are queued first; replies that come at once (no window) end the wait below.
        queuingAll_ = true;
        ScopeExit queued([this] { queuingAll_ = false; });
        if (processList_)
            for (size_t i = processList_->Count(); i-- > 0;)
                if ((*processList_)[i].ClosedByCloseAll()) (*processList_)[i].CloseProcess();
    }
    if (state_ == TRunState::ClosingHolders && !closeOut_ && closes_.empty())
        Enter(TRunState::HoldersClosedWait, kHoldersClosedWaitMs);
}

void TUpdateRun::WaitElapsed() {
    if (host_) host_->StopWait();
    switch (state_) {
    case TRunState::Copying:
        ShowCopyProgress();
        if (host_) host_->StartWait(kCopyProgressEveryMs);
        return;
    case TRunState::CopyRetryWait:
        // The rename of the copy waiting beside its destination, once more; the header goes on
        // following the copies.
        if (host_) host_->StartWait(kCopyProgressEveryMs);
        RunPassStep([this] { NextCopy(); });
        return;
    case TRunState::CallerClosedWait:
        // The pass's next cycle, unless the user closed the window meanwhile.
        RunPassStep([this] { CopyAndScan(); });
        return;
    case TRunState::HoldersClosedWait:
        Log(L"END - Alle Beenden");
        state_ = TRunState::Idle;
        Tick();
        if (state_ == TRunState::Idle && host_ && !closed_) host_->StartTimer(kPassIntervalMs);
        return;
    case TRunState::RestartWait:
        StartProgram(runApp_, false, false);
        Enter(TRunState::RestartedWait, kRestartedWaitMs);
        return;
    case TRunState::RestartedWait:
        Log(L"OKAY Aufrufendes Programm neu starten");
        // The end of the run; a restart asked for by itself (the action) leaves the run as it was.
        state_ = closed_ ? TRunState::Finished : TRunState::Idle;
        if (closed_ && host_) host_->CloseWindow();
        return;
    case TRunState::Ending:
        // The copy has not come back from its stop: it is left to end on its own. Its
        // destination is the old file or the new one, whole, whenever it ends.
        if (copying_) {
            workers_->AbandonCopy();
            copying_ = nullptr;
        }
        GoOnEnding();
        return;
    default:
        return;  // a wait given up
    }
}

void TUpdateRun::ScheduleScan(unsigned ms) {
    if (closed_) return;
    if (state_ != TRunState::Idle) {
        scheduled_ = scheduled_ ? std::min(scheduled_, ms) : ms;
        return;
    }
    if (!host_) return;
    host_->StopTimer();
    host_->StartTimer(ms);
}

void TUpdateRun::ReturnToFront() {
    if (host_) host_->ReturnToFront();
}

// ---- the end ------------------------------------------------------------------------------------

bool TUpdateRun::MayClose() {
    if (state_ == TRunState::Finished) return true;
    if (!closed_) {
        closed_ = true;
        if (host_) host_->StopTimer();
        // The user or the time limit gave up on the files left: nothing finishes them later.
        if (allOrNothing_ && toDoList_ && toDoList_->Count() > 0)
            Log(kAllUnchangedLine + std::to_wstring(toDoList_->Count()));
        const TUpdateRecord::TEnd end = record_.Discard();
        if (end.Dropped) Log(kRecordDiscardedLine + std::to_wstring(end.Dropped));
        if (end.Kept) Log(TUpdateRecord::kKeptForElevationLine + std::to_wstring(end.Kept));
        // Closing waits for no scan: the pass's scan is given up (waited for a moment at most,
        // see TScanThread::Stop) and its result never applied. A copy is told to stop: its
        // destination stays as it was unless the copy was already done. The rows' closes not
        // yet sent are dropped; the caller's close, once sent, is waited for.
        if (state_ == TRunState::Scanning) workers_->StopScan();
        if (state_ == TRunState::Copying) workers_->CancelCopy();
        // A rename waiting to be tried again is not: its copy stays beside the destination until
        // the job is released.
        if (state_ == TRunState::CopyRetryWait) copying_ = nullptr;
        scanned_.clear();
        closes_.clear();
        if (closeOut_ && closeOut_->Kind == TCloseKind::Row) {
            workers_->AbandonClose();
            closeOut_.reset();
        }
        const bool copyOut = state_ == TRunState::Copying;
        const bool callerOut = closeOut_.has_value();
        state_ = TRunState::Ending;
        if (copyOut || callerOut) {
            if (host_) host_->HideWindow();
            // A copy that does not see its stop (a disk that hangs) is given up after a while.
            if (copyOut && host_) host_->StartWait(kCopyStopWaitMs);
            return false;
        }
    }
    if (state_ == TRunState::Ending) GoOnEnding(false);
    return state_ == TRunState::Finished;
}

void TUpdateRun::GoOnEnding(bool closeWindow) {
    if (state_ != TRunState::Ending || copying_ || closeOut_) return;
    ReleaseJob();
    // Services stopped and a shell ended during the run start again, before the caller.
    RestartStoppedHolders([this](const std::wstring& line) { Log(line); });
    if (!restartCaller_) {
        state_ = TRunState::Finished;
        if (closeWindow && host_) host_->CloseWindow();
        return;
    }
    RestartCaller();
}

void TUpdateRun::RestartCaller() {
    if (state_ != TRunState::Idle && state_ != TRunState::Ending) return;
    // Once per run; the window is hidden for the waits around the start.
    restartCaller_ = false;
    if (host_) host_->HideWindow();
    Enter(TRunState::RestartWait, kRestartWaitMs);
}

void TUpdateRun::ReleaseJob() {
    // The job ends here: the copies kept beside held destinations go with it.
    if (toDoList_) toDoList_->DiscardKeptCopies();
    toDoList_.reset();
}

}  // namespace swt
