#include "updater/ToDoList.h"

#include <windows.h>


#include "lockscan/FileInUse_Tools.h"
#include "base/PathName.h"
#include "base/TextCompare.h"

namespace swt {

namespace {

// ComparablePath, without asking the file system for long names where the path cannot hold a short
// one (the system's short names all carry a '~'): a job of thousands of entries would otherwise
// look up every part of every path twice before its first copy.
std::wstring KeyOf(const std::wstring& path) {
    if (path.find(L'~') != std::wstring::npos) return ComparablePath(path);
    const std::wstring extended = ExtendedPath(path);
    return UpperText(extended.empty() ? path : extended);
}

}  // namespace

TUpdateItem::TUpdateItem(TToDoList* toDoList, std::wstring source, std::wstring dest)
    : FToDoList(toDoList),
      FSource(std::move(source)),
      FDest(std::move(dest)),
      FSourceKey(KeyOf(FSource)),
      FDestKey(KeyOf(FDest)) {}

TUpdateItem& TUpdateItem::Create(TToDoList* toDoList, std::wstring source, std::wstring dest, bool refresh) {
    std::unique_ptr<TUpdateItem> item(new TUpdateItem(toDoList, std::move(source), std::move(dest)));
    TUpdateItem& entry = *item;
    toDoList->items_.push_back(std::move(item));
    for (const std::wstring* key : {&entry.FSourceKey, &entry.FDestKey})
        if (!key->empty()) ++toDoList->pending_[*key];
    entry.pending_ = true;
    if (refresh) entry.RefreshLocks();
    return entry;
}

TUpdateItem::~TUpdateItem() = default;

void TUpdateItem::RefreshLocks() {
    FLocks.reset();
    TakeLocks(FDone ? nullptr : GetLockingProcesses(FDest));
}

void TUpdateItem::TakeLocks(std::unique_ptr<TProcessLockList> locks) {
    FLocks.reset();
    if (locks && FToDoList) {
        for (size_t i = locks->Count(); i-- > 0;)
            if ((*locks)[i].ProcessId == FToDoList->FOwnProcessId) locks->Delete(i);
    }
    if (!FDone && locks && locks->Count() > 0) FLocks = std::move(locks);
}

TToDoList::TToDoList() : FOwnProcessId(::GetCurrentProcessId()) {}

void TToDoList::Uncount(TUpdateItem& entry) {
    if (!entry.pending_) return;
    entry.pending_ = false;
    for (const std::wstring* key : {&entry.FSourceKey, &entry.FDestKey}) {
        if (key->empty()) continue;
        auto it = pending_.find(*key);
        if (it != pending_.end() && --it->second == 0) pending_.erase(it);
    }
}

void TToDoList::Delete(size_t i) {
    Uncount(*items_[i]);
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
}

void TToDoList::Remove(const TUpdateItem& entry) {
    for (size_t i = items_.size(); i-- > 0;)
        if (items_[i].get() == &entry) {
            Delete(i);
            return;
        }
}

void TToDoList::DiscardKeptCopies() {
    for (const auto& item : items_)
        if (!item->FDone) DiscardKeptCopy(item->FDest, item->FKeptCopy);
}

void TToDoList::NotePlaced(TUpdateItem& entry) {
    Uncount(entry);
    if (!entry.FDestKey.empty()) placed_.insert(entry.FDestKey);
}

bool TToDoList::SourceStillNeeded(const TUpdateItem& entry) const {
    const std::wstring& key = entry.FSourceKey;
    if (key.empty() || key == entry.FDestKey) return true;
    const auto it = pending_.find(key);
    // The entry itself names it once as its source while it is counted.
    const size_t others = it == pending_.end() ? 0 : it->second - (entry.pending_ ? 1 : 0);
    return others > 0 || placed_.count(key) > 0;
}

}  // namespace swt
