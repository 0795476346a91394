// Measures the updater's copies against the floor of the same durable steps: a job of many small
// files (default 2 000 of 20 KB) and a job of one big file (default 1 GB), each run through the
// real run (TUpdateRun without a window: job read, record, every entry put in place, its source
// deleted, the log) and side by side through a plain loop that copies each file to a temporary
// name, flushes it, puts it in place with a replacing rename with write-through and deletes the
// source. Runs alternate, so that other work on the machine spoils pairs, not figures.
//   copies [-n files] [-k KB per file] [-g MB of the big file, 0: none] [-r runs]
// Ends with "ratio job/floor (<n> files): X" and "ratio job/floor (<size> file): X" (medians).
#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "base/UniqueHandle.h"
#include "updater/UpdateLog.h"
#include "updater/UpdateRecord.h"
#include "updater/UpdateRun.h"
#include "bench/BenchSupport.h"

namespace {

using namespace swt::bench;

std::wstring WorkFolder() {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    std::wstring dir = std::wstring(temp) + L"swt-copies-" + std::to_wstring(::GetCurrentProcessId());
    ::CreateDirectoryW(dir.c_str(), nullptr);
    return dir;
}

// A file of the given size; the content differs from file to file.
void MakeFile(const std::wstring& path, uint64_t bytes, unsigned seed) {
    swt::UniqueFile f(
        ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    std::vector<char> block(1 << 20);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 31 + seed);
    for (uint64_t left = bytes; left > 0;) {
        const DWORD n = static_cast<DWORD>(std::min<uint64_t>(left, block.size()));
        DWORD written = 0;
        if (!::WriteFile(f.get(), block.data(), n, &written, nullptr) || written == 0) break;
        left -= written;
    }
    // On the disk before the clock runs: the first flush of the side timed next would write it too.
    ::FlushFileBuffers(f.get());
}

void RemoveFolderFiles(const std::wstring& dir) {
    WIN32_FIND_DATAW found{};
    HANDLE find = ::FindFirstFileW((dir + L"\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring path = dir + L"\\" + name;
        ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            RemoveFolderFiles(path);
            ::RemoveDirectoryW(path.c_str());
        } else {
            ::DeleteFileW(path.c_str());
        }
    } while (::FindNextFileW(find, &found));
    ::FindClose(find);
}

struct TFiles {
    std::vector<std::wstring> Sources, Dests;
};

// count new files in <dir>\new and as many installed ones in <dir>\app ("old").
TFiles LayOut(const std::wstring& dir, int count, uint64_t bytes) {
    ::CreateDirectoryW(dir.c_str(), nullptr);
    ::CreateDirectoryW((dir + L"\\new").c_str(), nullptr);
    ::CreateDirectoryW((dir + L"\\app").c_str(), nullptr);
    TFiles files;
    for (int i = 0; i < count; ++i) {
        files.Sources.push_back(dir + L"\\new\\file" + std::to_wstring(i) + L".bin");
        files.Dests.push_back(dir + L"\\app\\file" + std::to_wstring(i) + L".bin");
        MakeFile(files.Sources.back(), bytes, static_cast<unsigned>(i));
        MakeFile(files.Dests.back(), 3, 0);
    }
    return files;
}

// The floor: copy to a temporary name, flush, replacing rename with write-through, delete source.
bool FloorCopy(const std::wstring& source, const std::wstring& dest, std::vector<char>& buffer) {
    const std::wstring temp = dest + L".tmp";
    {
        swt::UniqueFile in(::CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        swt::UniqueFile out(
            ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!in || !out) return false;
        for (;;) {
            DWORD got = 0, written = 0;
            if (!::ReadFile(in.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) return false;
            if (got == 0) break;
            if (!::WriteFile(out.get(), buffer.data(), got, &written, nullptr) || written != got) return false;
        }
        if (!::FlushFileBuffers(out.get())) return false;
    }
    if (!::MoveFileExW(temp.c_str(), dest.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return false;
    return ::DeleteFileW(source.c_str()) != 0;
}

double RunFloor(const TFiles& files) {
    std::vector<char> buffer(1 << 20);
    const auto t0 = Clock::now();
    for (size_t i = 0; i < files.Sources.size(); ++i)
        if (!FloorCopy(files.Sources[i], files.Dests[i], buffer)) std::printf("warning: floor copy %zu failed\n", i);
    return Ms(Clock::now() - t0);
}

void SetString(HKEY key, const std::wstring& name, const std::wstring& value) {
    ::RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

// The job written as an application writes it; returns its section.
std::wstring WriteJob(const TFiles& files, const std::wstring& log) {
    const std::wstring section = NewGuid();
    HKEY key = nullptr;
    const std::wstring path = L"Software\\Veltra Software\\Update\\" + section;
    ::RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
    SetString(key, L"this_logfile", log);
    SetString(key, L"count", std::to_wstring(files.Sources.size()));
    for (size_t i = 0; i < files.Sources.size(); ++i) {
        SetString(key, std::to_wstring(i + 1) + L"_Source", files.Sources[i]);
        SetString(key, std::to_wstring(i + 1) + L"_Dest", files.Dests[i]);
    }
    ::RegCloseKey(key);
    return section;
}

// The real run of the job, as its first tick runs it: the job read (and the record of it kept),
// then the pass that puts every entry in place. readMs: the first part alone.
double RunJob(const TFiles& files, const std::wstring& log, double& readMs) {
    const std::wstring section = WriteJob(files, log);
    swt::TUpdateRun run({L"Swaptide2.exe", L"doit", section});
    run.Begin();
    const auto t0 = Clock::now();
    run.ReadUpdateJob();
    const auto t1 = Clock::now();
    run.RunPass();
    const double ms = Ms(Clock::now() - t0);
    readMs = Ms(t1 - t0);
    const size_t left = run.ToDoList() ? run.ToDoList()->Count() : 0;
    if (left != 0) std::printf("warning: %zu entries left\n", left);
    run.MayClose();
    ::RegDeleteTreeW(HKEY_CURRENT_USER, (L"Software\\Veltra Software\\Update\\" + section).c_str());
    return ms;
}

// Alternating runs of the job and the floor on fresh copies of the same layout.
void Compare(const std::wstring& work, const char* label, int count, uint64_t bytes, int runs) {
    std::vector<double> job, floor, ratio, read;
    for (int r = 0; r < runs; ++r) {
        for (int side = 0; side < 2; ++side) {
            const bool jobFirst = r % 2 == 0;
            const bool isJob = (side == 0) == jobFirst;
            const std::wstring dir = work + L"\\run";
            const TFiles files = LayOut(dir, count, bytes);
            double readMs = 0;
            const double ms = isJob ? RunJob(files, dir + L"\\update.log", readMs) : RunFloor(files);
            if (isJob) read.push_back(readMs);
            (isJob ? job : floor).push_back(ms);
            RemoveFolderFiles(dir);
            ::RemoveDirectoryW(dir.c_str());
        }
        ratio.push_back(job.back() / floor.back());
        std::printf("%s run %d: job %.0f ms (job read %.0f ms), floor %.0f ms, ratio %.2f\n", label, r + 1, job.back(),
                    read.back(), floor.back(), ratio.back());
    }
    std::printf("%s: job %.0f ms, floor %.0f ms (medians)\n", label, Median(job), Median(floor));
    std::printf("ratio job/floor (%s): %.2f\n", label, Median(ratio));
    std::fflush(stdout);
}

// Where the time of a job goes (-p): each part on its own over count files.
void Profile(const std::wstring& work, int count, uint64_t bytes) {
    const std::wstring dir = work + L"\\profile";
    {
        const TFiles files = LayOut(dir, count, bytes);
        const auto t0 = Clock::now();
        std::vector<char> buffer(1 << 20);
        for (int i = 0; i < count; ++i) FloorCopy(files.Sources[i], files.Dests[i], buffer);
        std::printf("floor: %.0f ms\n", Ms(Clock::now() - t0));
        RemoveFolderFiles(dir);
    }
    {
        const TFiles files = LayOut(dir, count, bytes);
        const auto t0 = Clock::now();
        for (int i = 0; i < count; ++i) swt::PutFileInPlace(files.Sources[i], files.Dests[i]);
        std::printf("PutFileInPlace: %.0f ms\n", Ms(Clock::now() - t0));
        RemoveFolderFiles(dir);
    }
    {
        // The same steps with the flushes of 100 copies at a time together, before their renames.
        const TFiles files = LayOut(dir, count, bytes);
        const auto t0 = Clock::now();
        std::vector<char> buffer(1 << 20);
        for (int first = 0; first < count; first += 100) {
            const int end = std::min(count, first + 100);
            std::vector<swt::UniqueFile> open;
            for (int i = first; i < end; ++i) {
                swt::UniqueFile in(::CreateFileW(files.Sources[i].c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                 OPEN_EXISTING, 0, nullptr));
                open.emplace_back(::CreateFileW((files.Dests[i] + L".tmp").c_str(), GENERIC_WRITE, 0, nullptr,
                                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
                DWORD got = 0, written = 0;
                while (::ReadFile(in.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) && got)
                    ::WriteFile(open.back().get(), buffer.data(), got, &written, nullptr);
            }
            for (auto& f : open) ::FlushFileBuffers(f.get());
            open.clear();
            for (int i = first; i < end; ++i) {
                ::MoveFileExW((files.Dests[i] + L".tmp").c_str(), files.Dests[i].c_str(),
                              MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
                ::DeleteFileW(files.Sources[i].c_str());
            }
        }
        std::printf("floor, flushes of 100 copies together: %.0f ms\n", Ms(Clock::now() - t0));
        RemoveFolderFiles(dir);
    }
    {
        ::CreateDirectoryW(dir.c_str(), nullptr);
        const std::wstring log = dir + L"\\update.log";
        const auto t0 = Clock::now();
        SYSTEMTIME now;
        for (int i = 0; i < 2 * count; ++i) {
            ::GetLocalTime(&now);
            swt::AppendLogLine(log, swt::FormatLogLine(now, swt::UserTimeSeparator(), L"ExternUpdate", 0,
                                                       L"OKAY COPY C:\\some\\source\\path\\file.bin -> C:\\dest\\file.bin"));
        }
        std::printf("log lines (2 per file): %.0f ms\n", Ms(Clock::now() - t0));
        RemoveFolderFiles(dir);
    }
    {
        TFiles files;
        for (int i = 0; i < count; ++i) {
            files.Sources.push_back(L"C:\\x\\s" + std::to_wstring(i));
            files.Dests.push_back(L"C:\\x\\d" + std::to_wstring(i));
        }
        std::vector<swt::TRecordEntry> entries;
        for (int i = 0; i < count; ++i) entries.push_back({i + 1, files.Sources[i], files.Dests[i]});
        swt::TUpdateRecord record;
        auto t0 = Clock::now();
        record.Write(L"{bench}", L"", L"", entries);
        std::printf("record written: %.0f ms\n", Ms(Clock::now() - t0));
        t0 = Clock::now();
        for (int i = 0; i < count; ++i) record.EntryDone(i + 1);
        std::printf("record entries done: %.0f ms\n", Ms(Clock::now() - t0));
    }
    ::RemoveDirectoryW(dir.c_str());
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    int files = 2000, kb = 20, bigMb = 1024, runs = 3;
    bool profile = false;
    for (int i = 1; i < argc; i += 2) {
        const std::wstring opt = argv[i];
        if (opt == L"-p") {
            profile = true;
            --i;
            continue;
        }
        if (i + 1 >= argc) break;
        const int value = _wtoi(argv[i + 1]);
        if (opt == L"-n") files = std::max(1, value);
        else if (opt == L"-k") kb = std::max(0, value);
        else if (opt == L"-g") bigMb = std::max(0, value);
        else if (opt == L"-r") runs = std::max(1, value);
    }
    ::CoInitialize(nullptr);
    const std::wstring work = WorkFolder();
    if (profile) {
        Profile(work, files, static_cast<uint64_t>(kb) * 1024);
        return 0;
    }
    const std::string many = std::to_string(files) + " files";
    Compare(work, many.c_str(), files, static_cast<uint64_t>(kb) * 1024, runs);
    if (bigMb > 0) {
        const std::string big = bigMb % 1024 == 0 ? std::to_string(bigMb / 1024) + " GB file"
                                                  : std::to_string(bigMb) + " MB file";
        Compare(work, big.c_str(), 1, static_cast<uint64_t>(bigMb) << 20, runs);
    }
    RemoveFolderFiles(work);
    ::RemoveDirectoryW(work.c_str());
    return 0;
}
