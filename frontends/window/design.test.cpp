// The design's twips at the densities a desktop is commonly set to, and the link's colour rule.
#include "frontends/window/design.h"

#include <gtest/gtest.h>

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

TEST(Design, TheLinkIsDarkBlueUnlessHighContrastIsOn) {
  const Rgb hotTrack{0x80, 0xFF, 0xFF};
  EXPECT_EQ(LinkColour(false, hotTrack), (Rgb{0, 0, 128}));
  EXPECT_EQ(LinkColour(true, hotTrack), hotTrack);
}

}  // namespace
}  // namespace tolvex::ui
