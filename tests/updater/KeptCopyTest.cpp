// The copies of a run: a held file written once over many passes and placed when its holder lets
// go, the copy kept beside it removed when the run ends, a scanner on a fresh copy, and a copy that
// a killed run left taken over by the run that finishes its job (the real Swaptide2.exe).
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <thread>

#include "tests/lockscan/Holder.h"
#include "tests/updater/FileIdentity.h"
#include "tests/updater/UpdateWindowFixture.h"
#include "tests/updater/UpdaterDriver.h"
#include "updater/CopySeam.h"

namespace swt::test {
namespace {

std::string CopyLine(const std::wstring& source, const std::wstring& dest) {
    return "OKAY COPY " + Narrow(source) + " -> " + Narrow(dest);
}

size_t CountOf(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

// A job of one free and one held file, taken by a run without a window (its passes run at once).
struct HeldJob {
    Job job;
    std::wstring freeDest = job.dir / L"free.dll", heldDest = job.dir / L"held.dll";
    std::wstring heldCopy = ReplacementTempName(heldDest);
    std::vector<std::wstring> sources = job.AddEntries({freeDest, heldDest});
    std::optional<Holder> holder{std::in_place, std::vector<std::wstring>{L"open", L"r", L"0", heldDest}};
    // The copies made, by the name they were written under.
    std::map<std::wstring, int> copies;
    TWatchCopySteps watch{[this](TCopyStep step, const std::wstring& path) {
        if (step == TCopyStep::Copy) ++copies[path];
    }};
    std::unique_ptr<TUpdateRun> run = FormFor(job.section);

    HeldJob() {
        EXPECT_TRUE(holder->ready());
        run->ReadUpdateJob();
    }
    int CopiesOf(const std::wstring& dest) { return copies[ExtendedPath(ReplacementTempName(dest))]; }
    std::vector<std::string> Log() const { return LogOf(job.LogPath()); }
};

TEST(KeptCopyRun, HeldFileIsWrittenOnceOverSeveralPassesAndPlacedWhenReleased) {
    HeldJob h;
    for (int pass = 0; pass < 3; ++pass) h.run->RunPass();
    EXPECT_EQ(h.CopiesOf(h.heldDest), 1);
    EXPECT_EQ(ReadFileBytes(h.heldCopy), "new");
    EXPECT_EQ(ReadFileBytes(h.freeDest), "new");
    EXPECT_FALSE(FileExists(ReplacementTempName(h.freeDest)));
    const uint64_t copy = IdentityOf(h.heldCopy);

    h.holder.reset();
    h.run->RunPass();
    EXPECT_EQ(h.CopiesOf(h.heldDest), 1);
    EXPECT_EQ(IdentityOf(h.heldDest), copy);
    EXPECT_EQ(ReadFileBytes(h.heldDest), "new");
    EXPECT_FALSE(FileExists(h.heldCopy));
    EXPECT_FALSE(FileExists(h.sources[1]));
    const std::vector<std::string> lines = h.Log();
    // Logged as any copy, once; the copy kept meanwhile has no line.
    EXPECT_EQ(CountOf(lines, CopyLine(h.sources[1], h.heldDest)), 1u);
    EXPECT_EQ(CountOf(lines, "OKAY DELETE " + Narrow(h.sources[1])), 1u);
    EXPECT_EQ(CountOf(lines, CopyLine(h.sources[0], h.freeDest)), 1u);
    EXPECT_EQ(lines.back(), "END Nix depended -> Call Close");
}

// The user (or the time limit) gives the run up: the copy kept beside the held file goes with it.
TEST(KeptCopyRun, CopyKeptBesideAHeldFileGoesWhenTheRunIsGivenUp) {
    HeldJob h;
    h.run->RunPass();
    ASSERT_TRUE(FileExists(h.heldCopy));
    h.run->MayClose();
    EXPECT_FALSE(FileExists(h.heldCopy));
    EXPECT_EQ(ReadFileBytes(h.job.dir / L"new2.bin"), "new");  // the source stays
    h.holder.reset();
    EXPECT_EQ(ReadFileBytes(h.heldDest), "old");
}

// A scanner that looks at the fresh copy of a free file for 300 ms (open without delete sharing)
// does not make the run write over the installed file: the window's run waits between the tries of
// the rename, and the copy takes its name once the scanner lets go, within the same pass.
TEST(KeptCopyRun, ScannerOnAFreshCopyLeadsToNoWriteOverTheInstalledFile) {
    Job job;
    const std::wstring dest = job.dir / L"app.dll", temp = ReplacementTempName(dest);
    const std::vector<std::wstring> sources = job.AddEntries({dest});
    uint64_t copy = 0;
    std::thread release;
    TWatchCopySteps scanner([&](TCopyStep step, const std::wstring&) {
        if (step != TCopyStep::Rename || copy != 0) return;
        copy = IdentityOf(temp);
        HANDLE scan = ::CreateFileW(temp.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(scan, INVALID_HANDLE_VALUE);
        release = std::thread([scan] {
            ::Sleep(300);
            ::CloseHandle(scan);
        });
    });
    UpdateWindow w(job);
    w.Tick();
    release.join();
    EXPECT_NE(copy, 0u);
    EXPECT_EQ(IdentityOf(dest), copy);
    EXPECT_EQ(ReadFileBytes(dest), "new");
    EXPECT_TRUE(Contains(LogOf(job.LogPath()), CopyLine(sources[0], dest)));
}

// Swaptide2.exe killed while a held file's copy waits beside it: the run that finishes the job
// takes that copy as it is (its size and last write time are the source's) instead of writing it
// again. The test changes its bytes, keeping size and time, to see which one lands.
TEST(KeptCopyProgram, CopyOfAKilledRunIsTakenByTheRunThatFinishesTheJob) {
    Job job;
    const std::wstring freeDest = job.dir / L"free.dll", heldDest = job.dir / L"held.dll";
    const std::wstring heldCopy = ReplacementTempName(heldDest);
    const std::vector<std::wstring> sources = job.AddEntries({freeDest, heldDest});
    std::optional<Holder> holder{std::in_place, std::vector<std::wstring>{L"open", L"r", L"0", heldDest}};
    ASSERT_TRUE(holder->ready());
    Child updater = Start(BinPath(L"Swaptide2.exe"), L"doit " + job.section);
    EndsWithTheTest ends({&updater});
    ASSERT_TRUE(WaitUntil([&] { return Contains(LogOf(job.LogPath()), "END read depended Prozesses (1)"); }))
        << testing::PrintToString(LogOf(job.LogPath()));
    ::TerminateProcess(updater.process.get(), 1);
    updater.Wait();
    const std::vector<std::wstring> records = RecordsOf(job.section);
    ASSERT_EQ(records.size(), 1u);
    ASSERT_EQ(ReadFileBytes(heldCopy), "new");
    {
        UniqueFile f(::CreateFileW(heldCopy.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        FILETIME written{};
        ASSERT_TRUE(::GetFileTime(f.get(), nullptr, nullptr, &written));
        DWORD n = 0;
        ASSERT_TRUE(::WriteFile(f.get(), "NEW", 3, &n, nullptr));
        ASSERT_TRUE(::SetFileTime(f.get(), nullptr, nullptr, &written));
    }
    holder.reset();
    EXPECT_EQ(swt::test::Run(BinPath(L"Swaptide2.exe"), L"doit " + records[0]), 0u);
    EXPECT_EQ(ReadFileBytes(heldDest), "NEW");
    EXPECT_FALSE(FileExists(heldCopy));
    EXPECT_FALSE(FileExists(sources[1]));
    EXPECT_TRUE(Contains(LogOf(job.LogPath()), CopyLine(sources[1], heldDest)));
}

}  // namespace
}  // namespace swt::test
