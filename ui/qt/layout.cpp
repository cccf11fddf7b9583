/*
 * Scales the stored twips layout to whole pixels at a given density, passing each coordinate and
 * size through the same rounding function.
 */
#include "ui/qt/layout.h"

#include <cmath>

namespace tolvex::qt {

int TwipsToPixels(int twips, double dotsPerInch) {
  // 5310 twips at 96 dots per inch are 354 pixels; lround takes halves away from zero.
  return static_cast<int>(std::lround(static_cast<double>(twips) * dotsPerInch / 1440.0));
}

namespace {

QRect ToPixels(const TwipsRect& r, double dotsPerInch) {
  return {TwipsToPixels(r.left, dotsPerInch), TwipsToPixels(r.top, dotsPerInch),
          TwipsToPixels(r.width, dotsPerInch), TwipsToPixels(r.height, dotsPerInch)};
}

}  // namespace

WindowLayout LayoutForDpi(double dotsPerInch) {
  return {QSize(TwipsToPixels(kClientWidthTwips, dotsPerInch), TwipsToPixels(kClientHeightTwips, dotsPerInch)),
          ToPixels(kList1Twips, dotsPerInch), ToPixels(kCommand1Twips, dotsPerInch),
          ToPixels(kPicture1Twips, dotsPerInch), ToPixels(kLabel1Twips, dotsPerInch)};
}

}  // namespace tolvex::qt
