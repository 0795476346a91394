// The log's line format and its file behaviour, on real files.
#include <gtest/gtest.h>

#include "base/AnsiText.h"
#include "tests/common/TestSupport.h"
#include "updater/UpdateLog.h"

namespace {

using swt::test::ReadFileBytes;
using swt::test::TempDir;

// Fields not set, such as the day of the week, stay zero.
SYSTEMTIME At(WORD y, WORD mo, WORD d, WORD h, WORD mi, WORD s, WORD ms) {
    SYSTEMTIME t{};
    t.wYear = y, t.wMonth = mo, t.wDay = d, t.wHour = h, t.wMinute = mi, t.wSecond = s, t.wMilliseconds = ms;
    return t;
}

TEST(UpdateLogFormat, FieldsAreFollowedByBlankAndTabTheTextByABlank) {
    struct Case {
        SYSTEMTIME time;
        wchar_t sep;
        const wchar_t* category;
        int level;
        const wchar_t* text;
        const wchar_t* line;
    } cases[] = {
        {At(2024, 3, 5, 14, 7, 9, 45), L':', L"ExternUpdate", 0, L"START read depended Prozesses",
         L"2024-03-05 14:07:09,045  \tExternUpdate \t0 \tSTART read depended Prozesses "},
        {At(999, 12, 31, 0, 0, 0, 0), L'.', L"c", -12, L"",
         L"0999-12-31 00.00.00,000  \tc \t-12 \t "},
        {At(2031, 1, 1, 23, 59, 59, 999), L':', L"", 7, L"OKAY COPY a -> b",
         L"2031-01-01 23:59:59,999  \t \t7 \tOKAY COPY a -> b "},
    };
    // Date as yyyy-mm-dd, time fields joined by sep, a comma and three-digit milliseconds, two
    // blanks and a tab, then category, level and text each followed by a blank; e.g. year 999
    // prints "0999" and an empty category still leaves " \t".
    for (const Case& c : cases)
        EXPECT_EQ(swt::FormatLogLine(c.time, c.sep, c.category, c.level, c.text), c.line);
}

TEST(UpdateLogFile, CreatesAppendsAndNeverEmptiesAnExistingLog) {
    TempDir dir;
    const std::wstring log = dir / L"update.log";
    swt::AppendLogLine(log, L"first");
    EXPECT_EQ(ReadFileBytes(log), "first\r\n");

    // The old content is kept and the next line goes straight after it, with no line end added in
    // between.
    swt::test::WriteFileBytes(log, "older content without line end");
    swt::AppendLogLine(log, L"second");
    swt::AppendLogLine(log, L"third");
    EXPECT_EQ(ReadFileBytes(log), "older content without line endsecond\r\nthird\r\n");
}

TEST(UpdateLogFile, ConvertsToTheAnsiCodePageWithItsDefaultCharacter) {
    TempDir dir;
    const std::wstring log = dir / L"ansi.log";
    // U+4E2D is in no single-byte code page; the conversion's default character takes its place.
    const std::wstring text = L"OKAY COPY C:\\\x4E2D.dll";
    swt::AppendLogLine(log, text);
    char expected[64];
    BOOL usedDefault = FALSE;
    // The expected bytes come from the same system conversion; the length passed excludes the
    // terminating zero, so n does not count one.
    int n = ::WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), expected, 64, nullptr,
                                  &usedDefault);
    // Without a default character used, this test would not reach the case it is meant for.
    EXPECT_TRUE(usedDefault);
    EXPECT_EQ(ReadFileBytes(log), std::string(expected, static_cast<size_t>(n)) + "\r\n");
    // No zero byte may reach the file, not even the string's terminator.
    EXPECT_EQ(ReadFileBytes(log).find('\0'), std::string::npos);
}

// A character the code page lacks becomes "?", never a look-alike that names another file
// ("s" for "\u015D", "8" for the infinity sign, as the system's best fit would give).
TEST(UpdateLogFile, CharactersOutsideTheCodePageBecomeAQuestionMark) {
    const struct {
        const wchar_t* text;
        UINT codePage;
        const char* bytes;
    } cases[] = {
        {L"C:\\\u015Dablono.dll", 1252, "C:\\?ablono.dll"},
        {L"\u221E \u0101 \u4E2D", 1252, "? ? ?"},
        {L"\u00FC\u2013", 1252, "\xFC\x96"},  // in the code page: its own bytes
        {L"\u015D", 1250, "?"},
        {L"\u015D", CP_UTF8, "\xC5\x9D"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(swt::ToCodePage(c.text, c.codePage), c.bytes);
    }

    // The log's own line, in the system's ANSI code page (a single-byte one here).
    CPINFO info{};
    ASSERT_TRUE(::GetCPInfo(CP_ACP, &info));
    // The expected bytes below are single bytes per character, which holds only for a single-byte
    // ANSI code page.
    if (info.MaxCharSize != 1) GTEST_SKIP() << "the ANSI code page is no single-byte one";
    TempDir dir;
    const std::wstring log = dir / L"best-fit.log";
    swt::AppendLogLine(log, L"OKAY COPY C:\\Gr\u00FC\u00DFe\\\u015Dablono\u221E.dll");
    // The literal is split after \xDF so that "e" is not read as one more hex digit.
    EXPECT_EQ(ReadFileBytes(log), "OKAY COPY C:\\Gr\xFC\xDF" "e\\?ablono?.dll\r\n");
}

TEST(UpdateLogFile, PathsItCannotUseLoseTheLineQuietly) {
    TempDir dir;
    // The folder does not exist, and AppendLogLine must not create it.
    const std::wstring missingFolder = dir / L"no such folder\\update.log";
    swt::AppendLogLine(missingFolder, L"lost");
    EXPECT_FALSE(swt::test::FileExists(missingFolder));
    swt::AppendLogLine(L"", L"lost");
    swt::AppendLogLine(dir.path(), L"a folder is no log");  // names the folder itself
    // The folder is still a folder: the line was dropped rather than written in its place.
    EXPECT_EQ(::GetFileAttributesW(dir.path().c_str()) & FILE_ATTRIBUTE_DIRECTORY,
              static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
}

TEST(UpdateLogFile, PathsOutsideTheAnsiCodePageAndPast259CharactersAreWritten) {
    TempDir dir;
    // Two characters outside any single-byte code page, so the path cannot be narrowed.
    const std::wstring unicodeFolder = dir / L"\x65E5\x5FD7";
    ASSERT_TRUE(::CreateDirectoryW(unicodeFolder.c_str(), nullptr));
    swt::AppendLogLine(unicodeFolder + L"\\log.txt", L"line");
    EXPECT_EQ(ReadFileBytes(unicodeFolder + L"\\log.txt"), "line\r\n");

    std::wstring deep = dir.path();
    // Nested 40-character folders are added until the path passes 300 characters; each needs the
    // "\\?\" form to be created.
    while (deep.size() < 300) {
        deep += L"\\" + std::wstring(40, L'd');
        ASSERT_TRUE(::CreateDirectoryW((L"\\\\?\\" + deep).c_str(), nullptr));
    }
    const std::wstring longLog = deep + L"\\update.log";
    ASSERT_GT(longLog.size(), 259u);
    // The log is named in its ordinary form; AppendLogLine still has to reach it.
    swt::AppendLogLine(longLog, L"long");
    EXPECT_EQ(ReadFileBytes(L"\\\\?\\" + longLog), "long\r\n");
    // Clean up through the long form: the ordinary calls cannot reach it.
    ::DeleteFileW((L"\\\\?\\" + longLog).c_str());
    // Folders are removed deepest first, one path component cut per step, until only dir is left.
    while (deep.size() > dir.path().size()) {
        ::RemoveDirectoryW((L"\\\\?\\" + deep).c_str());
        deep.resize(deep.find_last_of(L'\\'));
    }
}

}  // namespace
