#include "health/ata_smart.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace tolvex::health {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A 512-byte SMART structure, entry by entry.
struct Page {
  Bytes bytes = Bytes(512, 0);

  Page& At(std::size_t offset, std::initializer_list<std::uint8_t> values) {
    for (std::uint8_t v : values) bytes[offset++] = v;
    return *this;
  }
  Page& Attribute(std::size_t slot, std::uint8_t id, std::uint16_t flags, std::uint8_t value, std::uint8_t worst,
                  std::uint64_t raw = 0) {
    std::uint8_t* e = &bytes[2 + 12 * slot];
    e[0] = id;
    e[1] = static_cast<std::uint8_t>(flags);
    e[2] = static_cast<std::uint8_t>(flags >> 8);
    e[3] = value;
    e[4] = worst;
    for (int i = 0; i < 6; ++i) e[5 + i] = static_cast<std::uint8_t>(raw >> (8 * i));
    return *this;
  }
  Page& Threshold(std::size_t slot, std::uint8_t id, std::uint8_t threshold) {
    bytes[2 + 12 * slot] = id;
    bytes[3 + 12 * slot] = threshold;
    return *this;
  }
  Page& Sign() {
    unsigned sum = 0;
    for (std::size_t i = 0; i < 511; ++i) sum += bytes[i];
    bytes[511] = static_cast<std::uint8_t>((256 - sum % 256) % 256);
    return *this;
  }
};

// The SMART data and thresholds of the emulated machine's SATA disk, byte for byte as it sent them.
Bytes EmulatedData() {
  return Page{}
      .At(0, {0x01, 0x00})
      .At(2, {0x01, 0x03, 0x00, 0x64, 0x64, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00})
      .At(14, {0x03, 0x03, 0x00, 0x64, 0x64, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00})
      .At(26, {0x04, 0x02, 0x00, 0x64, 0x64, 0x64, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00})
      .At(38, {0x05, 0x03, 0x00, 0x64, 0x64, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00})
      .At(50, {0x09, 0x03, 0x00, 0x64, 0x64, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00})
      .At(62, {0x0C, 0x03, 0x00, 0x64, 0x64, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00})
      .At(74, {0xBE, 0x03, 0x00, 0x45, 0x45, 0x1F, 0x00, 0x1F, 0x1F, 0x00, 0x00, 0x00})
      .At(362, {0x82, 0x00, 0x20, 0x01, 0x00, 0x19, 0x03, 0x00, 0x01, 0x00, 0x02, 0x36, 0x01})
      .At(511, {0x06})
      .bytes;
}
Bytes EmulatedThresholds() {
  return Page{}
      .At(0, {0x01, 0x00})
      .Threshold(0, 0x01, 0x06)
      .Threshold(1, 0x03, 0x00)
      .Threshold(2, 0x04, 0x14)
      .Threshold(3, 0x05, 0x24)
      .Threshold(4, 0x09, 0x00)
      .Threshold(5, 0x0C, 0x00)
      .Threshold(6, 0xBE, 0x32)
      .At(511, {0xAF})
      .bytes;
}

TEST(AtaSmart, DecodesTheEmulatedDrive) {
  const auto data = DecodeAtaSmartData(EmulatedData());
  const auto thresholds = DecodeAtaThresholds(EmulatedThresholds());
  ASSERT_TRUE(data && thresholds);
  EXPECT_TRUE(data->checksumValid);
  EXPECT_TRUE(thresholds->checksumValid);
  EXPECT_EQ(data->revision, 1);
  // Id, name, type, value, worst, threshold, raw: as the peer tool showed this drive's table.
  struct Row {
    std::uint8_t id;
    std::string_view name, type;
    std::uint8_t value, worst, threshold;
    std::uint64_t raw;
  };
  const std::vector<Row> expected{
      {1, "Raw_Read_Error_Rate", "Pre-fail", 100, 100, 6, 0},
      {3, "Spin_Up_Time", "Pre-fail", 100, 100, 0, 16},
      {4, "Start_Stop_Count", "Old_age", 100, 100, 20, 100},
      {5, "Reallocated_Sector_Ct", "Pre-fail", 100, 100, 36, 0},
      {9, "Power_On_Hours", "Pre-fail", 100, 100, 0, 1},
      {12, "Power_Cycle_Count", "Pre-fail", 100, 100, 0, 0},
      {190, "Airflow_Temperature_Cel", "Pre-fail", 69, 69, 50, 0x1F1F001F},
  };
  ASSERT_EQ(data->attributes.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const AtaAttribute& a = data->attributes[i];
    const Row& row = expected[i];
    EXPECT_EQ(a.slot, i);
    EXPECT_EQ(a.id, row.id);
    EXPECT_EQ(AtaAttributeName(a.id), row.name);
    EXPECT_EQ(a.flags.Type(), row.type) << int{row.id};
    EXPECT_EQ(a.flags.Updated(), "Always");
    EXPECT_EQ(a.value, row.value);
    EXPECT_EQ(a.worst, row.worst);
    EXPECT_EQ(ThresholdOf(a, *thresholds), row.threshold) << int{row.id};
    EXPECT_EQ(a.raw, row.raw) << int{row.id};
    EXPECT_EQ(WhenFailedOf(a, ThresholdOf(a, *thresholds)), WhenFailed::Never);
  }
  EXPECT_EQ(data->offlineCollectionStatus, 0x82);
  EXPECT_EQ(data->selfTestStatus, 0);
  EXPECT_EQ(data->offlineCollectionSeconds, 288);
  EXPECT_EQ(data->offlineCapability, 0x19);
  EXPECT_EQ(data->smartCapability, 0x0003);
  EXPECT_EQ(data->errorLoggingCapability, 0x01);
  EXPECT_EQ(data->shortTestMinutes, 2);
  EXPECT_EQ(data->extendedTestMinutes, 54);
}

// Value, worst and threshold, and what the peer tool printed for each (checked against it with
// the same values).
TEST(AtaSmart, WhenAnAttributeFailed) {
  const struct {
    std::uint8_t value, worst, threshold;
    WhenFailed when;
    std::string_view text;
  } cases[] = {
      {100, 100, 10, WhenFailed::Never, "-"},         {10, 10, 10, WhenFailed::FailingNow, "FAILING_NOW"},
      {100, 5, 10, WhenFailed::InThePast, "In_the_past"}, {5, 5, 0, WhenFailed::Never, "-"},
      {0, 0, 0, WhenFailed::Never, "-"},              {11, 10, 10, WhenFailed::InThePast, "In_the_past"},
      {9, 100, 10, WhenFailed::FailingNow, "FAILING_NOW"}, {253, 253, 254, WhenFailed::FailingNow, "FAILING_NOW"},
  };
  Page data, thresholds;
  std::size_t slot = 0;
  for (const auto& c : cases) {
    const auto id = static_cast<std::uint8_t>(slot + 1);
    data.Attribute(slot, id, 0x0003, c.value, c.worst);
    thresholds.Threshold(slot++, id, c.threshold);
  }
  const auto decoded = DecodeAtaSmartData(data.Sign().bytes);
  const auto limits = DecodeAtaThresholds(thresholds.Sign().bytes);
  ASSERT_TRUE(decoded && limits);
  ASSERT_EQ(decoded->attributes.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const WhenFailed when = WhenFailedOf(decoded->attributes[i], ThresholdOf(decoded->attributes[i], *limits));
    EXPECT_EQ(when, cases[i].when) << i;
    EXPECT_EQ(WhenFailedText(when), cases[i].text) << i;
  }
}

// A failing reallocation count whose threshold stands in another slot, and an attribute without
// a threshold at all.
TEST(AtaSmart, ThresholdsFoundByIdAndMissing) {
  const auto data = DecodeAtaSmartData(
      Page{}.Attribute(0, 5, 0x0033, 1, 1, 2890).Attribute(1, 197, 0x0012, 100, 100, 16).Sign().bytes);
  const auto thresholds = DecodeAtaThresholds(Page{}.Threshold(0, 9, 0).Threshold(7, 5, 10).Sign().bytes);
  ASSERT_TRUE(data && thresholds);
  const AtaAttribute& reallocated = data->attributes[0];
  EXPECT_EQ(ThresholdOf(reallocated, *thresholds), 10);
  EXPECT_EQ(WhenFailedOf(reallocated, 10), WhenFailed::FailingNow);
  EXPECT_EQ(reallocated.raw, 2890u);
  const AtaAttribute& pending = data->attributes[1];
  EXPECT_EQ(ThresholdOf(pending, *thresholds), std::nullopt);
  EXPECT_EQ(WhenFailedOf(pending, std::nullopt), WhenFailed::Never);
}

TEST(AtaSmart, FlagsRawValueAndTheLongTestWord) {
  Page page;
  // Raw bytes 01-06, then a vendor byte that is not part of it.
  page.Attribute(0, 194, 0x002F, 0x40, 0x20, 0x060504030201).At(2 + 11, {0xFF});
  page.Attribute(1, 199, 0x0010, 200, 200);
  page.At(373, {0xFF}).At(375, {0x2C, 0x01});  // 300 minutes
  const auto data = DecodeAtaSmartData(page.Sign().bytes);
  ASSERT_TRUE(data);
  const AttributeFlags flags = data->attributes[0].flags;
  EXPECT_TRUE(flags.Prefailure() && flags.Online() && flags.Performance() && flags.ErrorRate() &&
              flags.SelfPreserving());
  EXPECT_FALSE(flags.EventCount());
  EXPECT_EQ(data->attributes[0].raw, 0x060504030201u);
  const AttributeFlags counter = data->attributes[1].flags;
  EXPECT_TRUE(counter.EventCount());
  EXPECT_FALSE(counter.Prefailure() || counter.Online());
  EXPECT_EQ(counter.Type(), "Old_age");
  EXPECT_EQ(counter.Updated(), "Offline");
  EXPECT_EQ(data->extendedTestMinutes, 300);
}

TEST(AtaSmart, ABadChecksumIsReportedAndAShortAnswerRefused) {
  Bytes data = EmulatedData();
  data[100] ^= 0x01;
  const auto decoded = DecodeAtaSmartData(data);
  ASSERT_TRUE(decoded);
  EXPECT_FALSE(decoded->checksumValid);
  EXPECT_EQ(decoded->attributes.size(), 7u);
  Bytes thresholds = EmulatedThresholds();
  thresholds[511] = 0;
  EXPECT_FALSE(DecodeAtaThresholds(thresholds)->checksumValid);
  const Bytes whole = EmulatedData(), limits = EmulatedThresholds();
  for (std::size_t size : {0u, 1u, 362u, 511u}) {
    EXPECT_FALSE(DecodeAtaSmartData(std::span(whole).first(size))) << size;
    EXPECT_FALSE(DecodeAtaThresholds(std::span(limits).first(size))) << size;
  }
  // Longer answers (a transfer padded by the system) are read as their first 512 bytes.
  Bytes longer = EmulatedData();
  longer.resize(1024, 0xEE);
  EXPECT_TRUE(DecodeAtaSmartData(longer)->checksumValid);
}

// The names across the table's range, its spelling included; ids without one have none.
TEST(AtaSmart, StandardAttributeNames) {
  const std::pair<std::uint8_t, std::string_view> names[] = {
      {1, "Raw_Read_Error_Rate"},       {13, "Read_Soft_Error_Rate"},    {175, "Program_Fail_Count_Chip"},
      {184, "End-to-End_Error"},        {187, "Reported_Uncorrect"},     {194, "Temperature_Celsius"},
      {197, "Current_Pending_Sector"},  {198, "Offline_Uncorrectable"},  {199, "UDMA_CRC_Error_Count"},
      {209, "Offline_Seek_Performnce"}, {226, "Load-in_Time"},           {231, "Temperature_Celsius"},
      {232, "Available_Reservd_Space"}, {241, "Total_LBAs_Written"},     {254, "Free_Fall_Sensor"},
  };
  for (const auto& [id, name] : names) EXPECT_EQ(AtaAttributeName(id), name) << int{id};
  for (int id : {0, 14, 174, 185, 210, 229, 253, 255}) EXPECT_EQ(AtaAttributeName(static_cast<std::uint8_t>(id)), std::nullopt) << id;
}

TEST(AtaSmart, ReturnStatusRegisters) {
  EXPECT_EQ(DecodeSmartReturnStatus(0x4F, 0xC2), SmartStatus::Good);
  EXPECT_EQ(DecodeSmartReturnStatus(0xF4, 0x2C), SmartStatus::ThresholdExceeded);
  EXPECT_EQ(DecodeSmartReturnStatus(0x00, 0x00), std::nullopt);  // registers that never came back
  EXPECT_EQ(DecodeSmartReturnStatus(0x4F, 0x2C), std::nullopt);
  EXPECT_EQ(DecodeSmartReturnStatus(0xC2, 0x4F), std::nullopt);
}

}  // namespace
}  // namespace tolvex::health
