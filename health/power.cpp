#include "health/power.h"

#include "protocol/ata_smart.h"
#include "protocol/sense.h"

namespace tolvex::health {

bool SpunDown(PowerMode mode) {
  return mode == PowerMode::Standby || mode == PowerMode::StandbyY || mode == PowerMode::NvCacheSpunDown;
}

std::optional<PowerCondition> DecodeCheckPowerMode(std::uint8_t count) {
  namespace p = ata::power;
  switch (count) {
    case p::kStandby:
      return PowerCondition{PowerMode::Standby, std::nullopt};
    case p::kStandbyY:
      return PowerCondition{PowerMode::StandbyY, std::nullopt};
    case p::kNvCacheSpunDown:
      return PowerCondition{PowerMode::NvCacheSpunDown, std::nullopt};
    case p::kNvCacheSpunUp:
      return PowerCondition{PowerMode::NvCacheSpunUp, std::nullopt};
    case p::kIdle:
    case p::kIdleA:
      return PowerCondition{PowerMode::Idle, std::nullopt};
    case p::kIdleB:
      return PowerCondition{PowerMode::IdleB, std::nullopt};
    case p::kIdleC:
      return PowerCondition{PowerMode::IdleC, std::nullopt};
    case p::kActiveOrIdle:
      return PowerCondition{PowerMode::ActiveOrIdle, std::nullopt};
    default:
      return std::nullopt;
  }
}

std::optional<PowerCondition> DecodeRequestSensePower(std::span<const std::uint8_t> sense) {
  const auto codes = scsi::DecodeSense(sense);
  if (!codes || codes->deferred || codes->senseKey != scsi::sense_key::kNoSense) return std::nullopt;
  if (codes->asc == scsi::kAscNone && codes->ascq == 0) return PowerCondition{PowerMode::Active, std::nullopt};
  if (codes->asc != scsi::kAscLowPowerCondition) return std::nullopt;
  namespace lp = scsi::low_power;
  switch (codes->ascq) {
    case lp::kOn:
      return PowerCondition{PowerMode::LowPower, std::nullopt};
    case lp::kIdleByTimer:
      return PowerCondition{PowerMode::Idle, true};
    case lp::kIdleByCommand:
      return PowerCondition{PowerMode::Idle, false};
    case lp::kStandbyByTimer:
      return PowerCondition{PowerMode::Standby, true};
    case lp::kStandbyByCommand:
      return PowerCondition{PowerMode::Standby, false};
    case lp::kIdleBByTimer:
      return PowerCondition{PowerMode::IdleB, true};
    case lp::kIdleBByCommand:
      return PowerCondition{PowerMode::IdleB, false};
    case lp::kIdleCByTimer:
      return PowerCondition{PowerMode::IdleC, true};
    case lp::kIdleCByCommand:
      return PowerCondition{PowerMode::IdleC, false};
    case lp::kStandbyYByTimer:
      return PowerCondition{PowerMode::StandbyY, true};
    case lp::kStandbyYByCommand:
      return PowerCondition{PowerMode::StandbyY, false};
    default:
      return std::nullopt;
  }
}

}  // namespace tolvex::health
