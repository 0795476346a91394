// The update window goes on answering while its run waits on a copy or on other programs: a big
// copy (with the header saying how far it is), a close of the window during it, and "Alle beenden"
// over holders that take their time to close and one that hangs.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "tests/updater/UpdateWindowFixture.h"
#include "tests/updater/UpdaterDriver.h"
#include "ui/Application.h"

namespace swt::test {
namespace {

// Pings the window from another thread, again and again, and counts the answers.
struct Pinger {
    explicit Pinger(HWND window) : thread_([this, window] {
        while (!stop) {
            DWORD_PTR result = 0;
            if (::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &result)) ++answered;
            ::Sleep(5);
        }
    }) {}
    ~Pinger() {
        stop = true;
        thread_.join();
    }
    std::atomic<bool> stop{false};
    std::atomic<int> answered{0};

private:
    std::thread thread_;
};

// Handles the window's messages while pred holds (at most 60 s); whenever it holds after a round
// of messages, each is called.
void PumpWhile(const std::function<bool()>& pred, const std::function<void()>& each = nullptr) {
    const ULONGLONG end = ::GetTickCount64() + 60000;
    while (pred() && ::GetTickCount64() < end) {
        Application().ProcessMessages();
        if (pred() && each) each();
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
}

uint64_t FileSize(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

constexpr size_t kBigFile = 64u * 1024 * 1024;


// A clock on which every reading is a second after the one before: copies always "take a while".
ULONGLONG g_fast = 0;
ULONGLONG FastClock() { return g_fast += 1000; }

// While big files are copied the window answers other threads and its own timers, and the header
// says it is copying with the file among all (and its bytes where the system reports them);
// "Warte auf Prozesse..." comes back after the copies.
TEST(UpdateWindowWork, BigCopyLeavesTheWindowAnsweringAndTheHeaderFollowsIt) {
    Job job;
    const std::wstring first = job.dir / L"first.dat", second = job.dir / L"second.dat";
    const std::vector<std::wstring> sources = job.AddEntries({first, second});
    for (const std::wstring& source : sources) WriteFileBytes(source, std::string(kBigFile / 2, 'n'));
    UpdateWindow w(job, TRunParts{&FastClock});
    Pinger pinger(w.form->Handle());
    w.form->Timer1Timer();
    ASSERT_EQ(w.form->Run.State(), TRunState::Copying) << "the copy ran on the window's thread";
    int answeredDuringCopy = 0;
    std::wstring description;
    PumpWhile([&] { return w.form->Run.State() == TRunState::Copying; },
              [&] {
                  answeredDuringCopy = pinger.answered;
                  if (w.form->kx_TaskButton1->Caption() == TForm1::kHeaderCopying)
                      description = w.form->kx_TaskButton1->CaptionDescription();
              });
    EXPECT_GT(answeredDuringCopy, 0);
    // The bytes follow where the system reports the copy's progress (Wine's copy does not).
    EXPECT_EQ(description.rfind(L"Die neuen Dateien werden an ihren Platz kopiert: Datei 2 von 2", 0), 0u)
        << Narrow(description);
    EXPECT_EQ(w.form->kx_TaskButton1->Caption(), TForm1::kHeaderCaption);
    EXPECT_EQ(w.HeaderDescription(), TForm1::kHeaderDescription);
    w.Settle();
    EXPECT_EQ(FileSize(first), kBigFile / 2);
    EXPECT_EQ(FileSize(second), kBigFile / 2);
    EXPECT_FALSE(w.form->Visible());
}

// Closing the window while a copy runs stops the copies: the file being copied is told to stop
// (a copy that cannot stop at once goes on to its end) and is the old file or the new one, whole,
// logged as what it is; no later file is touched, the source of a file not in place stays, and
// the run ends without a scan.
TEST(UpdateWindowWork, ClosingDuringACopyLeavesTheInstalledFilesWhole) {
    Job job;
    const std::wstring first = job.dir / L"first.dat", second = job.dir / L"second.dat";
    const std::vector<std::wstring> sources = job.AddEntries({first, second});
    for (const std::wstring& source : sources) WriteFileBytes(source, std::string(kBigFile, 'n'));
    UpdateWindow w(job);
    w.form->Timer1Timer();
    ASSERT_EQ(w.form->Run.State(), TRunState::Copying);
    w.form->Close();
    EXPECT_FALSE(w.form->Visible());
    w.Settle();
    EXPECT_EQ(w.form->Run.State(), TRunState::Finished);
    // Entries are copied last first: the second was on the worker.
    EXPECT_EQ(ReadFileBytes(first), "old");
    EXPECT_EQ(FileSize(sources[0]), kBigFile);
    const std::vector<std::string> lines = LogOf(job.LogPath());
    const bool placed = Contains(lines, "OKAY COPY " + Narrow(sources[1]) + " -> " + Narrow(second));
    if (placed) {
        EXPECT_EQ(FileSize(second), kBigFile);
    } else {
        EXPECT_EQ(ReadFileBytes(second), "old");
        EXPECT_EQ(FileSize(sources[1]), kBigFile);
    }
    EXPECT_EQ(lines[2], "START read depended Prozesses");
    EXPECT_EQ(lines[3], "ENDE ohne Fortsetzung, Dateien nicht ersetzt: 2");
    EXPECT_EQ(lines.size(), placed ? 6u : 4u) << testing::PrintToString(lines);
}

// "Alle beenden" over three holders that each take 1.5 s to close and one that hangs: the closes
// go out one after another from the close worker with their limits and log lines, the window
// answers throughout, and the pass after them puts the files of the closed ones in place.
TEST(UpdateWindowWork, CloseAllOverSlowAndHungHoldersLeavesTheWindowAnswering) {
    Job job;
    std::vector<std::wstring> dests;
    for (int i = 0; i < 4; ++i) dests.push_back(job.dir / (L"held" + std::to_wstring(i) + L".dat"));
    job.AddEntries(dests);
    std::vector<Child> holders;
    for (int i = 0; i < 3; ++i)
        holders.push_back(Start(BinPath(L"sample_caller.exe"),
                                L"/caption \"Langsam\" /slowclose 1500 /hold \"" + dests[i] + L"\""));
    holders.push_back(Start(BinPath(L"sample_caller.exe"), L"/caption \"Haengt\" /hang /hold \"" + dests[3] + L"\""));
    EndsWithTheTest cleanup({&holders[0], &holders[1], &holders[2], &holders[3]});
    for (const Child& h : holders) ASSERT_TRUE(WaitUntil([&] { return FindProcessWindow(h.pid) != nullptr; }));

    UpdateWindow w(job);
    w.Tick();
    ASSERT_EQ(w.Rows(), 4u);
    const size_t logged = LogOf(job.LogPath()).size();
    Pinger pinger(w.form->Handle());
    w.form->kx_TaskButton2LinkClick(1);
    int answeredWhileClosing = 0;
    PumpWhile([&] { return w.form->Run.State() == TRunState::ClosingHolders; },
              [&] { answeredWhileClosing = pinger.answered; });
    EXPECT_GT(answeredWhileClosing, 0);
    w.Settle();
    const std::vector<std::string> all = LogOf(job.LogPath());
    const std::vector<std::string> lines(all.begin() + static_cast<std::ptrdiff_t>(logged), all.end());
    ASSERT_GE(lines.size(), 6u) << testing::PrintToString(lines);
    EXPECT_EQ(lines[0], "START - Alle Beenden");
    // One line per close. Under Wine a close that takes 1.5 s in another process is not answered
    // within the limit and logs the warning as well; the hung one always does.
    for (size_t i = 1; i < 5; ++i)
        EXPECT_TRUE(lines[i] == "OK sample_caller Closemessage sended" ||
                    lines[i] == "WARN sample_caller antwortet nicht, Closemessage aufgegeben")
            << lines[i];
    EXPECT_EQ(lines[5], "END - Alle Beenden");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(holders[i].Wait(10000), 0u);
    EXPECT_EQ(holders[3].Wait(0), STILL_ACTIVE);
    w.Tick();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ReadFileBytes(dests[i]), "new");
    EXPECT_EQ(w.Rows(), 1u);
    EXPECT_TRUE(w.ItemOf(holders[3].pid)) << "the hung holder's row stays for \"Prozess killen\"";
}

}  // namespace
}  // namespace swt::test
