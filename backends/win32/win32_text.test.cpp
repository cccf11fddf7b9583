// The ANSI conversion and the number format on the system's own services.
#include "backends/win32/win32_text.h"
#include "text/utf8.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <windows.h>

namespace tolvex {
namespace {

TEST(Win32AnsiCodec, BytesBecomeOneCharacterEachAndZeroBytesStay) {
  if (::GetACP() != 1252) GTEST_SKIP() << "system ANSI code page is " << ::GetACP();
  Win32AnsiCodec ansi;
  const std::vector<std::uint8_t> bytes{'W', 'D', 0, ' ', 0xE9, 0x80, 0};
  EXPECT_EQ(ansi.ToText(bytes), Text(u"WD\0 \u00E9\u20AC\0", 7));
  EXPECT_EQ(ansi.ToText({}), u"");
}

TEST(Win32AnsiCodec, TextBecomesNarrowAndUnknownCharactersBecomeQuestionMarks) {
  if (::GetACP() != 1252) GTEST_SKIP() << "system ANSI code page is " << ::GetACP();
  Win32AnsiCodec ansi;
  EXPECT_EQ(ansi.FromText(u"\\\\.\\PHYSICALDRIVE12"), "\\\\.\\PHYSICALDRIVE12");
  EXPECT_EQ(ansi.FromText(u"caf\u00E9"), "caf\xE9");
  // No look-alike: U+0100 is not written as 'A', U+4E00 has no narrow form.
  EXPECT_EQ(ansi.FromText(u"\u0100x\u4E00"), "?x?");
  EXPECT_EQ(ansi.FromText(Text(u"a\0b", 3)), std::string("a\0b", 3));
}

// Windows refuses WC_NO_BEST_FIT_CHARS with ERROR_INVALID_FLAGS for these code pages, UTF-8 among
// them (the "Use Unicode UTF-8" system setting): the flag would leave every narrow text empty.
TEST(Win32AnsiCodec, NoBestFitFlagOnlyWhereTheCodePageTakesIt) {
  for (unsigned page : {1252u, 1251u, 932u, 936u, 437u})
    EXPECT_EQ(NarrowingFlags(page), static_cast<unsigned long>(WC_NO_BEST_FIT_CHARS)) << page;
  for (unsigned page : {65001u, 54936u, 65000u, 42u, 50220u, 50221u, 50222u, 50225u, 50227u, 50229u, 57002u,
                        57006u, 57011u})
    EXPECT_EQ(NarrowingFlags(page), 0ul) << page;
  EXPECT_EQ(NarrowingFlags(CP_ACP), NarrowingFlags(::GetACP()));
}

TEST(Win32AnsiCodec, ConvertsInTheCodePageItIsGiven) {
  const Win32AnsiCodec utf8(CP_UTF8);
  EXPECT_EQ(utf8.FromText(u"\\\\.\\PHYSICALDRIVE0"), "\\\\.\\PHYSICALDRIVE0");
  EXPECT_EQ(utf8.FromText(u"caf\u00E9 \u4E00"), "caf\xC3\xA9 \xE4\xB8\x80");
  EXPECT_EQ(utf8.ToText(std::vector<std::uint8_t>{'c', 0xC3, 0xA9, 0}), Text(u"c\u00E9\0", 3));

  const Win32AnsiCodec western(1252);
  EXPECT_EQ(western.FromText(u"caf\u00E9"), "caf\xE9");
  EXPECT_EQ(western.FromText(u"\u0100x\u4E00"), "?x?");  // still no look-alike
  EXPECT_EQ(western.ToText(std::vector<std::uint8_t>{0xE9, 0x80}), u"\u00E9\u20AC");
}

// Regional settings a user can change. The test sets them through the system, as the control
// panel would, and puts the user's own back afterwards.
class UserNumberSettings : public ::testing::Test {
 protected:
  static constexpr LCTYPE kTypes[] = {LOCALE_SDECIMAL, LOCALE_STHOUSAND, LOCALE_SGROUPING,
                                      LOCALE_ILZERO, LOCALE_INEGNUMBER};
  void SetUp() override {
    for (LCTYPE type : kTypes) {
      wchar_t value[16] = {};
      ASSERT_GT(::GetLocaleInfoW(LOCALE_USER_DEFAULT, type, value, 16), 0);
      saved_[type] = value;
    }
  }
  void TearDown() override {
    for (auto& [type, value] : saved_) ::SetLocaleInfoW(LOCALE_USER_DEFAULT, type, value.c_str());
  }
  void Use(const wchar_t* decimal, const wchar_t* thousand, const wchar_t* grouping,
           const wchar_t* leadingZero, const wchar_t* negative) {
    ASSERT_TRUE(::SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, decimal));
    ASSERT_TRUE(::SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, thousand));
    ASSERT_TRUE(::SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SGROUPING, grouping));
    ASSERT_TRUE(::SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ILZERO, leadingZero));
    ASSERT_TRUE(::SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_INEGNUMBER, negative));
  }
  std::string Format(double value) { return ToUtf8(numbers_.FormatTwoDecimals(value)); }

 private:
  std::map<LCTYPE, std::wstring> saved_;
  Win32NumberFormat numbers_;
};

TEST_F(UserNumberSettings, EnglishUnitedStates) {
  Use(L".", L",", L"3;0", L"1", L"1");
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {931.5109558105469, "931.51"}, {1863.0135, "1,863.01"},  {1.0, "1.00"},
      {0.0, "0.00"},                 {0.005001, "0.01"},       {0.994999, "0.99"},
      {858993.459, "858,993.46"},    {1234567.0, "1,234,567.00"}, {-1234.5, "-1,234.50"},
  };
  for (const Case& c : cases) EXPECT_EQ(Format(c.value), c.text) << c.value;
}

TEST_F(UserNumberSettings, EveryFieldFollowsTheUser) {
  Use(L",", L".", L"3;0", L"1", L"1");
  EXPECT_EQ(Format(1863.0135), "1.863,01");
  Use(L".", L",", L"3;2;0", L"1", L"1");
  EXPECT_EQ(Format(1234567.891), "12,34,567.89");
  Use(L".", L",", L"3", L"1", L"1");  // no repeat: only the first group is split off
  EXPECT_EQ(Format(1234567.891), "1234,567.89");
  Use(L".", L" ", L"0;0", L"1", L"1");
  EXPECT_EQ(Format(1234567.891), "1234567.89");
  Use(L".", L",", L"3;0", L"0", L"1");
  EXPECT_EQ(Format(0.5), ".50");
  Use(L".", L",", L"3;0", L"1", L"0");
  EXPECT_EQ(Format(-1234.5), "(1,234.50)");
  Use(L".", L",", L"3;0", L"1", L"3");
  EXPECT_EQ(Format(-2.0), "2.00-");
}

}  // namespace
}  // namespace tolvex
