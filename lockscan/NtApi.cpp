#include "lockscan/NtApi.h"

#include <map>
#include <mutex>
#include <new>

namespace swt {

namespace {

NtFunctions LookUp() {
    NtFunctions f;
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    if (!ntdll) return f;
    f.QuerySystemInformation =
        reinterpret_cast<NtQuerySystemInformationFn>(::GetProcAddress(ntdll, "ZwQuerySystemInformation"));
    f.QueryObject = reinterpret_cast<NtQueryObjectFn>(::GetProcAddress(ntdll, "NtQueryObject"));
    f.QueryInformationFile =
        reinterpret_cast<NtQueryInformationFileFn>(::GetProcAddress(ntdll, "NtQueryInformationFile"));
    f.QueryVirtualMemory =
        reinterpret_cast<NtQueryVirtualMemoryFn>(::GetProcAddress(ntdll, "NtQueryVirtualMemory"));
    f.QueryVolumeInformationFile =
        reinterpret_cast<NtQueryVolumeInformationFileFn>(::GetProcAddress(ntdll, "NtQueryVolumeInformationFile"));
    f.StatusToDosError = reinterpret_cast<RtlNtStatusToDosErrorFn>(::GetProcAddress(ntdll, "RtlNtStatusToDosError"));
    return f;
}

void SetLastErrorFromStatus(NTSTATUS_T status) {
    ULONG code = Nt().StatusToDosError ? Nt().StatusToDosError(status) : ERROR_GEN_FAILURE;
    ::SetLastError(code ? code : ERROR_GEN_FAILURE);
}

// The size of the last buffer that held each class's answer.
std::mutex g_sizesLock;
std::map<ULONG, size_t> g_sizes;

size_t Remembered(ULONG infoClass) {
    std::lock_guard<std::mutex> lock(g_sizesLock);
    auto it = g_sizes.find(infoClass);
    return it == g_sizes.end() ? 0 : it->second;
}

void Remember(ULONG infoClass, size_t size) {
    std::lock_guard<std::mutex> lock(g_sizesLock);
    g_sizes[infoClass] = size;
}

// The buffer to try after one of size was too small: what the system said it needs plus an
// eighth for the handles opened meanwhile, in whole 64 KiB; twice the size where the system said
// nothing useful. Always more than size.
size_t NextSize(size_t size, ULONG needed) {
    size_t next = size * 2;
    if (needed > size) {
        const size_t withRoom = static_cast<size_t>(needed) + needed / 8;
        next = (withRoom + 0xFFFF) & ~size_t{0xFFFF};
    }
    return next;
}

}  // namespace

size_t RememberedSystemInfoSize(ULONG infoClass) { return Remembered(infoClass); }

NtFunctions& Nt() {
    static NtFunctions functions = LookUp();
    return functions;
}

bool RunsUnderWine() {
    static const bool wine = [] {
        HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
        return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
    }();
    return wine;
}

std::optional<SystemInfoBuffer> QuerySystemInformationBuffer(ULONG infoClass, NTSTATUS_T* status, size_t firstSize,
                                                             size_t maxSize) {
    auto done = [&](NTSTATUS_T s) {
        if (status) *status = s;
        if (s != kStatusSuccess) SetLastErrorFromStatus(s);
    };
    if (!Nt().QuerySystemInformation) {
        done(kStatusNotImplemented);
        return std::nullopt;
    }
    const size_t cap = maxSize < ULONG_MAX ? maxSize : ULONG_MAX;
    size_t size = Remembered(infoClass);
    if (size < firstSize) size = firstSize;
    if (size > cap) size = cap;
    // Each round's buffer is larger than the last, so the loop ends at the cap at the latest.
    while (size > 0) {
        // Out of memory leaves as std::bad_alloc, like every other allocation of the program.
        std::unique_ptr<std::byte[]> block(new std::byte[size]);
        ULONG needed = 0;
        NTSTATUS_T s = Nt().QuerySystemInformation(infoClass, block.get(), static_cast<ULONG>(size), &needed);
        if (s == kStatusSuccess) {
            Remember(infoClass, size);
            done(s);
            return SystemInfoBuffer(std::move(block), size);
        }
        if (s != kStatusInfoLengthMismatch && s != kStatusBufferTooSmall) {
            done(s);
            return std::nullopt;
        }
        if (size >= cap) break;
        size_t next = NextSize(size, needed);
        size = next < cap ? next : cap;
    }
    done(kStatusNoMemory);
    return std::nullopt;
}

}  // namespace swt
