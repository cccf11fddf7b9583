#include "identity/text.h"

#include <cstdio>

#include "text/portable_text.h"
#include "text/utf8.h"

namespace tolvex::identity {

std::string GroupedDigits(std::uint64_t value) {
  std::string digits = std::to_string(value), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i != 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string DecimalSize(std::uint64_t bytes) {
  static constexpr char kPrefixes[] = " KMGTPE";
  std::size_t unit = 0;
  std::uint64_t divisor = 1;
  // A value that would round to 1000 of a unit is written in the next.
  while (unit + 1 < sizeof kPrefixes - 1 && static_cast<double>(bytes) / static_cast<double>(divisor) >= 999.5) {
    divisor *= 1000;
    ++unit;
  }
  if (unit == 0) {
    std::string text = "[";
    text += std::to_string(bytes);
    return text += " B]";
  }
  // Three significant digits, rounded half up; a carry into a fourth digit moves to the next
  // width (9.996 GB is "10.0 GB").
  const double value = static_cast<double>(bytes) / static_cast<double>(divisor);
  char text[32];
  const int decimals = value >= 99.95 ? 0 : value >= 9.995 ? 1 : 2;
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return std::string("[") + text + " " + kPrefixes[unit] + "B]";
}

std::string Hex(std::uint64_t value, int digits) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%0*llx", digits, static_cast<unsigned long long>(value));
  return text;
}

std::string HexDigits(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::uint8_t b : bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 0xF];
  }
  return text;
}

std::string WwnText(const WorldWideName& wwn) {
  char text[40];
  std::snprintf(text, sizeof text, "%x %06x %09llx", static_cast<unsigned>(wwn.naa), static_cast<unsigned>(wwn.oui),
                static_cast<unsigned long long>(wwn.id));
  return text;
}

std::string RotationRateText(std::uint16_t rate) {
  if (rate == 1) return "Solid State Device";
  if (rate > 0x0400 && rate != 0xFFFF) return std::to_string(rate) + " rpm";
  char text[24];
  std::snprintf(text, sizeof text, "Unknown (0x%04x)", static_cast<unsigned>(rate));
  return text;
}

std::string DriveText(const std::string& bytes) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  return ToUtf8(Windows1252Codec().ToText({data, bytes.size()}));
}

}  // namespace tolvex::identity
