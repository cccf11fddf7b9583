// Where the window's controls stand. Positions are kept in twips (1/1440 inch) and turned into
// pixels for the screen's density, so the window keeps its proportions on a dense display.
#pragma once

#include <QRect>
#include <QSize>

namespace tolvex::qt {

struct TwipsRect {
  int left, top, width, height;
};

// The stored layout, in twips.
constexpr int kClientWidthTwips = 5310;
constexpr int kClientHeightTwips = 6045;
constexpr TwipsRect kList1Twips{60, 75, 5175, 840};
constexpr TwipsRect kCommand1Twips{45, 930, 5205, 345};
constexpr TwipsRect kPicture1Twips{60, 1320, 5175, 4215};
constexpr TwipsRect kLabel1Twips{105, 5685, 5055, 315};

struct WindowLayout {
  QSize client;
  QRect list1, command1, picture1, label1;
};

// Twips to pixels at `dotsPerInch`, to the nearest pixel (15 twips per pixel at 96).
int TwipsToPixels(int twips, double dotsPerInch);

// The client area and the four control rectangles at `dotsPerInch`. Each edge and size is
// converted on its own, as the stored values are, so 96 gives the designer's pixel values.
WindowLayout LayoutForDpi(double dotsPerInch);

}  // namespace tolvex::qt
