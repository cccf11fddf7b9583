// A drive's health as its report read it: the requests its bus and its probes called for, the
// power condition it said it was in, what came back (decoded by health/), and the one verdict
// made of it. The record holds facts only; how each is shown is its writer's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "health/ata_smart.h"
#include "health/nvme_health.h"
#include "health/power.h"
#include "health/scsi_logs.h"
#include "report/command_failure.h"

namespace tolvex {

// The requests a drive's health is read with.
enum class HealthRoute {
  None,           // its bus and its probes call for none
  Ata,            // ATA commands through the system's ATA interface (the SMART probe answered)
  AtaThroughSat,  // the same ATA commands in ATA PASS-THROUGH (16) (the SAT probe answered)
  Nvme,           // Get Log Page of the SMART / Health log
  Scsi,           // REQUEST SENSE, then LOG SENSE
};

// The power condition as the drive said it, in the names the outputs give it.
enum class PowerState { Active, Idle, Standby, Sleep, Unknown };
inline constexpr PowerState kPowerStates[] = {PowerState::Active, PowerState::Idle, PowerState::Standby,
                                              PowerState::Sleep, PowerState::Unknown};
// "active", "idle", "standby", "sleep", "unknown".
std::string_view PowerStateName(PowerState state);
// A decoded condition's state: spun down is standby; the SCSI condition of a kind not said is
// unknown.
PowerState PowerStateOf(health::PowerMode mode);

enum class HealthVerdict { Passed, Failed, InStandby, NotAvailable };

// Why a request brought nothing back (report/command_failure.h).
using HealthFailure = CommandFailure;

struct HealthAttribute {
  health::AtaAttribute attribute;
  std::optional<std::uint8_t> threshold;  // none when the thresholds were not read or lack its id
  health::WhenFailed whenFailed = health::WhenFailed::Never;
};

struct DriveHealth {
  HealthRoute route = HealthRoute::None;
  PowerState power = PowerState::Unknown;
  bool woken = false;  // read from standby (or an unknown condition) because the caller asked
  HealthVerdict verdict = HealthVerdict::NotAvailable;
  // Every request that brought nothing back, in the order sent (and what was never sent, the
  // first three kinds); the first says why a verdict is not available.
  std::vector<HealthFailure> failures;

  // ATA: RETURN STATUS, the attributes with their thresholds.
  std::optional<health::SmartStatus> smartStatus;
  std::optional<std::uint16_t> attributesRevision;  // READ DATA answered
  std::vector<HealthAttribute> attributes;
  bool thresholdsRead = false;
  // NVMe: the SMART / Health log.
  std::optional<health::NvmeHealth> nvme;
  // SCSI: the log pages the drive listed.
  std::optional<health::ScsiTemperature> scsiTemperature;
  std::optional<health::StartStopCycles> scsiStartStop;
  std::optional<health::InformationalExceptions> scsiExceptions;

  // The three facts every route may give, each from the first source that has it.
  std::optional<int> temperatureCelsius;
  std::optional<std::uint64_t> powerOnHours;
  std::optional<std::uint64_t> powerCycles;

  // The ATA verdict was made from the attributes, RETURN STATUS having given none.
  bool fromAttributes = false;

  // Whether anything of the drive's health came back.
  bool Read() const;
  // The attributes failing now, in table order.
  std::vector<const HealthAttribute*> FailingNow() const;
};

// Makes the verdict of what was read, the one place it is decided: ATA: RETURN STATUS, and
// without it a pre-failure attribute failing now (FAILED) or none (PASSED); NVMe: any critical
// warning bit (FAILED); SCSI: an informational exception (FAILED). A drive left in standby keeps
// InStandby; one that gave none of these is NotAvailable, its `failures` saying why.
void DecideVerdict(DriveHealth& health);

}  // namespace tolvex
