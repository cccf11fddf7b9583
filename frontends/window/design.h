// The window's design, shared by every toolkit's window: the texts, the web address and the
// control rectangles in twips (1/1440 inch), turned into pixels for the screen's density.
#pragma once

#include <cstdint>

namespace tolvex::ui {

inline constexpr char16_t kCaption[] = u"Drive Tolvex Utility";
// The title of the program's message boxes: the program's name, which is also the caption.
inline constexpr char16_t kProgramTitle[] = u"Drive Tolvex Utility";
inline constexpr char16_t kButtonCaption[] = u"Get Drive Tolvex";
// The project's address, set when the build is configured (TOLVEX_HOMEPAGE); until there is one,
// the documentation shipped with the program. A bare file name is a file beside the program.
inline constexpr char16_t kWebAddress[] = u"" TOLVEX_LINK_ADDRESS;

struct TwipsRect {
  int left, top, width, height;
};
struct PixelRect {
  int left, top, width, height;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

inline constexpr int kClientWidthTwips = 5310;
inline constexpr int kClientHeightTwips = 6045;
inline constexpr TwipsRect kList1Twips{60, 75, 5175, 840};
inline constexpr TwipsRect kCommand1Twips{45, 930, 5205, 345};
inline constexpr TwipsRect kPicture1Twips{60, 1320, 5175, 4215};
inline constexpr TwipsRect kLabel1Twips{105, 5685, 5055, 315};

// Every font of the window is 8.25 points, in hundredths of a point.
inline constexpr int kFontCentipoints = 825;

// A font of the design: its face, its weight (400 regular, 600 semibold, 700 bold) and underline.
// `family` is the face's family, for a system that names weights within a family rather than
// as faces of their own ("Segoe UI" with weight 600 for "Segoe UI Semibold").
struct FontDesign {
  const char16_t* face;
  const char16_t* family;
  int weight;
  bool underline;
};
// The window's font, which Picture1 draws in.
inline constexpr FontDesign kWindowFont{u"Segoe UI Semibold", u"Segoe UI", 600, false};
// List1 and Command1.
inline constexpr FontDesign kControlFont{u"Segoe UI", u"Segoe UI", 700, false};
// Label1.
inline constexpr FontDesign kLinkFont{u"Segoe UI", u"Segoe UI", 700, true};

// To the nearest pixel: 15 twips make one pixel at 96 dots per inch.
constexpr int TwipsToPixels(int twips, double dotsPerInch) {
  const double pixels = twips * dotsPerInch / 1440.0;
  return static_cast<int>(pixels < 0 ? pixels - 0.5 : pixels + 0.5);
}

// Each edge and size converted on its own, as the stored values are, so 96 gives the designer's
// pixel values exactly.
constexpr PixelRect ToPixels(const TwipsRect& r, double dotsPerInch) {
  return {TwipsToPixels(r.left, dotsPerInch), TwipsToPixels(r.top, dotsPerInch),
          TwipsToPixels(r.width, dotsPerInch), TwipsToPixels(r.height, dotsPerInch)};
}

struct Rgb {
  std::uint8_t red, green, blue;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The WCAG relative luminance of an sRGB colour (0 for black, 1 for white), and the contrast
// ratio of two colours, (lighter + 0.05) / (darker + 0.05): 1 (the same) to 21 (black on white).
double RelativeLuminance(Rgb colour);
double ContrastRatio(Rgb a, Rgb b);
// What text that has to be read needs against its background (WCAG level AA for normal text).
inline constexpr double kReadableContrast = 4.5;

// Label1's text colour on `background`, the colour it is drawn on: the design's dark blue where it
// reads, else the colour scheme's own link (hot-track) colour where that reads, else black or
// white, whichever stands out more (one of them always reaches 4.58:1). A dark scheme's grey would
// swallow the dark blue. With high contrast on, the user chose the scheme's colours: its link
// colour comes first and the design's is not asked.
Rgb LinkColour(bool highContrast, Rgb schemeLink, Rgb background);
inline constexpr Rgb kLinkDarkBlue{0, 0, 128};
// The background the design was drawn on (the classic button face), taken when the desktop cannot
// be asked.
inline constexpr Rgb kDesignBackground{240, 240, 240};

// The name the report panel, Picture1, gives itself to screen readers: it has no caption of its own.
inline constexpr char16_t kReportPanelName[] = u"Report";

}  // namespace tolvex::ui
