// A picture of a window as the screen shows it (frame and caption included), written as a 24-bit
// BMP file; the scripts that make the pictures of docs/ turn it into PNG.
#pragma once
#include <windows.h>

#include <string>

#include "base/DibSection.h"
#include "base/UniqueHandle.h"

namespace swt {

inline bool WriteBmp(const std::wstring& path, HWND window) {
    RECT wr;
    ::GetWindowRect(window, &wr);
    const int w = wr.right - wr.left, h = wr.bottom - wr.top;
    WindowDc whole(window, WindowDc::WholeWindow);
    HDC src = whole.get();
    if (!src) return false;
    void* bits = nullptr;
    const BITMAPINFO bi = DibInfo(w, h, 24, DibRows::BottomUp);  // as the file stores it
    UniqueBitmap section = CreateDibSection(src, w, h, 24, &bits, DibRows::BottomUp);
    UniqueMemDc mem(::CreateCompatibleDC(src));
    {
        SelectGuard sel(mem.get(), section.get());
        ::BitBlt(mem.get(), 0, 0, w, h, src, 0, 0, SRCCOPY);
    }
    ::GdiFlush();
    const DWORD stride = (static_cast<DWORD>(w) * 3 + 3) & ~3u, size = stride * static_cast<DWORD>(h);
    BITMAPFILEHEADER fh{};
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof fh + sizeof bi.bmiHeader;
    fh.bfSize = fh.bfOffBits + size;
    UniqueFile f(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    if (!f) return false;
    DWORD n = 0;
    ::WriteFile(f.get(), &fh, sizeof fh, &n, nullptr);
    ::WriteFile(f.get(), &bi.bmiHeader, sizeof bi.bmiHeader, &n, nullptr);
    ::WriteFile(f.get(), bits, size, &n, nullptr);
    return true;
}

}  // namespace swt
