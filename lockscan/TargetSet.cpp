/*
 * Builds the lookup tables for one scan's targets in the constructor, and every lookup afterwards
 * only reads them. Names are upper-cased with FileNameUpper, so that names differing only in case
 * share one distinct entry. Each distinct entry lists its targets, and index_ maps the upper-cased
 * name back to it. Known file ids also point at distinct entries, and the file name parts serve a
 * quick pre-check.
 */
#include "lockscan/TargetSet.h"

#include <algorithm>

namespace swt {

namespace {

// Starts at 1 and is atomic, so sets built on different threads still get different serials.
std::atomic<uint64_t> g_nextSerial{1};

std::wstring_view FilePart(std::wstring_view path) {
    // "C:\App\data.bin" gives "data.bin", "C:data.bin" gives "data.bin", and a name with neither
    // separator is returned whole.
    size_t cut = path.find_last_of(L"\\:");
    return cut == std::wstring_view::npos ? path : path.substr(cut + 1);
}

const std::vector<size_t>& NoTargets() {
    static const std::vector<size_t> none;
    return none;
}

}  // namespace

TTargetSet::TTargetSet(std::vector<std::wstring> names, std::vector<TFileId> ids)
    : names_(std::move(names)), serial_(g_nextSerial++) {
    // distinct_ is filled completely before index_ keeps views into it.
    std::unordered_map<std::wstring, size_t> index;
    for (size_t t = 0; t < names_.size(); ++t) {
        const std::wstring& name = names_[t];
        if (name.empty()) continue;
        std::wstring upper = FileNameUpper(name);
        // For names "a.txt" then "A.TXT", the second emplace finds distinct 0, which then lists
        // targets {0, 1}.
        auto [it, added] = index.emplace(upper, distinct_.size());
        if (added) {
            distinct_.push_back(std::move(upper));
            targetsOfDistinct_.emplace_back();
        }
        targetsOfDistinct_[it->second].push_back(t);
        fileParts_.insert(FileNameUpper(FilePart(name)));
        // ids may be shorter than names; targets past its end, or with index 0, get no id entry.
        if (t < ids.size() && ids[t].Known()) {
            ids_.emplace_back(ids[t], it->second);
            indexes_.push_back(ids[t].Index);
        }
    }
    std::sort(indexes_.begin(), indexes_.end());
    indexes_.erase(std::unique(indexes_.begin(), indexes_.end()), indexes_.end());
    for (size_t d = 0; d < distinct_.size(); ++d) index_.emplace(std::wstring_view(distinct_[d]), d);
}

int32_t TTargetSet::FindDistinct(std::wstring_view name) const {
    // With no names, this returns early and skips the upper-casing copy.
    if (index_.empty()) return -1;
    auto it = index_.find(FileNameUpper(name));
    return it == index_.end() ? -1 : static_cast<int32_t>(it->second);
}

int32_t TTargetSet::FindDistinctUpper(std::wstring_view upperName) const {
    auto it = index_.find(upperName);
    return it == index_.end() ? -1 : static_cast<int32_t>(it->second);
}

int32_t TTargetSet::FindDistinctById(const TFileId& id) const {
    if (!id.Known()) return -1;
    // A linear scan where the first equal id wins, so a file shared by several targets resolves to
    // the earliest one.
    for (const auto& [known, d] : ids_)
        if (known == id) return static_cast<int32_t>(d);
    return -1;
}

const std::vector<size_t>& TTargetSet::FindTargets(std::wstring_view name) const {
    const int32_t d = FindDistinct(name);
    return d < 0 ? NoTargets() : targetsOfDistinct_[static_cast<size_t>(d)];
}

bool TTargetSet::HasFileNamePart(std::wstring_view file) const {
    return !fileParts_.empty() && fileParts_.count(FileNameUpper(file)) != 0;
}

}  // namespace swt
