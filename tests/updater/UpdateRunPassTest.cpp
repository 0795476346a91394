// The pass as a state machine against a host and workers of the test's own, on a clock of the
// test's own: every wait is a state the test leaves by hand, in milliseconds, without a window.
// The job, its files and its log are real.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <iterator>

#include "tests/updater/JobFixture.h"
#include "tests/updater/UpdaterDriver.h"
#include "updater/UpdateForm.h"
#include "updater/UpdateRun.h"

namespace swt::test {
namespace {

ULONGLONG g_now = 0;
ULONGLONG TestClock() { return g_now; }

struct FakeHost : TUpdateHost {
    bool WindowVisible() override { return visible; }
    void HideWindow() override { visible = false; }
    void CloseWindow() override { ++closeAsked; }
    void StopTimer() override { timer = 0; }
    void StartTimer(unsigned ms) override { timer = ms; }
    void StartWait(unsigned ms) override { waits.push_back(ms); }
    void StopWait() override {}
    void BeginRowUpdate() override {}
    void EndRowUpdate() override {}
    std::unique_ptr<TProcessRowView> CreateRow(TProcessItem&) noexcept override { return nullptr; }
    void RowRemoved() override {}
    void ReturnToFront() override {}
    void ShowError(const std::wstring& text) override { errors.push_back(text); }
    void ShowCopying(const std::optional<TCopyStatus>& progress) override { copying.push_back(progress); }

    bool visible = true;
    int closeAsked = 0;
    unsigned timer = 0;
    std::vector<unsigned> waits;
    std::vector<std::wstring> errors;
    std::vector<std::optional<TCopyStatus>> copying;
};

// Every job goes out and stays out until the test answers it.
struct FakeWorkers : TPassWorkers {
    TWorkStart StartCopy(TCopyJob job) override {
        copies.push_back(job);
        return TWorkStart::Started;
    }
    std::optional<TCopyDone> TakeCopy() override { return std::exchange(copyDone, std::nullopt); }
    TCopyMeter CopyMeter() const override { return meter; }
    void CancelCopy() override { ++copyCancels; }
    void AbandonCopy() noexcept override { ++copyAbandons; }
    TWorkStart StartScan(std::vector<std::wstring> paths) override {
        scans.push_back(std::move(paths));
        return TWorkStart::Started;
    }
    TScanResult TakeScan() override { return std::exchange(scanDone, {}); }
    void StopScan() noexcept override { ++scanStops; }
    TWorkStart StartClose(TCloseJob job) override {
        closes.push_back(job);
        return TWorkStart::Started;
    }
    std::optional<TCloseReply> TakeClose() override { return std::exchange(closeDone, std::nullopt); }
    void AbandonClose() noexcept override {}

    std::vector<TCopyJob> copies;
    std::optional<TCopyDone> copyDone;
    TCopyMeter meter;
    int copyCancels = 0, copyAbandons = 0, scanStops = 0;
    std::vector<std::vector<std::wstring>> scans;
    TScanResult scanDone;
    std::vector<TCloseJob> closes;
    std::optional<TCloseReply> closeDone;
};

// The wait that refreshes the header while copies run.
constexpr unsigned kProgressWait = static_cast<unsigned>(TUpdateRun::kShowCopyingAfterMs);

TCopyDone Outcome(TPlaceOutcome outcome, DWORD error = 0) { return TCopyDone{{outcome, error}, {}}; }

// The locks of one path: held by pid.
std::vector<std::unique_ptr<TProcessLockList>> HeldBy(DWORD pid, const std::wstring& path) {
    std::vector<std::unique_ptr<TProcessLockList>> locks;
    locks.push_back(std::make_unique<TProcessLockList>());
    TProcessLockInfo::Create(locks.back().get(), path, pid, L"caller.exe");
    return locks;
}

// A run of a job with one entry, its host and workers; this process plays the calling program
// with a message-only window of its own (no close is ever sent to it: the workers are fakes).
struct PassFixture {
    PassFixture() {
        dest = job.dir / L"held.dat";
        source = job.AddEntries({dest})[0];
        job.key.SetString(L"runApp", L"");
        callerWindow.reset(::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr));
        g_now = 1'000'000;
        auto owned = std::make_unique<FakeWorkers>();
        workers = owned.get();
        run = std::make_unique<TUpdateRun>(std::vector<std::wstring>{L"Swaptide2.exe", L"doit", job.section}, &host,
                                           TRunParts{&TestClock, std::move(owned)});
        run->Begin();
    }
    // The first tick reads the job; this process is the caller from then on.
    void FirstTick() {
        run->Tick();
        run->NameCaller(::GetCurrentProcessId(), callerWindow.get());
        run->ToDoList()->FOwnProcessId = 0;
    }
    void AnswerCopy(TCopyDone done) {
        workers->copyDone = done;
        run->CopyArrived();
    }
    void AnswerScan(std::vector<std::unique_ptr<TProcessLockList>> locks) {
        workers->scanDone.Locks = std::move(locks);
        run->ScanArrived();
    }
    void AnswerClose(TCloseReply reply) {
        workers->closeDone = reply;
        run->CloseArrived();
    }
    // The window's close, as TForm1 asks the run: again whenever the run asked for it.
    bool CloseWindow() { return run->MayClose(); }
    std::vector<std::string> Lines() const { return LogOf(job.LogPath()); }

    Job job;
    std::wstring dest, source;
    UniqueWindow callerWindow;
    FakeHost host;
    FakeWorkers* workers = nullptr;
    std::unique_ptr<TUpdateRun> run;
};

std::vector<std::string> From(const std::vector<std::string>& lines, size_t at) {
    return std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(std::min(at, lines.size())), lines.end());
}

// The caller holds the file: closed once, 1000 ms later the pass goes round again and puts the
// file in place; the window's close then hides it, waits 500 ms, starts the caller, waits 1000 ms.
// Each wait is a state; the log lines come in the order they always had.
TEST(UpdateRunPass, CallerClosedWaitedForUpdatedAndRestartedThroughItsStates) {
    PassFixture f;
    f.FirstTick();
    ASSERT_EQ(f.run->State(), TRunState::Copying);
    ASSERT_EQ(f.workers->copies.size(), 1u);
    EXPECT_EQ(f.workers->copies[0].Source, f.source);
    EXPECT_EQ(f.workers->copies[0].Dest, f.dest);
    EXPECT_TRUE(f.run->InPass());

    f.run->Tick();  // a tick during the copy starts nothing
    EXPECT_EQ(f.workers->copies.size(), 1u);
    f.AnswerCopy(Outcome(TPlaceOutcome::Held, ERROR_SHARING_VIOLATION));
    ASSERT_EQ(f.run->State(), TRunState::Scanning);
    ASSERT_EQ(f.workers->scans.size(), 1u);
    EXPECT_EQ(f.workers->scans[0], std::vector<std::wstring>{f.dest});

    f.AnswerScan(HeldBy(::GetCurrentProcessId(), f.dest));
    ASSERT_EQ(f.run->State(), TRunState::ClosingCaller);
    ASSERT_EQ(f.workers->closes.size(), 1u);
    EXPECT_EQ(f.workers->closes[0].Window, f.callerWindow.get());
    EXPECT_EQ(f.workers->closes[0].Kind, TCloseKind::Caller);
    // A question on the caller's screen may stay open: nothing happens until the reply comes.
    g_now += 60'000;
    f.run->Tick();
    EXPECT_EQ(f.run->State(), TRunState::ClosingCaller);

    f.AnswerClose(TCloseReply::Handled);
    EXPECT_EQ(f.run->State(), TRunState::CallerClosedWait);
    EXPECT_EQ(f.host.waits, (std::vector<unsigned>{kProgressWait, 1000}));
    EXPECT_TRUE(f.run->RestartsCaller());
    f.run->WaitElapsed();
    ASSERT_EQ(f.run->State(), TRunState::Copying);
    ASSERT_EQ(f.workers->copies.size(), 2u);
    WriteFileBytes(f.dest, "new");  // what the worker would have done
    f.AnswerCopy(Outcome(TPlaceOutcome::Placed));
    EXPECT_EQ(f.run->State(), TRunState::Idle);
    EXPECT_EQ(f.host.closeAsked, 1);
    EXPECT_FALSE(FileExists(f.source)) << "the source goes once its file is in place";

    EXPECT_FALSE(f.CloseWindow()) << "the caller is restarted before the window closes";
    EXPECT_FALSE(f.host.visible);
    EXPECT_EQ(f.run->State(), TRunState::RestartWait);
    EXPECT_EQ(f.host.waits, (std::vector<unsigned>{kProgressWait, 1000, kProgressWait, 500}));
    f.run->WaitElapsed();
    EXPECT_EQ(f.run->State(), TRunState::RestartedWait);
    EXPECT_EQ(f.host.waits, (std::vector<unsigned>{kProgressWait, 1000, kProgressWait, 500, 1000}));
    f.run->WaitElapsed();
    EXPECT_EQ(f.run->State(), TRunState::Finished);
    EXPECT_EQ(f.host.closeAsked, 2);
    EXPECT_TRUE(f.CloseWindow());

    EXPECT_EQ(From(f.Lines(), 2),
              (std::vector<std::string>{"START read depended Prozesses", "OKAY Aufrufendes Programm beenden",
                                        "OKAY COPY " + Narrow(f.source) + " -> " + Narrow(f.dest),
                                        "OKAY DELETE " + Narrow(f.source), "END Nix depended -> Call Close",
                                        "OKAY Aufrufendes Programm neu starten"}));
}

// All or nothing: the copies only keep the new file beside the destination; the caller holding it
// is closed as usual; the next cycle finds no holder and the sweep puts the file in place within
// the pass; the caller is restarted at the end.
TEST(UpdateRunPass, AllOrNothingKeepsCopiesClosesTheCallerAndSweepsWhenNothingIsHeld) {
    PassFixture f;
    f.job.key.SetString(L"allOrNothing", L"1");
    f.FirstTick();
    ASSERT_EQ(f.run->State(), TRunState::Copying);
    ASSERT_EQ(f.workers->copies.size(), 1u);
    EXPECT_TRUE(f.workers->copies[0].KeepOnly);
    // What the worker's KeepCopy would have done: the whole new file beside the old one.
    WriteFileBytes(f.dest + L".swtnew", "new");
    TCopyDone kept = Outcome(TPlaceOutcome::Kept);
    kept.Kept.Whole = true;
    f.AnswerCopy(kept);
    ASSERT_EQ(f.run->State(), TRunState::Scanning);
    f.AnswerScan(HeldBy(::GetCurrentProcessId(), f.dest));
    ASSERT_EQ(f.run->State(), TRunState::ClosingCaller);
    EXPECT_EQ(ReadFileBytes(f.dest), "old");
    f.AnswerClose(TCloseReply::Handled);
    f.run->WaitElapsed();
    ASSERT_EQ(f.run->State(), TRunState::Copying);
    ASSERT_EQ(f.workers->copies.size(), 2u);
    EXPECT_TRUE(f.workers->copies[1].KeepOnly);
    f.AnswerCopy(kept);
    ASSERT_EQ(f.run->State(), TRunState::Scanning) << "a kept copy is no file in place: the scan still looks";
    EXPECT_EQ(ReadFileBytes(f.dest), "old");
    f.AnswerScan({});
    EXPECT_EQ(f.run->State(), TRunState::Idle);
    EXPECT_EQ(ReadFileBytes(f.dest), "new");
    EXPECT_FALSE(FileExists(f.dest + L".swtnew"));
    EXPECT_FALSE(FileExists(f.dest + L".swtold"));
    EXPECT_FALSE(FileExists(f.source));
    EXPECT_EQ(f.host.closeAsked, 1);
    EXPECT_FALSE(f.CloseWindow());
    EXPECT_EQ(f.run->State(), TRunState::RestartWait);
    EXPECT_EQ(From(f.Lines(), 2),
              (std::vector<std::string>{"START read depended Prozesses", "OKAY Aufrufendes Programm beenden",
                                        Narrow(TUpdateRun::kSweepLine) + "1",
                                        "OKAY COPY " + Narrow(f.source) + " -> " + Narrow(f.dest),
                                        "OKAY DELETE " + Narrow(f.source), "END Nix depended -> Call Close"}));
}

// A caller whose close is not delivered (the system refused it) or not answered is neither
// counted as closed nor restarted; the pass goes round after the same wait.
TEST(UpdateRunPass, CallerCloseRefusedOrUnansweredIsNoCloseAndNoRestart) {
    const struct {
        TCloseReply reply;
        const char* line;
    } cases[] = {
        {TCloseReply::Refused, "WARN Aufrufendes Programm: Closemessage nicht zugestellt"},
        {TCloseReply::NoAnswer, "WARN Aufrufendes Programm antwortet nicht, Closemessage aufgegeben"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        PassFixture f;
        f.FirstTick();
        f.AnswerCopy(Outcome(TPlaceOutcome::Held, ERROR_SHARING_VIOLATION));
        f.AnswerScan(HeldBy(::GetCurrentProcessId(), f.dest));
        f.AnswerClose(c.reply);
        EXPECT_FALSE(f.run->RestartsCaller());
        EXPECT_EQ(f.run->State(), TRunState::CallerClosedWait);
        f.run->WaitElapsed();
        f.AnswerCopy(Outcome(TPlaceOutcome::Placed));
        EXPECT_TRUE(f.CloseWindow()) << "nothing to restart: the window closes at once";
        EXPECT_EQ(f.host.waits, (std::vector<unsigned>{kProgressWait, 1000, kProgressWait}));
        const std::vector<std::string> lines = f.Lines();
        EXPECT_TRUE(Contains(lines, c.line));
        EXPECT_FALSE(Contains(lines, "OKAY Aufrufendes Programm beenden"));
        EXPECT_FALSE(Contains(lines, "OKAY Aufrufendes Programm neu starten"));
    }
}

// The run gives up 23 hours after its start: 82 800 000 ms on its clock, not one more.
TEST(UpdateRunPass, TimeLimitIsTwentyThreeHoursOnTheRunsClock) {
    EXPECT_EQ(TUpdateRun::kTimeLimitMs, 82'800'000u);
    PassFixture f;
    g_now += 82'800'000;
    f.run->Tick();
    EXPECT_EQ(f.host.closeAsked, 0);
    EXPECT_EQ(f.run->State(), TRunState::Copying) << "at the limit itself a pass still runs";
    f.AnswerCopy(Outcome(TPlaceOutcome::Held, ERROR_SHARING_VIOLATION));
    f.AnswerScan({});
    EXPECT_EQ(f.run->State(), TRunState::Idle);
    EXPECT_EQ(f.host.timer, TUpdateRun::kPassIntervalMs);
    g_now += 1;
    f.run->Tick();
    EXPECT_EQ(f.host.closeAsked, 1);
    EXPECT_EQ(f.host.timer, 0u);
    EXPECT_EQ(f.workers->copies.size(), 1u) << "no pass after the limit";
    EXPECT_TRUE(f.CloseWindow());
    EXPECT_TRUE(Contains(f.Lines(), "ENDE ohne Fortsetzung, Dateien nicht ersetzt: 1"));
}

// Closing the window during a copy stops the copy and waits for it (a moment at most): a copy
// that stopped leaves the destination as it was; one that does not come back in time is left to
// end on its own. The window closes then, and nothing of the pass goes on.
TEST(UpdateRunPass, ClosingDuringACopyStopsItAndWaitsForItAMomentAtMost) {
    for (const bool comesBack : {true, false}) {
        SCOPED_TRACE(comesBack ? "the copy comes back cancelled" : "the copy does not come back");
        PassFixture f;
        f.FirstTick();
        ASSERT_EQ(f.run->State(), TRunState::Copying);
        EXPECT_FALSE(f.CloseWindow());
        EXPECT_EQ(f.workers->copyCancels, 1);
        EXPECT_FALSE(f.host.visible);
        EXPECT_EQ(f.run->State(), TRunState::Ending);
        EXPECT_EQ(f.host.waits, (std::vector<unsigned>{kProgressWait, TUpdateRun::kCopyStopWaitMs}));
        if (comesBack) f.AnswerCopy(Outcome(TPlaceOutcome::Cancelled));
        else f.run->WaitElapsed();
        EXPECT_EQ(f.workers->copyAbandons, comesBack ? 0 : 1);
        EXPECT_EQ(f.run->State(), TRunState::Finished);
        EXPECT_EQ(f.host.closeAsked, 1);
        EXPECT_TRUE(f.CloseWindow());
        f.AnswerCopy(Outcome(TPlaceOutcome::Placed));  // late: dropped
        EXPECT_TRUE(f.workers->scans.empty());
        EXPECT_EQ(ReadFileBytes(f.dest), "old");
        EXPECT_TRUE(FileExists(f.source));
        EXPECT_EQ(From(f.Lines(), 2), (std::vector<std::string>{"START read depended Prozesses",
                                                                "ENDE ohne Fortsetzung, Dateien nicht ersetzt: 1"}));
    }
}

// A rename refused for a moment (a scanner on the new copy) is tried again after 50, 100, 150 and
// 200 ms, each wait a state with the window free; the try after the last wait decides. A close
// during such a wait ends the run at once: no copy is out.
TEST(UpdateRunPass, RenameRefusedForAMomentIsTriedAgainAfterEachWaitThenDecided) {
    struct Case {
        const char* name;
        size_t busyAnswers;         // Busy answers before the last one
        TPlaceOutcome last;         // the answer after them
        bool closeDuringWait;       // the window closes in the first wait instead
    } cases[] = {
        {"placed at the third try", 2, TPlaceOutcome::Placed, false},
        {"held at the last try", 4, TPlaceOutcome::Held, false},
        {"closed while waiting", 1, TPlaceOutcome::Placed, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PassFixture f;
        f.FirstTick();
        for (size_t i = 0; i < c.busyAnswers; ++i) {
            ASSERT_EQ(f.workers->copies.size(), i + 1);
            EXPECT_FALSE(f.workers->copies.back().LastTry);
            EXPECT_EQ(f.workers->copies.back().Dest, f.dest);
            f.AnswerCopy(Outcome(TPlaceOutcome::Busy, ERROR_SHARING_VIOLATION));
            ASSERT_EQ(f.run->State(), TRunState::CopyRetryWait);
            EXPECT_EQ(f.host.waits.back(), kRenameRetryWaitsMs[i]);
            EXPECT_EQ(f.workers->copies.size(), i + 1) << "tried again before its wait";
            if (c.closeDuringWait) break;
            f.run->WaitElapsed();
            EXPECT_EQ(f.run->State(), TRunState::Copying);
        }
        if (c.closeDuringWait) {
            EXPECT_TRUE(f.CloseWindow());
            EXPECT_EQ(f.run->State(), TRunState::Finished);
            EXPECT_EQ(f.workers->copyCancels, 0);
            f.run->WaitElapsed();  // the wait's timer, late: nothing more
            EXPECT_EQ(f.workers->copies.size(), 1u);
            EXPECT_TRUE(FileExists(f.source));
            continue;
        }
        ASSERT_EQ(f.workers->copies.size(), c.busyAnswers + 1);
        EXPECT_EQ(f.workers->copies.back().LastTry, c.busyAnswers == std::size(kRenameRetryWaitsMs));
        f.AnswerCopy(Outcome(c.last, c.last == TPlaceOutcome::Held ? ERROR_SHARING_VIOLATION : 0));
        const std::vector<std::string> lines = f.Lines();
        const bool placed = c.last == TPlaceOutcome::Placed;
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "OKAY COPY " + Narrow(f.source) + " -> " + Narrow(f.dest)),
                  placed ? 1 : 0);
        // Placed: nothing left to scan, the pass ends; held: the scan looks for the holder.
        EXPECT_EQ(f.workers->scans.size(), placed ? 0u : 1u);
    }
}

// "Alle beenden" asked for during a pass comes at the pass's end; its END line follows 1000 ms
// after the last close's reply, then a pass.
TEST(UpdateRunPass, CloseAllDuringAPassComesAtItsEndAndWaitsASecond) {
    PassFixture f;
    f.FirstTick();
    f.run->CloseAllHolders();
    EXPECT_EQ(f.run->State(), TRunState::Copying);
    f.AnswerCopy(Outcome(TPlaceOutcome::Held, ERROR_SHARING_VIOLATION));
    f.AnswerScan({});
    EXPECT_EQ(f.run->State(), TRunState::HoldersClosedWait);
    EXPECT_EQ(f.host.waits, (std::vector<unsigned>{kProgressWait, 1000}));
    const size_t before = f.Lines().size();
    f.run->WaitElapsed();
    EXPECT_EQ(f.run->State(), TRunState::Copying);
    EXPECT_EQ(From(f.Lines(), before - 1),
              (std::vector<std::string>{"START - Alle Beenden", "END - Alle Beenden", "START read depended Prozesses"}));
}

// The header tells of the copies once they have taken 200 ms, with the files and the running
// file's bytes, and shows its usual text again when only held files are left.
TEST(UpdateRunPass, HeaderShowsTheCopiesThatTakeAWhileAndThenItsUsualText) {
    PassFixture f;
    f.FirstTick();
    f.workers->meter = {512, 4096};
    f.run->CopyProgressed();
    EXPECT_TRUE(f.host.copying.empty()) << "a copy that ends at once shows nothing";
    g_now += TUpdateRun::kShowCopyingAfterMs;
    f.run->CopyProgressed();
    ASSERT_EQ(f.host.copying.size(), 1u);
    ASSERT_TRUE(f.host.copying[0]);
    // A copy that reports no progress of its own: the wait timer refreshes the header.
    f.run->WaitElapsed();
    EXPECT_EQ(f.host.copying.size(), 2u);
    EXPECT_EQ(f.host.waits.back(), TUpdateRun::kCopyProgressEveryMs);
    EXPECT_EQ(f.host.copying[0]->FilesDone, 0u);
    EXPECT_EQ(f.host.copying[0]->Files, 1u);
    EXPECT_EQ(f.host.copying[0]->BytesCopied, 512u);
    EXPECT_EQ(f.host.copying[0]->Bytes, 4096u);
    f.AnswerCopy(Outcome(TPlaceOutcome::Held, ERROR_SHARING_VIOLATION));
    EXPECT_EQ(f.run->State(), TRunState::Scanning);
    ASSERT_GE(f.host.copying.size(), 3u);
    EXPECT_FALSE(f.host.copying.back()) << "back to the usual header once only held files are left";
}

// The header's words for the copies: the file being copied among all, and its megabytes as German
// numbers are written.
TEST(UpdateRunPass, CopyingDescriptionCountsFilesAndMegabytes) {
    const struct {
        TCopyStatus status;
        const wchar_t* text;
    } cases[] = {
        {{0, 20, 0, 0}, L"Die neuen Dateien werden an ihren Platz kopiert: Datei 1 von 20."},
        {{19, 20, 0, 0}, L"Die neuen Dateien werden an ihren Platz kopiert: Datei 20 von 20."},
        {{20, 20, 0, 0}, L"Die neuen Dateien werden an ihren Platz kopiert: Datei 20 von 20."},
        {{2, 5, 1536u * 1024, 2048ull * 1024 * 1024},
         L"Die neuen Dateien werden an ihren Platz kopiert: Datei 3 von 5 (1,5 von 2.048,0 MB)."},
        {{0, 1, 0, 1234567ull * 1024 * 1024},
         L"Die neuen Dateien werden an ihren Platz kopiert: Datei 1 von 1 (0,0 von 1.234.567,0 MB)."},
    };
    for (const auto& c : cases) EXPECT_EQ(CopyingDescription(c.status), c.text);
}

}  // namespace
}  // namespace swt::test
