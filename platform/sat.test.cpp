#include "platform/sat.h"

#include <gtest/gtest.h>

#include <vector>

namespace tolvex {
namespace {

template <std::size_t N>
std::vector<std::uint8_t> Bytes(const std::array<std::uint8_t, N>& cdb) {
  return {cdb.begin(), cdb.end()};
}

TEST(Sat, IdentifyDeviceInBothForms) {
  EXPECT_EQ(Bytes(sat::PioDataIn12(sat::IdentifyDevice())),
            (std::vector<std::uint8_t>{0xA1, 0x08, 0x0E, 0, 1, 0, 0, 0, 0xA0, 0xEC, 0, 0}));
  EXPECT_EQ(Bytes(sat::PioDataIn16(sat::IdentifyDevice())),
            (std::vector<std::uint8_t>{0x85, 0x08, 0x0E, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0xA0, 0xEC, 0}));
}

TEST(Sat, EachRegisterHasItsOwnByte) {
  const sat::TaskFile r{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
  EXPECT_EQ(Bytes(sat::PioDataIn12(r)),
            (std::vector<std::uint8_t>{0xA1, 0x08, 0x0E, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0, 0}));
  EXPECT_EQ(Bytes(sat::PioDataIn16(r)),
            (std::vector<std::uint8_t>{0x85, 0x08, 0x0E, 0, 0x11, 0, 0x22, 0, 0x33, 0, 0x44, 0, 0x55,
                                       0x66, 0x77, 0}));
}

}  // namespace
}  // namespace tolvex
