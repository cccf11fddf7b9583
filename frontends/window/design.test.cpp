// The design's twips at the densities a desktop is commonly set to, and the link's colour rule.
#include "frontends/window/design.h"

#include <gtest/gtest.h>

#include <vector>

namespace tolvex::ui {
namespace {

TEST(Design, TwipsBecomePixelsForTheDensity) {
  struct Case {
    double dpi;
    int clientWidth, clientHeight;
    PixelRect list1, command1, picture1, label1;
  };
  const Case cases[] = {
      // The designer's pixels.
      {96, 354, 403, {4, 5, 345, 56}, {3, 62, 347, 23}, {4, 88, 345, 281}, {7, 379, 337, 21}},
      {120, 443, 504, {5, 6, 431, 70}, {4, 78, 434, 29}, {5, 110, 431, 351}, {9, 474, 421, 26}},
      // 1.5 times: halves round away from zero (45 twips are 4.5 pixels, drawn as 5).
      {144, 531, 605, {6, 8, 518, 84}, {5, 93, 521, 35}, {6, 132, 518, 422}, {11, 569, 506, 32}},
      {192, 708, 806, {8, 10, 690, 112}, {6, 124, 694, 46}, {8, 176, 690, 562}, {14, 758, 674, 42}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dpi);
    EXPECT_EQ(TwipsToPixels(kClientWidthTwips, c.dpi), c.clientWidth);
    EXPECT_EQ(TwipsToPixels(kClientHeightTwips, c.dpi), c.clientHeight);
    EXPECT_EQ(ToPixels(kList1Twips, c.dpi), c.list1);
    EXPECT_EQ(ToPixels(kCommand1Twips, c.dpi), c.command1);
    EXPECT_EQ(ToPixels(kPicture1Twips, c.dpi), c.picture1);
    EXPECT_EQ(ToPixels(kLabel1Twips, c.dpi), c.label1);
  }
}

// The WCAG figures the rule is measured in: the extremes, and the greys on either side of 4.5:1
// on white.
TEST(Design, ContrastIsMeasuredAsWcagMeasuresIt) {
  constexpr Rgb black{0, 0, 0};
  constexpr Rgb white{255, 255, 255};
  EXPECT_DOUBLE_EQ(RelativeLuminance(black), 0.0);
  EXPECT_DOUBLE_EQ(RelativeLuminance(white), 1.0);
  EXPECT_DOUBLE_EQ(ContrastRatio(black, white), 21.0);
  EXPECT_DOUBLE_EQ(ContrastRatio(white, black), 21.0);
  EXPECT_DOUBLE_EQ(ContrastRatio(Rgb{9, 134, 211}, Rgb{9, 134, 211}), 1.0);
  EXPECT_NEAR(ContrastRatio(Rgb{118, 118, 118}, white), 4.54, 0.005);
  EXPECT_NEAR(ContrastRatio(Rgb{119, 119, 119}, white), 4.48, 0.005);
  // Green weighs most, blue least.
  EXPECT_NEAR(RelativeLuminance(Rgb{0, 255, 0}), 0.7152, 1e-9);
  EXPECT_NEAR(RelativeLuminance(Rgb{0, 0, 255}), 0.0722, 1e-9);
  EXPECT_NEAR(ContrastRatio(kLinkDarkBlue, kDesignBackground), 14.05, 0.005);
}

TEST(Design, TheLinkReadsOnEveryBackground) {
  struct Case {
    const char* scheme;
    Rgb background, schemeLink;
    bool highContrast;
    Rgb expected;
  };
  const Case cases[] = {
      {"light", kDesignBackground, {0, 102, 204}, false, kLinkDarkBlue},
      {"white", {255, 255, 255}, {0, 0, 255}, false, kLinkDarkBlue},
      {"dark, the scheme's link reads (7.3:1)", {34, 32, 32}, {102, 179, 255}, false, {102, 179, 255}},
      {"dark, the scheme's link does not (4.1:1)", {34, 32, 32}, {9, 134, 211}, false, {255, 255, 255}},
      {"dark grey, a dark blue link", {53, 53, 53}, {42, 130, 218}, false, {255, 255, 255}},
      {"mid grey: neither blue, black stands out more", {127, 127, 127}, {0, 0, 255}, false, {0, 0, 0}},
      {"a dark blue background", {0, 0, 128}, {255, 255, 0}, false, {255, 255, 0}},
      {"high contrast black", {0, 0, 0}, {255, 255, 0}, true, {255, 255, 0}},
      {"high contrast white: the scheme's link, not the design's", {255, 255, 255}, {0, 0, 159}, true, {0, 0, 159}},
      {"high contrast, its link unreadable", {0, 0, 0}, {0, 0, 128}, true, {255, 255, 255}},
      {"just readable (4.54:1)", {255, 255, 255}, {118, 118, 118}, true, {118, 118, 118}},
      {"just not (4.48:1)", {255, 255, 255}, {119, 119, 119}, true, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scheme);
    const Rgb link = LinkColour(c.highContrast, c.schemeLink, c.background);
    EXPECT_EQ(link, c.expected) << int(link.red) << "," << int(link.green) << "," << int(link.blue);
  }
}

// Whatever the scheme, the link reads: every grey and the corners of the colour cube as the
// background, with links that read and that do not.
TEST(Design, NoBackgroundSwallowsTheLink) {
  std::vector<Rgb> backgrounds;
  auto channel = [](int value) { return static_cast<std::uint8_t>(value); };
  for (int grey = 0; grey < 256; ++grey) backgrounds.push_back(Rgb{channel(grey), channel(grey), channel(grey)});
  for (int corner = 0; corner < 27; ++corner)
    backgrounds.push_back(Rgb{channel(corner % 3 * 127), channel(corner / 3 % 3 * 127), channel(corner / 9 * 127)});
  for (const Rgb background : backgrounds)
    for (const Rgb scheme : {Rgb{0, 0, 128}, Rgb{9, 134, 211}, Rgb{255, 255, 0}, Rgb{128, 128, 128}, background})
      for (const bool highContrast : {false, true})
        EXPECT_GE(ContrastRatio(LinkColour(highContrast, scheme, background), background), kReadableContrast)
            << int(background.red) << "," << int(background.green) << "," << int(background.blue);
}

}  // namespace
}  // namespace tolvex::ui
