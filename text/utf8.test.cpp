/*
 * Covers sequences of one to four bytes, an embedded zero, and the replacement of malformed UTF-8
 * and of a lone surrogate.
 */
#include "text/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvex {
namespace {

TEST(Utf8, RoundTripsAndKeepsZeros) {
  const Text text(u"A\0\u00E9\u20AC\U0001F4BE", 6);
  EXPECT_EQ(ToUtf8(text), std::string("A\0\xC3\xA9\xE2\x82\xAC\xF0\x9F\x92\xBE", 11));
  EXPECT_EQ(FromUtf8(ToUtf8(text)), text);
  EXPECT_EQ(FromUtf8("\xFF" "a\xC3"), u"\uFFFDa\uFFFD");
  EXPECT_EQ(ToUtf8(Text(1, char16_t{0xD800})), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace tolvex
