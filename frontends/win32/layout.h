// The window's design at the monitor's density, with the Win32 font height.
#pragma once

#include "frontends/window/design.h"

namespace tolvex::win32 {

using ui::kClientHeightTwips;
using ui::kClientWidthTwips;
using ui::kCommand1Twips;
using ui::kFontCentipoints;
using ui::kLabel1Twips;
using ui::kList1Twips;
using ui::kPicture1Twips;
using ui::PixelRect;
using ui::ToPixels;
using ui::TwipsRect;
using ui::TwipsToPixels;

// The font height for CreateFont: negative, the character height in pixels.
constexpr int FontHeight(int centipoints, int dpi) { return -((centipoints * dpi + 3600) / 7200); }

}  // namespace tolvex::win32
