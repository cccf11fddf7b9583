#include "identity/scsi_identity.h"

#include <gtest/gtest.h>

#include <vector>

#include "identity/answers.test.h"

namespace tolvex::identity {
namespace {

using testing::Ascii;
using testing::Page;
using Bytes = std::vector<std::uint8_t>;

Bytes StandardInquiry(const std::string& vendor, const std::string& product, const std::string& revision) {
  Bytes data(36, ' ');
  data[0] = 0x00;
  data[1] = 0x00;
  data[2] = 0x06;
  data[3] = 0x12;
  data[4] = 31;
  data[5] = data[6] = data[7] = 0;
  std::copy(vendor.begin(), vendor.end(), data.begin() + 8);
  std::copy(product.begin(), product.end(), data.begin() + 16);
  std::copy(revision.begin(), revision.end(), data.begin() + 32);
  return data;
}

TEST(ScsiInquiry, DecodesTheStandardData) {
  const auto q = DecodeStandardInquiry(StandardInquiry("SEAGATE", "ST600MM0006", "B001"));
  ASSERT_TRUE(q);
  EXPECT_EQ(q->vendor, "SEAGATE");
  EXPECT_EQ(q->product, "ST600MM0006");
  EXPECT_EQ(q->revision, "B001");
  EXPECT_EQ(q->deviceType, 0);
  EXPECT_EQ(ScsiDeviceTypeName(q->deviceType), "disk");
  EXPECT_EQ(ScsiVersionName(q->version), "SPC-4");

  Bytes cdrom = StandardInquiry("QEMU", "QEMU CD-ROM", "2.5+");
  cdrom[0] = 0x05;
  cdrom[1] = 0x80;
  const auto drive = DecodeStandardInquiry(cdrom);
  EXPECT_EQ(ScsiDeviceTypeName(drive->deviceType), "CD/DVD");
  EXPECT_TRUE(drive->removable);
}

TEST(ScsiInquiry, ShortAndLyingAnswers) {
  const Bytes full = StandardInquiry("ATA", "Samsung SSD 860", "2B6Q");
  EXPECT_FALSE(DecodeStandardInquiry(Bytes{}));
  EXPECT_FALSE(DecodeStandardInquiry(Bytes(full.begin(), full.begin() + 4)));
  // Cut inside the product: the vendor only.
  const auto cut = DecodeStandardInquiry(Bytes(full.begin(), full.begin() + 20));
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->vendor, "ATA");
  EXPECT_FALSE(cut->product || cut->revision);
  // The additional length says the device sent 11 bytes: what follows is not its.
  Bytes lying = full;
  lying[4] = 6;
  EXPECT_FALSE(DecodeStandardInquiry(lying)->vendor);
  // Blank and zero fields are not reported.
  const auto blank = DecodeStandardInquiry(StandardInquiry("", std::string(16, '\0'), "    "));
  EXPECT_FALSE(blank->vendor || blank->product || blank->revision);
}

TEST(ScsiPages, SupportedPagesAndUnitSerial) {
  EXPECT_EQ(DecodeSupportedPages(Page(0x00, {0x00, 0x80, 0x83, 0xB1, 0xB2})), (Bytes{0x00, 0x80, 0x83, 0xB1, 0xB2}));
  // The page length bounds the list; so does the answer.
  Bytes listed = Page(0x00, {0x00, 0x80, 0x83});
  listed[3] = 2;
  EXPECT_EQ(DecodeSupportedPages(listed), (Bytes{0x00, 0x80}));
  listed[3] = 200;
  EXPECT_EQ(DecodeSupportedPages(listed), (Bytes{0x00, 0x80, 0x83}));
  EXPECT_FALSE(DecodeSupportedPages(Page(0x80, {0x00})));  // another page
  EXPECT_FALSE(DecodeSupportedPages(Bytes{0x00, 0x00, 0x00}));

  EXPECT_EQ(DecodeUnitSerialNumber(Page(0x80, Ascii("  S3Z9NB0K123456A    "))), "S3Z9NB0K123456A");
  EXPECT_EQ(DecodeUnitSerialNumber(Page(0x80, Ascii("        "))), std::nullopt);
  EXPECT_EQ(DecodeUnitSerialNumber(Page(0x80, {})), std::nullopt);
}

Bytes Designator(std::uint8_t codeSet, std::uint8_t association, std::uint8_t type, const Bytes& value,
                 std::uint8_t protocol = 0) {
  Bytes d(4 + value.size(), 0);
  d[0] = static_cast<std::uint8_t>(protocol << 4 | codeSet);
  d[1] = static_cast<std::uint8_t>(association << 4 | type);
  d[3] = static_cast<std::uint8_t>(value.size());
  std::copy(value.begin(), value.end(), d.begin() + 4);
  return d;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST(ScsiPages, DeviceIdentificationKeepsTheLogicalUnitApartFromItsPorts) {
  const Bytes naa{0x50, 0x00, 0xC5, 0x00, 0xA1, 0xB2, 0xC3, 0xD4};
  const Bytes port{0x50, 0x00, 0xC5, 0x00, 0xA1, 0xB2, 0xC3, 0xD5};
  const Bytes page = Page(0x83, Join({
                                     Designator(2, 0, 1, Ascii("ATA     ST4000DM004-2CV104  ZA1B2C3D")),
                                     Designator(1, 1, 3, port, 6),  // the SAS target port
                                     Designator(1, 0, 3, naa),
                                     Designator(1, 1, 4, {0, 1}),  // relative target port: not named
                                 }));
  const auto id = DecodeDeviceIdentification(page);
  ASSERT_TRUE(id);
  ASSERT_EQ(id->logicalUnit.size(), 2u);
  ASSERT_EQ(id->targetPort.size(), 1u);
  EXPECT_EQ(id->targetPort[0].value, port);
  ASSERT_TRUE(id->LogicalUnitId());
  EXPECT_EQ(DesignatorText(*id->LogicalUnitId()), "0x5000c500a1b2c3d4");
  EXPECT_EQ(DesignatorText(id->logicalUnit[0]), "ATA     ST4000DM004-2CV104  ZA1B2C3D");

  // An EUI-64 names the unit where it has no NAA name.
  const auto eui = DecodeDeviceIdentification(Page(0x83, Designator(1, 0, 2, {0, 0x25, 0x38, 1, 2, 3, 4, 5})));
  EXPECT_EQ(DesignatorText(*eui->LogicalUnitId()), "0x0025380102030405");
}

TEST(ScsiPages, MalformedDeviceIdentification) {
  const Bytes naa{0x50, 0x00, 0xC5, 0x00, 0xA1, 0xB2, 0xC3, 0xD4};
  // A designator longer than the page: the list ends before it.
  Bytes over = Page(0x83, Join({Designator(1, 0, 3, naa), Designator(1, 0, 2, Bytes(8, 1))}));
  over.resize(over.size() - 1);
  over[3] = static_cast<std::uint8_t>(over.size() - 4);
  const auto cut = DecodeDeviceIdentification(over);
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->logicalUnit.size(), 1u);
  // An NAA designator of a length no NAA format has is kept as a malformed one, not a name; a
  // binary one in ASCII is not kept.
  const auto odd = DecodeDeviceIdentification(
      Page(0x83, Join({Designator(1, 0, 3, Bytes(5, 0x50)), Designator(2, 0, 3, naa)})));
  ASSERT_EQ(odd->logicalUnit.size(), 1u);
  EXPECT_TRUE(MalformedNaa(odd->logicalUnit[0]));
  EXPECT_FALSE(odd->LogicalUnitId());
  EXPECT_TRUE(DecodeDeviceIdentification(Page(0x83, {}))->logicalUnit.empty());
  EXPECT_FALSE(DecodeDeviceIdentification(Page(0x80, {})));
}

TEST(ScsiPages, BlockCharacteristicsAndProvisioning) {
  Bytes b1(60, 0);
  b1[1] = 0x01;  // non-rotating
  b1[3] = 0x03;  // 2.5 inches
  const auto ssd = DecodeBlockCharacteristics(Page(0xB1, b1));
  EXPECT_EQ(ssd->rotationRate, 1);
  EXPECT_EQ(ssd->formFactor, 3);
  EXPECT_EQ(ScsiFormFactorName(*ssd->formFactor), "2.5 inches");
  b1[0] = 0x1C;
  b1[1] = 0x20;
  b1[3] = 0;
  const auto disk = DecodeBlockCharacteristics(Page(0xB1, b1));
  EXPECT_EQ(disk->rotationRate, 7200);
  EXPECT_FALSE(disk->formFactor);
  // Too short to hold the rate.
  const auto shortPage = DecodeBlockCharacteristics(Page(0xB1, {0x1C}));
  ASSERT_TRUE(shortPage);
  EXPECT_FALSE(shortPage->rotationRate || shortPage->formFactor);
  EXPECT_FALSE(DecodeBlockCharacteristics(Page(0xB1, Bytes(60, 0)))->rotationRate);

  const auto thin = DecodeProvisioning(Page(0xB2, {0x00, 0xE6, 0x02, 0x00}));
  ASSERT_TRUE(thin);
  EXPECT_TRUE(thin->lbpu && thin->lbpws && thin->lbpws10 && thin->ancSup && !thin->dp);
  EXPECT_EQ(thin->lbprz, 1);
  EXPECT_EQ(thin->provisioningType, 2);
  EXPECT_FALSE(DecodeProvisioning(Page(0xB2, {0x00, 0xE6})));
}

TEST(ReadCapacity16, BlocksSizesAndProvisioning) {
  Bytes data(32, 0);
  // 7814037167 is the last block; 512-byte blocks, 8 to a physical block; LBPME, LBPRZ.
  const Bytes head{0x00, 0x00, 0x00, 0x01, 0xD1, 0xC0, 0xBE, 0xAF, 0x00, 0x00, 0x02, 0x00, 0x00, 0x03, 0xC0, 0x00};
  std::copy(head.begin(), head.end(), data.begin());
  const auto c = DecodeReadCapacity16(data);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->blocks, 7814037168u);
  EXPECT_EQ(c->logicalBlockSize, 512u);
  EXPECT_EQ(c->physicalBlockSize, 4096u);
  EXPECT_EQ(c->Bytes(), 7814037168ull * 512);
  EXPECT_EQ(c->lbpme, true);
  EXPECT_EQ(c->lbprz, true);
  EXPECT_EQ(c->lowestAlignedLba, 0);

  const auto cut = DecodeReadCapacity16(std::span(data).first(12));
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->blocks, 7814037168u);
  EXPECT_FALSE(cut->physicalBlockSize || cut->lbpme || cut->lowestAlignedLba);
  EXPECT_FALSE(DecodeReadCapacity16(std::span(data).first(11)));

  Bytes odd(32, 0xFF);  // every block address taken, a block length that is not one
  odd[8] = odd[9] = odd[10] = odd[11] = 0;
  const auto none = DecodeReadCapacity16(odd);
  EXPECT_FALSE(none->blocks || none->logicalBlockSize || none->physicalBlockSize || none->Bytes());
}

// READ CAPACITY (10), where (16) was refused: blocks and their length, nothing of provisioning or
// physical blocks; a last block address of all ones means the disk is too large for the answer.
TEST(ReadCapacity10, BlocksAndTheirLength) {
  const auto c = DecodeReadCapacity10(Bytes{0x00, 0x1F, 0xFF, 0xFF, 0x00, 0x00, 0x02, 0x00});
  ASSERT_TRUE(c);
  EXPECT_TRUE(c->fromReadCapacity10);
  EXPECT_EQ(c->blocks, 2097152u);
  EXPECT_EQ(c->logicalBlockSize, 512u);
  EXPECT_EQ(c->Bytes(), 1073741824u);
  EXPECT_FALSE(c->physicalBlockSize || c->lbpme || c->lbprz || c->lowestAlignedLba);
  const auto large = DecodeReadCapacity10(Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x10, 0x00});
  ASSERT_TRUE(large);
  EXPECT_FALSE(large->blocks);
  EXPECT_EQ(large->logicalBlockSize, 4096u);
  EXPECT_FALSE(large->Bytes());
  EXPECT_FALSE(DecodeReadCapacity10(Bytes(7, 0)));
  EXPECT_FALSE(DecodeReadCapacity10(Bytes{0, 0, 0, 0, 0, 0, 0, 0})->logicalBlockSize);
}

}  // namespace
}  // namespace tolvex::identity
