#include "lockscan/NameQuery.h"

#include <algorithm>
#include <atomic>

#include "lockscan/NtApi.h"

namespace swt {

namespace {

constexpr size_t kBatchMax = kNameQueryBatch;
constexpr LONG kNameOne = 0;     // name Handle, leave the name in the block
constexpr LONG kMatchBatch = 1;  // name Batch[0..Count) into the pool, with their file indexes
// The batch's names are copied into one pool; a batch whose names fill it is answered in part
// and the rest asked again. The pool always has room for the longest name the system gives.
constexpr size_t kPoolChars = 0x40000;
constexpr size_t kLongestName = 0x8000;
// Target file indexes the worker looks a handle's index up in; targets beyond them are matched
// by name only.
constexpr size_t kIdsMax = 4096;

// The block the name worker shares with the scan (see TWorkerHeader).
struct TNameBlock : TWorkerHeader {
    // Set by the scan before each request.
    NtQueryObjectFn QueryObject;
    NtQueryInformationFileFn QueryInformationFile;
    NtQueryVolumeInformationFileFn QueryVolumeInformationFile;
    LONG Kind;
    HANDLE Handle;       // kNameOne
    ULONG Count;         // kMatchBatch
    HANDLE Batch[kBatchMax];
    ULONG IdCount;       // kMatchBatch: sorted file indexes of the targets
    ULONGLONG Ids[kIdsMax];
    // Set by the scan when it gives the worker up: the handle whose query is still under way.
    TNameOrigin Late;
    // Written by the worker.
    NTSTATUS_T Status;          // kNameOne
    const WCHAR* Name;          // kNameOne: points into one of the buffers
    ULONG NameBytes;
    ULONG Handled;              // kMatchBatch: the items answered, in order
    ULONG NameAt[kBatchMax];    // kMatchBatch: where each item's name begins in the pool
    ULONG NameChars[kBatchMax]; // 0: no name
    ULONGLONG IdHit[kBatchMax]; // the file index where it is one of the targets', else 0
    ULONG Serial[kBatchMax];    // with IdHit: the volume's serial number
    ULONG PoolUsed;
    // Answer buffers, large enough for any name the system can give (a UNICODE_STRING holds at
    // most 65534 bytes).
    alignas(8) BYTE ObjectBuffer[sizeof(RawUnicodeString) + 0x10000];
    alignas(8) BYTE FileBuffer[sizeof(ULONG) + 0x10000];
    alignas(8) BYTE VolumeBuffer[sizeof(RawFsVolumeInformation) + 64];
    WCHAR Pool[kPoolChars];
};

std::atomic<TNameQueryMode> g_mode{TNameQueryMode::ReusedWorker};
std::atomic<TLateWorker> g_lateWorker{DefaultLateWorker()};

// --- Worker side: system calls only (no heap, no C runtime, no library code such as the case
// mapping), no exceptions. ---

// Names b->Handle into b->Status, b->Name, b->NameBytes.
void NameHandle(TNameBlock* b, HANDLE handle) noexcept {
    b->Name = nullptr;
    b->NameBytes = 0;
    RawIoStatusBlock io;
    auto* fileName = reinterpret_cast<RawFileNameInformation*>(b->FileBuffer);
    fileName->FileNameLength = 0;
    NTSTATUS_T s = b->QueryInformationFile(handle, &io, fileName, sizeof b->FileBuffer, kFileNameInformation);
    if (s != kStatusSuccess) {
        b->Status = s;
        return;
    }
    s = b->QueryObject(handle, kObjectNameInformation, b->ObjectBuffer, sizeof b->ObjectBuffer, nullptr);
    if (s == kStatusSuccess) {
        const auto* objectName = reinterpret_cast<const RawUnicodeString*>(b->ObjectBuffer);
        b->Name = objectName->Buffer;
        b->NameBytes = objectName->Length;
    } else {
        // No object name: the path within the volume is all there is.
        b->Name = fileName->FileName;
        b->NameBytes = fileName->FileNameLength;
    }
    // A name reaching outside the buffers is no name.
    const BYTE* first = reinterpret_cast<const BYTE*>(b);
    const BYTE* name = reinterpret_cast<const BYTE*>(b->Name);
    if (!b->Name || name < first || name + b->NameBytes > first + sizeof(TNameBlock)) {
        b->Name = nullptr;
        b->NameBytes = 0;
    }
    b->Status = kStatusSuccess;
}

bool AmongIds(const TNameBlock* b, ULONGLONG index) noexcept {
    ULONG low = 0, high = b->IdCount < kIdsMax ? b->IdCount : static_cast<ULONG>(kIdsMax);
    while (low < high) {
        const ULONG mid = low + (high - low) / 2;
        if (b->Ids[mid] == index) return true;
        if (b->Ids[mid] < index) low = mid + 1;
        else high = mid;
    }
    return false;
}

// Item i of a batch: its name copied into the pool up to its first zero; where targets have file
// indexes, the handle's index, and its volume's serial number when the index is a target's.
// False when the pool has no room left for a name (the item stays unanswered).
bool AnswerItem(TNameBlock* b, ULONG i) noexcept {
    if (kPoolChars - b->PoolUsed < kLongestName) return false;
    BeginWorkerCall(b, i);
    const HANDLE handle = b->Batch[i];
    NameHandle(b, handle);
    b->NameAt[i] = b->PoolUsed;
    b->NameChars[i] = 0;
    b->IdHit[i] = 0;
    if (b->Status == kStatusSuccess && b->Name) {
        ULONG chars = b->NameBytes / sizeof(WCHAR);
        if (chars >= kLongestName) chars = kLongestName - 1;
        WCHAR* to = b->Pool + b->PoolUsed;
        ULONG n = 0;
        while (n < chars && b->Name[n] != 0) {
            to[n] = b->Name[n];
            ++n;
        }
        b->NameChars[i] = n;
        b->PoolUsed += n;
        if (n > 0 && b->IdCount > 0) {
            RawIoStatusBlock io;
            ULONGLONG index = 0;
            BeginWorkerCall(b, i);
            if (b->QueryInformationFile(handle, &io, &index, sizeof index, kFileInternalInformation) ==
                    kStatusSuccess &&
                index != 0 && AmongIds(b, index) && b->QueryVolumeInformationFile) {
                BeginWorkerCall(b, i);
                auto* volume = reinterpret_cast<RawFsVolumeInformation*>(b->VolumeBuffer);
                const NTSTATUS_T s = b->QueryVolumeInformationFile(handle, &io, volume, sizeof b->VolumeBuffer,
                                                                   kFileFsVolumeInformation);
                if (s == kStatusSuccess || s == kStatusBufferOverflow) {
                    b->IdHit[i] = index;
                    b->Serial[i] = volume->VolumeSerialNumber;
                }
            }
        }
    }
    return true;
}

void Answer(TWorkerHeader* header) noexcept {
    auto* b = static_cast<TNameBlock*>(header);
    if (b->Kind == kMatchBatch) {
        b->PoolUsed = 0;
        b->Handled = 0;
        for (ULONG i = 0; i < b->Count && !b->Quit; ++i) {
            if (!AnswerItem(b, i)) break;
            b->Handled = i + 1;
        }
    } else {
        BeginWorkerCall(b, 0);
        NameHandle(b, b->Handle);
    }
}

// --- Scan side. ---

// Name workers that ran late and whose thread has not ended yet.
TRetiredWorkers& Retired() {
    static TRetiredWorkers retired;
    return retired;
}

TNameBlock* NameBlockOf(TWorkerThread& worker) { return static_cast<TNameBlock*>(worker.Block()); }

std::wstring NameText(const TNameBlock* b) {
    if (b->Status != kStatusSuccess || !b->Name) return {};
    std::wstring text(b->Name, b->NameBytes / sizeof(WCHAR));
    size_t zero = text.find(L'\0');
    if (zero != std::wstring::npos) text.resize(zero);
    return text;
}

void Prepare(TNameBlock* b, LONG kind) {
    b->QueryObject = Nt().QueryObject;
    b->QueryInformationFile = Nt().QueryInformationFile;
    b->QueryVolumeInformationFile = Nt().QueryVolumeInformationFile;
    b->Kind = kind;
    b->Status = kStatusNotImplemented;
    b->Name = nullptr;
    b->Late = {};
}

// The target a batch item names: by its name, upper-cased here on the scan's thread; else by the
// identity of its file. kUnnamed without a name.
int32_t TargetOfItem(const TNameBlock* b, ULONG i, const TTargetSet& targets, std::vector<wchar_t>& upper) {
    const ULONG chars = b->NameChars[i];
    if (chars == 0) return kUnnamed;
    const WCHAR* name = b->Pool + b->NameAt[i];
    if (upper.size() < chars) upper.resize(chars);
    if (!MapFileNameUpper(name, chars, upper.data())) return kUnnamed;
    int32_t d = targets.FindDistinctUpper(std::wstring_view(upper.data(), chars));
    if (d < 0 && b->IdHit[i] != 0) d = targets.FindDistinctById({b->Serial[i], b->IdHit[i]});
    return d;
}

}  // namespace

void SetNameQueryMode(TNameQueryMode mode) { g_mode = mode; }
TNameQueryMode GetNameQueryMode() { return g_mode; }

TLateWorker DefaultLateWorker() {
    return RunsUnderWine() ? TLateWorker::LeaveToFinish : TLateWorker::Terminate;
}
void SetLateWorker(TLateWorker handling) { g_lateWorker = handling; }
TLateWorker GetLateWorker() { return g_lateWorker; }

TNameQuery::TNameQuery(TNameQueryMode mode)
    : mode_(mode), worker_(sizeof(TNameBlock), Answer, nullptr, kNameQueryTimeoutMs, Retired()) {}

TNameQuery::~TNameQuery() = default;

void TNameQuery::GiveUp(TWorkerWait why, const TNameOrigin& origin) {
    if (why == TWorkerWait::Late) ++lateQueries_;
    // The handle whose query is still under way stays with the worker's block, so that no later
    // scan asks it again before the worker has ended.
    if (TNameBlock* b = NameBlockOf(worker_)) b->Late = origin;
    // The next request gets a new worker; this one's block is kept until its thread has ended.
    worker_.Retire(why == TWorkerWait::Late && GetLateWorker() == TLateWorker::Terminate);
}

bool TNameQuery::MayStartWorker() {
    if (worker_.Running()) return true;
    if (LateWorkersPending() < kLateNameWorkersMax) return true;
    boundReached_ = true;
    return false;
}

std::wstring TNameQuery::Name(HANDLE handle) {
    if (!Nt().QueryObject || !Nt().QueryInformationFile) return {};
    if (!MayStartWorker()) return {};
    // The reused worker is started once and then handed query after query; otherwise each query
    // gets a thread of its own.
    const bool reused = mode_ == TNameQueryMode::ReusedWorker;
    if (reused && !worker_.Start()) return {};
    TNameBlock* b = NameBlockOf(worker_);
    if (!b) return {};
    Prepare(b, kNameOne);
    b->Handle = handle;
    size_t item = 0;
    const TWorkerWait w = reused ? worker_.Ask(&item) : worker_.AskOnOwnThread(&item);
    if (w == TWorkerWait::Answered) return NameText(b);
    GiveUp(w, {});
    return {};
}

void TNameQuery::MatchBatch(const HANDLE* handles, size_t count, const TTargetSet& targets, int32_t* which,
                            const TNameOrigin* origins, size_t* handled) {
    TNameBlock* b = NameBlockOf(worker_);
    Prepare(b, kMatchBatch);
    b->Count = static_cast<ULONG>(count);
    std::copy(handles, handles + count, b->Batch);
    const std::vector<uint64_t>& ids = targets.SortedIndexes();
    b->IdCount = static_cast<ULONG>(std::min(ids.size(), kIdsMax));
    std::copy(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(b->IdCount), b->Ids);
    size_t item = 0;
    TWorkerWait w = worker_.Ask(&item);
    if (w == TWorkerWait::Answered) {
        // A batch whose names filled the pool is answered in part; at least one item always is.
        const size_t answered = std::max<size_t>(1, std::min<size_t>(b->Handled, count));
        for (size_t i = 0; i < answered; ++i)
            which[i] = i < b->Handled ? TargetOfItem(b, static_cast<ULONG>(i), targets, upper_) : kUnnamed;
        *handled = answered;
        return;
    }
    // The queries before the late one have their answers; the late one is no match; the rest go
    // to the next worker.
    item = std::min(item, count - 1);
    for (size_t i = 0; i < item; ++i)
        which[i] = i < b->Handled ? TargetOfItem(b, static_cast<ULONG>(i), targets, upper_) : kUnnamed;
    which[item] = kUnnamed;
    *handled = item + 1;
    GiveUp(w, origins ? origins[item] : TNameOrigin{});
}

void TNameQuery::Match(const HANDLE* handles, size_t count, const TTargetSet& targets, int32_t* which,
                       const TNameOrigin* origins) {
    std::fill(which, which + count, -1);
    if (targets.Empty()) return;
    // Until a worker has answered, no name has been had.
    std::fill(which, which + count, kUnnamed);
    if (!Nt().QueryObject || !Nt().QueryInformationFile) return;
    if (mode_ == TNameQueryMode::ThreadPerQuery) {
        for (size_t i = 0; i < count; ++i) {
            std::wstring name = Name(handles[i]);
            if (!name.empty()) which[i] = targets.FindDistinct(name);
        }
        return;
    }
    size_t done = 0;
    while (done < count) {
        // With as many workers given up as allowed, the handles left wait for a later scan.
        if (!MayStartWorker() || !worker_.Start()) return;
        size_t handled = 0;
        MatchBatch(handles + done, std::min(kBatchMax, count - done), targets, which + done,
                   origins ? origins + done : nullptr, &handled);
        done += handled;
    }
}

std::vector<TNameOrigin> PendingNameQueries() {
    std::vector<TNameOrigin> pending;
    Retired().Pending([&pending](const TWorkerHeader& header) {
        const auto& b = static_cast<const TNameBlock&>(header);
        if (b.Late.ProcessId != 0 || b.Late.HandleValue != 0) pending.push_back(b.Late);
        return true;
    });
    return pending;
}

TInlineNameQuery::TInlineNameQuery()
    : blockHolder_(sizeof(TNameBlock), Answer, nullptr, kNameQueryTimeoutMs, Retired()) {}
TInlineNameQuery::~TInlineNameQuery() = default;

std::wstring TInlineNameQuery::Name(HANDLE handle) {
    if (!Nt().QueryObject || !Nt().QueryInformationFile) return {};
    TNameBlock* b = NameBlockOf(blockHolder_);
    if (!b) return {};
    Prepare(b, kNameOne);
    b->Handle = handle;
    Answer(b);
    return NameText(b);
}

TFileId FileIdOf(HANDLE handle) {
    TFileId id;
    if (!Nt().QueryInformationFile || !Nt().QueryVolumeInformationFile) return id;
    RawIoStatusBlock io;
    ULONGLONG index = 0;
    alignas(8) BYTE volume[sizeof(RawFsVolumeInformation) + 64];
    auto* info = reinterpret_cast<RawFsVolumeInformation*>(volume);
    if (Nt().QueryInformationFile(handle, &io, &index, sizeof index, kFileInternalInformation) != kStatusSuccess)
        return id;
    const NTSTATUS_T s = Nt().QueryVolumeInformationFile(handle, &io, volume, sizeof volume, kFileFsVolumeInformation);
    if (s != kStatusSuccess && s != kStatusBufferOverflow) return id;
    id.VolumeSerial = info->VolumeSerialNumber;
    id.Index = index;
    return id;
}

std::wstring GetHandleFileName(HANDLE handle) {
    TNameQuery query;
    return query.Name(handle);
}

std::wstring GetHandleFileNameInline(HANDLE handle) {
    TInlineNameQuery query;
    return query.Name(handle);
}

size_t LateWorkersPending() { return Retired().Pending(); }

}  // namespace swt
