// A set of new files put in place together: the installation is the old version or the new one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/UniqueHandle.h"
#include "tests/updater/UpdaterDriver.h"
#include "updater/FileReplace.h"
#include "updater/Sweep.h"

namespace swt::test {
namespace {

// What one destination's three names hold ("-" for no file).
struct TOnDisk {
    // Dest holds the destination itself, Kept the file at ReplacementTempName(dest), Aside the
    // file at SetAsideName(dest); each holds that file's bytes or "-".
    std::string Dest, Kept, Aside;
};

// A missing file reads as "-", so comparing two TOnDisk values treats "no file" as one more
// content.
std::string Content(const std::wstring& path) { return FileExists(path) ? ReadFileBytes(path) : "-"; }

TOnDisk OnDisk(const std::wstring& dest) {
    return {Content(dest), Content(ReplacementTempName(dest)), Content(SetAsideName(dest))};
}

// Lay only writes names whose wanted content is not "-"; it removes nothing already there.
void Lay(const std::wstring& dest, const TOnDisk& files) {
    // Each path is paired with a pointer to its wanted content, so one loop covers the three names
    // in field order.
    const std::pair<std::wstring, const std::string*> names[] = {
        {dest, &files.Dest}, {ReplacementTempName(dest), &files.Kept}, {SetAsideName(dest), &files.Aside}};
    for (const auto& [path, content] : names)
        if (*content != "-") WriteFileBytes(path, *content);
}

// EXPECT rather than ASSERT, so a wrong destination reports all three of its names in one run.
void ExpectOnDisk(const std::wstring& dest, const TOnDisk& want) {
    const TOnDisk got = OnDisk(dest);
    EXPECT_EQ(got.Dest, want.Dest) << Narrow(dest);
    EXPECT_EQ(got.Kept, want.Kept) << Narrow(dest) << " (kept copy)";
    EXPECT_EQ(got.Aside, want.Aside) << Narrow(dest) << " (set aside)";
}

// Three destinations: an installed file, a read-only installed file, and one new to the installation.
struct TThreeFiles {
    // dir is declared before dests because members are initialised in declaration order, and dests
    // is built from dir.
    TempDir dir;
    std::vector<std::wstring> dests{dir / L"app.exe", dir / L"core.dll", dir / L"sub\\new.dat"};
    TThreeFiles() {
        ::CreateDirectoryW((dir / L"sub").c_str(), nullptr);
        // Each installed file starts with its new copy kept beside it and nothing set aside: the
        // state a sweep starts from.
        Lay(dests[0], {"old app", "new app", "-"});
        Lay(dests[1], {"old core", "new core", "-"});
        ::SetFileAttributesW(dests[1].c_str(), FILE_ATTRIBUTE_READONLY);
        // A file new to the installation has only its kept copy, so the sweep has no old file to
        // set aside.
        Lay(dests[2], {"-", "new data", "-"});
    }
    // Members are destroyed after this body, so dir is still there when every name is made
    // writable again, the read-only core.dll and its set-aside name included.
    ~TThreeFiles() {
        for (const std::wstring& d : dests)
            for (const std::wstring& p : {d, ReplacementTempName(d), SetAsideName(d)})
                ::SetFileAttributesW(p.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
};

TEST(Sweep, PutsEveryNewFileInPlaceAndKeepsTheOldAsideUntilRemoved) {
    TThreeFiles f;
    const TSweepResult result = SweepIntoPlace(f.dests);
    EXPECT_EQ(result.Outcome, TSweepOutcome::Done);
    // After Done, each kept copy has become the destination and each old file sits under its
    // set-aside name.
    ExpectOnDisk(f.dests[0], {"new app", "-", "old app"});
    ExpectOnDisk(f.dests[1], {"new core", "-", "old core"});
    ExpectOnDisk(f.dests[2], {"new data", "-", "-"});
    // A read-only installed file does not make its new file read-only: that would refuse the next
    // update.
    EXPECT_FALSE(::GetFileAttributesW(f.dests[1].c_str()) & FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(::GetFileAttributesW(f.dests[0].c_str()) & FILE_ATTRIBUTE_READONLY);
    // Only the set-aside names go; the new files stay in place.
    RemoveSweptAside(f.dests);
    for (const std::wstring& d : f.dests) EXPECT_FALSE(FileExists(SetAsideName(d)));
}

TEST(Sweep, ARenameRefusedMidwayUndoesEveryRenameAndKeepsTheCopies) {
    // held 0 refuses the first rename of all; held 1 refuses after app.exe has already been swept,
    // so the undo must reverse finished renames too.
    for (size_t held = 0; held < 2; ++held) {
        SCOPED_TRACE("held: " + std::to_string(held));
        TThreeFiles f;
        // A process that opened the file without delete sharing: its name cannot change.
        UniqueFile holder(::CreateFileW(f.dests[held].c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
        // Without the open handle nothing is held and the round would test nothing.
        ASSERT_TRUE(holder);
        const TSweepResult result = SweepIntoPlace(f.dests);
        EXPECT_EQ(result.Outcome, TSweepOutcome::Undone);
        // At is the index of the refused destination: 0 or 1 here.
        EXPECT_EQ(result.At, held);
        EXPECT_EQ(result.Error, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        ExpectOnDisk(f.dests[0], {"old app", "new app", "-"});
        ExpectOnDisk(f.dests[1], {"old core", "new core", "-"});
        ExpectOnDisk(f.dests[2], {"-", "new data", "-"});
        // The undo gives core.dll back its read-only attribute along with its old content.
        EXPECT_TRUE(::GetFileAttributesW(f.dests[1].c_str()) & FILE_ATTRIBUTE_READONLY);
        // Released, the same copies go in without being written again.
        holder.reset();
        EXPECT_EQ(SweepIntoPlace(f.dests).Outcome, TSweepOutcome::Done);
        // For held 1, core.dll ends as {"new core", "-", "old core"}.
        ExpectOnDisk(f.dests[held], {held ? "new core" : "new app", "-", held ? "old core" : "old app"});
    }
}

// A missing copy is found before any rename, so no undo of earlier destinations is needed.
TEST(Sweep, ADestinationWithoutItsCopyStopsTheSweepBeforeAnythingMoves) {
    TThreeFiles f;
    ::DeleteFileW(ReplacementTempName(f.dests[2]).c_str());
    const TSweepResult result = SweepIntoPlace(f.dests);
    EXPECT_EQ(result.Outcome, TSweepOutcome::Undone);
    EXPECT_EQ(result.At, 2u);
    ExpectOnDisk(f.dests[0], {"old app", "new app", "-"});
    ExpectOnDisk(f.dests[1], {"old core", "new core", "-"});
}

// Where an interrupted sweep stopped, and what finishing it leaves: the new version where every
// destination still has its new file or its kept copy, else the old one.
TEST(Sweep, AnInterruptedSweepIsCompletedOrUndoneFromWhatLiesOnDisk) {
    // before and after hold the state of one.bin and two.bin; a case is Done when every
    // destination still has its new file or kept copy, and Undone otherwise, every placed new file
    // going back to its kept name.
    struct Case {
        const char* name;
        TOnDisk before[2];
        TSweepOutcome outcome;
        TOnDisk after[2];
    } cases[] = {
        {"nothing moved yet", {{"old 1", "new 1", "-"}, {"old 2", "new 2", "-"}}, TSweepOutcome::Done,
         {{"new 1", "-", "old 1"}, {"new 2", "-", "old 2"}}},
        {"second set aside", {{"new 1", "-", "old 1"}, {"-", "new 2", "old 2"}}, TSweepOutcome::Done,
         {{"new 1", "-", "old 1"}, {"new 2", "-", "old 2"}}},
        {"all placed, old ones still aside", {{"new 1", "-", "old 1"}, {"new 2", "-", "old 2"}},
         TSweepOutcome::Done, {{"new 1", "-", "old 1"}, {"new 2", "-", "old 2"}}},
        {"a stale old file beside an untouched one", {{"old 1", "new 1", "older 1"}, {"new 2", "-", "old 2"}},
         TSweepOutcome::Done, {{"new 1", "-", "old 1"}, {"new 2", "-", "old 2"}}},
        {"second lost its copy and its name: undone",
         {{"new 1", "-", "old 1"}, {"-", "-", "old 2"}}, TSweepOutcome::Undone,
         {{"old 1", "new 1", "-"}, {"old 2", "-", "-"}}},
        {"a new file placed, the other lost: undone", {{"new 1", "-", "-"}, {"-", "-", "old 2"}},
         TSweepOutcome::Undone, {{"-", "new 1", "-"}, {"old 2", "-", "-"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::vector<std::wstring> dests{dir / L"one.bin", dir / L"two.bin"};
        // Lay only adds files, so each case starts from a fresh TempDir.
        for (size_t i = 0; i < dests.size(); ++i) Lay(dests[i], c.before[i]);
        EXPECT_EQ(CompleteInterruptedSweep(dests).Outcome, c.outcome);
        for (size_t i = 0; i < dests.size(); ++i) ExpectOnDisk(dests[i], c.after[i]);
    }
}

TEST(Sweep, ACompletionThatMeetsAHeldFileIsUndoneAndGoesOnLater) {
    TempDir dir;
    const std::vector<std::wstring> dests{dir / L"one.bin", dir / L"two.bin"};
    Lay(dests[0], {"new 1", "-", "old 1"});
    Lay(dests[1], {"old 2", "new 2", "-"});
    {
        UniqueFile holder(::CreateFileW(dests[1].c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(holder);
        // one.bin was already swept; the refusal on two.bin undoes it too.
        const TSweepResult held = CompleteInterruptedSweep(dests);
        // Never left half swept: the old version again, with every copy kept for later.
        EXPECT_EQ(held.Outcome, TSweepOutcome::Undone);
        ExpectOnDisk(dests[0], {"old 1", "new 1", "-"});
        ExpectOnDisk(dests[1], {"old 2", "new 2", "-"});
    }
    // The holder closed at the end of the block above, so the same completion now finishes.
    EXPECT_EQ(CompleteInterruptedSweep(dests).Outcome, TSweepOutcome::Done);
    ExpectOnDisk(dests[0], {"new 1", "-", "old 1"});
    ExpectOnDisk(dests[1], {"new 2", "-", "old 2"});
}

}  // namespace
}  // namespace swt::test
