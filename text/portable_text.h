// Portable implementations of the two text pieces: the Windows-1252 code page (what an English
// Windows uses for narrow text, one character per byte) and a number style given field by field,
// so each platform only has to read its user's settings into a NumberStyle.
#pragma once

#include <vector>

#include "platform/text.h"

namespace tolvex {

class Windows1252Codec final : public AnsiCodec {
 public:
  Text ToText(std::span<const std::uint8_t> bytes) const override;
  std::string FromText(const Text& text) const override;
};

struct NumberStyle {
  Text decimalSeparator = u".";
  Text groupSeparator = u",";
  // Group sizes from the decimal point leftwards; the last one repeats. Empty: no grouping.
  std::vector<int> grouping{3};
  bool leadingZero = true;
  // Windows' negative number orders: 0 "(1.1)", 1 "-1.1", 2 "- 1.1", 3 "1.1-", 4 "1.1 -".
  int negativeOrder = 1;

  static NumberStyle EnglishUnitedStates() { return {}; }
};

class StyledNumberFormat final : public NumberFormat {
 public:
  explicit StyledNumberFormat(NumberStyle style) : style_(std::move(style)) {}
  Text FormatTwoDecimals(double value) const override;
  const NumberStyle& Style() const { return style_; }

 private:
  NumberStyle style_;
};

}  // namespace tolvex
