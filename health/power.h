// A drive's power condition decoded without waking it: from the count register of ATA CHECK POWER
// MODE, or from the sense data a SCSI device answers REQUEST SENSE with.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace tolvex::health {

enum class PowerMode {
  Active,        // SCSI: no low power condition reported
  ActiveOrIdle,  // ATA: active, or idle without saying which
  Idle,          // idle (idle_a with the power conditions feature)
  IdleB,
  IdleC,
  Standby,       // standby (standby_z): spun down
  StandbyY,
  LowPower,      // SCSI: a low power condition of a kind not said
  NvCacheSpunDown,  // ATA, obsolete: the non-volatile cache feature's modes
  NvCacheSpunUp,
};

struct PowerCondition {
  PowerMode mode = PowerMode::ActiveOrIdle;
  // SCSI: whether a timer or a command brought the condition about, where the device says.
  std::optional<bool> byTimer;
};

// Whether the medium is still: the standby conditions.
bool SpunDown(PowerMode mode);

// None for a reserved value.
std::optional<PowerCondition> DecodeCheckPowerMode(std::uint8_t count);
// NO SENSE with LOW POWER CONDITION ON and its kind, or NO SENSE with no additional sense (the
// device is active); none for anything else (other sense is pending, and says nothing of power).
std::optional<PowerCondition> DecodeRequestSensePower(std::span<const std::uint8_t> sense);

}  // namespace tolvex::health
