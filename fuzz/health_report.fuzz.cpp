// A drive's health through the report and every writer of it, over typed scripted drives whose
// answer to each health request is the input's: any category, sense, data and registers, for an
// ATA disk, one behind a translation, a SCSI disk and an NVMe drive. What must hold whatever the
// drive says: no sanitizer report, no exception out of the core, every handle closed, a disk that
// did not say it is awake asked nothing past its power check unless woken, the verdict in keeping
// with what was read, and every writer's output whole (the JSON parses, the lines are ASCII).
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "frontends/terminal/health_output.h"
#include "frontends/terminal/prometheus_output.h"
#include "fuzz/fuzz_input.h"
#include "report/report.h"
#include "testing/health_drives.h"
#include "testing/recording_view.h"
#include "text/portable_text.h"

namespace {

using tolvex::fuzz::FuzzInput;
using tolvex::fuzz::Require;
namespace hd = tolvex::health_drives;
using tolvex::Bytes;
using tolvex::CommandCategory;
using tolvex::SimulatedDrives;

struct Answer {
  bool scripted = false;
  CommandCategory category = CommandCategory::Good;
  std::uint32_t systemError = 0;
  std::uint8_t status = 0;
  Bytes sense, data;
  std::optional<tolvex::AtaRegisters> registers;
};

Answer ReadAnswer(FuzzInput& in) {
  Answer a;
  const std::uint8_t kind = in.Byte() % 6;
  a.scripted = kind != 5;
  a.category = static_cast<CommandCategory>(kind % 5);
  a.systemError = in.U32();
  a.status = in.Byte();
  a.sense = in.Blob();
  a.data = in.Blob();
  if (in.Flag()) a.registers = tolvex::AtaRegisters{0, in.Byte(), 0, in.Byte(), in.Byte(), 0xA0, in.Byte()};
  return a;
}

template <typename Result>
Result ResultOf(const Answer& a) {
  Result r;
  r.category = a.category;
  r.systemError = a.systemError;
  r.data = a.data;
  if constexpr (std::is_same_v<Result, tolvex::ScsiResult>) {
    r.status = a.status;
    r.sense = a.sense;
    r.transferred = static_cast<std::uint32_t>(a.data.size());
  } else if constexpr (std::is_same_v<Result, tolvex::AtaResult>) {
    r.registersOut = a.registers;
  } else {
    r.status = a.status;
  }
  return r;
}

template <typename Command, typename Result>
void Script(FuzzInput& in, std::map<Bytes, Result>& answers, const Command& command) {
  const Answer a = ReadAnswer(in);
  const Bytes key = SimulatedDrives::KeyOf(command);
  if (a.scripted)
    answers[key] = ResultOf<Result>(a);
  else
    answers.erase(key);
}

bool Ascii(const std::string& line) {
  for (char c : line)
    if (c < 0x20 || c > 0x7E) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  const std::uint8_t route = in.Byte() % 5;
  const std::uint8_t flags = in.Byte();
  const bool wake = (flags & 1) != 0;

  hd::AtaHealth ata;
  SimulatedDrives::Drive drive;
  switch (route) {
    case 0:
      drive = hd::SataDisk("Fuzzed", "F1", 0, ata);
      break;
    case 1:
      drive = hd::UsbSatDisk("Fuzzed", "F1", ata);
      break;
    case 2:
      drive = hd::SasDisk("Fuzzed", "F1", {});
      break;
    case 3:
      drive = hd::NvmeDrive("Fuzzed", "F1", {});
      break;
    default:
      drive = hd::SasDisk("Fuzzed", "F1", {});
      drive.descriptor->busType = tolvex::BusTypeSd;
      drive.scsi.clear();
      break;
  }
  if ((flags & 4) != 0) {
    // IDENTIFY's command set words (82 to 87), as the SMART support is read from them.
    for (auto& [key, answer] : drive.ata)
      if (answer.data.size() == 512)
        for (std::size_t word = 82; word <= 87; ++word) {
          const std::uint16_t value = in.U16();
          answer.data[2 * word] = static_cast<std::uint8_t>(value);
          answer.data[2 * word + 1] = static_cast<std::uint8_t>(value >> 8);
        }
  }
  if (route == 0) {
    for (const auto& command : {hd::AtaCheckPowerMode(), hd::AtaReturnStatus(), hd::AtaReadData(),
                                hd::AtaReadThresholds(), hd::AtaReadLog(4, 0), hd::AtaReadLog(4, 1),
                                hd::AtaReadLog(4, 5)})
      Script(in, drive.ata, command);
  } else if (route == 1) {
    for (const auto& command : {hd::SatCheckPowerMode(), hd::SatReturnStatus(), hd::SatReadData(),
                                hd::SatReadThresholds(), hd::SatReadLog(4, 0), hd::SatReadLog(4, 1),
                                hd::SatReadLog(4, 5)})
      Script(in, drive.scsi, command);
  } else if (route == 2) {
    for (const auto& command : {hd::RequestSense(), hd::LogSense(0x00), hd::LogSense(0x0D), hd::LogSense(0x2F),
                                hd::LogSense(0x0E)})
      Script(in, drive.scsi, command);
  } else if (route == 3) {
    Script(in, drive.nvme, hd::SmartHealthLog());
  }

  SimulatedDrives drives;
  drives.SetDrive(0, drive);
  const tolvex::Windows1252Codec ansi;
  const tolvex::StyledNumberFormat numbers(tolvex::NumberStyle::EnglishUnitedStates());
  const tolvex::Platform platform{drives, ansi, numbers};
  tolvex::RecordingView view;
  tolvex::ReportOptions options;
  options.identity = (flags & 2) != 0;
  options.health = true;
  options.wake = wake;
  int around = 0;
  options.aroundHealth = [&](bool begun) { around += begun ? 1 : -1; };
  const tolvex::DriveReport report = tolvex::ReportDrive(platform, 0, view, options);
  Require(drives.OpenHandleCount() == 0, "a handle of the report stayed open");
  Require(around == 0, "the health's begin and end were not told in pairs");
  Require(report.health.has_value(), "an opened drive without its health");
  const tolvex::DriveHealth& health = *report.health;

  // The one property health exists for: a disk that did not say it is spinning is not read.
  const bool checksPower = health.route == tolvex::HealthRoute::Ata ||
                           health.route == tolvex::HealthRoute::AtaThroughSat ||
                           health.route == tolvex::HealthRoute::Scsi;
  const bool awake = health.power == tolvex::PowerState::Active || health.power == tolvex::PowerState::Idle;
  if (checksPower && !awake && !wake) {
    const auto sent = hd::HealthCommands(drives, 0);
    const std::size_t powerChecks = health.route == tolvex::HealthRoute::Scsi ? 2 : 1;
    Require(sent.size() <= powerChecks, "a disk not known to be awake was read past its power check");
    Require(!health.Read(), "health read from a disk not known to be awake");
  }
  using tolvex::HealthVerdict;
  Require(health.verdict != HealthVerdict::InStandby || (health.power == tolvex::PowerState::Standby && !wake),
          "in standby without a standby power state, or woken");
  Require(health.verdict == HealthVerdict::NotAvailable || health.verdict == HealthVerdict::InStandby ||
              health.Read(),
          "a verdict of nothing read");
  Require(health.verdict != HealthVerdict::NotAvailable || !health.failures.empty(), "not available without why");
  Require(health.woken == false || wake, "woken without being asked to");

  for (const std::string& line : tolvex::cli::HealthLines(health)) Require(Ascii(line), "a health line not ASCII");
  std::string document;
  tolvex::JsonWriter writer(document);
  tolvex::cli::WriteHealth(writer, health);
  const auto parsed = nlohmann::json::parse(document, nullptr, false);
  Require(!parsed.is_discarded(), "the health object does not parse");
  Require(parsed["verdict"] == std::string(tolvex::cli::VerdictText(health.verdict)), "the JSON's verdict is another");
  tolvex::cli::InventoryDrive inventory;
  inventory.path = "\\\\.\\PHYSICALDRIVE0";
  inventory.reported = inventory.opened = true;
  inventory.health = health;
  const std::string exposition = tolvex::cli::PrometheusText({inventory}, 0, true);
  Require(exposition.find("tolvex_drive_health_read{path=\"\\\\\\\\.\\\\PHYSICALDRIVE0\",key=\"\"} ") != std::string::npos,
          "no health_read series");
  return 0;
}
