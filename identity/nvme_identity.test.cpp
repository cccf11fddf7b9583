#include "identity/nvme_identity.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "protocol/nvme.h"

namespace tolvex::identity {
namespace {

using Bytes = std::vector<std::uint8_t>;

void Put(Bytes& data, std::size_t offset, std::uint64_t value, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) data[offset + i] = i < 8 ? static_cast<std::uint8_t>(value >> (8 * i)) : 0;
}
void PutText(Bytes& data, const StringField& field, const std::string& text) {
  std::memset(&data[field.offset], ' ', field.length);
  std::memcpy(&data[field.offset], text.data(), text.size());
}

// The controller of an emulated NVMe drive, as it answers.
Bytes Controller() {
  Bytes data(nvme::kIdentifySize, 0);
  Put(data, 0, 0x1B36, 2);
  Put(data, 2, 0x1AF4, 2);
  PutText(data, nvme::controller::kSerial, "deadbeef");
  PutText(data, nvme::controller::kModel, "QEMU NVMe Ctrl");
  PutText(data, nvme::controller::kFirmware, "8.2.1");
  Put(data, 73, 0x525400, 3);
  Put(data, 78, 0, 2);
  Put(data, 80, 0x00010400, 4);
  Put(data, 280, 1073741824, 8);
  Put(data, 296, 0, 8);
  Put(data, 516, 256, 4);
  return data;
}

Bytes Namespace() {
  Bytes data(nvme::kIdentifySize, 0);
  Put(data, 0, 2097152, 8);
  Put(data, 8, 2097152, 8);
  Put(data, 16, 1048576, 8);
  data[25] = 1;     // two formats
  data[26] = 0x01;  // the second
  Put(data, 128, 0x00090000, 4);
  Put(data, 132, 0x000C0000, 4);
  const Bytes eui{0x00, 0x25, 0x38, 0x8A, 0x01, 0x23, 0x45, 0x67};
  std::copy(eui.begin(), eui.end(), data.begin() + 120);
  return data;
}

TEST(NvmeIdentify, DecodesTheController) {
  const auto c = DecodeNvmeController(Controller());
  ASSERT_TRUE(c);
  EXPECT_EQ(c->pciVendor, 0x1B36);
  EXPECT_EQ(c->pciSubsystemVendor, 0x1AF4);
  EXPECT_EQ(c->serial, "deadbeef");
  EXPECT_EQ(c->model, "QEMU NVMe Ctrl");
  EXPECT_EQ(c->firmware, "8.2.1");
  EXPECT_EQ(c->ieeeOui, 0x525400u);
  EXPECT_EQ(c->controllerId, 0);  // a valid id
  EXPECT_EQ(NvmeVersionText(*c->version), "1.4");
  EXPECT_EQ(NvmeVersionText(0x00010301), "1.3.1");
  EXPECT_EQ(c->totalCapacity, 1073741824u);
  EXPECT_EQ(c->unallocatedCapacity, 0u);
  EXPECT_EQ(c->namespaceCount, 256u);
}

TEST(NvmeIdentify, ControllerOddities) {
  Bytes data = Controller();
  Put(data, 280 + 8, 1, 8);  // a total beyond 64 bits
  Put(data, 80, 0, 4);       // a controller before version 1.2
  Put(data, 0, 0xFFFF, 2);
  Put(data, 73, 0, 3);
  auto c = DecodeNvmeController(data);
  EXPECT_FALSE(c->totalCapacity || c->unallocatedCapacity || c->version || c->pciVendor || c->ieeeOui);
  Put(data, 280, 0, 16);  // no namespace management
  EXPECT_FALSE(DecodeNvmeController(data)->totalCapacity);
  // Cut after the firmware revision: the strings, nothing later.
  const Bytes full = Controller();
  c = DecodeNvmeController(std::span(full).first(72));
  ASSERT_TRUE(c);
  EXPECT_EQ(c->firmware, "8.2.1");
  EXPECT_FALSE(c->ieeeOui || c->controllerId || c->namespaceCount);
  EXPECT_FALSE(DecodeNvmeController(std::span(full).first(71)));
  EXPECT_FALSE(DecodeNvmeController(Bytes(4096, 0))->model);
}

TEST(NvmeIdentify, DecodesTheNamespace) {
  const auto ns = DecodeNvmeNamespace(Namespace(), 1);
  ASSERT_TRUE(ns);
  EXPECT_EQ(ns->size, 2097152u);
  EXPECT_EQ(ns->capacity, 2097152u);
  EXPECT_EQ(ns->utilization, 1048576u);
  EXPECT_EQ(ns->formattedLbaSize, 4096u);
  EXPECT_EQ(NvmeNamespace::Bytes(ns->size, ns->formattedLbaSize), 8589934592u);
  ASSERT_TRUE(ns->eui64);
  EXPECT_EQ((*ns->eui64)[2], 0x38);
  EXPECT_FALSE(ns->nguid);
}

TEST(NvmeIdentify, NamespaceOddities) {
  EXPECT_FALSE(DecodeNvmeNamespace(Bytes(4096, 0), 1));  // inactive
  EXPECT_FALSE(DecodeNvmeNamespace(Bytes(7, 1), 1));
  struct Case {
    const char* what;
    std::uint8_t count, flbas;
    std::uint32_t format;
  };
  for (const Case& c : std::vector<Case>{{"index past the count", 0, 0x01, 0x000C0000},
                                         {"format not offered", 1, 0x01, 0},
                                         {"block below 512 bytes", 1, 0x01, 0x00080000},
                                         {"block beyond 32 bits", 1, 0x01, 0x00200000}}) {
    Bytes data = Namespace();
    data[25] = c.count;
    data[26] = c.flbas;
    Put(data, 132, c.format, 4);
    EXPECT_FALSE(DecodeNvmeNamespace(data, 1)->formattedLbaSize) << c.what;
  }
  // More than 16 formats: bits 6-5 of the index stand above bits 3-0.
  Bytes many = Namespace();
  many.resize(nvme::kIdentifySize);
  many[25] = 20;
  many[26] = 0x21;  // format 17
  Put(many, 128 + 17 * 4, 0x000A0000, 4);
  EXPECT_EQ(DecodeNvmeNamespace(many, 1)->formattedLbaSize, 1024u);
  // Cut inside the format table: the sizes, no formatted size.
  const Bytes whole = Namespace();
  const auto cut = DecodeNvmeNamespace(std::span(whole).first(130), 2);
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->id, 2u);
  EXPECT_FALSE(cut->formattedLbaSize);
  EXPECT_TRUE(cut->eui64);
}

}  // namespace
}  // namespace tolvex::identity
