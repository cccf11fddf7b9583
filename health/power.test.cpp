#include "health/power.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "health/ata_smart.h"
#include "health/sense.h"

namespace tolvex::health {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Fixed-format sense with a key and codes.
Bytes Fixed(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq, std::uint8_t code = 0x70) {
  Bytes sense(18, 0);
  sense[0] = code;
  sense[2] = key;
  sense[7] = 10;
  sense[12] = asc;
  sense[13] = ascq;
  return sense;
}
Bytes Descriptor(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq, Bytes descriptors = {}) {
  Bytes sense{0x72, key, asc, ascq, 0, 0, 0, static_cast<std::uint8_t>(descriptors.size())};
  sense.insert(sense.end(), descriptors.begin(), descriptors.end());
  return sense;
}

TEST(Power, CheckPowerModeCount) {
  const struct {
    std::uint8_t count;
    std::optional<PowerMode> mode;
  } cases[] = {
      {0x00, PowerMode::Standby},         {0x01, PowerMode::StandbyY},      {0x40, PowerMode::NvCacheSpunDown},
      {0x41, PowerMode::NvCacheSpunUp},   {0x80, PowerMode::Idle},          {0x81, PowerMode::Idle},
      {0x82, PowerMode::IdleB},           {0x83, PowerMode::IdleC},         {0xFF, PowerMode::ActiveOrIdle},
      {0x02, std::nullopt},               {0x3F, std::nullopt},             {0x42, std::nullopt},
      {0x84, std::nullopt},               {0xFE, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto condition = DecodeCheckPowerMode(c.count);
    EXPECT_EQ(condition ? std::optional(condition->mode) : std::nullopt, c.mode) << int{c.count};
  }
  EXPECT_TRUE(SpunDown(PowerMode::Standby) && SpunDown(PowerMode::StandbyY) && SpunDown(PowerMode::NvCacheSpunDown));
  EXPECT_FALSE(SpunDown(PowerMode::Idle) || SpunDown(PowerMode::ActiveOrIdle) || SpunDown(PowerMode::LowPower));
}

// REQUEST SENSE of a device in each condition, in both formats.
TEST(Power, RequestSenseOfALowPowerCondition) {
  const struct {
    std::uint8_t ascq;
    PowerMode mode;
    std::optional<bool> byTimer;
  } cases[] = {
      {0x00, PowerMode::LowPower, std::nullopt}, {0x01, PowerMode::Idle, true},     {0x02, PowerMode::Standby, true},
      {0x03, PowerMode::Idle, false},            {0x04, PowerMode::Standby, false}, {0x05, PowerMode::IdleB, true},
      {0x06, PowerMode::IdleB, false},           {0x07, PowerMode::IdleC, true},    {0x08, PowerMode::IdleC, false},
      {0x09, PowerMode::StandbyY, true},         {0x0A, PowerMode::StandbyY, false},
  };
  for (const auto& c : cases) {
    for (const Bytes& sense : {Fixed(0, 0x5E, c.ascq), Descriptor(0, 0x5E, c.ascq)}) {
      const auto condition = DecodeRequestSensePower(sense);
      ASSERT_TRUE(condition) << int{c.ascq};
      EXPECT_EQ(condition->mode, c.mode) << int{c.ascq};
      EXPECT_EQ(condition->byTimer, c.byTimer) << int{c.ascq};
    }
  }
  EXPECT_EQ(DecodeRequestSensePower(Fixed(0, 0, 0))->mode, PowerMode::Active);
  EXPECT_EQ(DecodeRequestSensePower(Descriptor(0, 0, 0))->mode, PowerMode::Active);
  // Other sense says nothing of the power condition.
  EXPECT_FALSE(DecodeRequestSensePower(Fixed(0x6, 0x29, 0x00)));        // a reset happened
  EXPECT_FALSE(DecodeRequestSensePower(Fixed(0x6, 0x5E, 0x43)));        // a change reported as attention
  EXPECT_FALSE(DecodeRequestSensePower(Fixed(0, 0x5E, 0x41)));
  EXPECT_FALSE(DecodeRequestSensePower(Fixed(0, 0x5E, 0x04, 0x71)));    // deferred
  EXPECT_FALSE(DecodeRequestSensePower(Fixed(0, 0x5E, 0x04, 0x7F)));    // vendor format
  EXPECT_FALSE(DecodeRequestSensePower({}));
}

TEST(Sense, CodesOfBothFormatsAndShortSense) {
  const auto fixed = DecodeSense(Fixed(0x05, 0x24, 0x00));
  ASSERT_TRUE(fixed);
  EXPECT_FALSE(fixed->descriptorFormat);
  EXPECT_EQ(fixed->senseKey, 0x05);
  EXPECT_EQ(fixed->asc, 0x24);
  // The VALID bit and the flags beside the key are not part of the codes.
  Bytes flagged = Fixed(0x05, 0x24, 0x00, 0xF0);
  flagged[2] |= 0xE0;
  EXPECT_EQ(DecodeSense(flagged)->senseKey, 0x05);
  // A device that stops after the key, or whose additional length leaves out the codes.
  const Bytes headOnly{0x70, 0, 0x02, 0, 0, 0, 0, 0};
  EXPECT_EQ(DecodeSense(headOnly)->senseKey, 0x02);
  EXPECT_EQ(DecodeSense(headOnly)->asc, 0);
  Bytes lengthShort = Fixed(0x02, 0x04, 0x01);
  lengthShort[7] = 4;
  EXPECT_EQ(DecodeSense(lengthShort)->asc, 0);
  EXPECT_FALSE(DecodeSense(Bytes{0x70, 0}));
  EXPECT_FALSE(DecodeSense(Bytes{0x72, 0x01, 0x00}));
  EXPECT_EQ(DecodeSense(Bytes{0x73, 0x01, 0x00, 0x1D})->deferred, true);
}

// The registers RETURN STATUS and CHECK POWER MODE answer in, as the translation returns them.
TEST(Sense, AtaRegistersOfBothFormats) {
  const Bytes information{0x00, 0x0A, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // a descriptor to step over
  Bytes status{0x09, 0x0C, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x4F, 0x00, 0xC2, 0xA0, 0x50};
  Bytes both = information;
  both.insert(both.end(), status.begin(), status.end());
  const auto descriptor = DecodeAtaReturnedRegisters(Descriptor(0x01, 0x00, 0x1D, both));
  ASSERT_TRUE(descriptor);
  EXPECT_EQ(descriptor->count, 0xFF);
  EXPECT_EQ(descriptor->status, 0x50);
  EXPECT_EQ(descriptor->device, 0xA0);
  EXPECT_FALSE(descriptor->extended);
  EXPECT_EQ(DecodeSmartReturnStatus(descriptor->lbaMid, descriptor->lbaHigh), SmartStatus::Good);
  EXPECT_EQ(DecodeCheckPowerMode(descriptor->count)->mode, PowerMode::ActiveOrIdle);

  Bytes fixed = Fixed(0x01, 0x00, 0x1D, 0xF0);
  fixed[3] = 0x00;   // error
  fixed[4] = 0x50;   // status
  fixed[5] = 0xA0;   // device
  fixed[6] = 0x00;   // count: standby
  fixed[8] = 0x80;   // EXTEND
  fixed[10] = 0xF4;  // LBA mid
  fixed[11] = 0x2C;  // LBA high
  const auto fromFixed = DecodeAtaReturnedRegisters(fixed);
  ASSERT_TRUE(fromFixed);
  EXPECT_TRUE(fromFixed->extended);
  EXPECT_EQ(DecodeSmartReturnStatus(fromFixed->lbaMid, fromFixed->lbaHigh), SmartStatus::ThresholdExceeded);
  EXPECT_EQ(DecodeCheckPowerMode(fromFixed->count)->mode, PowerMode::Standby);

  // Sense without the registers, or with a descriptor cut short, says nothing of them.
  EXPECT_FALSE(DecodeAtaReturnedRegisters(Fixed(0x05, 0x20, 0x00)));
  EXPECT_FALSE(DecodeAtaReturnedRegisters(Descriptor(0x01, 0x00, 0x1D, information)));
  Bytes cut = Descriptor(0x01, 0x00, 0x1D, status);
  cut.resize(cut.size() - 1);
  EXPECT_FALSE(DecodeAtaReturnedRegisters(cut));
  Bytes lying = Descriptor(0x01, 0x00, 0x1D, status);
  lying[9] = 0x40;  // a descriptor longer than the sense
  EXPECT_FALSE(DecodeAtaReturnedRegisters(lying));
}

}  // namespace
}  // namespace tolvex::health
