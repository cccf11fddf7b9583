// Where the window's controls stand: kept in twips (1/1440 inch) and turned into pixels for the
// monitor's density, so the window keeps its proportions on a dense display.
#pragma once

namespace tolvex::win32 {

struct TwipsRect {
  int left, top, width, height;
};
struct PixelRect {
  int left, top, width, height;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

constexpr int kClientWidthTwips = 5310;
constexpr int kClientHeightTwips = 6045;
constexpr TwipsRect kList1Twips{60, 75, 5175, 840};
constexpr TwipsRect kCommand1Twips{45, 930, 5205, 345};
constexpr TwipsRect kPicture1Twips{60, 1320, 5175, 4215};
constexpr TwipsRect kLabel1Twips{105, 5685, 5055, 315};

// Font sizes in hundredths of a point.
constexpr int kFontCentipoints = 825;

// To the nearest pixel: 15 twips make one pixel at 96 dots per inch.
constexpr int TwipsToPixels(int twips, int dpi) { return (twips * dpi + 720) / 1440; }

// Each edge and size converted on its own, as the stored values are.
constexpr PixelRect ToPixels(const TwipsRect& r, int dpi) {
  return {TwipsToPixels(r.left, dpi), TwipsToPixels(r.top, dpi), TwipsToPixels(r.width, dpi),
          TwipsToPixels(r.height, dpi)};
}

// The font height for CreateFont: negative, the character height in pixels.
constexpr int FontHeight(int centipoints, int dpi) { return -((centipoints * dpi + 3600) / 7200); }

}  // namespace tolvex::win32
