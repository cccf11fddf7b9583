/*
 * Converts text between Windows-1252 bytes and UTF-16 through one shared table, and formats
 * doubles with two decimals in a configurable style. Both codec directions need the table only for
 * bytes 0x80..0x9F, since elsewhere byte and character have the same value. The formatter lets
 * snprintf round and print the magnitude, then regroups those digits and adds separators and sign
 * as text.
 */
#include "text/portable_text.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace tolvex {

namespace {
// Windows-1252 0x80..0x9F. The five bytes the code page leaves undefined map to the C1 control of
// the same value, as the system's own conversion does.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};
}  // namespace

Text Windows1252Codec::ToText(std::span<const std::uint8_t> bytes) const {
  Text text;
  text.reserve(bytes.size());
  for (std::uint8_t b : bytes) text.push_back(b >= 0x80 && b <= 0x9F ? kHigh[b - 0x80] : char16_t{b});
  return text;
}

std::string Windows1252Codec::FromText(const Text& text) const {
  std::string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    // A character outside the table, such as U+4E2D, becomes '?'; a surrogate pair gives two, one
    // per UTF-16 unit.
    char mapped = '?';
    for (int i = 0; i < 32; ++i) {
      if (kHigh[i] == c) {
        mapped = static_cast<char>(0x80 + i);
        break;
      }
    }
    out.push_back(mapped);
  }
  return out;
}

Text StyledNumberFormat::FormatTwoDecimals(double value) const {
  if (!std::isfinite(value)) return std::isnan(value) ? u"NaN" : (value < 0 ? u"-Infinity" : u"Infinity");
  // The largest finite double prints 309 whole digits, a point and two decimals, so 400 chars are
  // enough.
  char digits[400];
  std::snprintf(digits, sizeof digits, "%.2f", std::fabs(value));
  const std::string all(digits);
  const std::size_t point = all.find('.');
  std::string whole = all.substr(0, point);
  const std::string fraction = all.substr(point + 1);
  // The sign depends on the rounded digits: -0.001 prints as 0.00 and gets no minus.
  const bool negative = value < 0 && all.find_first_not_of("0.") != std::string::npos;

  // Group the whole part from the decimal point leftwards.
  Text grouped;
  if (whole == "0" && !style_.leadingZero) whole.clear();
  {
    std::vector<Text> groups;
    std::size_t end = whole.size();
    std::size_t g = 0;
    while (end > 0) {
      int size = style_.grouping.empty() ? 0 : style_.grouping[std::min(g, style_.grouping.size() - 1)];
      // Taking the rest once it is no longer than the group avoids an empty leading group: with
      // sizes {3, 2}, 1234567 splits into 567, 34, 12 and stops. A zero or negative size also ends
      // the grouping.
      if (size <= 0 || static_cast<std::size_t>(size) >= end) {
        groups.emplace_back(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(end));
        break;
      }
      groups.emplace_back(whole.begin() + static_cast<std::ptrdiff_t>(end - static_cast<std::size_t>(size)),
                          whole.begin() + static_cast<std::ptrdiff_t>(end));
      end -= static_cast<std::size_t>(size);
      ++g;
    }
    for (auto it = groups.rbegin(); it != groups.rend(); ++it) {
      if (it != groups.rbegin()) grouped += style_.groupSeparator;
      grouped += *it;
    }
  }
  Text number = grouped + style_.decimalSeparator + Text(fraction.begin(), fraction.end());
  if (!negative) return number;
  switch (style_.negativeOrder) {
    case 0: return u"(" + number + u")";
    case 2: return u"- " + number;
    case 3: return number + u"-";
    case 4: return number + u" -";
    default: return u"-" + number;
  }
}

}  // namespace tolvex
