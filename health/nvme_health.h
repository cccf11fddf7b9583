// The NVMe SMART / Health Information log decoded.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tolvex::health {

// A 128-bit counter of the log, little-endian in its 16 bytes.
struct Counter128 {
  std::uint64_t low = 0, high = 0;

  // Its value in decimal digits, however wide.
  std::string Decimal() const;
  bool operator==(const Counter128&) const = default;
};

struct CriticalWarning {
  std::uint8_t bits = 0;

  bool SpareBelowThreshold() const;
  bool TemperatureOutOfRange() const;  // above an over- or below an under-temperature threshold
  bool ReliabilityDegraded() const;    // media or internal errors
  bool ReadOnly() const;               // the media were placed in read-only mode
  bool VolatileBackupFailed() const;
  bool PersistentMemoryReadOnly() const;
  bool Any() const { return bits != 0; }
};

struct NvmeHealth {
  CriticalWarning criticalWarning;
  std::optional<std::uint16_t> compositeKelvin;  // none where the controller reports 0
  std::uint8_t availableSpare = 0, spareThreshold = 0;  // percent
  std::uint8_t percentageUsed = 0;                      // of the rated life; may pass 100
  std::uint8_t enduranceGroupSummary = 0;
  Counter128 dataUnitsRead, dataUnitsWritten;  // in units of 1000 512-byte blocks
  Counter128 hostReadCommands, hostWriteCommands;
  Counter128 controllerBusyMinutes, powerCycles, powerOnHours, unsafeShutdowns, mediaErrors, errorLogEntries;
  std::uint32_t warningTemperatureMinutes = 0, criticalTemperatureMinutes = 0;
  std::array<std::optional<std::uint16_t>, 8> sensorsKelvin{};  // none where there is no sensor
  std::array<std::uint32_t, 2> thermalTransitions{}, thermalSeconds{};
};

// None for fewer than 512 bytes.
std::optional<NvmeHealth> DecodeNvmeHealth(std::span<const std::uint8_t> data);

// Whole degrees Celsius of a temperature in kelvin, as the controller's tools print them.
int KelvinToCelsius(std::uint16_t kelvin);

}  // namespace tolvex::health
