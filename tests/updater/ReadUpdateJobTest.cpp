// Reading and erasing the update job, in process, against real registry keys and files.
#include <gtest/gtest.h>

#include <optional>

#include "base/Error.h"
#include "base/SystemErrorText.h"
#include "tests/updater/UpdaterDriver.h"
#include "updater/SwaptideUnit.h"

namespace {

using namespace swt::test;
using swt::TUpdateRun;

std::vector<std::wstring> Sources(const TUpdateRun& form) {
    std::vector<std::wstring> out;
    for (size_t i = 0; i < form.ToDoList()->Count(); ++i) out.push_back((*form.ToDoList())[i].FSource);
    return out;
}

// Count 4 covers four entries. Entry 2 names a missing file, entry 3 has an empty destination, and
// entry 4 has a folder as its source and no 4_Dest. Only entries 1 and 3 reach the list.
TEST(ReadUpdateJob, ReadsEntriesInJobOrderSkipsMissingSourcesAndErasesTheJob) {
    Job job;
    job.key.SetString(L"this_logfile", job.LogPath());
    job.key.SetString(L"runApp", L"\"C:\\App\\app.exe\" /restart");
    job.key.SetString(L"count", L"4");
    std::wstring s1 = job.AddEntry(1, L"C:\\App\\one.dll");
    job.key.SetString(L"2_Source", job.dir / L"missing.bin");
    job.key.SetString(L"2_Dest", L"C:\\App\\two.dll");
    std::wstring s3 = job.AddEntry(3, L"");  // an empty destination is listed all the same
    // No 4_Dest is written, so the log line for this entry has nothing after "->".
    job.key.SetString(L"4_Source", job.dir.path());  // a folder is not a file

    auto form = FormFor(job.section);
    form->ReadUpdateJob();

    // Entries 2 and 4 fail with file-not-found and access-denied. Each is logged and left out;
    // neither is raised as an error.
    ASSERT_EQ(form->ToDoList()->Count(), 2u);
    EXPECT_EQ(Sources(*form), (std::vector<std::wstring>{s1, s3}));
    EXPECT_EQ((*form->ToDoList())[0].FDest, L"C:\\App\\one.dll");
    EXPECT_EQ((*form->ToDoList())[1].FDest, L"");
    EXPECT_FALSE((*form->ToDoList())[0].FDone);
    EXPECT_EQ(form->RunApp(), L"\"C:\\App\\app.exe\" /restart");
    EXPECT_EQ(form->CallerProcessId(), 0u);
    ASSERT_TRUE(form->ProcessList());
    // The process list reports to the form itself, so a row's actions (log, rescheduling, closing)
    // reach the run that read the job.
    EXPECT_EQ(form->ProcessList()->FSite, static_cast<swt::TProcessRowSite*>(form.get()));

    // Only the job's own section key is erased. The shared Update key above it stays, because
    // other jobs and records live under it.
    EXPECT_FALSE(RegKey::Exists(job.key.path()));
    EXPECT_TRUE(RegKey::Exists(kVeltraUpdate));
    // Each entry left out is said once, with the system's words.
    EXPECT_EQ(LogMessages(ReadFileBytes(job.LogPath())),
              (std::vector<std::string>{
                  "RegistryRead Software\\Veltra Software\\Update",
                  Narrow(L"FEHLER COPY " + job.dir / L"missing.bin" + L" -> C:\\App\\two.dll: " +
                         swt::SystemErrorText(ERROR_FILE_NOT_FOUND)),
                  Narrow(L"FEHLER COPY " + job.dir.path() + L" -> : " + swt::SystemErrorText(ERROR_ACCESS_DENIED)),
                  "RegistryErased: Software\\Veltra Software\\Update"}));
}

// Reading gives the whole job in one value and changes nothing: the key stays, nothing is logged.
TEST(ReadUpdateJob, JobReadsAsOneValue) {
    // The caller is named with process id 4242, so this job, unlike the first test's, has caller
    // fields to read back.
    Job job;
    job.key.SetString(L"this_logfile", job.LogPath());
    job.NameCaller(4242, L"TMainForm", L"Beispiel", L"\"C:\\App\\app.exe\" /restart");
    job.key.SetString(L"count", L"3");
    std::wstring s1 = job.AddEntry(1, L"C:\\App\\one.dll");
    job.key.SetString(L"2_Source", job.dir / L"missing.bin");
    job.key.SetString(L"2_Dest", L"C:\\App\\two.dll");
    std::wstring s3 = job.AddEntry(3, L"C:\\App\\three.dll");

    // ReadJob is given the base key and the section and finds the job under its Update subkey. It
    // is the side-effect-free reader: the key stays and no log is written.
    const swt::TUpdateJob read = swt::ReadJob(swt::TUpdateJobKey(L"Software\\Veltra Software", job.section));
    EXPECT_FALSE(read.Failure);
    EXPECT_TRUE(read.LogFileRead && read.CallerRead);
    EXPECT_EQ(read.LogFile, job.LogPath());
    EXPECT_EQ(read.CallerProcessId, 4242u);
    EXPECT_TRUE(read.HaveCallerClassAndCaption);
    EXPECT_EQ(read.CallerClass, L"TMainForm");
    EXPECT_EQ(read.CallerCaption, L"Beispiel");
    EXPECT_EQ(read.RunApp, L"\"C:\\App\\app.exe\" /restart");
    ASSERT_EQ(read.Entries.size(), 2u);
    EXPECT_EQ(read.Entries[0].Source, s1);
    EXPECT_EQ(read.Entries[0].Dest, L"C:\\App\\one.dll");
    EXPECT_EQ(read.Entries[1].Source, s3);
    // Entry 3 keeps its own number even though entry 2 before it was skipped.
    EXPECT_EQ(read.Entries[1].Number, 3);  // a record keeps the job's numbers
    EXPECT_FALSE(read.Resumed);
    ASSERT_EQ(read.Skipped.size(), 1u);
    EXPECT_EQ(read.Skipped[0].Number, 2);
    EXPECT_EQ(read.Skipped[0].Dest, L"C:\\App\\two.dll");
    EXPECT_EQ(read.Skipped[0].Error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(RegKey::Exists(job.key.path()));
    EXPECT_FALSE(FileExists(job.LogPath()));

    // A value that cannot be read ends the reading; what came before it is kept.
    job.key.SetDword(L"3_Dest", 5);
    // Reading again after 3_Dest became a DWORD stops at entry 3. Entry 1 and the skip of entry 2
    // survive, so the values are read in number order and the failure does not discard earlier
    // results.
    const swt::TUpdateJob failed = swt::ReadJob(swt::TUpdateJobKey(L"Software\\Veltra Software", job.section));
    EXPECT_TRUE(failed.Failure);
    ASSERT_EQ(failed.Entries.size(), 1u);
    EXPECT_EQ(failed.Entries[0].Source, s1);
    EXPECT_EQ(failed.Skipped.size(), 1u);
}

// "allOrNothing" is on for "1" only; missing, empty or anything else keeps the run file by file,
// and a value of another type stops the read like any other.
TEST(ReadUpdateJob, AllOrNothingIsOnForOneOnly) {
    // Only the exact text "1" turns the mode on. A leading blank (" 1") already fails.
    const struct {
        const wchar_t* value;  // null: missing
        bool on;
    } cases[] = {{nullptr, false}, {L"", false}, {L"1", true}, {L"0", false}, {L"yes", false}, {L" 1", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? Narrow(c.value) : "missing");
        Job job;
        job.key.SetString(L"this_logfile", job.LogPath());
        if (c.value) job.key.SetString(L"allOrNothing", c.value);
        // Only the log file is set, so these jobs have no entries and the read cannot fail for any
        // reason but the flag.
        const swt::TUpdateJob read = swt::ReadJob(swt::TUpdateJobKey(L"Software\\Veltra Software", job.section));
        EXPECT_FALSE(read.Failure);
        EXPECT_EQ(read.AllOrNothing, c.on);
        EXPECT_FALSE(read.SweepBegun);  // a caller's job never has begun a sweep
    }
    // A DWORD of 1 would mean "on" by value, but its type fails the read first, and AllOrNothing
    // stays false.
    Job typed;
    typed.key.SetDword(L"allOrNothing", 1);
    const swt::TUpdateJob read = swt::ReadJob(swt::TUpdateJobKey(L"Software\\Veltra Software", typed.section));
    EXPECT_TRUE(read.Failure);
    EXPECT_FALSE(read.AllOrNothing);
}

// Leading blanks, a "+" sign and hex written with "$" or "0x" are accepted. Trailing characters,
// empty text, a missing value and a negative number all read zero entries.
TEST(ReadUpdateJob, CountIsIntegerText) {
    struct Case {
        const wchar_t* count;  // nullptr: the value is missing
        size_t entries;
    } cases[] = {{L"3", 3},  {L" 2", 2}, {L"$2", 2},    {L"0x3", 3}, {L"0", 0}, {L"-2", 0},
                 {L"3x", 0}, {L"", 0},   {L"2 ", 0},    {nullptr, 0}, {L"+1", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count ? testing::PrintToString(std::wstring(c.count)) : "missing");
        Job job;
        if (c.count) job.key.SetString(L"count", c.count);
        // Three entries always exist, so the number listed shows only what the count allowed.
        for (int n = 1; n <= 3; ++n) job.AddEntry(n, L"dest");
        auto form = FormFor(job.section);
        form->ReadUpdateJob();
        EXPECT_EQ(form->ToDoList()->Count(), c.entries);
    }
}

// Numbers 2 to 6 and 8 are absent, yet reading goes past them. For count 2147483647 the read must
// still end. The expected list is entries 1, 7 and 9, in number order.
TEST(ReadUpdateJob, HugeCountReadsTheEntriesPresentAndFinishes) {
    for (const wchar_t* count : {L"2147483647", L"$7FFFFFFF", L"1000000"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(count)));
        Job job;
        job.key.SetString(L"count", count);
        std::wstring s1 = job.AddEntry(1, L"a");
        std::wstring s7 = job.AddEntry(7, L"b");
        job.key.SetString(L"07_Source", s1);  // not how entry 7 is named: never read
        job.key.SetString(L"9_source", s7);   // value names ignore letter case
        auto form = FormFor(job.section);
        form->ReadUpdateJob();
        EXPECT_EQ(Sources(*form), (std::vector<std::wstring>{s1, s7, s7}));
        EXPECT_FALSE(RegKey::Exists(job.key.path()));
    }
}

// A DWORD where a string is expected raises an error naming the value. Entry 1, read before it,
// stays in the list, and the job key is not erased.
TEST(ReadUpdateJob, NonStringValueStopsTheReadAndKeepsTheJob) {
    Job job;
    job.key.SetString(L"this_logfile", job.LogPath());
    job.key.SetString(L"count", L"3");
    std::wstring s1 = job.AddEntry(1, L"a");
    job.AddEntry(2, L"b");
    job.key.SetDword(L"2_Dest", 5);
    job.AddEntry(3, L"c");

    auto form = FormFor(job.section);
    try {
        form->ReadUpdateJob();
        ADD_FAILURE() << "no error raised";
    } catch (const swt::Error& e) {
        EXPECT_EQ(e.message(), L"Ungültiger Datentyp für '2_Dest'");
    }
    // Entry 2 fails at its destination, so it is not listed even though its source was read.
    EXPECT_EQ(Sources(*form), (std::vector<std::wstring>{s1}));
    EXPECT_TRUE(RegKey::Exists(job.key.path()));
    // The log holds only the read line and no erase line, which shows the job survives for a later
    // try.
    EXPECT_EQ(LogMessages(ReadFileBytes(job.LogPath())),
              (std::vector<std::string>{"RegistryRead Software\\Veltra Software\\Update"}));

    // The four bytes would read as the number 2 if taken by content. The test shows the value type
    // alone decides, for each non-string type.
    for (DWORD type : {REG_BINARY, REG_MULTI_SZ, REG_QWORD, REG_NONE}) {
        SCOPED_TRACE(type);
        Job other;
        other.key.SetBinary(L"count", std::string("2\0\0\0", 4), type);
        auto f = FormFor(other.section);
        EXPECT_THROW(f->ReadUpdateJob(), swt::Error);
        EXPECT_TRUE(RegKey::Exists(other.key.path()));
    }
}

// Values come back as stored. REG_EXPAND_SZ is not expanded, and a 40000-character path is read
// whole.
TEST(ReadUpdateJob, StringValuesAreTakenAsWritten) {
    Job job;
    job.key.SetString(L"runApp", L"%SystemRoot%\\app.exe", REG_EXPAND_SZ);
    std::wstring longLog = L"C:\\" + std::wstring(40000, L'x');
    job.key.SetString(L"this_logfile", longLog);
    // Stored without a terminating NUL and with bytes after an inner NUL.
    job.key.SetBinary(L"1_Dest", std::string("d\0e\0\0\0z\0", 8), REG_SZ);
    job.key.SetString(L"count", L"1");
    std::wstring s1 = job.dir / L"new1.bin";
    WriteFileBytes(s1, "x");
    // The source is written without a terminating NUL and must still read as the full path.
    job.key.SetBinary(L"1_Source", std::string(reinterpret_cast<const char*>(s1.c_str()), s1.size() * 2), REG_SZ);

    auto form = FormFor(job.section);
    form->ReadUpdateJob();
    EXPECT_EQ(form->RunApp(), L"%SystemRoot%\\app.exe");
    EXPECT_EQ(form->LogFile(), longLog);
    ASSERT_EQ(form->ToDoList()->Count(), 1u);
    EXPECT_EQ((*form->ToDoList())[0].FSource, s1);
    EXPECT_EQ((*form->ToDoList())[0].FDest, L"de");
}

// No key exists for this fresh section. Reading yields an empty list, no log path and no caller
// window, and it creates no key for the section.
TEST(ReadUpdateJob, MissingJobReadsDefaultsAndLogsNothing) {
    const std::wstring section = NewGuidText();
    auto form = FormFor(section);
    form->ReadUpdateJob();
    EXPECT_EQ(form->ToDoList()->Count(), 0u);
    EXPECT_TRUE(form->LogFile().empty());
    EXPECT_EQ(form->CallerWindow(), nullptr);
    EXPECT_FALSE(RegKey::Exists(kVeltraUpdate + L"\\" + section));
}

// The log cannot be opened in a missing folder, yet the entry is listed and the job erased. The
// folder is not created.
TEST(ReadUpdateJob, LogInAMissingFolderDoesNotStopTheUpdate) {
    Job job;
    job.key.SetString(L"this_logfile", job.dir / L"gone\\update.log");
    job.key.SetString(L"count", L"1");
    job.AddEntry(1, L"a");
    auto form = FormFor(job.section);
    form->ReadUpdateJob();
    EXPECT_EQ(form->ToDoList()->Count(), 1u);
    EXPECT_FALSE(RegKey::Exists(job.key.path()));
    EXPECT_FALSE(FileExists(job.dir / L"gone"));
}

// A job read is kept as a record of what is left, with the same values, under the key a
// "{...}" name is read from (also for a job from the other key), with a run-once entry that runs
// this program for it; both go once the entries are in place.
TEST(ReadUpdateJob, KeepsWhatIsLeftUnderTheNamedJobsKeyUntilItIsInPlace) {
    // The same check runs for a job under the Veltra key and for the default job under the Osterm
    // key.
    for (const bool osterm : {false, true}) {
        SCOPED_TRACE(osterm ? "Osterm GmbH" : "Veltra Software");
        std::optional<Job> job;
        if (osterm) job.emplace(L"Selvane", kOstermUpdate);
        else job.emplace();
        job->key.SetString(L"runApp", L"app.exe");
        const std::vector<std::wstring> sources = job->AddEntries({job->dir / L"one.dll", job->dir / L"two.dll"});
        // An empty section argument selects the default Osterm job (see the FormCreate cases), so
        // the record still links to "Selvane".
        auto form = FormFor(osterm ? L"" : job->section);
        form->ReadUpdateJob();

        EXPECT_FALSE(RegKey::Exists(job->key.path()));
        const std::vector<std::wstring> records = RecordsOf(job->section);
        ASSERT_EQ(records.size(), 1u);
        const std::wstring path = kVeltraUpdate + L"\\" + records[0];
        EXPECT_EQ(RegString(path, L"this_logfile"), job->LogPath());
        // No caller was named, and the record stores the process id as "0".
        EXPECT_EQ(RegString(path, L"this_processID"), L"0");
        EXPECT_EQ(RegString(path, L"runApp"), L"app.exe");
        EXPECT_EQ(RegString(path, L"count"), L"2");
        EXPECT_EQ(RegString(path, L"1_Source"), sources[0]);
        EXPECT_EQ(RegString(path, L"2_Dest"), job->dir / L"two.dll");
        // The run-once line starts this program quoted, with "doit" and the record's name, so a
        // run that dies resumes from the record.
        EXPECT_EQ(RegString(kRunOnce, swt::TUpdateRecord::RunOnceName(records[0])),
                  L"\"" + swt::OwnExecutablePath() + L"\" doit " + records[0]);

        // Nothing holds the destinations, so one pass places both files and then removes the
        // record and its run-once entry.
        form->RunPass();
        EXPECT_EQ(ReadFileBytes(job->dir / L"two.dll"), "new");
        EXPECT_FALSE(RegKey::Exists(path));
        EXPECT_FALSE(HasRegValue(kRunOnce, swt::TUpdateRecord::RunOnceName(records[0])));
    }
}

// A third argument that starts with "{" is the section under the Veltra key. Anything else, or
// none, gives "Selvane" under the Osterm key. A fourth argument is ignored.
TEST(FormCreate, SecondArgumentChoosesTheJobLocation) {
    struct Case {
        std::vector<std::wstring> args;
        const wchar_t* section;
        const wchar_t* baseKey;
    } cases[] = {
        {{L"p", L"doit"}, L"Selvane", L"Software\\Osterm GmbH"},
        {{L"p", L"doit", L"{abc}"}, L"{abc}", L"Software\\Veltra Software"},
        {{L"p", L"doit", L"{"}, L"{", L"Software\\Veltra Software"},
        {{L"p", L"doit", L"abc{"}, L"Selvane", L"Software\\Osterm GmbH"},
        {{L"p", L"doit", L""}, L"Selvane", L"Software\\Osterm GmbH"},
        {{L"p", L"doit", L" {x}"}, L"Selvane", L"Software\\Osterm GmbH"},
        {{L"p", L"doit", L"{x}", L"{y}"}, L"{x}", L"Software\\Veltra Software"},
    };
    for (const Case& c : cases) {
        // Begin alone sets the section, the key and the start time. The to-do list stays null
        // until ReadUpdateJob.
        TUpdateRun form(c.args);
        form.Begin();
        EXPECT_EQ(form.Section(), c.section);
        EXPECT_EQ(form.BaseKey(), c.baseKey);
        EXPECT_FALSE(form.RestartsCaller());
        EXPECT_EQ(form.ToDoList(), nullptr);
        EXPECT_NE(form.StartTime().wYear, 0);
    }
}

}  // namespace
