#include "platform/allow_list.h"

#include <gtest/gtest.h>

namespace tolvex {
namespace {

TEST(AllowList, ReadingCommandsByTheirBytes) {
  EXPECT_FALSE(IsReadingCommand({}));
  const std::uint8_t inquiry[6] = {0x12, 0, 0, 0, 0xC0, 0};
  EXPECT_TRUE(IsReadingCommand(inquiry));
  // Every operation code but the four the program reads with is refused, in any length.
  for (int op = 0; op < 256; ++op) {
    if (op == 0x12 || op == 0x9E || op == 0xA1 || op == 0x85) continue;
    std::uint8_t cdb[16] = {static_cast<std::uint8_t>(op)};
    for (std::size_t length : {6u, 10u, 12u, 16u})
      EXPECT_FALSE(IsReadingCommand(std::span<const std::uint8_t>(cdb, length))) << op << " " << length;
  }
}

}  // namespace
}  // namespace tolvex
