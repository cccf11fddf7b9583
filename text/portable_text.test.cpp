#include "text/portable_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace tolvex {
namespace {

TEST(Windows1252, OneCharacterPerByte) {
  const Windows1252Codec codec;
  const std::vector<std::uint8_t> bytes = {'A', 0, 0x80, 0x81, 0x9F, 0xA0, 0xE9, 0xFF};
  const Text text = codec.ToText(bytes);
  // The explicit length keeps the zero character, which would otherwise end the literal.
  EXPECT_EQ(text, Text(u"A\0\u20AC\u0081\u0178\u00A0\u00E9\u00FF", 8));
  EXPECT_EQ(codec.FromText(text), std::string(bytes.begin(), bytes.end()));
  EXPECT_EQ(codec.FromText(u"\\\\.\\PHYSICALDRIVE7\u4E2D"), "\\\\.\\PHYSICALDRIVE7?");
}

TEST(StyledNumberFormat, EnglishUnitedStates) {
  const StyledNumberFormat f(NumberStyle::EnglishUnitedStates());
  struct Case {
    double value;
    const char16_t* text;
  };
  // 999.999 gains a digit in rounding and so needs a separator; -0.001 rounds to zero and loses
  // its sign.
  for (const Case& c : {Case{0, u"0.00"}, Case{0.5, u"0.50"}, Case{1863.0117, u"1,863.01"},
                        Case{1234567.891, u"1,234,567.89"}, Case{999.999, u"1,000.00"},
                        Case{-1.5, u"-1.50"}, Case{-0.001, u"0.00"}})
    EXPECT_EQ(f.FormatTwoDecimals(c.value), c.text) << c.value;
}

TEST(StyledNumberFormat, OtherStyles) {
  NumberStyle german;
  german.decimalSeparator = u",";
  german.groupSeparator = u".";
  EXPECT_EQ(StyledNumberFormat(german).FormatTwoDecimals(1863.0117), u"1.863,01");

  NumberStyle indian;  // 12,34,567.89: a group of three, then groups of two
  indian.grouping = {3, 2};
  EXPECT_EQ(StyledNumberFormat(indian).FormatTwoDecimals(1234567.891), u"12,34,567.89");

  NumberStyle plain;
  plain.grouping.clear();
  plain.leadingZero = false;
  plain.negativeOrder = 0;
  const StyledNumberFormat p(plain);
  EXPECT_EQ(p.FormatTwoDecimals(1234567.891), u"1234567.89");
  // With no leading zero the whole part is empty, so the text starts at the separator.
  EXPECT_EQ(p.FormatTwoDecimals(0.5), u".50");
  EXPECT_EQ(p.FormatTwoDecimals(-0.5), u"(.50)");

  NumberStyle trailing;
  trailing.groupSeparator = u"\u00A0";
  trailing.negativeOrder = 4;
  EXPECT_EQ(StyledNumberFormat(trailing).FormatTwoDecimals(-12345.678), u"12\u00A0345.68 -");
}

// The digits are printf's "%.2f" to the last one: ties of the binary value (0.125, 0.375), values
// just beside a tie (2.675 is 2.67499...), carries into the units, the smallest and largest
// values and, from a fixed seed, values of every magnitude.
TEST(StyledNumberFormat, DigitsAreThoseOfPrintf) {
  NumberStyle bare;
  bare.grouping.clear();
  const StyledNumberFormat f(bare);
  std::vector<double> values = {0.0, 0.005, 0.015, 0.125, 0.375, 0.625, 0.875, 1.005, 2.675, 0.995, 9.995,
                                99.995, 1e-320, 5e-324, 4.9e-4, 0.0049999999999999999, 1.0 / 3, 255.99,
                                4503599627370495.5, 9007199254740991.0, 9007199254740993.0, 1e18, 9.2e18,
                                9.3e18, 1.8e19, 1e300, 1.7976931348623157e308};
  for (int i = 0; i < 4096; ++i) values.push_back(i / 8.0 + 0.005 * (i % 3));
  std::mt19937_64 random(20270102);
  while (values.size() < 200000) {
    const double v = std::bit_cast<double>(random() & 0x7FFFFFFFFFFFFFFF);
    if (std::isfinite(v)) values.push_back(std::ldexp(v, 0));
    // Magnitudes where the two decimals matter, most of all.
    values.push_back(std::ldexp(static_cast<double>(random() >> 11), -static_cast<int>(random() % 64)));
  }
  for (const double v : values) {
    char expected[400];
    std::snprintf(expected, sizeof expected, "%.2f", v);
    const Text got = f.FormatTwoDecimals(v);
    ASSERT_EQ(std::string(got.begin(), got.end()), expected) << std::hexfloat << v;
  }
}

}  // namespace
}  // namespace tolvex
