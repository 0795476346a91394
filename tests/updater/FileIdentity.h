// A file's identity for tests: a file renamed keeps it, a file written anew under a name gets another.
#pragma once
#include <windows.h>
#include <cstdint>
#include <string>

#include "base/UniqueHandle.h"

namespace swt::test {

// The volume and file index of the file at path, in one number; 0 when it cannot be read.
inline uint64_t IdentityOf(const std::wstring& path) {
    UniqueFile f(::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, 0, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!f || !::GetFileInformationByHandle(f.get(), &info)) return 0;
    return (static_cast<uint64_t>(info.dwVolumeSerialNumber) << 40) ^
           ((static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow);
}

}  // namespace swt::test
