#include "frontends/window/design.h"

#include <cmath>

namespace tolvex::ui {

namespace {

// An sRGB channel as linear light.
double Linear(std::uint8_t channel) {
  const double c = channel / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

}  // namespace

double RelativeLuminance(Rgb colour) {
  return 0.2126 * Linear(colour.red) + 0.7152 * Linear(colour.green) + 0.0722 * Linear(colour.blue);
}

double ContrastRatio(Rgb a, Rgb b) {
  const double la = RelativeLuminance(a);
  const double lb = RelativeLuminance(b);
  return la > lb ? (la + 0.05) / (lb + 0.05) : (lb + 0.05) / (la + 0.05);
}

Rgb LinkColour(bool highContrast, Rgb schemeLink, Rgb background) {
  if (!highContrast && ContrastRatio(kLinkDarkBlue, background) >= kReadableContrast) return kLinkDarkBlue;
  if (ContrastRatio(schemeLink, background) >= kReadableContrast) return schemeLink;
  constexpr Rgb black{0, 0, 0};
  constexpr Rgb white{255, 255, 255};
  return ContrastRatio(black, background) >= ContrastRatio(white, background) ? black : white;
}

}  // namespace tolvex::ui
