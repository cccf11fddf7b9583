#include "text/visible_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tolvex {
namespace {

using ::testing::ElementsAre;

TEST(VisibleText, ControlCharactersBecomeVisibleAndNothingElseChanges) {
  struct Case {
    Text text;
    std::string shown;
  };
  const Case cases[] = {
      {u"plain \\\\.\\PHYSICALDRIVE0", "plain \\\\.\\PHYSICALDRIVE0"},  // backslashes stay
      {Text(1, u'\0'), "\\0"},
      {Text(u"A\0\0B", 4), "A\\0\\0B"},
      {u"\x1B[2J", "\\x1B[2J"},
      {u"\a\b\t\n\v\f\r", "\\x07\\x08\\x09\\x0A\\x0B\\x0C\\x0D"},
      {u"\x1F \x20", "\\x1F  "},
      {u"\x7F", "\\x7F"},
      {u"\x80\x9B\x9F", "\\x80\\x9B\\x9F"},  // C1, CSI among them
      {u"\xA0\xE9\u203A\u20AC", "\xC2\xA0\xC3\xA9\xE2\x80\xBA\xE2\x82\xAC"},  // printable, as UTF-8
  };
  for (const Case& c : cases) EXPECT_EQ(VisibleText(c.text), c.shown) << c.shown;
}

// The windows keep UTF-16: the same rule, and a character outside the BMP keeps its pair.
TEST(VisibleText, TheUtf16FormFollowsTheSameRule) {
  EXPECT_EQ(WithVisibleControls(Text(u"AB\0\r\n\x85\U0001F4BE", 8)), u"AB\\0\\x0D\\x0A\\x85\U0001F4BE");
}

TEST(VisibleText, BoxTextSplitsAtItsLineBreaks) {
  EXPECT_THAT(VisibleLines(u"GetPhysicalDrives error:\r\nAccess is denied.\r\n"),
              ElementsAre("GetPhysicalDrives error:", "Access is denied."));
  EXPECT_THAT(VisibleLines(u"a\nb\rc\r\n\r\nd"), ElementsAre("a", "b", "c", "", "d"));
  EXPECT_THAT(VisibleLines(u"No drive selected."), ElementsAre("No drive selected."));
  EXPECT_THAT(VisibleLines(u""), ElementsAre(""));
  EXPECT_THAT(VisibleLines(u"x\x1B]0;t\a"), ElementsAre("x\\x1B]0;t\\x07"));
}

TEST(EscapeJsonControls, EscapesWhatJsonLeavesRaw) {
  EXPECT_EQ(EscapeJsonControls("{\"a\":\"\x7F\xC2\x9B\xC2\x80\xC2\x9F\"}"),
            "{\"a\":\"\\u007f\\u009b\\u0080\\u009f\"}");
  // Other characters encoded with the same lead byte, and longer sequences, are left alone.
  EXPECT_EQ(EscapeJsonControls("\"\xC2\xA0\xC3\x9B\xE2\x80\xBA\""), "\"\xC2\xA0\xC3\x9B\xE2\x80\xBA\"");
  EXPECT_EQ(EscapeJsonControls("\"\xC2\""), "\"\xC2\"");
  // Plain text around, between and after the escapes is kept whole and in place.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"ab\x7F", "ab\\u007f"},
      {"\x7F\x7F", "\\u007f\\u007f"},
      {"x\xC2\x85y\x7Fz", "x\\u0085y\\u007fz"},
      {"xy\xC2", "xy\xC2"},
      {"\xC2\xC2\x80", "\xC2\\u0080"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(EscapeJsonControls(in), out) << in;
}

}  // namespace
}  // namespace tolvex
