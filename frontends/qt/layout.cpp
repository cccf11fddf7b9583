#include "frontends/qt/layout.h"

namespace tolvex::qt {

namespace {

QRect ToQRect(const TwipsRect& r, double dotsPerInch) {
  const ui::PixelRect p = ui::ToPixels(r, dotsPerInch);
  return {p.left, p.top, p.width, p.height};
}

}  // namespace

WindowLayout LayoutForDpi(double dotsPerInch) {
  return {QSize(TwipsToPixels(kClientWidthTwips, dotsPerInch), TwipsToPixels(kClientHeightTwips, dotsPerInch)),
          ToQRect(kList1Twips, dotsPerInch), ToQRect(kCommand1Twips, dotsPerInch),
          ToQRect(kPicture1Twips, dotsPerInch), ToQRect(kLabel1Twips, dotsPerInch)};
}

}  // namespace tolvex::qt
