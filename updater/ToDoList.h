// The to-do list: one entry per file of the update job, in job order.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "lockscan/ProcessLockList.h"
#include "updater/FileReplace.h"

namespace swt {

class TToDoList;

// One file to put into place. Creating an entry appends it to its list and looks at once for
// the processes that hold its destination open.
class TUpdateItem {
public:
    // Appends a new entry to toDoList (which owns it) and refreshes its locks; with refresh false
    // the caller hands the entry its locks (TakeLocks) after scanning many entries at once.
    static TUpdateItem& Create(TToDoList* toDoList, std::wstring source, std::wstring dest, bool refresh = true);
    ~TUpdateItem();
    TUpdateItem(const TUpdateItem&) = delete;
    TUpdateItem& operator=(const TUpdateItem&) = delete;

    // Scans which processes hold the destination open.
    void RefreshLocks();
    // The same with a list scanned by the caller (a batch scan for many entries): the entry keeps
    // locks (none for a done entry). The updater's own process is dropped from the list: it is
    // never a holder to show or to close.
    void TakeLocks(std::unique_ptr<TProcessLockList> locks);

    TToDoList* FToDoList;  // not owned
    std::wstring FSource;
    std::wstring FDest;
    bool FDone = false;
    // The processes that held the destination at the last refresh; none when nobody did.
    std::unique_ptr<TProcessLockList> FLocks;
    // The run has logged that nobody it can show holds this entry's destination (once per run).
    bool FNoHolderLogged = false;
    // How the last attempt to put the file in place ended, and whether a failure that is no lock
    // has been logged (once per run).
    TPlaceResult FLastPlace;
    // The new file kept whole next to the destination while the destination is held.
    TKeptCopy FKeptCopy;
    bool FFailureLogged = false;
    // FSource and FDest in one spelling (ComparablePath), for telling whether two entries name
    // one file.
    std::wstring FSourceKey;
    std::wstring FDestKey;
    // All or nothing: an entry earlier in the job puts its file at the same destination, so this
    // one makes no copy of its own and is done with the sweep.
    bool FSuperseded = false;
    // The entry's number in the job ("<n>_Source"); the record of what is left keeps it.
    int FNumber = 0;

private:
    friend class TToDoList;
    TUpdateItem(TToDoList* toDoList, std::wstring source, std::wstring dest);
    // The entry's keys are counted among the list's pending ones (until it is in place or leaves).
    bool pending_ = false;
};

// Owns its entries: removing an entry destroys it.
class TToDoList {
public:
    TToDoList();
    TToDoList(const TToDoList&) = delete;
    TToDoList& operator=(const TToDoList&) = delete;

    size_t Count() const { return items_.size(); }
    TUpdateItem& operator[](size_t i) const { return *items_[i]; }
    void Delete(size_t i);
    // Removes the entry (it is destroyed); looks from the end, where a pass takes its entries.
    void Remove(const TUpdateItem& entry);
    // Removes the copies kept beside the destinations of the entries left (the job ends).
    void DiscardKeptCopies();

    // The entry's file is in place (copied, or its source was its destination): its destination
    // holds a file of the installation from now on, which no later entry may delete as its source.
    void NotePlaced(TUpdateItem& entry);
    // Whether the entry's source must stay once the entry is done: another entry not yet done
    // copies from it or replaces it, or it is a destination already in place. Counted as entries
    // come and go, so a pass over many entries costs no more per entry than a few look-ups.
    bool SourceStillNeeded(const TUpdateItem& entry) const;

    // The updater's own process, which the entries' lock lists leave out.
    uint32_t FOwnProcessId;

private:
    friend class TUpdateItem;
    void Uncount(TUpdateItem& entry);
    std::vector<std::unique_ptr<TUpdateItem>> items_;
    // ComparablePath of every destination in place.
    std::unordered_set<std::wstring> placed_;
    // How many entries not yet in place name each ComparablePath as their source or destination.
    std::unordered_map<std::wstring, size_t> pending_;
};

}  // namespace swt
