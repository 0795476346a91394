// Built into swt_updater_seam, which only test programs link.
#include <mutex>

#include "updater/CopySeam.h"

namespace swt {

namespace {

// Each hook's std::function sits behind its own lock, so installing or clearing it cannot race a
// call from another copy thread.
std::mutex g_stepLock;
std::function<void(TCopyStep, const std::wstring&)> g_watch;

std::mutex g_refuseLock;
std::function<DWORD(const std::wstring&, const std::wstring&)> g_refuse;

// This is the plain function installed as the pointer; it calls watch under the lock, so calls
// from several threads never overlap.
void Watch(TCopyStep step, const std::wstring& path) {
    std::lock_guard<std::mutex> lock(g_stepLock);
    if (g_watch) g_watch(step, path);
}

DWORD Refuse(const std::wstring& from, const std::wstring& to) {
    std::lock_guard<std::mutex> lock(g_refuseLock);
    return g_refuse ? g_refuse(from, to) : 0;
}

}  // namespace

TWatchCopySteps::TWatchCopySteps(std::function<void(TCopyStep, const std::wstring&)> watch) {
    {
        std::lock_guard<std::mutex> lock(g_stepLock);
        g_watch = std::move(watch);
    }
    // The pointer is set only after watch is stored, so the first step it delivers already reaches
    // watch.
    detail::SetCopyStepFn(&Watch);
}

TWatchCopySteps::~TWatchCopySteps() {
    // The hook is unhooked first; a call that loaded the pointer earlier either finishes before
    // the clear or then finds g_watch empty.
    detail::SetCopyStepFn(nullptr);
    std::lock_guard<std::mutex> lock(g_stepLock);
    g_watch = nullptr;
}

TRefuseRenames::TRefuseRenames(std::function<DWORD(const std::wstring&, const std::wstring&)> refuse) {
    {
        std::lock_guard<std::mutex> lock(g_refuseLock);
        g_refuse = std::move(refuse);
    }
    detail::SetRenameRefusalFn(&Refuse);
}

TRefuseRenames::~TRefuseRenames() {
    detail::SetRenameRefusalFn(nullptr);
    std::lock_guard<std::mutex> lock(g_refuseLock);
    g_refuse = nullptr;
}

}  // namespace swt
