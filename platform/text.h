// Text and the two text services every platform supplies: the ANSI conversion and the regional
// number style. Both are passed in, so tests pin them and each platform supplies its own.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tolvex {

// Wide-character text, UTF-16 as on Windows. U+0000 characters are kept inside it.
using Text = std::u16string;

// Conversion between bytes and text through the system's ANSI code page.
class AnsiCodec {
 public:
  virtual ~AnsiCodec() = default;
  virtual Text ToText(std::span<const std::uint8_t> bytes) const = 0;
  // Characters the code page cannot hold become '?'.
  virtual std::string FromText(const Text& text) const = 0;
};

// Formats a number with exactly two decimal places in the user's regional style.
class NumberFormat {
 public:
  virtual ~NumberFormat() = default;
  virtual Text FormatTwoDecimals(double value) const = 0;
};

}  // namespace tolvex
