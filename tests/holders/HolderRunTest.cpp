// A service holding a destination, through the update window's run: its row, "Alle beenden", the
// file put in place, and the service running again once the update is done.
#include <gtest/gtest.h>

#include <string>

#include "base/ScopeGuard.h"
#include "tests/holders/TestService.h"
#include "tests/updater/UpdateWindowFixture.h"

namespace swt::test {
namespace {

bool HasMessage(const std::vector<std::string>& messages, const std::string& text) {
    return std::find(messages.begin(), messages.end(), text) != messages.end();
}

TEST(HolderRun, AlleBeendenStopsTheServiceAndTheUpdateStartsItAgain) {
    Job job;
    const std::wstring dest = job.dir / L"dienst.dat";
    job.AddEntries({dest});
    TestService service(dest);
    ASSERT_TRUE(service.Created()) << ::GetLastError();
    ASSERT_TRUE(service.Start());
    const DWORD pid = service.Pid();

    UpdateWindow w(job);
    w.Tick();
    ASSERT_NE(w.ItemOf(pid), nullptr) << "no row for the service";
    EXPECT_EQ(w.ItemOf(pid)->Kind(), THolderKind::Service);
    Tkx_TaskButton& row = *w.RowOf(pid).kx_TaskButton1;
    EXPECT_EQ(row.Caption(), TestService::kDisplayName);
    EXPECT_EQ(row.Links(), (std::vector<std::wstring>{L"", L"", L"Prozess beenden", L""}));
    EXPECT_EQ(ReadFileBytes(dest), "old");

    w.form->ActionAlleBeendenExecute();
    w.Settle();
    for (int i = 0; i < 5 && ReadFileBytes(dest) != "new"; ++i) w.Tick();
    EXPECT_EQ(ReadFileBytes(dest), "new");
    EXPECT_TRUE(service.WaitFor(SERVICE_RUNNING)) << "the service was not started again";
    const auto messages = LogMessages(ReadFileBytes(job.LogPath()));
    EXPECT_TRUE(HasMessage(messages, "OKAY Dienst angehalten: Swaptide Testdienst"))
        << testing::PrintToString(messages);
    EXPECT_TRUE(HasMessage(messages, "OKAY Dienst neu gestartet: Swaptide Testdienst"))
        << testing::PrintToString(messages);
}

// A program running as the system folder's wininit.exe holds a destination: its row offers
// neither close nor kill, the header says a restart is needed, and "Alle beenden" leaves it be.
TEST(HolderRun, CriticalHolderIsLeftRunningAndTheHeaderAsksForARestart) {
    wchar_t system[MAX_PATH];
    ASSERT_GT(::GetSystemDirectoryW(system, MAX_PATH), 0u);
    const std::wstring exe = std::wstring(system) + L"\\wininit.exe";
    ASSERT_TRUE(::CopyFileW(BinPath(L"sample_caller.exe").c_str(), exe.c_str(), TRUE))
        << "the prefix has a wininit.exe of its own";
    ScopeExit removeExe([&] { ::DeleteFileW(exe.c_str()); });
    Job job;
    const std::wstring dest = job.dir / L"system.dat";
    job.AddEntries({dest});
    const std::wstring mark = job.dir / L"mark.txt";
    Child child = Start(exe, L"/hold \"" + dest + L"\" /mark \"" + mark + L"\"");
    ScopeExit end([&] {
        ::TerminateProcess(child.process.get(), 0);
        child.Wait(5000);
    });
    for (int i = 0; i < 100 && ReadFileBytes(mark).find("started") == std::string::npos; ++i) ::Sleep(50);

    UpdateWindow w(job);
    w.Tick();
    ASSERT_NE(w.ItemOf(child.pid), nullptr) << "no row for the holder";
    EXPECT_EQ(w.ItemOf(child.pid)->Kind(), THolderKind::Critical);
    EXPECT_EQ(w.RowOf(child.pid).kx_TaskButton1->Links(), (std::vector<std::wstring>{L"In den Vordergrund", L"", L"", L""}));
    EXPECT_EQ(w.HeaderDescription(), TForm1::kHeaderRestartNeeded);
    w.form->ActionAlleBeendenExecute();
    w.Settle();
    w.RowOf(child.pid).Button1Click();  // the kill, as the row's menu would run it
    w.Settle();
    EXPECT_EQ(child.Wait(500), static_cast<DWORD>(STILL_ACTIVE));
    EXPECT_EQ(ReadFileBytes(mark).find("closed"), std::string::npos);
    EXPECT_NE(ReadFileBytes(dest), "new") << "replaced under a holder that was never ended";
}

}  // namespace
}  // namespace swt::test
