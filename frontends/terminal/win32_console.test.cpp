// The console writer's chunks: a character beyond U+FFFF (a surrogate pair) never straddles two
// writes, whatever the chunk limit cuts. The explanation of a double-clicked tolvex.exe, laid out
// for its console: broken at blanks, never inside a word.
#include "frontends/terminal/win32_console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace tolvex::cli {
namespace {

TEST(ConsoleChunk, APairAtTheLimitGoesWholeIntoTheNextWrite) {
  const std::u16string smile = u"\U0001F600";  // D83D DE00
  struct Case {
    std::u16string text;
    std::size_t limit, chunk;
  };
  const Case cases[] = {
      {std::u16string(16383, u'a') + smile, 16384, 16383},       // the pair would be cut: it waits
      {std::u16string(16382, u'a') + smile + u"b", 16384, 16384},  // the pair ends at the limit
      {std::u16string(16384, u'a') + smile, 16384, 16384},       // the pair starts after the limit
      {std::u16string(100, u'a') + smile, 16384, 102},           // everything fits
      {u"a" + smile, 2, 1},
      {smile + smile, 3, 2},
      {smile, 1, 1},  // a limit of one unit still moves on
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConsoleChunk(c.text.data(), c.text.size(), c.limit), c.chunk) << c.text.size() << " " << c.limit;
  }

  // Walking a long text in chunks: every chunk ends on a character boundary, and they add up.
  std::u16string text;
  for (int i = 0; i < 20000; ++i) text += i % 3 ? std::u16string(u"x") : smile;
  std::size_t done = 0;
  while (done < text.size()) {
    const std::size_t chunk = ConsoleChunk(text.data() + done, text.size() - done, kConsoleChunkUnits);
    ASSERT_GT(chunk, 0u);
    done += chunk;
    if (done < text.size()) {
      EXPECT_FALSE(text[done] >= 0xDC00 && text[done] <= 0xDFFF) << done;
    }
  }
  EXPECT_EQ(done, text.size());
}

TEST(WrapToConsole, BreaksAtBlanksIntoRowsNarrowerThanTheConsole) {
  struct Case {
    std::string_view text;
    std::size_t columns;
    std::string_view rows;
  };
  const Case cases[] = {
      {"one two three four", 10, "one two\nthree\nfour"},
      {"one two three", 14, "one two three"},
      {"one two three", 13, "one two\nthree"},  // a row that fills the width would wrap by itself
      {"a verylongwordindeed b", 8, "a\nverylongwordindeed\nb"},  // too long: whole, on its own
      {"first line\n\nthird", 6, "first\nline\n\nthird"},        // lines and empty lines kept
      {"type tolvex --help", 13, "type tolvex\n--help"},
      {"type tolvex\u00A0--help", 13, "type\ntolvex --help"},  // a no-break space holds, as a blank
      {"\u00E9\u00E9 \u00E9\u00E9 \u00E9\u00E9", 6, "\u00E9\u00E9 \u00E9\u00E9\n\u00E9\u00E9"},  // characters, not bytes
      {"one two", 1, "one two"},
      {"x\u00A0y", 0, "x y"},
      {"", 80, ""},
      {"ends with a break\n", 80, "ends with a break\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(WrapToConsole(c.text, c.columns), c.rows) << c.text << " in " << c.columns;
}

std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> rows;
  std::istringstream in(text);
  for (std::string row; std::getline(in, row);) rows.push_back(row);
  return rows;
}

std::size_t Characters(const std::string& row) {
  return static_cast<std::size_t>(std::count_if(row.begin(), row.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// Every width a console may have: no row as wide as the console, and no word cut (the rows are the
// text with some blanks made line breaks); the prompt on a row of its own where it fits, and
// "tolvex --help" never broken.
TEST(WrapToConsole, TheOwnConsoleExplanationKeepsItsWordsWholeAtEveryWidth) {
  std::string words(kOwnConsoleExplanation);
  for (std::size_t at; (at = words.find("\u00A0")) != std::string::npos;) words.replace(at, 2, " ");
  std::replace(words.begin(), words.end(), '\n', ' ');
  for (std::size_t columns = 30; columns <= 300; ++columns) {
    const std::string laidOut = WrapToConsole(kOwnConsoleExplanation, columns);
    std::string joined = laidOut;
    std::replace(joined.begin(), joined.end(), '\n', ' ');
    EXPECT_EQ(joined, words) << columns;
    const std::vector<std::string> rows = Split(laidOut);
    for (const std::string& row : rows) EXPECT_LT(Characters(row), columns) << row;
    constexpr std::string_view prompt = "Press a key to close this window.";
    if (columns > prompt.size()) {
      EXPECT_NE(std::find(rows.begin(), rows.end(), prompt), rows.end()) << columns;
    }
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const std::string& row) {
      return row.find("tolvex --help") != std::string::npos;
    })) << columns;
  }
}

}  // namespace
}  // namespace tolvex::cli
