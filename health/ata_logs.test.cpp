#include "health/ata_logs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace tolvex::health {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kSupported = 0x80, kValid = 0x40, kNormalized = 0x20, kConditionMet = 0x08;

// A 512-byte Device Statistics page: its header, then statistics by offset.
struct StatisticsPage {
  Bytes bytes = Bytes(512, 0);

  explicit StatisticsPage(std::uint8_t page, std::uint16_t revision = 1) {
    bytes[0] = static_cast<std::uint8_t>(revision);
    bytes[1] = static_cast<std::uint8_t>(revision >> 8);
    bytes[2] = page;
  }
  StatisticsPage& Statistic(std::size_t offset, std::uint8_t flags, std::uint64_t value) {
    for (int i = 0; i < 7; ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    bytes[offset + 7] = flags;
    return *this;
  }
};

TEST(DeviceStatistics, GeneralStatistics) {
  StatisticsPage page(0x01, 2);
  page.Statistic(8, kSupported | kValid, 1735)
      .Statistic(16, kSupported | kValid, 0x00FF000000000005)  // bits past the 32 of the statistic
      .Statistic(24, kSupported | kValid, 0x123456789ABC)
      .Statistic(32, kSupported, 77)  // supported, not valid now
      .Statistic(48, kSupported | kValid | kNormalized | kConditionMet, 9);
  const auto general = DecodeGeneralStatistics(page.bytes);
  ASSERT_TRUE(general);
  EXPECT_EQ(general->revision, 2);
  EXPECT_EQ(ValidValue(general->powerOnResets), 1735u);
  EXPECT_EQ(ValidValue(general->powerOnHours), 5u);
  EXPECT_EQ(ValidValue(general->logicalSectorsWritten), 0x123456789ABCu);
  ASSERT_TRUE(general->writeCommands);
  EXPECT_FALSE(general->writeCommands->Valid());
  EXPECT_EQ(ValidValue(general->writeCommands), std::nullopt);
  EXPECT_FALSE(general->logicalSectorsRead);  // flags 0: not supported
  ASSERT_TRUE(general->readCommands);
  EXPECT_TRUE(general->readCommands->Normalized() && general->readCommands->ConditionMet());
  EXPECT_FALSE(general->readCommands->NotificationSupported());
}

TEST(DeviceStatistics, TemperaturesAreSigned) {
  StatisticsPage page(0x05);
  page.Statistic(8, kSupported | kValid, 0xFB)
      .Statistic(32, kSupported | kValid, 33)
      .Statistic(40, kSupported, 0x0A)
      .Statistic(88, kSupported | kValid, 70)
      .Statistic(104, kSupported | kValid, 0x80);
  const auto t = DecodeTemperatureStatistics(page.bytes);
  ASSERT_TRUE(t);
  EXPECT_EQ(Celsius(t->current), -5);
  EXPECT_EQ(Celsius(t->highest), 33);
  EXPECT_EQ(Celsius(t->lowest), std::nullopt);
  EXPECT_EQ(Celsius(t->maximumOperating), 70);
  EXPECT_EQ(Celsius(t->minimumOperating), -128);
}

// A page is decoded only as itself, and only where the device supports it; an answer cut short
// keeps the statistics it holds whole.
TEST(DeviceStatistics, WrongUnsupportedAndShortPages) {
  StatisticsPage general(0x01);
  general.Statistic(8, kSupported | kValid, 3).Statistic(16, kSupported | kValid, 4);
  EXPECT_FALSE(DecodeTemperatureStatistics(general.bytes));
  EXPECT_FALSE(DecodeGeneralStatistics(StatisticsPage(0x01, 0).bytes));  // a page the device lacks
  EXPECT_FALSE(DecodeGeneralStatistics(Bytes(512, 0)));
  const auto cut = DecodeGeneralStatistics(std::span(general.bytes).first(20));
  ASSERT_TRUE(cut);
  EXPECT_EQ(ValidValue(cut->powerOnResets), 3u);
  EXPECT_FALSE(cut->powerOnHours);
  for (std::size_t size : {0u, 1u, 2u}) EXPECT_FALSE(DecodeGeneralStatistics(std::span(general.bytes).first(size)));
}

TEST(DeviceStatistics, SupportedPagesEndWithTheAnswer) {
  StatisticsPage list(0x00);
  list.bytes[8] = 4;
  list.bytes[9] = 0x00;
  list.bytes[10] = 0x01;
  list.bytes[11] = 0x05;
  list.bytes[12] = 0x07;
  EXPECT_EQ(DecodeSupportedStatisticsPages(list.bytes), (std::vector<std::uint8_t>{0x00, 0x01, 0x05, 0x07}));
  list.bytes[8] = 0xFF;  // more than the answer holds
  EXPECT_EQ(DecodeSupportedStatisticsPages(std::span(list.bytes).first(12)),
            (std::vector<std::uint8_t>{0x00, 0x01, 0x05}));
  EXPECT_EQ(DecodeSupportedStatisticsPages(std::span(list.bytes).first(9)), std::vector<std::uint8_t>{});
  EXPECT_FALSE(DecodeSupportedStatisticsPages(std::span(list.bytes).first(8)));
  EXPECT_FALSE(DecodeSupportedStatisticsPages(StatisticsPage(0x01).bytes));
}

TEST(LogDirectory, PagesOfEachLog) {
  Bytes data(512, 0);
  data[0] = 0x01;
  data[2 * 0x04] = 8;      // Device Statistics: 8 pages
  data[2 * 0xE0] = 1;      // SCT command/status
  data[2 * 0x80 + 1] = 1;  // a host-specific log of 256 pages
  const auto directory = DecodeLogDirectory(data);
  ASSERT_TRUE(directory);
  EXPECT_EQ(directory->version, 1);
  EXPECT_EQ(directory->pages[0x04], 8);
  EXPECT_EQ(directory->pages[0xE0], 1);
  EXPECT_EQ(directory->pages[0x80], 256);
  EXPECT_EQ(directory->pages[0x03], 0);
  data.resize(511);
  EXPECT_FALSE(DecodeLogDirectory(data));
}

}  // namespace
}  // namespace tolvex::health
