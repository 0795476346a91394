#include "lockscan/DevicePaths.h"

#include <windows.h>

namespace swt {

TDevicePaths::TDevicePaths() {
    const DWORD drives = ::GetLogicalDrives();
    std::vector<wchar_t> buffer(1024);
    for (int i = 0; i < 26; ++i) {
        if (!(drives & (1u << i))) continue;
        const wchar_t drive[3] = {static_cast<wchar_t>(L'A' + i), L':', 0};
        DWORD n = ::QueryDosDeviceW(drive, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) continue;
        std::wstring device(buffer.data());  // the first of the names given
        if (!device.empty()) devices_.emplace_back(std::move(device), drive);
    }
}

std::wstring TDevicePaths::DrivePath(std::wstring_view path) const {
    if (path.empty()) return {};
    constexpr std::wstring_view dosPrefix = L"\\??\\";
    if (path.substr(0, dosPrefix.size()) == dosPrefix && path.size() >= 6 && path[5] == L':')
        return std::wstring(path.substr(dosPrefix.size()));
    // A file on a share: "\\server\share\..." as the user knows it, whether the system names it
    // through the multiple UNC provider, the UNC link or a redirector with its own prefix
    // ("\Device\Mup\;LanmanRedirector\;Z:0000000000012345\server\share\...").
    for (std::wstring_view prefix : {std::wstring_view(L"\\Device\\Mup\\"), std::wstring_view(L"\\??\\UNC\\"),
                                     std::wstring_view(L"\\Device\\LanmanRedirector\\")}) {
        if (path.size() <= prefix.size() ||
            ::CompareStringOrdinal(path.data(), static_cast<int>(prefix.size()), prefix.data(),
                                   static_cast<int>(prefix.size()), TRUE) != CSTR_EQUAL)
            continue;
        std::wstring_view rest = path.substr(prefix.size());
        // A redirector's parts (";LanmanRedirector", ";Z:0000...") are no part of the share's name.
        while (!rest.empty() && rest[0] == L';') {
            const size_t cut = rest.find(L'\\');
            rest = cut == std::wstring_view::npos ? std::wstring_view() : rest.substr(cut + 1);
        }
        if (rest.empty()) break;
        return L"\\\\" + std::wstring(rest);
    }
    // Some systems give some names in drive-letter form already.
    if (path.size() >= 3 && path[1] == L':' && path[2] == L'\\') return std::wstring(path);
    for (const auto& [device, drive] : devices_) {
        if (path.size() > device.size() && path[device.size()] == L'\\' &&
            ::CompareStringOrdinal(path.data(), static_cast<int>(device.size()), device.data(),
                                   static_cast<int>(device.size()), TRUE) == CSTR_EQUAL)
            return drive + std::wstring(path.substr(device.size()));
    }
    return L"\\\\?\\GLOBALROOT" + std::wstring(path);
}

}  // namespace swt
