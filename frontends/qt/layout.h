// Where the window's controls stand. Positions are kept in twips (1/1440 inch) and turned into
// pixels for the screen's density, so the window keeps its proportions on a dense display.
#pragma once

#include <QRect>
#include <QSize>

#include "frontends/window/design.h"

namespace tolvex::qt {

using ui::kClientHeightTwips;
using ui::kClientWidthTwips;
using ui::kCommand1Twips;
using ui::kLabel1Twips;
using ui::kList1Twips;
using ui::kPicture1Twips;
using ui::TwipsRect;
using ui::TwipsToPixels;

struct WindowLayout {
  QSize client;
  QRect list1, command1, picture1, label1;
};

// The client area and the four control rectangles at `dotsPerInch`. Each edge and size is
// converted on its own, as the stored values are, so 96 gives the designer's pixel values.
WindowLayout LayoutForDpi(double dotsPerInch);

}  // namespace tolvex::qt
