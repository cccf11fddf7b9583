// Standard INQUIRY data translated from an NVMe controller's model and firmware revision.
#include "backends/linux/nvme_inquiry.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvex {
namespace {

TEST(NvmeInquiry, TranslatesModelAndFirmwareAsWindowsDoes) {
  struct Case {
    std::string model, firmware;  // padded as the controller stores them, or as sysfs shows them
    const char* product;
    const char* revision;
  };
  const Case cases[] = {
      {"Example NVMe 990 PRO 2TB", "4B2QJXD7", "Example NVMe 990", "JXD7"},
      {"QEMU NVMe Ctrl" + std::string(26, ' '), "7.2.22  ", "QEMU NVMe Ctrl  ", "2.22"},
      {"Tiny", "1.0", "Tiny            ", "1.0 "},
      {"", "", "                ", "    "},
      // Leading blanks of the firmware revision count as characters.
      {"M", "  1.0", "M               ", " 1.0"},
      // Longer than the fields: cut to 40 and 8 first.
      {std::string(40, 'A') + "B", "12345678X", "AAAAAAAAAAAAAAAA", "5678"},
  };
  for (const Case& c : cases) {
    auto data = NvmeStandardInquiry(c.model, c.firmware);
    std::string text(reinterpret_cast<const char*>(data.data()), data.size());
    EXPECT_EQ(text.substr(8, 8), "NVMe    ");
    EXPECT_EQ(text.substr(16, 16), c.product) << c.model;
    EXPECT_EQ(text.substr(32, 4), c.revision) << c.firmware;
    EXPECT_EQ(data[0], 0);   // direct-access block device
    EXPECT_EQ(data[4], 31);  // additional length of 36 bytes
  }
}

}  // namespace
}  // namespace tolvex
