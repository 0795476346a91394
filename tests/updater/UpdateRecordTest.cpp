// The record of an interrupted update as the run keeps it: its run-once entry's name and command
// (also from an updater in a deep folder), and the record a resumed run cannot finish for lack of
// rights, which stays for a run that has them.
#include <gtest/gtest.h>

#include "tests/updater/JobFixture.h"
#include "tests/updater/UpdateWindowFixture.h"
#include "tests/updater/UpdaterDriver.h"
#include "updater/FileReplace.h"
#include "updater/SwaptideCaller.h"
#include "updater/UpdateRecord.h"

namespace swt::test {
namespace {

constexpr const wchar_t* kSection = L"{6A1D2C3B-0000-4000-8000-00000000A0A0}";

// A file at the end of a chain of folders with long names, reached through the "\\?\" form;
// removed with its folders at scope end.
struct DeepFile {
    TempDir root;
    std::wstring path;
    DeepFile(size_t folders, size_t nameChars) {
        std::wstring folder = root.path();
        for (size_t i = 0; i < folders; ++i) {
            folder += L"\\" + std::wstring(nameChars, static_cast<wchar_t>(L'a' + i % 26));
            EXPECT_TRUE(::CreateDirectoryW((L"\\\\?\\" + folder).c_str(), nullptr));
        }
        path = folder + L"\\Swaptide2.exe";
        const HANDLE file = ::CreateFileW((L"\\\\?\\" + path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(file, INVALID_HANDLE_VALUE);
        ::CloseHandle(file);
    }
    ~DeepFile() {
        ::DeleteFileW((L"\\\\?\\" + path).c_str());
        for (std::wstring folder = path.substr(0, path.find_last_of(L'\\')); folder.size() > root.path().size();
             folder.resize(folder.find_last_of(L'\\')))
            ::RemoveDirectoryW((L"\\\\?\\" + folder).c_str());
    }
};

// The program a command names: the quoted text at its start.
std::wstring ProgramOf(const std::wstring& command) {
    if (command.size() < 2 || command[0] != L'"') return {};
    return command.substr(1, command.find(L'"', 1) - 1);
}

TEST(RunOnceEntry, NameAndCommandFitWhatTheSystemRuns) {
    // "!" keeps the entry until its command has run: a failed start leaves it for the next logon.
    EXPECT_EQ(TUpdateRecord::RunOnceName(kSection), std::wstring(L"!") + kSection);

    // A command within the limit names the updater as it is.
    const std::wstring plain = L"C:\\Program Files\\App\\Swaptide2.exe";
    EXPECT_EQ(TUpdateRecord::RunOnceCommand(plain, kSection), L"\"" + plain + L"\" doit " + kSection);

    // A deep folder: the long command would pass 260 characters; the short form of the same file
    // takes its place.
    DeepFile deep(4, 50);
    ASSERT_GT(deep.path.size() + 46, TUpdateRecord::kMaxRunOnceChars);
    const std::optional<std::wstring> command = TUpdateRecord::RunOnceCommand(deep.path, kSection);
    ASSERT_TRUE(command.has_value());
    EXPECT_LE(command->size(), TUpdateRecord::kMaxRunOnceChars);
    EXPECT_TRUE(command->ends_with(std::wstring(L"\" doit ") + kSection)) << Narrow(*command);
    EXPECT_TRUE(SameFile(ProgramOf(*command), deep.path)) << Narrow(*command);

    // So deep that even the short form is too long: no command rather than one the system cuts.
    DeepFile deeper(30, 9);
    EXPECT_FALSE(TUpdateRecord::RunOnceCommand(deeper.path, kSection).has_value());
}

// The updater's run, as far as the record sees it: the job's run writes the record, a later run
// (the next logon) takes it over.
struct RecordRun {
    Job job;
    std::vector<std::wstring> dests{job.dir / L"a.dll", job.dir / L"b.dll"};
    std::wstring record;
    std::unique_ptr<TUpdateRecord> first = std::make_unique<TUpdateRecord>();

    RecordRun() {
        first->Write(job.section, job.LogPath(), L"", {{1, job.dir / L"new1", dests[0]}, {2, job.dir / L"new2", dests[1]}});
        record = first->Section();
    }
    std::wstring Path() const { return kVeltraUpdate + L"\\" + record; }
    // The run is killed: its record stays.
    void Interrupt() { first.reset(); }
};

TEST(UpdateRecord, ARunOnceEntryIsWrittenOnceAndLeftAloneByTheRunItStarts) {
    RecordRun run;
    ASSERT_FALSE(run.record.empty());
    const std::wstring name = TUpdateRecord::RunOnceName(run.record);
    EXPECT_EQ(RegString(kRunOnce, name), TUpdateRecord::RunOnceCommand(OwnExecutablePath(), run.record));
    EXPECT_FALSE(HasRegValue(kRunOnce, run.record));
    run.Interrupt();

    // The entry as the system left it while it runs the command: the run takes the record over
    // without touching it.
    const std::wstring marked = RegString(kRunOnce, name) + L" ";
    ::RegSetKeyValueW(HKEY_CURRENT_USER, kRunOnce.c_str(), name.c_str(), REG_SZ, marked.c_str(),
                      static_cast<DWORD>((marked.size() + 1) * sizeof(wchar_t)));
    TUpdateRecord resumed;
    resumed.Adopt(run.record, {1, 2}, {});
    EXPECT_EQ(RegString(kRunOnce, name), marked);
    resumed.EntryDone(1);
    EXPECT_EQ(RegString(kRunOnce, name), marked);
    // Done: record and entry go.
    resumed.EntryDone(2);
    EXPECT_FALSE(RegKey::Exists(run.Path()));
    EXPECT_FALSE(HasRegValue(kRunOnce, name));
}

// Records of an updater before the "!" name: an entry under the record's own name is left alone
// and goes with the record; one the system removed before starting it is replaced by a "!" entry
// for a second interruption.
TEST(UpdateRecord, AnOlderUpdatersEntryIsFoundAndFinished) {
    for (const bool systemRemovedIt : {false, true}) {
        SCOPED_TRACE(systemRemovedIt ? "removed by the system" : "still there");
        RecordRun run;
        run.Interrupt();
        const std::wstring name = TUpdateRecord::RunOnceName(run.record);
        const std::wstring command = RegString(kRunOnce, name);
        ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunOnce.c_str(), name.c_str());
        if (!systemRemovedIt)
            ::RegSetKeyValueW(HKEY_CURRENT_USER, kRunOnce.c_str(), run.record.c_str(), REG_SZ, command.c_str(),
                              static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));

        TUpdateRecord resumed;
        resumed.Adopt(run.record, {1, 2}, {});
        EXPECT_EQ(HasRegValue(kRunOnce, name), systemRemovedIt);
        EXPECT_EQ(HasRegValue(kRunOnce, run.record), !systemRemovedIt);
        resumed.EntryDone(1);
        resumed.EntryDone(2);
        EXPECT_FALSE(RegKey::Exists(run.Path()));
        EXPECT_FALSE(HasRegValue(kRunOnce, name));
        EXPECT_FALSE(HasRegValue(kRunOnce, run.record));
    }
}

// The user closes the window of a run that could not put every file in place: the record goes,
// unless the run resumed it and the system refused a file for lack of rights; then record and
// run-once entry stay, marked for a run with administrator rights.
TEST(UpdateRecord, ARecordRefusedForLackOfRightsIsKept) {
    enum class Place { File, Folder };
    const struct {
        const char* name;
        bool resumed;
        DWORD error;
        Place place;
        bool laterOtherError;
        bool kept;
    } cases[] = {
        {"resumed, access denied", true, ERROR_ACCESS_DENIED, Place::File, false, true},
        {"the job's own run, access denied", false, ERROR_ACCESS_DENIED, Place::File, false, false},
        {"resumed, disk full", true, ERROR_DISK_FULL, Place::File, false, false},
        {"resumed, a folder in the file's place", true, ERROR_ACCESS_DENIED, Place::Folder, false, false},
        {"resumed, denied and then another failure", true, ERROR_ACCESS_DENIED, Place::File, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordRun run;
        if (c.place == Place::Folder) {
            ASSERT_TRUE(::CreateDirectoryW(run.dests[1].c_str(), nullptr));
        }
        std::unique_ptr<TUpdateRecord> resumed;
        TUpdateRecord* record = run.first.get();
        if (c.resumed) {
            run.Interrupt();
            resumed = std::make_unique<TUpdateRecord>();
            resumed->Adopt(run.record, {1, 2}, {});
            record = resumed.get();
        }
        // The system's refusal as the run gets it from putting entry 2 in place.
        record->NoteFailure(2, run.dests[1], c.error);
        if (c.laterOtherError) record->NoteFailure(2, run.dests[1], ERROR_SHARING_VIOLATION);
        EXPECT_EQ(record->NeedsElevation(), c.kept);
        EXPECT_EQ(HasRegValue(run.Path(), swaptide_detail::kNeedsElevationValue), c.resumed && c.error == ERROR_ACCESS_DENIED && c.place == Place::File);
        record->EntryDone(1);

        const TUpdateRecord::TEnd end = record->Discard();
        EXPECT_EQ(end.Dropped, c.kept ? 0u : 1u);
        EXPECT_EQ(end.Kept, c.kept ? 1u : 0u);
        EXPECT_EQ(RegKey::Exists(run.Path()), c.kept);
        EXPECT_EQ(HasRegValue(kRunOnce, TUpdateRecord::RunOnceName(run.record)), c.kept);
        if (c.kept) {
            // Only what is left: entry 2, for the run with administrator rights.
            EXPECT_FALSE(HasRegValue(run.Path(), L"1_Source"));
            EXPECT_EQ(RegString(run.Path(), L"2_Dest"), run.dests[1]);
        }
        if (c.place == Place::Folder) ::RemoveDirectoryW(run.dests[1].c_str());
    }
}

// The caller header's call finds a record kept for lack of rights, says so, and does not start it
// at the user's ordinary rights (it would be refused again).
TEST(CallerHeader, ResumePendingReportsARecordThatNeedsElevation) {
    RecordRun run;
    run.Interrupt();
    TUpdateRecord resumed;
    resumed.Adopt(run.record, {1, 2}, {});
    resumed.NoteFailure(1, run.dests[0], ERROR_ACCESS_DENIED);
    ASSERT_EQ(resumed.Discard().Kept, 2u);

    TempDir dir;
    const std::wstring updater = dir / L"Swaptide2.exe";  // would be seen if started: no such program
    SwaptideResumeInfo info{-1, -1};
    EXPECT_FALSE(SwaptideResumePending(updater.c_str(), &info));
    EXPECT_EQ(info.running, 0);
    EXPECT_EQ(info.needsElevation, 1);
    EXPECT_TRUE(RegKey::Exists(run.Path()));
}

// The window's header while the run is refused for lack of rights: the request for administrator
// rights goes before the "no holder" text, and either gives way to the usual text once it is over.
TEST(UpdateRecord, HeaderAsksForAdministratorRights) {
    Job job;  // no entries: the window stays as it is until the test closes it
    UpdateWindow w(job);
    EXPECT_EQ(w.HeaderDescription(), TForm1::kHeaderDescription);
    w.form->ShowNeedsElevation(true);
    EXPECT_EQ(w.HeaderDescription(), TForm1::kHeaderNeedsElevation);
    w.form->ShowHolderNotFound(true);
    EXPECT_EQ(w.HeaderDescription(), TForm1::kHeaderNeedsElevation);
    w.form->ShowNeedsElevation(false);
    EXPECT_EQ(w.HeaderDescription(), TForm1::kHeaderHolderNotFound);
    w.form->ShowHolderNotFound(false);
    EXPECT_EQ(w.HeaderDescription(), TForm1::kHeaderDescription);
}

}  // namespace
}  // namespace swt::test
