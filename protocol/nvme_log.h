// NVMe: the Get Log Page admin command and the SMART / Health Information log it reads
// (little-endian).
#pragma once

#include <cstddef>
#include <cstdint>

namespace tolvex::nvme {

// --- Get Log Page ------------------------------------------------------------------------------------
// Command dword 10: bits 7-0 the log page identifier, 14-8 a log specific field, 15 RAE (retain
// the asynchronous event the read would clear), 31-16 NUMDL, the dwords to read less one (their
// upper 16 bits in dword 11, with the log specific identifier); dwords 12-13 the offset, 14 the
// UUID index and the command set. Only the whole SMART / Health log of the controller is read.
// The program only reads: every log it reads retains the asynchronous event, so that a pending
// health event stays for the host's own software to acknowledge.
inline constexpr std::uint8_t kAdminGetLogPage = 0x02;
inline constexpr std::uint8_t kLogSmartHealth = 0x02;
inline constexpr std::uint32_t kAllNamespaces = 0xFFFFFFFFu;  // the controller as a whole
inline constexpr std::size_t kSmartHealthSize = 512;
inline constexpr std::uint32_t kRetainAsynchronousEvent = 1u << 15;

constexpr std::uint32_t GetLogPageDword10(std::uint8_t log, std::size_t bytes) {
  return static_cast<std::uint32_t>((bytes / 4 - 1) & 0xFFFF) << 16 | kRetainAsynchronousEvent | log;
}

// --- SMART / Health Information ----------------------------------------------------------------------
namespace health {
inline constexpr std::size_t kCriticalWarning = 0;
inline constexpr std::size_t kCompositeTemperature = 1;  // 2 bytes, kelvin; 0 not reported
inline constexpr std::size_t kAvailableSpare = 3;        // percent
inline constexpr std::size_t kSpareThreshold = 4;        // percent
inline constexpr std::size_t kPercentageUsed = 5;        // may pass 100
inline constexpr std::size_t kEnduranceGroupSummary = 6;
// 16-byte counters.
inline constexpr std::size_t kCounterSize = 16;
inline constexpr std::size_t kDataUnitsRead = 32;     // in thousands of 512-byte units
inline constexpr std::size_t kDataUnitsWritten = 48;
inline constexpr std::size_t kHostReadCommands = 64;
inline constexpr std::size_t kHostWriteCommands = 80;
inline constexpr std::size_t kControllerBusyMinutes = 96;
inline constexpr std::size_t kPowerCycles = 112;
inline constexpr std::size_t kPowerOnHours = 128;
inline constexpr std::size_t kUnsafeShutdowns = 144;
inline constexpr std::size_t kMediaErrors = 160;
inline constexpr std::size_t kErrorLogEntries = 176;
// 4-byte minutes above the warning and the critical composite temperature.
inline constexpr std::size_t kWarningTemperatureMinutes = 192, kCriticalTemperatureMinutes = 196;
// Eight 2-byte sensors in kelvin, 0 where there is none.
inline constexpr std::size_t kTemperatureSensors = 200, kSensorCount = 8;
// Thermal management: 4-byte transition counts and total seconds for its two levels.
inline constexpr std::size_t kThermalTransitions = 216, kThermalSeconds = 224;

// Critical warning bits.
inline constexpr std::uint8_t kSpareBelowThreshold = 1 << 0, kTemperatureOutOfRange = 1 << 1,
                              kReliabilityDegraded = 1 << 2, kReadOnly = 1 << 3,
                              kVolatileBackupFailed = 1 << 4, kPersistentMemoryReadOnly = 1 << 5;

inline constexpr int kKelvinAtZeroCelsius = 273;
}  // namespace health

}  // namespace tolvex::nvme
