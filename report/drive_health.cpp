#include "report/drive_health.h"

#include <algorithm>

namespace tolvex {

std::string_view PowerStateName(PowerState state) {
  switch (state) {
    case PowerState::Active: return "active";
    case PowerState::Idle: return "idle";
    case PowerState::Standby: return "standby";
    case PowerState::Sleep: return "sleep";
    case PowerState::Unknown: break;
  }
  return "unknown";
}

PowerState PowerStateOf(health::PowerMode mode) {
  using health::PowerMode;
  if (health::SpunDown(mode)) return PowerState::Standby;
  switch (mode) {
    case PowerMode::Active:
    case PowerMode::ActiveOrIdle:
    case PowerMode::NvCacheSpunUp:
      return PowerState::Active;
    case PowerMode::Idle:
    case PowerMode::IdleB:
    case PowerMode::IdleC:
      return PowerState::Idle;
    default:
      return PowerState::Unknown;  // LOW POWER CONDITION ON without its kind
  }
}

bool DriveHealth::Read() const {
  return smartStatus || attributesRevision || nvme || scsiTemperature || scsiStartStop || scsiExceptions ||
         temperatureCelsius || powerOnHours || powerCycles;
}

std::vector<const HealthAttribute*> DriveHealth::FailingNow() const {
  std::vector<const HealthAttribute*> failing;
  for (const HealthAttribute& a : attributes)
    if (a.whenFailed == health::WhenFailed::FailingNow) failing.push_back(&a);
  return failing;
}

void DecideVerdict(DriveHealth& health) {
  health.fromAttributes = false;
  if (health.verdict == HealthVerdict::InStandby) return;
  health.verdict = HealthVerdict::NotAvailable;
  switch (health.route) {
    case HealthRoute::Ata:
    case HealthRoute::AtaThroughSat:
      if (health.smartStatus) {
        health.verdict =
            *health.smartStatus == health::SmartStatus::ThresholdExceeded ? HealthVerdict::Failed : HealthVerdict::Passed;
      } else if (health.attributesRevision && health.thresholdsRead) {
        // Without RETURN STATUS the drive's own verdict is what its pre-failure attributes say.
        const auto failing = health.FailingNow();
        const bool failed = std::any_of(failing.begin(), failing.end(),
                                        [](const HealthAttribute* a) { return a->attribute.flags.Prefailure(); });
        health.verdict = failed ? HealthVerdict::Failed : HealthVerdict::Passed;
        health.fromAttributes = true;
      }
      break;
    case HealthRoute::Nvme:
      if (health.nvme)
        health.verdict = health.nvme->criticalWarning.Any() ? HealthVerdict::Failed : HealthVerdict::Passed;
      break;
    case HealthRoute::Scsi:
      if (health.scsiExceptions)
        health.verdict = health.scsiExceptions->asc != 0 ? HealthVerdict::Failed : HealthVerdict::Passed;
      break;
    case HealthRoute::None:
      break;
  }
}

}  // namespace tolvex
