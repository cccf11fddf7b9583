/*
 * Turns a design given in twips into window, control and font sizes at a given density. Newer
 * user32 functions are looked up by name at run time, and if one is absent the code falls back to
 * the desktop's density. The functions keep no state: the caller passes the density to each sizing
 * function, usually the value WindowDpi returned, and must call them again when it changes.
 */
#include "frontends/win32/layout.h"

namespace tolvex::win32 {

namespace {

// The per-monitor density functions exist from Windows 10 on; older systems get the desktop's.
using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using AdjustWindowRectExForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
using GetSystemMetricsForDpiFn = int(WINAPI*)(int, UINT);

template <typename Fn>
Fn User32Function(const char* name) {
  // user32 is already loaded by the direct calls here, so the handle needs no release. A null
  // result means the function is not exported, and callers must test for it.
  HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
  return user32 ? reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(user32, name))) : nullptr;
}

}  // namespace

int WindowDpi(HWND hwnd) {
  if (auto fn = User32Function<GetDpiForWindowFn>("GetDpiForWindow")) {
    UINT dpi = fn(hwnd);
    if (dpi != 0) return static_cast<int>(dpi);
  }
  HDC dc = ::GetDC(hwnd);
  int dpi = ::GetDeviceCaps(dc, LOGPIXELSY);
  ::ReleaseDC(hwnd, dc);
  // 96 is Windows' density at 100 % scaling.
  return dpi > 0 ? dpi : 96;
}

int MetricForDpi(int index, int dpi) {
  if (auto fn = User32Function<GetSystemMetricsForDpiFn>("GetSystemMetricsForDpi"))
    return fn(index, static_cast<UINT>(dpi));
  HDC screen = ::GetDC(nullptr);
  const int desktop = ::GetDeviceCaps(screen, LOGPIXELSY);
  ::ReleaseDC(nullptr, screen);
  // MulDiv rounds to the nearest whole: an icon of 32 pixels on a 96 dpi desktop becomes 48 at
  // 144.
  return ::MulDiv(::GetSystemMetrics(index), dpi, desktop > 0 ? desktop : 96);
}

// The caller owns the font and must free it with DeleteObject.
HFONT MakeFont(const ui::FontDesign& design, int dpi) {
  return ::CreateFontW(FontHeight(ui::kFontCentipoints, dpi), 0, 0, 0, design.weight, FALSE,
                       design.underline ? TRUE : FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                       reinterpret_cast<const wchar_t*>(design.face));
}

void Place(HWND control, const ui::TwipsRect& twips, int dpi) {
  const ui::PixelRect r = ui::ToPixels(twips, dpi);
  ::SetWindowPos(control, nullptr, r.left, r.top, r.width, r.height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void ResizeToClient(HWND hwnd, DWORD style, DWORD exStyle, int dpi, const RECT* suggested) {
  const int width = ui::TwipsToPixels(ui::kClientWidthTwips, dpi);
  const int height = ui::TwipsToPixels(ui::kClientHeightTwips, dpi);
  RECT frame{0, 0, width, height};
  if (auto adjust = User32Function<AdjustWindowRectExForDpiFn>("AdjustWindowRectExForDpi"))
    adjust(&frame, style, FALSE, exStyle, static_cast<UINT>(dpi));
  else
    ::AdjustWindowRectEx(&frame, style, FALSE, exStyle);
  // Of `suggested`, the left and top are used; the size comes from the design.
  UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | (suggested ? 0 : SWP_NOMOVE);
  ::SetWindowPos(hwnd, nullptr, suggested ? suggested->left : 0, suggested ? suggested->top : 0,
                 frame.right - frame.left, frame.bottom - frame.top, flags);
  // A frame that came out a pixel off (menus, themes) is corrected from the client area itself.
  RECT client{};
  ::GetClientRect(hwnd, &client);
  // A client area one pixel short gives dx = 1, and the window grows by that pixel.
  const int dx = width - client.right;
  const int dy = height - client.bottom;
  if (dx != 0 || dy != 0) {
    RECT window{};
    ::GetWindowRect(hwnd, &window);
    ::SetWindowPos(hwnd, nullptr, 0, 0, window.right - window.left + dx, window.bottom - window.top + dy,
                   SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
  }
}

}  // namespace tolvex::win32
