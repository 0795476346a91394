// All-or-nothing runs of the real updater ("allOrNothing" = "1"): the installation is the old
// version or the new one, never a mix: while one file is held nothing is replaced, given up every
// file stays old with its source, released every file changes in one sweep; a sweep that meets a
// file grabbed between its renames is undone and tried again; a run killed while waiting, or in the
// middle of its sweep (the test build Swaptide2SweepSeam.exe), is finished by its run-once command.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "tests/lockscan/Holder.h"
#include "tests/updater/UpdaterDriver.h"
#include "updater/SwaptideCaller.h"

namespace swt::test {
namespace {

size_t CountWith(const std::vector<std::string>& lines, const std::string& part) {
    return static_cast<size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; }));
}

std::vector<std::string> Contents(const std::vector<std::wstring>& paths) {
    std::vector<std::string> contents;
    for (const std::wstring& p : paths) contents.push_back(FileExists(p) ? ReadFileBytes(p) : "-");
    return contents;
}

std::vector<std::string> All(const std::string& content) { return std::vector<std::string>(3, content); }

// The sweep's test seam for the updater started next (Swaptide2SweepSeam.exe reads it).
struct SweepSeam {
    explicit SweepSeam(const wchar_t* mode) { ::SetEnvironmentVariableW(L"SWT_TEST_SWEEP", mode); }
    ~SweepSeam() { ::SetEnvironmentVariableW(L"SWT_TEST_SWEEP", nullptr); }
};

// A job of three files with "allOrNothing" on; the middle one is held unless told otherwise.
struct AllOrNothingRun {
    Job job;
    std::vector<std::wstring> dests{job.dir / L"app.exe", job.dir / L"core.dll", job.dir / L"data.bin"};
    std::vector<std::wstring> sources = job.AddEntries(dests);
    std::optional<Holder> holder;
    Child updater;

    explicit AllOrNothingRun(bool held, const std::wstring& exe = BinPath(L"Swaptide2.exe")) {
        job.key.SetString(L"allOrNothing", L"1");
        if (held) {
            // Read sharing, as a program holds a DLL it runs: the test can read it, no rename replaces it.
            holder.emplace(std::vector<std::wstring>{L"open", L"r", L"r", dests[1]});
            EXPECT_TRUE(holder->ready());
        }
        updater = Start(exe, L"doit " + job.section);
    }
    ~AllOrNothingRun() {
        if (updater.process && updater.Wait(0) == STILL_ACTIVE) ::TerminateProcess(updater.process.get(), 1);
    }
    std::vector<std::string> Log() const { return LogOf(job.LogPath()); }
    bool WaitForPasses(size_t passes) {
        return WaitUntil([&] { return CountWith(Log(), "END read depended Prozesses (3)") >= passes; });
    }
    std::vector<std::wstring> Kept() const {
        std::vector<std::wstring> kept;
        for (const std::wstring& d : dests) kept.push_back(d + L".swtnew");
        return kept;
    }
    std::vector<std::wstring> Aside() const {
        std::vector<std::wstring> aside;
        for (const std::wstring& d : dests) aside.push_back(d + L".swtold");
        return aside;
    }
    // Every file new, every source, kept copy and old file gone, nothing left in the registry.
    void ExpectAllNew() {
        EXPECT_EQ(Contents(dests), All("new"));
        EXPECT_EQ(Contents(sources), All("-"));
        EXPECT_EQ(Contents(Kept()), All("-"));
        EXPECT_EQ(Contents(Aside()), All("-"));
        EXPECT_TRUE(RecordsOf(job.section).empty());
        const std::vector<std::string> lines = Log();
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(CountWith(lines, "OKAY COPY " + Narrow(sources[i]) + " -> " + Narrow(dests[i])), 1u);
        EXPECT_EQ(lines.back(), "END Nix depended -> Call Close");
    }
};

// While the middle file is held no file is replaced, each new file lies whole beside its
// destination and the record says that the run is all or nothing; released, all three change in
// one sweep within the next pass.
TEST(AllOrNothing, HeldFileKeepsEveryFileOldUntilReleasedThenAllChangeTogether) {
    AllOrNothingRun run(true);
    ASSERT_TRUE(run.WaitForPasses(2)) << testing::PrintToString(run.Log());
    EXPECT_EQ(Contents(run.dests), All("old"));
    EXPECT_EQ(Contents(run.Kept()), All("new"));
    EXPECT_EQ(Contents(run.sources), All("new"));
    const std::vector<std::wstring> records = RecordsOf(run.job.section);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(RegString(kVeltraUpdate + L"\\" + records[0], L"allOrNothing"), L"1");
    EXPECT_FALSE(HasRegValue(kVeltraUpdate + L"\\" + records[0], L"sweepBegun"));
    EXPECT_EQ(CountWith(run.Log(), "OKAY COPY"), 0u);

    const ULONGLONG released = ::GetTickCount64();
    run.holder.reset();
    EXPECT_EQ(run.updater.Wait(), 0u);
    // Within one pass (3 s) and its copies and scan.
    EXPECT_LT(::GetTickCount64() - released, 15000u);
    run.ExpectAllNew();
    EXPECT_EQ(CountWith(run.Log(), Narrow(TUpdateRun::kSweepLine) + "3"), 1u);
}

// Given up (the user closes the window): every installed file is as before, every source stays
// where it was, the copies beside the destinations go, the record goes, and the log says so.
TEST(AllOrNothing, GivenUpLeavesEveryFileOldAndEverySource) {
    AllOrNothingRun run(true);
    ASSERT_TRUE(run.WaitForPasses(1)) << testing::PrintToString(run.Log());
    ::PostMessageW(UpdaterWindowOf(run.updater.pid), WM_CLOSE, 0, 0);
    EXPECT_EQ(run.updater.Wait(), 0u);
    run.holder.reset();
    EXPECT_EQ(Contents(run.dests), All("old"));
    EXPECT_EQ(Contents(run.sources), All("new"));
    EXPECT_EQ(Contents(run.Kept()), All("-"));
    EXPECT_TRUE(RecordsOf(run.job.section).empty());
    const std::vector<std::string> lines = run.Log();
    EXPECT_EQ(CountWith(lines, "ohne Fortsetzung"), 1u);
    EXPECT_EQ(CountWith(lines, "alle Dateien unver"), 1u);
    EXPECT_EQ(CountWith(lines, "OKAY"), 0u);
}

// A sweep that meets a file grabbed between two of its renames (by the seam, as a program starting
// at that moment would) is undone at once, every file old again with its copy kept; the next pass
// sweeps them all in.
TEST(AllOrNothing, SweepThatMeetsAGrabbedFileIsUndoneAndTriedAgain) {
    SweepSeam seam(L"grab:3");  // the second file's old file about to go aside
    AllOrNothingRun run(false, BinPath(L"Swaptide2SweepSeam.exe"));
    ASSERT_TRUE(WaitUntil([&] { return CountWith(run.Log(), "WARN Ersetzen r") >= 1; })) << testing::PrintToString(run.Log());
    // Right after the undo, before the next pass: the old version, each copy still beside it.
    EXPECT_EQ(Contents(run.dests), All("old"));
    EXPECT_EQ(Contents(run.Kept()), All("new"));
    EXPECT_EQ(run.updater.Wait(), 0u);
    run.ExpectAllNew();
    const std::vector<std::string> lines = run.Log();
    EXPECT_EQ(CountWith(lines, "WARN Ersetzen r"), 1u);
    EXPECT_EQ(CountWith(lines, Narrow(TUpdateRun::kSweepLine)), 2u);
}

// Killed while waiting for the held file: all files old, the record all or nothing; its run-once
// command, started once the holder is gone, puts every file in place.
TEST(AllOrNothing, RunKilledWhileWaitingEndsAllNewAfterTheRunOnceCommand) {
    AllOrNothingRun run(true);
    ASSERT_TRUE(run.WaitForPasses(1)) << testing::PrintToString(run.Log());
    ::TerminateProcess(run.updater.process.get(), 1);
    run.updater.Wait();
    EXPECT_EQ(Contents(run.dests), All("old"));
    const std::vector<std::wstring> records = RecordsOf(run.job.section);
    ASSERT_EQ(records.size(), 1u);
    const std::wstring command = RegString(kRunOnce, TUpdateRecord::RunOnceName(records[0]));
    ASSERT_FALSE(command.empty());
    run.holder.reset();
    Child resumed = StartCommand(command);
    EXPECT_EQ(resumed.Wait(), 0u);
    run.ExpectAllNew();
}

// Killed in the middle of its sweep (the first file new, the second set aside, the third old): the
// record says the sweep had begun, and its run-once command completes it.
TEST(AllOrNothing, RunKilledInTheMiddleOfItsSweepIsCompletedByTheRunOnceCommand) {
    std::optional<SweepSeam> seam(std::in_place, L"kill:4");  // before the second new file goes in
    AllOrNothingRun run(false, BinPath(L"Swaptide2SweepSeam.exe"));
    EXPECT_EQ(run.updater.Wait(), 9u);
    seam.reset();
    EXPECT_EQ(Contents(run.dests), (std::vector<std::string>{"new", "-", "old"}));
    EXPECT_EQ(Contents(run.Aside()), (std::vector<std::string>{"old", "old", "-"}));
    EXPECT_EQ(Contents(run.sources), All("new"));
    const std::vector<std::wstring> records = RecordsOf(run.job.section);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(RegString(kVeltraUpdate + L"\\" + records[0], L"sweepBegun"), L"1");
    const std::wstring command = RegString(kRunOnce, TUpdateRecord::RunOnceName(records[0]));
    ASSERT_FALSE(command.empty());
    Child resumed = StartCommand(command);
    EXPECT_EQ(resumed.Wait(), 0u);
    run.ExpectAllNew();
    EXPECT_EQ(CountWith(run.Log(), Narrow(TUpdateRun::kSweepResumedLine)), 1u);
}

// Killed in the middle of its sweep, and resumed while a program holds a file the sweep has not
// reached: completing is refused there, so the resumed run undoes the sweep (every file old, each
// copy kept) and waits; released, the next pass sweeps every file in.
TEST(AllOrNothing, InterruptedSweepThatCannotBeCompletedIsUndoneUntilTheFileIsFree) {
    std::optional<SweepSeam> seam(std::in_place, L"kill:4");
    AllOrNothingRun run(false, BinPath(L"Swaptide2SweepSeam.exe"));
    EXPECT_EQ(run.updater.Wait(), 9u);
    seam.reset();
    const std::vector<std::wstring> records = RecordsOf(run.job.section);
    ASSERT_EQ(records.size(), 1u);
    const std::wstring command = RegString(kRunOnce, TUpdateRecord::RunOnceName(records[0]));
    std::optional<Holder> holder(std::in_place, std::vector<std::wstring>{L"open", L"r", L"r", run.dests[2]});
    ASSERT_TRUE(holder->ready());
    Child resumed = StartCommand(command);
    ASSERT_TRUE(WaitUntil([&] { return CountWith(run.Log(), "END read depended Prozesses (3)") >= 1; }))
        << testing::PrintToString(run.Log());
    EXPECT_EQ(Contents(run.dests), All("old"));
    EXPECT_EQ(Contents(run.Kept()), All("new"));
    EXPECT_EQ(CountWith(run.Log(), "WARN Ersetzen r"), 1u);
    holder.reset();
    EXPECT_EQ(resumed.Wait(), 0u);
    run.ExpectAllNew();
}

// Entries that share a source each get a copy of their own and the source goes with the last of
// them; two entries for one destination put the earlier entry's file there (as a run file by file
// does: its entries go last first) and never keep the sweep from happening.
TEST(AllOrNothing, EntriesSharingASourceOrADestinationAreSweptTogether) {
    Job job;
    const std::wstring a = job.dir / L"a.bin", b = job.dir / L"b.bin";
    const std::wstring d1 = job.dir / L"one.dll", d2 = job.dir / L"two.dll";
    WriteFileBytes(a, "A");
    WriteFileBytes(b, "B");
    WriteFileBytes(d1, "old");
    WriteFileBytes(d2, "old");
    job.key.SetString(L"this_logfile", job.LogPath());
    job.key.SetString(L"allOrNothing", L"1");
    job.key.SetString(L"count", L"3");
    const std::wstring entries[3][2] = {{a, d1}, {a, d2}, {b, d1}};
    for (int n = 1; n <= 3; ++n) {
        job.key.SetString(std::to_wstring(n) + L"_Source", entries[n - 1][0]);
        job.key.SetString(std::to_wstring(n) + L"_Dest", entries[n - 1][1]);
    }
    EXPECT_EQ(swt::test::Run(BinPath(L"Swaptide2.exe"), L"doit " + job.section), 0u);
    EXPECT_EQ(Contents({d1, d2, a, b}), (std::vector<std::string>{"A", "A", "-", "-"}));
    EXPECT_EQ(Contents({d1 + L".swtnew", d2 + L".swtnew", d1 + L".swtold", d2 + L".swtold"}),
              (std::vector<std::string>{"-", "-", "-", "-"}));
    const std::vector<std::string> lines = LogOf(job.LogPath());
    EXPECT_EQ(CountWith(lines, Narrow(TUpdateRun::kSweepLine) + "2"), 1u);
    EXPECT_EQ(CountWith(lines, "OKAY DELETE " + Narrow(a)), 1u);
    EXPECT_EQ(lines.back(), "END Nix depended -> Call Close");
    EXPECT_TRUE(RecordsOf(job.section).empty());
}

// The updater's own executable among the files: it is renamed aside while it runs, the new one
// takes its name in the sweep, and the next run removes the old one.
TEST(AllOrNothing, OwnExecutableIsSweptInAndItsOldFileGoesAtTheNextRun) {
    Job job;
    const std::wstring exe = job.dir / L"bin\\Swaptide2.exe", other = job.dir / L"bin\\core.dll";
    CopyProgram(L"Swaptide2.exe", exe);
    const std::wstring fresh = job.dir / L"fresh.exe";
    CopyProgram(L"Swaptide2ShortLimit.exe", fresh);
    const std::string freshBytes = ReadFileBytes(fresh);
    ASSERT_NE(freshBytes, ReadFileBytes(exe));
    WriteFileBytes(other, "old");
    const std::wstring otherSource = job.dir / L"core.new";
    WriteFileBytes(otherSource, "new");
    job.key.SetString(L"this_logfile", job.LogPath());
    job.key.SetString(L"allOrNothing", L"1");
    job.key.SetString(L"count", L"2");
    job.key.SetString(L"1_Source", fresh);
    job.key.SetString(L"1_Dest", exe);
    job.key.SetString(L"2_Source", otherSource);
    job.key.SetString(L"2_Dest", other);
    EXPECT_EQ(swt::test::Run(exe, L"doit " + job.section), 0u);
    EXPECT_EQ(ReadFileBytes(exe), freshBytes);
    EXPECT_EQ(ReadFileBytes(other), "new");
    EXPECT_FALSE(FileExists(fresh));
    EXPECT_EQ(LogOf(job.LogPath()).back(), "END Nix depended -> Call Close");
    // A later run of the new executable (on a job of nothing) leaves no old one behind.
    Job next;
    EXPECT_EQ(swt::test::Run(exe, L"doit " + next.section), 0u);
    EXPECT_FALSE(FileExists(exe + L".swtold"));
}

// The caller header writes all or nothing for a zero-initialised job, and not when the caller asks
// for per-file updates.
TEST(AllOrNothing, CallerHeaderWritesItUnlessPerFileUpdatesAreAsked) {
    SwaptideFile files[] = {{L"C:\\App\\new\\app.exe", L"C:\\App\\app.exe"}};
    for (const int perFile : {0, 1}) {
        SCOPED_TRACE(perFile);
        SwaptideJob job{};
        job.files = files;
        job.fileCount = 1;
        job.perFileUpdates = perFile;
        wchar_t name[39] = {};
        ASSERT_TRUE(SwaptideWriteJob(job, name));
        const std::wstring path = kVeltraUpdate + L"\\" + name;
        EXPECT_EQ(RegString(path, L"allOrNothing"), perFile ? L"" : L"1");
        EXPECT_EQ(HasRegValue(path, L"allOrNothing"), perFile == 0);
        ::RegDeleteTreeW(HKEY_CURRENT_USER, path.c_str());
    }
}

}  // namespace
}  // namespace swt::test
