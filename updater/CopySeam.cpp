/*
 * Each seam is an atomic function pointer that stays null until a test installs one; each call
 * loads it once, so a hook removed meanwhile is never called through null.
 */
#include "updater/CopySeam.h"

#include <atomic>

namespace swt {

namespace {
std::atomic<detail::TCopyStepFn> g_step{nullptr};
std::atomic<detail::TRenameRefusalFn> g_refusal{nullptr};
}  // namespace

void NoteCopyStep(TCopyStep step, const std::wstring& path) {
    if (detail::TCopyStepFn fn = g_step.load()) fn(step, path);
}

DWORD RenameRefusedForTest(const std::wstring& from, const std::wstring& to) {
    detail::TRenameRefusalFn fn = g_refusal.load();
    return fn ? fn(from, to) : 0;
}

void detail::SetCopyStepFn(TCopyStepFn fn) { g_step = fn; }
void detail::SetRenameRefusalFn(TRenameRefusalFn fn) { g_refusal = fn; }

}  // namespace swt
