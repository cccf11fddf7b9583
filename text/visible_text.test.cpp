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

// The characters that break a line, hide themselves or turn the text around them are written out
// too; the characters beside them in Unicode are not.
TEST(VisibleText, LineSeparatorsAndFormatCharactersBecomeVisible) {
  struct Case {
    Text text;
    std::string shown;
  };
  const Case cases[] = {
      {u"A\u2028B\u2029C", "A\\u2028B\\u2029C"},
      {u"\u202A\u202B\u202C\u202D\u202E", "\\u202A\\u202B\\u202C\\u202D\\u202E"},  // embeddings, overrides
      {u"\u2066\u2067\u2068\u2069", "\\u2066\\u2067\\u2068\\u2069"},                // isolates
      {u"\u200E\u200F\u061C", "\\u200E\\u200F\\u061C"},                              // marks
      {u"A\u00ADB\u200BC\u2060D\uFEFF", "A\\u00ADB\\u200BC\\u2060D\\uFEFF"},        // unseen
      {u"\U000E0041", "\\uDB40\\uDC41"},                                            // a tag: both units
      {Text(1, char16_t{0xD800}) + u"x" + Text(1, char16_t{0xDC00}), "\\uD800x\\uDC00"},  // unpaired
      {u"\u00A0\u2027\u202F\u2030\U0001F4BE", "\xC2\xA0\xE2\x80\xA7\xE2\x80\xAF\xE2\x80\xB0\xF0\x9F\x92\xBE"},
  };
  for (const Case& c : cases) EXPECT_EQ(VisibleText(c.text), c.shown) << c.shown;
}

// No text can spell an escape: a run of backslashes before an escape, or before a "0", "x" or "u"
// of its own, is doubled; any other backslash stays, so a device path reads as it is.
TEST(VisibleText, ABackslashNeverSpellsAnEscape) {
  struct Case {
    Text text;
    std::string shown;
  };
  const Case cases[] = {
      {u"\\x1B[2J", "\\\\x1B[2J"},
      {u"\x1B[2J", "\\x1B[2J"},
      {u"\\\x1B[2J", "\\\\\\x1B[2J"},
      {u"\\\\x1B", "\\\\\\\\x1B"},
      {u"\\\\\x1B", "\\\\\\\\\\x1B"},
      {u"A\\0B", "A\\\\0B"},
      {Text(u"A\0B", 3), "A\\0B"},
      {Text(u"A\\\0B", 4), "A\\\\\\0B"},
      {u"A\\u2028B", "A\\\\u2028B"},
      {u"A\u2028B", "A\\u2028B"},
      {u"A\\\u2028B", "A\\\\\\u2028B"},
      {u"\\\\.\\PHYSICALDRIVE0", "\\\\.\\PHYSICALDRIVE0"},
      {u"C:\\Users\\xavier", "C:\\Users\\\\xavier"},
      {u"A\\B", "A\\B"},
      {u"A\\\\B", "A\\\\B"},
      {u"A\\", "A\\"},
      {u"A\\\\", "A\\\\"},
      {u"\\X\\U\\\"", "\\X\\U\\\""},
      {u"x", "x"},
      {u"", ""},
  };
  std::vector<std::string> shown;
  for (const Case& c : cases) {
    EXPECT_EQ(VisibleText(c.text), c.shown) << c.shown;
    shown.push_back(VisibleText(c.text));
  }
  // Different texts, different visible texts.
  for (std::size_t i = 0; i < shown.size(); ++i)
    for (std::size_t j = i + 1; j < shown.size(); ++j) EXPECT_NE(shown[i], shown[j]) << i << " " << j;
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
