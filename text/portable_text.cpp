#include "text/portable_text.h"

#include <bit>
#include <cmath>
#include <cstdint>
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

// What printf's "%.2f" writes for a finite value >= 0, without printf: its floating-point code is a
// good share of what a short run executes, and under an emulator each instruction run the first
// time is translated first (docs/testing.md). The value is exactly m * 2^e with m < 2^53: its integer
// value is m >> -e and its fraction f / 2^-e, and a hundred times the fraction, rounded to the
// nearest integer and a tie to the even one (printf in the default rounding mode), needs 60 bits.
// Values of 2^63 and more are left to printf.
std::string TwoDecimals(double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const int field = static_cast<int>(bits >> 52) & 0x7FF;
  std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
  int exponent = -1074;
  if (field != 0) {
    mantissa |= std::uint64_t{1} << 52;
    exponent = field - 1075;
  }
  if (exponent > 10) {
    char digits[400];
    std::snprintf(digits, sizeof digits, "%.2f", value);
    return digits;
  }
  std::uint64_t whole = 0;
  std::uint64_t hundredths = 0;
  if (exponent >= 0) {
    whole = mantissa << exponent;
  } else if (exponent > -64) {
    const int shift = -exponent;
    const std::uint64_t low = (std::uint64_t{1} << shift) - 1;
    whole = mantissa >> shift;
    const std::uint64_t scaled = (mantissa & low) * 100;
    hundredths = scaled >> shift;
    const std::uint64_t rest = scaled & low;
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    // The parity of the whole number of hundredths is that of its last two digits.
    if (rest > half || (rest == half && (hundredths & 1) != 0)) ++hundredths;
    if (hundredths == 100) {
      ++whole;
      hundredths = 0;
    }
  }  // else below 2^-11: 0.00
  char digits[24];
  char* at = digits + sizeof digits;
  *--at = static_cast<char>('0' + hundredths % 10);
  *--at = static_cast<char>('0' + hundredths / 10);
  *--at = '.';
  do {
    *--at = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole != 0);
  return std::string(at, digits + sizeof digits);
}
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
  const std::string all = TwoDecimals(std::fabs(value));
  const std::size_t point = all.find('.');
  std::string whole = all.substr(0, point);
  const std::string fraction = all.substr(point + 1);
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
