#include "display/display.h"

#include <gtest/gtest.h>

#include <vector>

#include "text/portable_text.h"

namespace tolvex {
namespace {

const Windows1252Codec kAnsi;
const StyledNumberFormat kEnglish(NumberStyle::EnglishUnitedStates());

// A geometry whose product is exactly `bytes` (one cylinder of one track of one sector).
Geometry SizedGeometry(std::int64_t bytes) {
  Geometry g{};
  g.cylinders = bytes;
  g.tracksPerCylinder = 1;
  g.sectorsPerTrack = 1;
  g.bytesPerSector = 1;
  return g;
}

TEST(FormatCapacity, UnitBoundariesAndRounding) {
  struct Case {
    std::int64_t bytes;
    const char16_t* expected;
  };
  const Case cases[] = {
      {0, u"0.00 KB"},
      {512, u"0.50 KB"},
      {1048570, u"1,023.99 KB"},
      {1048575, u"1,024.00 KB"},  // rounds up while the unit stays
      {1048576, u"1.00 MB"},
      {1073741823, u"1,024.00 MB"},
      {1073741824, u"1.00 GB"},
      {1099511627775, u"1,024.00 GB"},
      {1099511627776, u"1.00 TB"},
      {922337203685477, u"838.86 TB"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatCapacity(SizedGeometry(c.bytes), kEnglish), c.expected) << c.bytes;
}

TEST(FormatCapacity, MultipliesAllFourFields) {
  Geometry g{};
  g.cylinders = 121601;
  g.tracksPerCylinder = 255;
  g.sectorsPerTrack = 63;
  g.bytesPerSector = 512;
  EXPECT_EQ(DriveCapacity(g).Raw(), 1000202273280LL * 10000);
  EXPECT_EQ(FormatCapacity(g, kEnglish), u"931.51 GB");
}

TEST(FormatCapacity, OverflowsFromTheFirstByteBeyondTheFixedPointRange) {
  EXPECT_NO_THROW(FormatCapacity(SizedGeometry(922337203685477), kEnglish));
  EXPECT_THROW(FormatCapacity(SizedGeometry(922337203685478), kEnglish), std::overflow_error);
  // The overflow can come from any factor, not only the cylinder count.
  Geometry g = SizedGeometry(1000000000);
  g.bytesPerSector = 1000000;
  EXPECT_THROW(FormatCapacity(g, kEnglish), std::overflow_error);
}

TEST(FormatCapacity, FollowsTheRegionalStyle) {
  NumberStyle german;
  german.decimalSeparator = u",";
  german.groupSeparator = u".";
  const StyledNumberFormat numbers(german);
  EXPECT_EQ(FormatCapacity(SizedGeometry(1048570), numbers), u"1.023,99 KB");
}

TEST(BusTypeName, NamesZeroToTwentyAndNothingElse) {
  const char16_t* names[] = {u"Unknown", u"Scsi",    u"Atapi", u"Ata",  u"1394",
                             u"Ssa",     u"Fibre",   u"Usb",   u"RAID", u"iScsi",
                             u"Sas",     u"Sata",    u"Sd",    u"Mmc",  u"Virtual",
                             u"FileBackedVirtual", u"Spaces", u"Nvme", u"SCM", u"Ufs", u"Max"};
  for (int v = 0; v <= 20; ++v) EXPECT_EQ(BusTypeName(v), names[v]) << v;
  for (int v : {21, 127, 255, -1, INT32_MIN}) EXPECT_EQ(BusTypeName(v), u"") << v;
}

class BytesToTextTest : public ::testing::Test {
 protected:
  std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(1025, 'x');
};

TEST_F(BytesToTextTest, ClampsTheEndAndWritesItBack) {
  for (std::int32_t given : {-1, 1025, 2000}) {
    std::int32_t end = given;
    const auto text = BytesToText(buffer, 1000, end, false, kAnsi);
    EXPECT_EQ(end, 1024) << given;
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->size(), 25u);
  }
  std::int32_t end = 100;
  EXPECT_EQ(BytesToText(buffer, 0, end, false, kAnsi)->size(), 101u);
  EXPECT_EQ(end, 100);
}

TEST_F(BytesToTextTest, ClampsANegativeStartInsideOnly) {
  std::int32_t start = -5, end = 3;
  EXPECT_EQ(BytesToText(buffer, start, end, false, kAnsi), u"xxxx");
  EXPECT_EQ(start, -5);
}

TEST_F(BytesToTextTest, EmptyRangeGivesNothing) {
  std::int32_t end = 200;
  EXPECT_FALSE(BytesToText(buffer, 300, end, false, kAnsi).has_value());
  end = 1024;
  EXPECT_FALSE(BytesToText(buffer, 1025, end, false, kAnsi).has_value());
}

TEST_F(BytesToTextTest, StopsAtZeroOnlyWhenAsked) {
  buffer[10] = 'A';
  buffer[11] = 'B';
  buffer[12] = 0;
  buffer[13] = 'C';
  std::int32_t end = 13;
  EXPECT_EQ(BytesToText(buffer, 10, end, true, kAnsi), u"AB");
  EXPECT_EQ(BytesToText(buffer, 10, end, false, kAnsi), Text(u"AB\0C", 4));
  end = 12;
  EXPECT_EQ(BytesToText(buffer, 12, end, true, kAnsi), u"");  // a zero byte at the start: empty text
  end = 11;
  EXPECT_EQ(BytesToText(buffer, 11, end, true, kAnsi), u"B");  // start equal to end: one character
}

TEST(SwapCharPairs, ExchangesEveryPair) {
  EXPECT_EQ(SwapCharPairs(u""), u"");
  EXPECT_EQ(SwapCharPairs(u"abcd"), u"badc");
  EXPECT_EQ(SwapCharPairs(u"abc"), u"ba ");  // a character without a partner becomes a blank
  EXPECT_EQ(SwapCharPairs(Text(32767, u'a')).size(), 32767u);
  EXPECT_THROW(SwapCharPairs(Text(32768, u'a')), std::overflow_error);
}

TEST(IdentifyStrings, SwapsPairsAndTrimsSpacesOnly) {
  std::vector<std::uint8_t> data(512, 0);
  // "  SN42" padded to 20 with leading blanks, stored pair-swapped.
  const std::string serial = "                SN42";
  for (std::size_t i = 0; i < 20; i += 2) {
    data[20 + i] = static_cast<std::uint8_t>(serial[i + 1]);
    data[20 + i + 1] = static_cast<std::uint8_t>(serial[i]);
  }
  const std::string model = "Disk\tX";
  std::string padded = model + std::string(40 - model.size(), ' ');
  for (std::size_t i = 0; i < 40; i += 2) {
    data[54 + i] = static_cast<std::uint8_t>(padded[i + 1]);
    data[54 + i + 1] = static_cast<std::uint8_t>(padded[i]);
  }
  EXPECT_EQ(DecodeIdentifyString(data, kIdentifyStrings[1], kAnsi), u"SN42");
  EXPECT_EQ(DecodeIdentifyString(data, kIdentifyStrings[0], kAnsi), u"Disk\tX");
  // An all-zero field keeps its zero characters: only U+0020 is trimmed.
  EXPECT_EQ(DecodeIdentifyString(data, kIdentifyStrings[2], kAnsi), Text(8, u'\0'));
}

TEST(InquiryStrings, KeepPaddingAndOrder) {
  std::vector<std::uint8_t> data(96, 0);
  const std::string fields = "ACME    ScsiDisk Gamma  G1  ";
  std::copy(fields.begin(), fields.end(), data.begin() + 8);
  EXPECT_EQ(DecodeInquiryString(data, kInquiryStrings[0], kAnsi), u"ACME    ");
  EXPECT_EQ(DecodeInquiryString(data, kInquiryStrings[1], kAnsi), u"ScsiDisk Gamma  ");
  EXPECT_EQ(DecodeInquiryString(data, kInquiryStrings[2], kAnsi), u"G1  ");
  EXPECT_THROW(DecodeInquiryString(std::span(data).first(30), kInquiryStrings[2], kAnsi), std::out_of_range);
}

TEST(HexCode, UpperCaseWithoutLeadingZeros) {
  EXPECT_EQ(HexCode(0), u"0");
  EXPECT_EQ(HexCode(5), u"5");
  EXPECT_EQ(HexCode(31), u"1F");
  EXPECT_EQ(HexCode(87), u"57");
  EXPECT_EQ(HexCode(0xC0000022), u"C0000022");
}


}  // namespace
}  // namespace tolvex
