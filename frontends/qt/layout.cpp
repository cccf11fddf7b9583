#include "frontends/qt/layout.h"

namespace tolvex::qt {

namespace {

QRect ToQRect(const ui::TwipsRect& r, double dotsPerInch) {
  const ui::PixelRect p = ui::ToPixels(r, dotsPerInch);
  return {p.left, p.top, p.width, p.height};
}

}  // namespace

WindowLayout LayoutForDpi(double dotsPerInch) {
  return {QSize(ui::TwipsToPixels(ui::kClientWidthTwips, dotsPerInch),
                ui::TwipsToPixels(ui::kClientHeightTwips, dotsPerInch)),
          ToQRect(ui::kList1Twips, dotsPerInch), ToQRect(ui::kCommand1Twips, dotsPerInch),
          ToQRect(ui::kPicture1Twips, dotsPerInch), ToQRect(ui::kLabel1Twips, dotsPerInch)};
}

}  // namespace tolvex::qt
