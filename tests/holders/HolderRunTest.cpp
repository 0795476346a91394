// A service holding a destination, through the update window's run: its row, "Alle beenden", the
// file put in place, and the service running again once the update is done.
#include <gtest/gtest.h>

#include <string>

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

    w.form->Run.ActionAlleBeendenExecute();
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

}  // namespace
}  // namespace swt::test
