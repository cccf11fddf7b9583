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
  // The unit is the largest power of 1000 not above the count, up to peta; the figure its first
  // three digits, cut, never rounded: a disk never shows more than it holds, and the peers print
  // the same figure ("[536 MB]" for 536,870,912 bytes, "[3.29 TB]" for 3,298,534,883,328).
  static constexpr char kPrefixes[] = "KMGTP";
  if (bytes < 1000) return "[" + std::to_string(bytes) + " B]";
  std::size_t unit = 0;
  std::uint64_t divisor = 1000;
  while (unit + 1 < sizeof kPrefixes - 1 && bytes / divisor >= 1000) {
    divisor *= 1000;
    ++unit;
  }
  const std::uint64_t whole = bytes / divisor;
  std::string text = "[" + std::to_string(whole);
  // Below 100 units the digits after the point: remainder * 10^n / divisor, which fits: the
  // remainder is below 10^15 and n at most 2.
  const int decimals = whole >= 100 ? 0 : whole >= 10 ? 1 : 2;
  if (decimals > 0) {
    const std::uint64_t scale = decimals == 1 ? 10 : 100;
    const std::uint64_t fraction = bytes % divisor * scale / divisor;
    char digits[4];
    std::snprintf(digits, sizeof digits, "%0*llu", decimals, static_cast<unsigned long long>(fraction));
    text += std::string(".") + digits;
  }
  return text + " " + kPrefixes[unit] + "B]";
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
  if (RotationRateReported(rate)) return std::to_string(rate) + " rpm";
  if (rate == 0) return "not reported";
  // A reserved value says nothing of the medium; it is shown as it stands.
  char text[48];
  std::snprintf(text, sizeof text, "not reported (reserved value 0x%04x)", static_cast<unsigned>(rate));
  return text;
}

std::string DriveText(const std::string& bytes) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  return ToUtf8(Windows1252Codec().ToText({data, bytes.size()}));
}

}  // namespace tolvex::identity
