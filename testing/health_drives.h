// Typed scripted drives (backends/simulated/simulated_drives.h) that answer the identity probes and
// the health requests of their kind: an ATA disk on the system's ATA interface, one behind a USB
// bridge that translates ATA PASS-THROUGH, a SCSI disk with log pages, an NVMe drive. Every command
// is written out here byte by byte as the drive receives it, not composed through protocol/, so a
// wrong constant there shows as a script the program no longer matches.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "backends/simulated/simulated_drives.h"

namespace tolvex::health_drives {

// The health requests, as the drive receives them.
AtaCommand AtaCheckPowerMode();
AtaCommand AtaReturnStatus();
AtaCommand AtaReadData();
AtaCommand AtaReadThresholds();
AtaCommand AtaReadLog(std::uint8_t log, std::uint8_t page);
ScsiCommand SatCheckPowerMode();
ScsiCommand SatReturnStatus();
ScsiCommand SatReadData();
ScsiCommand SatReadThresholds();
ScsiCommand SatReadLog(std::uint8_t log, std::uint8_t page);
ScsiCommand RequestSense();
ScsiCommand LogSense(std::uint8_t page);
NvmeAdminCommand SmartHealthLog();

struct Attribute {
  std::uint8_t id = 0;
  std::uint16_t flags = 0;
  std::uint8_t value = 100, worst = 100;
  std::uint64_t raw = 0;
  std::uint8_t threshold = 0;
};

// What an ATA disk answers its health requests with. A request whose answer is none is refused
// with `refusal` (ERROR_INVALID_FUNCTION from the system, unless set).
struct AtaHealth {
  std::uint8_t powerMode = 0xFF;  // CHECK POWER MODE's count: 0xFF active or idle, 0x00 standby
  bool thresholdExceeded = false;  // RETURN STATUS's answer
  std::vector<Attribute> attributes;
  bool smartRefused = false;  // the drive aborts RETURN STATUS, READ DATA and READ THRESHOLDS
  // The Device Statistics pages, listed where one of these is set.
  std::optional<std::uint32_t> statisticsPowerOnHours, statisticsPowerOnResets;
  std::optional<std::int8_t> statisticsTemperature;
};

// 512 bytes each, their checksums right.
Bytes SmartData(const std::vector<Attribute>& attributes);
Bytes SmartThresholds(const std::vector<Attribute>& attributes);

// Descriptor-format sense carrying the ATA registers of a command sent with CK_COND.
Bytes AtaReturnSense(std::uint8_t count, std::uint8_t lbaMid, std::uint8_t lbaHigh, std::uint8_t status = 0x50,
                     std::uint8_t error = 0);

// REQUEST SENSE's answer in fixed format.
Bytes FixedSense(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq);

struct ScsiHealth {
  Bytes requestSense = FixedSense(0, 0, 0);  // NO SENSE: active
  std::optional<int> temperature, tripTemperature;
  std::optional<std::uint8_t> exceptionAsc;  // with ascq 0
  std::optional<std::uint32_t> startStops, loadUnloads;
  bool logSenseRefused = false;  // ILLEGAL REQUEST, INVALID FIELD IN CDB for every page
};

struct NvmeLog {
  std::uint8_t criticalWarning = 0;
  std::uint16_t kelvin = 0;
  std::uint8_t spare = 100, spareThreshold = 10, used = 0;
  std::uint64_t unitsRead = 0, unitsWritten = 0, powerCycles = 0, powerOnHours = 0, unsafeShutdowns = 0,
                mediaErrors = 0;
  std::uint64_t unitsReadHigh = 0;  // the counter's upper 64 bits
};
Bytes NvmeSmartLog(const NvmeLog& log);

// Drives whose probes answer as their bus has them, with the health answers given.
SimulatedDrives::Drive SataDisk(const std::string& model, const std::string& serial, std::uint32_t number,
                                const AtaHealth& health);
SimulatedDrives::Drive UsbSatDisk(const std::string& model, const std::string& serial, const AtaHealth& health);
SimulatedDrives::Drive SasDisk(const std::string& product, const std::string& serial, const ScsiHealth& health);
SimulatedDrives::Drive NvmeDrive(const std::string& model, const std::string& serial, const NvmeLog& log);

// The commands drive `index` received after its identity requests: its health requests.
std::vector<SimulatedDrives::Command> HealthCommands(const SimulatedDrives& drives, std::int32_t index);
// A command as a test message names it: "ATA E5 NonData", "SCSI 85 06 20 ...", "NVMe 02 ...".
std::string Describe(const SimulatedDrives::Command& command);
std::vector<std::string> Describe(const std::vector<SimulatedDrives::Command>& commands);

}  // namespace tolvex::health_drives
