#include "text/hex.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <limits>

namespace tolvex {
namespace {

// The digits printf's "%0*llX" gives, without printf.
TEST(Hex, UpperHexIsPrintfsUpperCaseWithItsZeros) {
  const std::uint64_t values[] = {0, 1, 0x5, 0xF, 0x10, 0x1F4, 0xABCD, 0x20000001, std::numeric_limits<std::uint64_t>::max()};
  for (std::uint64_t value : values)
    for (int digits : {1, 2, 4, 8}) {
      char expected[32];
      std::snprintf(expected, sizeof expected, "%0*llX", digits, static_cast<unsigned long long>(value));
      EXPECT_EQ(UpperHex(value, digits), expected) << value << " " << digits;
    }
  const std::uint8_t bytes[] = {0x00, 0x0A, 0xFF};
  EXPECT_EQ(HexBytes(bytes), "000aff");
}

}  // namespace
}  // namespace tolvex
