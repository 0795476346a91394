// What the benchmark programs share: a clock in milliseconds, the median of runs, fresh job names.
#pragma once
#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace swt::bench {

using Clock = std::chrono::steady_clock;

inline double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The median of runs taken side by side, so that other work on the machine spoils pairs, not figures.
inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// A new GUID in braces, as job and record names are.
inline std::wstring NewGuid() {
    GUID g;
    ::CoCreateGuid(&g);
    wchar_t text[64];
    ::StringFromGUID2(g, text, 64);
    return text;
}

}  // namespace swt::bench
