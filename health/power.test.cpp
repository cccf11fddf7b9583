#include "health/power.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "protocol/sense.test.h"

namespace tolvex::health {
namespace {

using Bytes = std::vector<std::uint8_t>;

using scsi::sense_test::DescriptorSense;
using scsi::sense_test::FixedSense;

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
    for (const Bytes& sense : {FixedSense(0, 0x5E, c.ascq), DescriptorSense(0, 0x5E, c.ascq)}) {
      const auto condition = DecodeRequestSensePower(sense);
      ASSERT_TRUE(condition) << int{c.ascq};
      EXPECT_EQ(condition->mode, c.mode) << int{c.ascq};
      EXPECT_EQ(condition->byTimer, c.byTimer) << int{c.ascq};
    }
  }
  EXPECT_EQ(DecodeRequestSensePower(FixedSense(0, 0, 0))->mode, PowerMode::Active);
  EXPECT_EQ(DecodeRequestSensePower(DescriptorSense(0, 0, 0))->mode, PowerMode::Active);
  // Other sense says nothing of the power condition.
  EXPECT_FALSE(DecodeRequestSensePower(FixedSense(0x6, 0x29, 0x00)));        // a reset happened
  EXPECT_FALSE(DecodeRequestSensePower(FixedSense(0x6, 0x5E, 0x43)));        // a change reported as attention
  EXPECT_FALSE(DecodeRequestSensePower(FixedSense(0, 0x5E, 0x41)));
  EXPECT_FALSE(DecodeRequestSensePower(FixedSense(0, 0x5E, 0x04, 0x71)));    // deferred
  EXPECT_FALSE(DecodeRequestSensePower(FixedSense(0, 0x5E, 0x04, 0x7F)));    // vendor format
  EXPECT_FALSE(DecodeRequestSensePower({}));
}

}  // namespace
}  // namespace tolvex::health
