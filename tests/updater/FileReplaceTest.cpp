// Putting a file in place: the destination is always the old file or the new one, whole.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>

#include "tests/lockscan/Holder.h"
#include "tests/updater/FileIdentity.h"
#include "tests/updater/UpdaterDriver.h"
#include "updater/CopySeam.h"
#include "updater/FileReplace.h"

namespace swt {
// Outcomes by name in failure messages.
inline void PrintTo(TPlaceOutcome outcome, std::ostream* os) {
    static const char* const names[] = {"Placed", "AlreadyInPlace", "Held", "Failed", "Cancelled", "Kept", "Busy"};
    *os << names[static_cast<int>(outcome)];
}
}  // namespace swt

namespace swt::test {
namespace {

// A path of more than 260 characters below dir, ending in name.
std::wstring LongPathIn(const TempDir& dir, const std::wstring& name) {
    std::wstring path = dir.path();
    for (wchar_t c = L'a'; path.size() < 300; ++c) path += L"\\" + std::wstring(50, c);
    return path + L"\\" + name;
}

TEST(PutFileInPlace, ReplacesThroughATemporaryFileAndCreatesMissingFolders) {
    TempDir dir;
    const std::wstring source = dir / L"new.bin";
    WriteFileBytes(source, "new content");
    struct Case {
        std::wstring dest;
        const char* before;  // null: no file there yet
    } cases[] = {
        {dir / L"dest.bin", "old"},
        {dir / L"dest2.bin", nullptr},
        {dir / L"a\\b\\c\\dest.bin", nullptr},  // a folder chain that does not exist yet
        {dir / L"a/b/../d/./dest.bin", nullptr},
        {LongPathIn(dir, L"dest.bin"), nullptr},  // past 260 characters
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.dest));
        const std::wstring dest = ExtendedPath(c.dest);  // how the test reads long paths back
        if (c.before) WriteFileBytes(dest, c.before);
        EXPECT_EQ(PutFileInPlace(source, c.dest).Outcome, TPlaceOutcome::Placed);
        EXPECT_EQ(ReadFileBytes(dest), "new content");
        EXPECT_FALSE(FileExists(ReplacementTempName(dest)));
        EXPECT_TRUE(FileExists(source));  // the source is the caller's to delete
    }
    EXPECT_EQ(ReadFileBytes(dir / L"a\\d\\dest.bin"), "new content");
}

TEST(PutFileInPlace, LeftoverOfAKilledRunIsReplacedAndRemoved) {
    TempDir dir;
    const std::wstring source = dir / L"new.bin", dest = dir / L"dest.bin";
    WriteFileBytes(source, "new content");
    WriteFileBytes(dest, "old");
    WriteFileBytes(ReplacementTempName(dest), "half");
    ::SetFileAttributesW(ReplacementTempName(dest).c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(PutFileInPlace(source, dest).Done());
    EXPECT_EQ(ReadFileBytes(dest), "new content");
    EXPECT_FALSE(FileExists(ReplacementTempName(dest)));
}

// Who holds the destination decides the way: a holder that shares write access but not delete
// refuses the rename and gets the plain copy; one that shares less keeps the old file whole. A
// temporary file that cannot be written never lets the new file reach the destination some other
// way.
TEST(PutFileInPlace, HoldersDecideBetweenRenameCopyAndWaiting) {
    struct Case {
        const wchar_t* access;
        const wchar_t* share;
        bool holdsTemp;  // the holder holds the temporary name instead of the destination
        TPlaceOutcome outcome;
    } cases[] = {
        {L"r", L"rwd", false, TPlaceOutcome::Placed},
        {L"r", L"rw", false, TPlaceOutcome::Placed},  // rename refused, copy over it
        {L"r", L"r", false, TPlaceOutcome::Held},
        {L"rw", L"0", false, TPlaceOutcome::Held},
        {L"rw", L"0", true, TPlaceOutcome::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(std::wstring(c.access) + L"/" + c.share + (c.holdsTemp ? L" temp" : L"")));
        TempDir dir;
        const std::wstring source = dir / L"new.bin", dest = dir / L"dest.bin";
        const std::wstring temp = ReplacementTempName(dest);
        WriteFileBytes(source, "new content");
        WriteFileBytes(dest, "old");
        if (c.holdsTemp) WriteFileBytes(temp, "");
        {
            Holder holder({L"open", c.access, c.share, c.holdsTemp ? temp : dest});
            ASSERT_TRUE(holder.ready());
            EXPECT_EQ(PutFileInPlace(source, dest).Outcome, c.outcome);
        }
        EXPECT_EQ(ReadFileBytes(dest), c.outcome == TPlaceOutcome::Placed ? "new content" : "old");
        // Only a temporary file that is the holder's to keep is left.
        EXPECT_EQ(FileExists(temp), c.holdsTemp);
    }
}

TEST(PutFileInPlace, FailuresThatAreNoLockLeaveTheDestinationAndNoTemporaryFile) {
    TempDir dir;
    const std::wstring dest = dir / L"dest.bin", folder = dir / L"folder", source = dir / L"new.bin";
    WriteFileBytes(dest, "old");
    WriteFileBytes(source, "new");
    ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
    struct Case {
        std::wstring source, dest;
        DWORD error;
    } cases[] = {
        {dir / L"missing.bin", dest, ERROR_FILE_NOT_FOUND},
        {source, L"", ERROR_INVALID_NAME},
        {source, folder, ERROR_ACCESS_DENIED},  // a folder is no file to replace
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.source + L" -> " + c.dest));
        const TPlaceResult result = PutFileInPlace(c.source, c.dest);
        EXPECT_EQ(result.Outcome, TPlaceOutcome::Failed);
        EXPECT_EQ(result.Error, c.error);
    }
    EXPECT_EQ(ReadFileBytes(dest), "old");
    EXPECT_TRUE(IsFolder(folder));
    EXPECT_FALSE(FileExists(ReplacementTempName(dest)));
    EXPECT_FALSE(FileExists(ReplacementTempName(folder)));
}

// The installed file named as its own source, in every spelling the system takes for it: it is in
// place already, and nothing is written.
TEST(PutFileInPlace, SourceThatIsTheDestinationUnderAnySpellingIsAlreadyInPlace) {
    TempDir dir;
    ASSERT_TRUE(::CreateDirectoryW((dir / L"Program Folder").c_str(), nullptr));
    const std::wstring installed = dir / L"Program Folder\\Installed Library.dll";
    WriteFileBytes(installed, "installed");
    wchar_t shortName[MAX_PATH] = {};
    ASSERT_GT(::GetShortPathNameW(installed.c_str(), shortName, MAX_PATH), 0u);
    std::wstring upper = installed;
    for (wchar_t& ch : upper) ch = static_cast<wchar_t>(::towupper(ch));
    std::wstring slashes = installed;
    for (wchar_t& ch : slashes)
        if (ch == L'\\') ch = L'/';
    const std::wstring spellings[] = {
        installed, upper, slashes, dir / L"Program Folder\\.\\..\\Program Folder\\Installed Library.dll",
        shortName, L"\\\\?\\" + installed,
    };
    for (const std::wstring& spelling : spellings) {
        SCOPED_TRACE(Narrow(spelling));
        EXPECT_TRUE(SameFile(spelling, installed));
        EXPECT_EQ(PutFileInPlace(spelling, installed).Outcome, TPlaceOutcome::AlreadyInPlace);
        EXPECT_EQ(PutFileInPlace(installed, spelling).Outcome, TPlaceOutcome::AlreadyInPlace);
        EXPECT_EQ(ReadFileBytes(installed), "installed");
        EXPECT_FALSE(FileExists(ReplacementTempName(installed)));
    }
    // Another file with the same content, and a file that does not exist, are not it.
    WriteFileBytes(dir / L"copy.dll", "installed");
    EXPECT_FALSE(SameFile(dir / L"copy.dll", installed));
    EXPECT_FALSE(SameFile(dir / L"missing.dll", dir / L"missing.dll"));
}

// A new file and the installed file it replaces ("old"), each test in a folder of its own.
struct Replacement {
    explicit Replacement(const std::string& content = "new content") {
        WriteFileBytes(source, content);
        WriteFileBytes(dest, "old");
    }
    TempDir dir;
    std::wstring source = dir / L"new.bin", dest = dir / L"dest.bin", temp = ReplacementTempName(dest);
};

// The copy steps of the calls made while it lives, in order.
class StepLog {
public:
    StepLog()
        : watch_([this](TCopyStep step, const std::wstring& path) {
              steps_.emplace_back(step, path);
              if (onStep) onStep(step, path);
          }) {}
    size_t Count(TCopyStep step) const {
        size_t n = 0;
        for (const auto& s : steps_) n += s.first == step;
        return n;
    }
    std::vector<TCopyStep> Order() const {
        std::vector<TCopyStep> order;
        for (const auto& s : steps_) order.push_back(s.first);
        return order;
    }
    std::function<void(TCopyStep, const std::wstring&)> onStep;

private:
    std::vector<std::pair<TCopyStep, std::wstring>> steps_;
    TWatchCopySteps watch_;
};

// A destination held against the rename is copied to once, however often it is tried; the copy
// stays whole beside it and takes its name when the holder lets go.
TEST(KeptCopy, HeldDestinationIsCopiedOnceAndTheCopyTakesItsPlaceWhenReleased) {
    Replacement r(std::string(100000, 'n'));
    const std::wstring &source = r.source, &dest = r.dest, &temp = r.temp;
    StepLog steps;
    TKeptCopy kept;
    uint64_t copy = 0;
    {
        Holder holder({L"open", L"r", L"0", dest});
        ASSERT_TRUE(holder.ready());
        for (int pass = 0; pass < 3; ++pass) {
            EXPECT_EQ(PutFileInPlace(source, dest, kept, {}).Outcome, TPlaceOutcome::Held);
            EXPECT_TRUE(kept.Whole);
            if (pass == 0) copy = IdentityOf(temp);
            EXPECT_EQ(IdentityOf(temp), copy);
        }
    }
    EXPECT_EQ(steps.Count(TCopyStep::Copy), 1u);
    EXPECT_EQ(ReadFileBytes(dest), "old");
    EXPECT_EQ(PutFileInPlace(source, dest, kept, {}).Outcome, TPlaceOutcome::Placed);
    EXPECT_EQ(steps.Count(TCopyStep::Copy), 1u);
    EXPECT_EQ(IdentityOf(dest), copy);  // renamed, not written again
    EXPECT_EQ(ReadFileBytes(dest), std::string(100000, 'n'));
    EXPECT_FALSE(FileExists(temp));
    EXPECT_FALSE(kept.Whole);
}

// A kept copy is made again when its source is no longer the file it was made from, or the file
// beside the destination is no longer the copy made.
TEST(KeptCopy, IsMadeAgainWhenTheSourceOrTheCopyChanged) {
    struct Case {
        const char* what;
        std::function<void(const std::wstring& source, const std::wstring& temp)> change;
    } cases[] = {
        {"source longer", [](auto& source, auto&) { WriteFileBytes(source, "newer content"); }},
        {"source written again, same size",
         [](auto& source, auto&) {
             ::Sleep(20);
             WriteFileBytes(source, "NEW CONTENT");
         }},
        {"source replaced by another file of the same size and time",
         [](auto& source, auto&) {
             UniqueFile f(::CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                        nullptr));
             FILETIME written{};
             ::GetFileTime(f.get(), nullptr, nullptr, &written);
             f.reset();
             const std::wstring other = source + L".other";
             WriteFileBytes(other, "NEW CONTENT");
             UniqueFile o(::CreateFileW(other.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr));
             ::SetFileTime(o.get(), nullptr, nullptr, &written);
             o.reset();
             ::MoveFileExW(other.c_str(), source.c_str(), MOVEFILE_REPLACE_EXISTING);
         }},
        {"copy removed", [](auto&, auto& temp) { ::DeleteFileW(temp.c_str()); }},
        {"copy replaced by another file of the same size and time",
         [](auto&, auto& temp) {
             const std::wstring other = temp + L".other";
             ASSERT_TRUE(::CopyFileW(temp.c_str(), other.c_str(), FALSE));  // keeps the last write time
             ASSERT_TRUE(::MoveFileExW(other.c_str(), temp.c_str(), MOVEFILE_REPLACE_EXISTING));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Replacement r;
        const std::wstring &source = r.source, &dest = r.dest, &temp = r.temp;
        Holder holder({L"open", L"r", L"0", dest});
        ASSERT_TRUE(holder.ready());
        StepLog steps;
        TKeptCopy kept;
        EXPECT_EQ(PutFileInPlace(source, dest, kept, {}).Outcome, TPlaceOutcome::Held);
        c.change(source, temp);
        EXPECT_EQ(PutFileInPlace(source, dest, kept, {}).Outcome, TPlaceOutcome::Held);
        EXPECT_EQ(steps.Count(TCopyStep::Copy), 2u);
        EXPECT_EQ(ReadFileBytes(temp), ReadFileBytes(source));
    }
}

// A run that was killed leaves the copy beside the destination; the next run, which knows nothing
// of it, takes it when it is whole (the source's size and last write time, which the copy gets
// only once its data are on the disk) and makes it again when it is not.
TEST(KeptCopy, CopyFoundAfterAKilledRunIsTakenOnlyWhenWhole) {
    struct Case {
        const char* what;
        bool whole;
    } cases[] = {{"whole", true}, {"cut short", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Replacement r;
        const std::wstring &source = r.source, &dest = r.dest, &temp = r.temp;
        {
            Holder holder({L"open", L"r", L"0", dest});
            ASSERT_TRUE(holder.ready());
            TKeptCopy earlierRun;
            ASSERT_EQ(PutFileInPlace(source, dest, earlierRun, {}).Outcome, TPlaceOutcome::Held);
        }
        if (!c.whole) {
            // The same size, but the time the killed copy last wrote, not the source's.
            UniqueFile f(::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
            FILETIME now{};
            ::GetSystemTimeAsFileTime(&now);
            ::SetFileTime(f.get(), nullptr, nullptr, &now);
        }
        const uint64_t found = IdentityOf(temp);
        StepLog steps;
        TKeptCopy kept;  // a new run: no memory of the copy
        EXPECT_EQ(PutFileInPlace(source, dest, kept, {}).Outcome, TPlaceOutcome::Placed);
        EXPECT_EQ(steps.Count(TCopyStep::Copy), c.whole ? 0u : 1u);
        if (c.whole) {
            EXPECT_EQ(IdentityOf(dest), found);
        }
        EXPECT_EQ(ReadFileBytes(dest), "new content");
    }
}

// The data reach the disk before the new file takes the destination's name.
TEST(KeptCopy, CopyIsFlushedBeforeItsRename) {
    Replacement r;
    StepLog steps;
    EXPECT_EQ(PutFileInPlace(r.source, r.dest).Outcome, TPlaceOutcome::Placed);
    EXPECT_EQ(steps.Order(), (std::vector<TCopyStep>{TCopyStep::Copy, TCopyStep::Flush, TCopyStep::Rename}));
}

// A scanner that looks at the fresh copy (open without delete sharing) refuses its rename for a
// moment: a try before the last says so (Busy) and keeps the copy; the last try leaves the
// destination, which anyone may write, as it was instead of writing over it; once the scanner has
// let go the kept copy takes the name. The waits between the tries are the run's.
TEST(KeptCopy, ScannerOnTheFreshCopyIsWaitedForAndNothingIsWrittenOverTheDestination) {
    Replacement r;
    const std::wstring &source = r.source, &dest = r.dest, &temp = r.temp;
    StepLog steps;
    UniqueFile scan;
    uint64_t copy = 0;
    steps.onStep = [&](TCopyStep step, const std::wstring&) {
        if (step != TCopyStep::Rename || copy != 0) return;
        copy = IdentityOf(temp);
        scan.reset(::CreateFileW(temp.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(scan);
    };
    TKeptCopy kept;
    TCopyControl notLast;
    notLast.LastTry = false;
    EXPECT_EQ(PutFileInPlace(source, dest, kept, notLast).Outcome, TPlaceOutcome::Busy);
    EXPECT_TRUE(kept.Whole);
    EXPECT_EQ(ReadFileBytes(dest), "old");
    EXPECT_EQ(PutFileInPlace(source, dest, kept, {}).Outcome, TPlaceOutcome::Held);
    EXPECT_EQ(ReadFileBytes(dest), "old");  // not written over
    EXPECT_TRUE(kept.Whole);
    scan.reset();
    EXPECT_EQ(PutFileInPlace(source, dest, kept, notLast).Outcome, TPlaceOutcome::Placed);
    EXPECT_EQ(IdentityOf(dest), copy);  // the copy took the name
    EXPECT_EQ(steps.Count(TCopyStep::Copy), 1u);
    EXPECT_EQ(ReadFileBytes(dest), "new content");
}

// Read-only files: the source's flag does not carry over, and a read-only installed file is
// replaced (Windows refuses a replacing rename onto it; Wine does not, so the seam refuses as
// Windows does) and comes out without the flag; its other attributes stay. A read-only file that
// stays held keeps its flag.
TEST(KeptCopy, ReadOnlyFilesAreReplacedAndDoNotComeOutReadOnly) {
    TRefuseRenames asWindows([](const std::wstring&, const std::wstring& to) -> DWORD {
        const DWORD attributes = ::GetFileAttributesW(to.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) ? ERROR_ACCESS_DENIED
                                                                                                 : 0;
    });
    struct Case {
        const char* what;
        DWORD sourceAttributes, destAttributes, destAfter;
        bool held;
    } cases[] = {
        {"read-only source", FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_ARCHIVE, FILE_ATTRIBUTE_ARCHIVE, false},
        {"read-only destination", FILE_ATTRIBUTE_ARCHIVE, FILE_ATTRIBUTE_READONLY, 0, false},
        {"both, destination hidden", FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN,
         FILE_ATTRIBUTE_HIDDEN, false},
        {"read-only destination held", FILE_ATTRIBUTE_ARCHIVE, FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_READONLY, true},
    };
    const DWORD shown = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Replacement r;
        const std::wstring &source = r.source, &dest = r.dest;
        ::SetFileAttributesW(source.c_str(), c.sourceAttributes);
        ::SetFileAttributesW(dest.c_str(), c.destAttributes);
        const uint64_t old = IdentityOf(dest);
        std::optional<Holder> holder;
        if (c.held) holder.emplace(std::vector<std::wstring>{L"open", L"r", L"0", dest});
        const TPlaceResult result = PutFileInPlace(source, dest);
        EXPECT_EQ(result.Outcome, c.held ? TPlaceOutcome::Held : TPlaceOutcome::Placed);
        // Replaced by the rename, not written over (which a read-only file refuses on Windows; the
        // tests run as an administrator whom Wine lets write to it).
        EXPECT_EQ(IdentityOf(dest) == old, c.held);
        holder.reset();
        EXPECT_EQ(ReadFileBytes(dest), c.held ? "old" : "new content");
        EXPECT_EQ(::GetFileAttributesW(dest.c_str()) & shown, c.destAfter & shown);
        EXPECT_EQ(::GetFileAttributesW(source.c_str()) & shown, c.sourceAttributes & shown);
        ::SetFileAttributesW(source.c_str(), FILE_ATTRIBUTE_NORMAL);
        ::SetFileAttributesW(dest.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

// A copy stopped through its control leaves the destination and no temporary file.
TEST(KeptCopy, StoppedCopyLeavesTheDestinationAsItWas) {
    Replacement r(std::string(3 << 20, 'n'));
    const std::wstring &source = r.source, &dest = r.dest;
    std::atomic<bool> cancel{false};
    uint64_t seen = 0;
    TCopyControl control;
    control.Cancel = &cancel;
    control.Progress = [&](uint64_t copied, uint64_t total) {
        seen = copied;
        EXPECT_EQ(total, 3u << 20);
        cancel = true;  // after the first block
    };
    TKeptCopy kept;
    EXPECT_EQ(PutFileInPlace(source, dest, kept, control).Outcome, TPlaceOutcome::Cancelled);
    EXPECT_GT(seen, 0u);
    EXPECT_LT(seen, 3u << 20);
    EXPECT_EQ(ReadFileBytes(dest), "old");
    EXPECT_FALSE(FileExists(ReplacementTempName(dest)));
    EXPECT_FALSE(kept.Whole);
}

TEST(ExtendedPath, GivesTheFullPathInItsLongForm) {
    struct Case {
        std::wstring path, extended;
    } cases[] = {
        {L"C:\\App\\one.dll", L"\\\\?\\C:\\App\\one.dll"},
        {L"C:/App/./sub/../one.dll", L"\\\\?\\C:\\App\\one.dll"},
        {L"\\\\server\\share\\one.dll", L"\\\\?\\UNC\\server\\share\\one.dll"},
        {L"\\\\?\\C:\\App\\one.dll", L"\\\\?\\C:\\App\\one.dll"},
        {L"", L""},
    };
    for (const Case& c : cases) EXPECT_EQ(ExtendedPath(c.path), c.extended) << Narrow(c.path);
    wchar_t current[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, current);
    EXPECT_EQ(ExtendedPath(L"one.dll"), L"\\\\?\\" + std::wstring(current) + (current[3] ? L"\\" : L"") + L"one.dll");
}

}  // namespace
}  // namespace swt::test
