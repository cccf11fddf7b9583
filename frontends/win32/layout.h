// The window's design at the monitor's density: the density itself, the fonts at that density and
// the controls placed from their twips.
#pragma once

// The core's headers come first: they bring the project's records, which the SDK would shadow.
#include "frontends/window/design.h"

#include <windows.h>

namespace tolvex::win32 {

// A Win32 window sends WM_DPICHANGED (0x02E0) only to a process that declares itself aware of
// per-monitor density; the SDK names it only for newer targets.
inline constexpr UINT kWmDpiChanged = 0x02E0;

// The font height for CreateFont: negative, the character height in pixels.
constexpr int FontHeight(int centipoints, int dpi) { return -((centipoints * dpi + 3600) / 7200); }

// The window's density: its monitor's from Windows 10 on, the desktop's before.
int WindowDpi(HWND hwnd);

// A system metric (SM_CXICON, SM_CXSMICON, ...) at `dpi`: the monitor's own from Windows 10 on,
// the desktop's scaled to `dpi` before.
int MetricForDpi(int index, int dpi);

// A font of the design at its size (8.25 points) at `dpi`. Windows names the semibold face as a
// family of its own, so the face is used as it is.
HFONT MakeFont(const ui::FontDesign& design, int dpi);

// Puts `control` at its design rectangle.
void Place(HWND control, const ui::TwipsRect& twips, int dpi);

// Sizes the window so that its client area is the design's at `dpi`, at `suggested` when the
// system proposed a rectangle (a move to another monitor), in place otherwise.
void ResizeToClient(HWND hwnd, DWORD style, DWORD exStyle, int dpi, const RECT* suggested);

}  // namespace tolvex::win32
