/*
 * Checks the code page in both directions and the number format under several styles, comparing
 * whole strings. The cases sit at the edges: bytes around the remapped range, values whose
 * rounding adds a digit or leaves zero, and styles that change one or several fields from the
 * defaults.
 */
#include "text/portable_text.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tolvex
