// Where the window's controls stand. Positions are kept in twips (1/1440 inch) and turned into
// pixels for the screen's density, so the window keeps its proportions on a dense display.
#pragma once

#include <QRect>
#include <QSize>

#include "frontends/window/design.h"

namespace tolvex::qt {

struct WindowLayout {
  QSize client;
  QRect list1, command1, picture1, label1;
};

// The client area and the four control rectangles at `dotsPerInch`, as the shared design converts
// them.
WindowLayout LayoutForDpi(double dotsPerInch);

}  // namespace tolvex::qt
