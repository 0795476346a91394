// How the caller header starts the updater: the creation flags that leave the caller's job object
// where the job allows it, the start inside the job when leaving it is refused, and the elevated
// start through the system's prompt. The header's test seam stands in for the system here: Wine's
// job objects are incomplete (a breakaway from a job that kills on close brought its server down)
// and it has no elevation prompt. This program alone defines the seam.
#define SWAPTIDE_CALLER_TEST_SEAM
#include "updater/SwaptideCaller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/common/TestSupport.h"

namespace {

// What the system is made to answer, and what the header asked of it.
struct SystemStandIn {
    swaptide_detail::CallerJob job{false, 0};
    bool refuseBreakaway = false;  // a job further out allows none
    bool declinePrompt = false;
    std::vector<DWORD> creationFlags;
    std::vector<std::wstring> commandLines;
    std::vector<std::wstring> verbs, files, parameters;
    std::wstring takeMutexOf;  // the started "updater" takes this job at once
} g;

HANDLE StartedProcess() {
    if (!g.takeMutexOf.empty()) {
        wchar_t name[swaptide_detail::kMaxJobNameChars + 32];
        swaptide_detail::ResumeMutexName(g.takeMutexOf.c_str(), name);
        ::CreateMutexW(nullptr, FALSE, name);  // held to the program's end, as the updater holds it
    }
    // A process that has ended: the header's wait is over at once.
    return ::CreateEventW(nullptr, TRUE, TRUE, nullptr);
}

}  // namespace

namespace swaptide_detail {

CallerJob QueryCallerJob() { return g.job; }

BOOL CreateUpdaterProcess(wchar_t* commandLine, DWORD creationFlags, PROCESS_INFORMATION* pi) {
    g.creationFlags.push_back(creationFlags);
    g.commandLines.push_back(commandLine);
    if (g.refuseBreakaway && (creationFlags & CREATE_BREAKAWAY_FROM_JOB)) {
        ::SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    pi->hProcess = StartedProcess();
    pi->hThread = ::CreateEventW(nullptr, TRUE, TRUE, nullptr);
    return TRUE;
}

BOOL ShellExecuteUpdater(SHELLEXECUTEINFOW* info) {
    g.verbs.push_back(info->lpVerb ? info->lpVerb : L"");
    g.files.push_back(info->lpFile ? info->lpFile : L"");
    g.parameters.push_back(info->lpParameters ? info->lpParameters : L"");
    if (g.declinePrompt) {
        ::SetLastError(ERROR_CANCELLED);
        return FALSE;
    }
    EXPECT_TRUE(info->fMask & SEE_MASK_NOCLOSEPROCESS);
    info->hProcess = StartedProcess();
    return TRUE;
}

}  // namespace swaptide_detail

namespace {

constexpr const wchar_t* kUpdater = L"C:\\Program Files\\App\\Swaptide2.exe";
constexpr const wchar_t* kJob = L"{11111111-2222-4333-8444-555555555555}";

TEST(CallerHeaderStart, LeavesTheCallersJobWhereTheJobAllowsIt) {
    const struct {
        const char* name;
        swaptide_detail::CallerJob job;
        bool refuse;
        std::vector<DWORD> flags;  // one per attempt
    } cases[] = {
        {"in no job", {false, 0}, false, {0}},
        {"in a job that allows no breakaway", {true, JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE}, false, {0}},
        {"breakaway allowed", {true, JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_BREAKAWAY_OK}, false,
         {CREATE_BREAKAWAY_FROM_JOB}},
        {"silent breakaway", {true, JOB_OBJECT_LIMIT_SILENT_BREAKAWAY_OK}, false, {CREATE_BREAKAWAY_FROM_JOB}},
        {"allowed, refused by a job further out", {true, JOB_OBJECT_LIMIT_BREAKAWAY_OK}, true,
         {CREATE_BREAKAWAY_FROM_JOB, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g = {};
        g.job = c.job;
        g.refuseBreakaway = c.refuse;
        EXPECT_TRUE(SwaptideStart(kUpdater, kJob));
        EXPECT_EQ(g.creationFlags, c.flags);
        for (const std::wstring& commandLine : g.commandLines)
            EXPECT_EQ(commandLine, std::wstring(L"\"") + kUpdater + L"\" doit " + kJob);
        EXPECT_TRUE(g.verbs.empty());
    }
}

TEST(CallerHeaderStart, ElevatedStartGoesThroughTheSystemsPrompt) {
    g = {};
    g.job = {true, JOB_OBJECT_LIMIT_BREAKAWAY_OK};
    EXPECT_TRUE(SwaptideStart(kUpdater, kJob, SwaptideStartElevated));
    EXPECT_TRUE(g.creationFlags.empty());
    EXPECT_EQ(g.verbs, std::vector<std::wstring>{L"runas"});
    EXPECT_EQ(g.files, std::vector<std::wstring>{kUpdater});
    EXPECT_EQ(g.parameters, std::vector<std::wstring>{std::wstring(L"doit ") + kJob});

    // The user declines: nothing started, and nothing started another way.
    g = {};
    g.declinePrompt = true;
    EXPECT_FALSE(SwaptideStart(kUpdater, kJob, SwaptideStartElevated));
    EXPECT_EQ(g.verbs.size(), 1u);
    EXPECT_TRUE(g.creationFlags.empty());
}

// A record kept for lack of rights: counted and left alone without the flag, started through the
// prompt with it; an ordinary record is started plainly even when the flag is given.
TEST(CallerHeaderStart, ResumePendingStartsARecordThatNeedsElevationOnlyWhenAskedTo) {
    const std::wstring record = swt::test::NewGuidText();
    swt::test::RegKey key(L"Software\\Veltra Software\\Update", record);
    key.SetString(L"count", L"0");
    key.SetString(swaptide_detail::kResumeOfValue, L"{00000000-0000-4000-8000-000000000000}");
    key.SetString(swaptide_detail::kNeedsElevationValue, L"1");

    g = {};
    SwaptideResumeInfo info{};
    EXPECT_FALSE(SwaptideResumePending(kUpdater, &info));
    EXPECT_EQ(info.needsElevation, 1);
    EXPECT_EQ(info.running, 0);
    EXPECT_TRUE(g.verbs.empty());
    EXPECT_TRUE(g.creationFlags.empty());
    // The old call still compiles and answers the same.
    EXPECT_FALSE(SwaptideResumePending(kUpdater));

    g = {};
    g.declinePrompt = true;
    EXPECT_FALSE(SwaptideResumePending(kUpdater, &info, SwaptideStartElevated));
    EXPECT_EQ(info.needsElevation, 1);

    g = {};
    g.takeMutexOf = record;
    EXPECT_TRUE(SwaptideResumePending(kUpdater, &info, SwaptideStartElevated));
    EXPECT_EQ(info.running, 1);
    EXPECT_EQ(info.needsElevation, 0);
    EXPECT_EQ(g.verbs, std::vector<std::wstring>{L"runas"});
    EXPECT_EQ(g.parameters, std::vector<std::wstring>{L"doit " + record});

    // An ordinary record, with the flag: no prompt.
    const std::wstring plain = swt::test::NewGuidText();
    swt::test::RegKey plainKey(L"Software\\Veltra Software\\Update", plain);
    plainKey.SetString(L"count", L"0");
    plainKey.SetString(swaptide_detail::kResumeOfValue, L"{00000000-0000-4000-8000-000000000000}");
    g = {};
    g.takeMutexOf = plain;
    EXPECT_TRUE(SwaptideResumePending(kUpdater, &info, SwaptideStartElevated));
    EXPECT_TRUE(g.verbs.empty());
    EXPECT_EQ(g.commandLines, std::vector<std::wstring>{std::wstring(L"\"") + kUpdater + L"\" doit " + plain});
    EXPECT_EQ(info.running, 2);  // and the first, still taken
}

}  // namespace
