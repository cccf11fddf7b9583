// The console writer's chunks: a character beyond U+FFFF (a surrogate pair) never straddles two
// writes, whatever the chunk limit cuts.
#include "frontends/terminal/win32_console.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace tolvex::cli
