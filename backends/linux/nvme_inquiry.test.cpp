// Standard INQUIRY data translated from NVMe Identify Controller data.
#include "backends/linux/nvme_inquiry.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

namespace tolvex {
namespace {

TEST(NvmeInquiry, TranslatesModelAndFirmwareAsWindowsDoes) {
  struct Case {
    const char* model;
    const char* firmware;  // 8 bytes
    const char* product;
    const char* revision;
  };
  for (Case c : {Case{"Example NVMe 990 PRO 2TB", "4B2QJXD7", "Example NVMe 990", "JXD7"},
                 Case{"QEMU NVMe Ctrl", "7.2.22  ", "QEMU NVMe Ctrl  ", "2.22"},
                 Case{"Tiny", "1.0     ", "Tiny            ", "1.0 "}}) {
    std::array<std::uint8_t, kNvmeIdentifySize> identify{};
    std::string model = c.model;
    model.resize(40, ' ');
    std::memcpy(&identify[24], model.data(), 40);
    std::memcpy(&identify[64], c.firmware, 8);
    auto data = NvmeStandardInquiry(identify);
    std::string text(reinterpret_cast<const char*>(data.data()), data.size());
    EXPECT_EQ(text.substr(8, 8), "NVMe    ");
    EXPECT_EQ(text.substr(16, 16), c.product);
    EXPECT_EQ(text.substr(32, 4), c.revision) << c.firmware;
    EXPECT_EQ(data[0], 0);      // direct-access block device
    EXPECT_EQ(data[4], 31);     // additional length of 36 bytes
  }
}

}  // namespace
}  // namespace tolvex
