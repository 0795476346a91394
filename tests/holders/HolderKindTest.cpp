// Holders told apart by kind when their row is made, and what a row's actions do with each kind:
// a real service under the service manager, a program running as the system folder's
// wininit.exe, and the shell (by a Windows folder of the test's own).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/PathName.h"
#include "tests/common/TestSupport.h"
#include "tests/holders/TestService.h"
#include "updater/HolderKind.h"
#include "updater/ProcessFrame.h"
#include "updater/ProcessList.h"
#include "updater/ServiceControl.h"

namespace swt::test {
namespace {

// What the rows' actions log.
class LogSite : public TProcessRowSite {
public:
    void Log(const std::wstring& text) const noexcept override { lines.push_back(text); }
    void ScheduleScan(unsigned) override {}
    void ReturnToFront() override {}
    // A program's close message; the kinds below never send one.
    void SendClose(HWND, std::wstring caption) override { lines.push_back(L"close sent: " + caption); }
    mutable std::vector<std::wstring> lines;
};

bool ContainsLine(const std::vector<std::wstring>& lines, const std::wstring& part) {
    for (const std::wstring& l : lines)
        if (l.find(part) != std::wstring::npos) return true;
    return false;
}

// Replaces dest by a new file with one replacing rename, as the updater puts a file in place.
bool Replace(const std::wstring& dest, const std::string& content) {
    const std::wstring fresh = dest + L".swtnew";
    WriteFileBytes(fresh, content);
    const bool ok = ::MoveFileExW(fresh.c_str(), dest.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
    if (!ok) ::DeleteFileW(fresh.c_str());
    return ok;
}

// A service holding a destination: its row shows the service's name, offers its stop, and the
// row's close (as "Alle beenden" calls it) stops it through the service manager; the file can then
// be replaced, and the run's end starts the service again.
TEST(HolderKind, ServiceIsStoppedThroughTheManagerAndStartedAgainAfterTheUpdate) {
    TempDir dir;
    const std::wstring dest = dir / L"dienst.dat";
    WriteFileBytes(dest, "old");
    TestService service(dest);
    ASSERT_TRUE(service.Created()) << ::GetLastError();
    ASSERT_TRUE(service.Start());
    const DWORD pid = service.Pid();
    ASSERT_NE(pid, 0u);
    EXPECT_FALSE(Replace(dest, "new")) << "the service does not hold the file";

    LogSite site;
    TProcessList list(&site);
    TProcessItem& item = TProcessItem::Create(&list, pid, L"holder_service.exe");
    EXPECT_EQ(item.Kind(), THolderKind::Service);
    EXPECT_EQ(item.Caption(), TestService::kDisplayName);
    EXPECT_TRUE(item.ClosedByCloseAll());
    EXPECT_FALSE(item.NeedsAdministrator());

    item.CloseProcess();
    EXPECT_TRUE(ContainsLine(site.lines, L"OKAY Dienst angehalten: Swaptide Testdienst"))
        << testing::PrintToString(site.lines);
    EXPECT_EQ(service.State(), static_cast<DWORD>(SERVICE_STOPPED));
    EXPECT_TRUE(Replace(dest, "new"));
    EXPECT_EQ(ReadFileBytes(dest), "new");

    std::vector<std::wstring> restarted;
    RestartStoppedHolders([&](const std::wstring& line) { restarted.push_back(line); });
    EXPECT_EQ(restarted, std::vector<std::wstring>{L"OKAY Dienst neu gestartet: Swaptide Testdienst"});
    EXPECT_TRUE(service.WaitFor(SERVICE_RUNNING));
    // Started once: the list of stopped services is empty now.
    restarted.clear();
    RestartStoppedHolders([&](const std::wstring& line) { restarted.push_back(line); });
    EXPECT_TRUE(restarted.empty());
}

// The kill of a service's row stops it through the manager as well, never behind its back.
TEST(HolderKind, ServiceKillStopsItThroughTheManager) {
    TempDir dir;
    const std::wstring dest = dir / L"dienst2.dat";
    WriteFileBytes(dest, "old");
    TestService service(dest);
    ASSERT_TRUE(service.Created());
    ASSERT_TRUE(service.Start());
    LogSite site;
    TProcessList list(&site);
    TProcessItem& item = TProcessItem::Create(&list, service.Pid(), L"holder_service.exe");
    item.Kill();
    EXPECT_TRUE(ContainsLine(site.lines, L"OKAY Dienst angehalten")) << testing::PrintToString(site.lines);
    EXPECT_EQ(service.State(), static_cast<DWORD>(SERVICE_STOPPED));
    RestartStoppedHolders([](const std::wstring&) {});
    EXPECT_TRUE(service.WaitFor(SERVICE_RUNNING));
}

// A program started as the system folder's wininit.exe is a critical process: its row has
// neither close nor kill, "Alle beenden" passes it by, and the actions leave it running.
TEST(HolderKind, CriticalProcessIsNeitherClosedNorKilled) {
    wchar_t system[MAX_PATH];
    ASSERT_GT(::GetSystemDirectoryW(system, MAX_PATH), 0u);
    const std::wstring exe = std::wstring(system) + L"\\wininit.exe";
    ASSERT_FALSE(IsFile(exe)) << "the prefix has a wininit.exe of its own";
    ASSERT_TRUE(::CopyFileW(BinPath(L"sample_caller.exe").c_str(), exe.c_str(), TRUE));
    TempDir dir;
    const std::wstring mark = dir / L"mark.txt";
    {
        Child child = Start(exe, L"/mark \"" + mark + L"\"");
        for (int i = 0; i < 100 && !FindWindowOf(child.pid, [](HWND w) { return ::IsWindowVisible(w) != 0; }); ++i)
            ::Sleep(50);
        LogSite site;
        TProcessList list(&site);
        TProcessItem& item = TProcessItem::Create(&list, child.pid, L"wininit.exe");
        EXPECT_EQ(item.Kind(), THolderKind::Critical);
        EXPECT_FALSE(item.ClosedByCloseAll());
        item.CloseProcess();
        item.Kill();
        EXPECT_EQ(child.Wait(1500), static_cast<DWORD>(STILL_ACTIVE)) << "the critical process was ended";
        EXPECT_EQ(ReadFileBytes(mark).find("closed"), std::string::npos);
        EXPECT_TRUE(site.lines.empty()) << testing::PrintToString(site.lines);
        ::TerminateProcess(child.process.get(), 0);
        child.Wait(5000);
    }
    ::DeleteFileW(exe.c_str());
}

// The shell (explorer.exe of the Windows folder, here a folder of the test's own): "Alle beenden"
// passes it by, and its close never sends WM_CLOSE to its first window.
TEST(HolderKind, ShellIsPassedByAndNeverGetsWmClose) {
    TempDir windows;
    const std::wstring exe = windows / L"explorer.exe";
    ASSERT_TRUE(::CopyFileW(BinPath(L"sample_caller.exe").c_str(), exe.c_str(), FALSE));
    const std::wstring mark = windows / L"mark.txt";
    Child child = Start(exe, L"/mark \"" + mark + L"\"");
    for (int i = 0; i < 100 && !FindWindowOf(child.pid, [](HWND w) { return ::IsWindowVisible(w) != 0; }); ++i)
        ::Sleep(50);
    THolderFolders folders = SystemHolderFolders();
    folders.WindowsFolder = windows.path();
    LogSite site;
    TProcessList list(&site);
    TProcessItem& item = TProcessItem::Create(&list, child.pid, L"explorer.exe", nullptr, &folders);
    EXPECT_EQ(item.Kind(), THolderKind::Shell);
    EXPECT_FALSE(item.ClosedByCloseAll());
    // The same program from another folder is an ordinary program.
    TProcessList other(&site);
    EXPECT_EQ(TProcessItem::Create(&other, child.pid, L"explorer.exe").Kind(), THolderKind::Program);
    item.CloseProcess();
    EXPECT_EQ(child.Wait(1000), static_cast<DWORD>(STILL_ACTIVE));
    EXPECT_EQ(ReadFileBytes(mark).find("closed"), std::string::npos) << "the shell got WM_CLOSE";
    item.Kill();
    EXPECT_EQ(child.Wait(5000), 0u);
    EXPECT_TRUE(ContainsLine(site.lines, L"explorer gekillt")) << testing::PrintToString(site.lines);
    // A killed shell is remembered for the end of the run; the desktop here has its shell window,
    // so none is started.
    RestartStoppedHolders([](const std::wstring&) {});
}

// What a row offers per kind: the links, and the description (an administrator is needed for a
// service the manager does not let the updater stop; the updater here may stop every service, so
// that case is made by setting the item's right by hand).
TEST(HolderKind, RowOffersWhatItsKindAllows) {
    TProcessList list;
    TProcessItem& item = TProcessItem::Create(&list, ::GetCurrentProcessId(), L"holder_kind_tests.exe");
    EXPECT_EQ(item.Kind(), THolderKind::Program);
    struct Case {
        THolderKind kind;
        bool mayStop;
        std::vector<std::wstring> links;
        const wchar_t* description;
    };
    const Case cases[] = {
        {THolderKind::Program, false, {L"In den Vordergrund", L"Prozess killen", L"Prozess beenden", L""},
         TProcessFrame::kDescription},
        {THolderKind::Shell, false, {L"In den Vordergrund", L"Prozess killen", L"Prozess beenden", L""},
         TProcessFrame::kShellDescription},
        {THolderKind::Service, true, {L"", L"", L"Prozess beenden", L""}, TProcessFrame::kServiceDescription},
        {THolderKind::Service, false, {L"", L"", L"Prozess beenden", L""}, TProcessFrame::kServiceAdminDescription},
        {THolderKind::Critical, false, {L"In den Vordergrund", L"", L"", L""}, TProcessFrame::kCriticalDescription},
    };
    for (const Case& c : cases) {
        item.FHolder.Kind = c.kind;
        item.FMayStop = c.mayStop;
        EXPECT_EQ(TProcessFrame::LinksFor(item), c.links);
        EXPECT_STREQ(TProcessFrame::DescriptionFor(item), c.description);
        EXPECT_EQ(item.NeedsAdministrator(), c.kind == THolderKind::Service && !c.mayStop);
    }
}

}  // namespace
}  // namespace swt::test
