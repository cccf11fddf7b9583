#include "health/nvme_health.h"

#include <algorithm>

#include "protocol/field.h"
#include "protocol/nvme_log.h"

namespace tolvex::health {

namespace {

namespace h = nvme::health;

Counter128 Counter(std::span<const std::uint8_t> data, std::size_t offset) {
  return {*wire::Little(data, offset, 8), *wire::Little(data, offset + 8, 8)};
}

template <typename T>
T Field(std::span<const std::uint8_t> data, std::size_t offset) {
  return static_cast<T>(*wire::Little(data, offset, sizeof(T)));
}

std::optional<std::uint16_t> Kelvin(std::span<const std::uint8_t> data, std::size_t offset) {
  const auto kelvin = Field<std::uint16_t>(data, offset);
  if (kelvin == 0) return std::nullopt;
  return kelvin;
}

}  // namespace

std::string Counter128::Decimal() const {
  // Long division by 10 in 32-bit pieces, most significant first.
  std::array<std::uint32_t, 4> parts{static_cast<std::uint32_t>(high >> 32), static_cast<std::uint32_t>(high),
                                     static_cast<std::uint32_t>(low >> 32), static_cast<std::uint32_t>(low)};
  std::string digits;
  do {
    std::uint64_t remainder = 0;
    for (std::uint32_t& part : parts) {
      const std::uint64_t value = remainder << 32 | part;
      part = static_cast<std::uint32_t>(value / 10);
      remainder = value % 10;
    }
    digits.push_back(static_cast<char>('0' + remainder));
  } while (std::any_of(parts.begin(), parts.end(), [](std::uint32_t part) { return part != 0; }));
  std::reverse(digits.begin(), digits.end());
  return digits;
}

bool CriticalWarning::SpareBelowThreshold() const { return (bits & h::kSpareBelowThreshold) != 0; }
bool CriticalWarning::TemperatureOutOfRange() const { return (bits & h::kTemperatureOutOfRange) != 0; }
bool CriticalWarning::ReliabilityDegraded() const { return (bits & h::kReliabilityDegraded) != 0; }
bool CriticalWarning::ReadOnly() const { return (bits & h::kReadOnly) != 0; }
bool CriticalWarning::VolatileBackupFailed() const { return (bits & h::kVolatileBackupFailed) != 0; }
bool CriticalWarning::PersistentMemoryReadOnly() const { return (bits & h::kPersistentMemoryReadOnly) != 0; }

std::optional<NvmeHealth> DecodeNvmeHealth(std::span<const std::uint8_t> data) {
  if (data.size() < nvme::kSmartHealthSize) return std::nullopt;
  NvmeHealth log;
  log.criticalWarning.bits = data[h::kCriticalWarning];
  log.compositeKelvin = Kelvin(data, h::kCompositeTemperature);
  log.availableSpare = data[h::kAvailableSpare];
  log.spareThreshold = data[h::kSpareThreshold];
  log.percentageUsed = data[h::kPercentageUsed];
  log.enduranceGroupSummary = data[h::kEnduranceGroupSummary];
  log.dataUnitsRead = Counter(data, h::kDataUnitsRead);
  log.dataUnitsWritten = Counter(data, h::kDataUnitsWritten);
  log.hostReadCommands = Counter(data, h::kHostReadCommands);
  log.hostWriteCommands = Counter(data, h::kHostWriteCommands);
  log.controllerBusyMinutes = Counter(data, h::kControllerBusyMinutes);
  log.powerCycles = Counter(data, h::kPowerCycles);
  log.powerOnHours = Counter(data, h::kPowerOnHours);
  log.unsafeShutdowns = Counter(data, h::kUnsafeShutdowns);
  log.mediaErrors = Counter(data, h::kMediaErrors);
  log.errorLogEntries = Counter(data, h::kErrorLogEntries);
  log.warningTemperatureMinutes = Field<std::uint32_t>(data, h::kWarningTemperatureMinutes);
  log.criticalTemperatureMinutes = Field<std::uint32_t>(data, h::kCriticalTemperatureMinutes);
  for (std::size_t i = 0; i < h::kSensorCount; ++i) log.sensorsKelvin[i] = Kelvin(data, h::kTemperatureSensors + 2 * i);
  for (std::size_t i = 0; i < 2; ++i) {
    log.thermalTransitions[i] = Field<std::uint32_t>(data, h::kThermalTransitions + 4 * i);
    log.thermalSeconds[i] = Field<std::uint32_t>(data, h::kThermalSeconds + 4 * i);
  }
  return log;
}

int KelvinToCelsius(std::uint16_t kelvin) { return int{kelvin} - h::kKelvinAtZeroCelsius; }

}  // namespace tolvex::health
