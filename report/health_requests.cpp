#include "report/health_requests.h"

#include <algorithm>
#include <string_view>

#include "health/ata_logs.h"
#include "identity/ata_identity.h"
#include "protocol/ata.h"
#include "protocol/ata_smart.h"
#include "protocol/nvme_log.h"
#include "protocol/sat.h"
#include "protocol/scsi.h"
#include "protocol/scsi_log.h"
#include "protocol/sense.h"
#include "report/report.h"

namespace tolvex {

namespace {

using Kind = HealthFailure::Kind;

// How long a SCSI command may take: the power check answers at once in any condition; a read may
// wait for a disk that the caller had woken to spin up.
constexpr std::uint32_t kPowerCheckSeconds = 5, kReadSeconds = 30;
constexpr std::uint32_t kLogSenseLength = 252;

// What a request brought back, or why it brought nothing.
template <typename T>
struct Answer {
  std::optional<T> value;
  HealthFailure failure;
  explicit operator bool() const { return value.has_value(); }
};

template <typename T>
Answer<T> Fail(HealthFailure failure) {
  return {std::nullopt, std::move(failure)};
}

// The answer decoded; none, with the request's failure kept in the health, or "no data" where the
// answer does not decode.
template <typename T, typename Decode>
auto Decoded(Answer<T> answer, std::string_view request, Decode decode, DriveHealth& health)
    -> decltype(decode(*answer.value)) {
  if (!answer) {
    health.failures.push_back(std::move(answer.failure));
    return std::nullopt;
  }
  auto decoded = decode(*answer.value);
  if (!decoded) health.failures.push_back(FailureOf(Kind::NoData, request));
  return decoded;
}

bool AllZero(const Bytes& data) {
  return std::all_of(data.begin(), data.end(), [](std::uint8_t b) { return b == 0; });
}

// The data of a SCSI command that completed, as far as the device sent it; a count of 0 from a
// system that does not say takes the whole area. Zeros alone are no answer.
Answer<Bytes> ScsiData(std::string_view request, ScsiResult result) {
  if (result.category != CommandCategory::Good) return Fail<Bytes>(ScsiFailure(request, result));
  if (result.transferred > 0 && result.transferred < result.data.size()) result.data.resize(result.transferred);
  if (AllZero(result.data)) return Fail<Bytes>(FailureOf(Kind::NoData, request));
  return {std::move(result.data), {}};
}

ScsiCommand Command(std::span<const std::uint8_t> cdb, std::uint32_t length, std::uint32_t seconds) {
  return {{cdb.begin(), cdb.end()}, length, seconds};
}

// --- ATA, on either road ------------------------------------------------------------------------

// The registers a non-data command answers in.
struct Registers {
  std::uint8_t count = 0, lbaMid = 0, lbaHigh = 0;
};

class AtaLink {
 public:
  virtual ~AtaLink() = default;
  virtual Answer<Registers> NonData(const sat::TaskFile& registers, std::string_view request,
                                    std::uint32_t seconds) = 0;
  // One 512-byte block; `extended` for the 48-bit READ LOG EXT.
  virtual Answer<Bytes> DataIn(const sat::TaskFile& registers, bool extended, std::string_view request) = 0;
};

// Through the system's ATA interface, the drive named by its number where the system needs it.
class DirectAta final : public AtaLink {
 public:
  DirectAta(Drives& drives, DeviceHandle handle, std::uint8_t number)
      : drives_(drives), handle_(handle), number_(number) {}

  Answer<Registers> NonData(const sat::TaskFile& registers, std::string_view request, std::uint32_t) override {
    const AtaResult result = drives_.Ata(handle_, Command(registers, AtaProtocol::NonData, false));
    if (result.category != CommandCategory::Good) return Fail<Registers>(AtaFailure(request, result));
    // A system that does not hand the registers back cannot tell what the command answered.
    if (!result.registersOut) return Fail<Registers>(FailureOf(Kind::NoData, request));
    return {Registers{result.registersOut->count, result.registersOut->lbaMid, result.registersOut->lbaHigh}, {}};
  }

  Answer<Bytes> DataIn(const sat::TaskFile& registers, bool extended, std::string_view request) override {
    AtaResult result = drives_.Ata(handle_, Command(registers, AtaProtocol::PioDataIn, extended));
    if (result.category != CommandCategory::Good) return Fail<Bytes>(AtaFailure(request, result));
    if (AllZero(result.data)) return Fail<Bytes>(FailureOf(Kind::NoData, request));
    return {std::move(result.data), {}};
  }

 private:
  AtaCommand Command(const sat::TaskFile& r, AtaProtocol protocol, bool extended) const {
    AtaCommand command;
    command.registers = {r.features, r.sectorCount, r.lbaLow, r.lbaMid, r.lbaHigh, r.device, r.command};
    if (extended) command.previous = AtaRegisters{};
    command.protocol = protocol;
    command.dataBlocks = protocol == AtaProtocol::PioDataIn ? 1 : 0;
    command.driveNumber = number_;
    return command;
  }

  Drives& drives_;
  DeviceHandle handle_;
  std::uint8_t number_;
};

// In ATA PASS-THROUGH (16) through a SCSI/ATA translation: a non-data command with CK_COND, its
// registers coming back in the sense data.
class SatAta final : public AtaLink {
 public:
  SatAta(Drives& drives, DeviceHandle handle) : drives_(drives), handle_(handle) {}

  Answer<Registers> NonData(const sat::TaskFile& registers, std::string_view request,
                            std::uint32_t seconds) override {
    const auto cdb = sat::NonData16(registers);
    const ScsiResult result = drives_.Scsi(handle_, Command(cdb, 0, seconds));
    if (!result.CallSucceeded() || result.category == CommandCategory::TransportError)
      return Fail<Registers>(ScsiFailure(request, result));
    if (auto aborted = Aborted(result, request)) return Fail<Registers>(std::move(*aborted));
    if (const auto returned = scsi::DecodeAtaReturnedRegisters(result.sense))
      return {Registers{returned->count, returned->lbaMid, returned->lbaHigh}, {}};
    return Fail<Registers>(ScsiFailure(request, result));  // completed without registers: no answer
  }

  Answer<Bytes> DataIn(const sat::TaskFile& registers, bool extended, std::string_view request) override {
    const auto cdb = extended ? sat::PioDataIn16Extended(registers, {}) : sat::PioDataIn16(registers);
    ScsiResult result = drives_.Scsi(handle_, Command(cdb, ata::smart::kDataSize, kReadSeconds));
    if (result.category == CommandCategory::Sense) {
      if (auto aborted = Aborted(result, request)) return Fail<Bytes>(std::move(*aborted));
      // A translation may report the registers it was not asked for (RECOVERED ERROR) with the data.
      const auto codes = scsi::DecodeSense(result.sense);
      if (codes && codes->senseKey <= scsi::sense_key::kRecoveredError) result.category = CommandCategory::Good;
    }
    result.transferred = 0;  // the block is whole or it is nothing
    return ScsiData(request, std::move(result));
  }

 private:
  // The drive's abort, where the registers came back with the error bit set.
  static std::optional<HealthFailure> Aborted(const ScsiResult& result, std::string_view request) {
    const auto returned = scsi::DecodeAtaReturnedRegisters(result.sense);
    if (!returned || (returned->status & ata::kStatusError) == 0) return std::nullopt;
    HealthFailure aborted = FailureOf(Kind::Device, request);
    aborted.ataError = returned->error;
    return aborted;
  }

  Drives& drives_;
  DeviceHandle handle_;
};

// The attribute fact of `id`: its raw value's low `bits` bits.
std::optional<std::uint64_t> RawOf(const DriveHealth& health, std::uint8_t id, unsigned bits) {
  for (const HealthAttribute& a : health.attributes)
    if (a.attribute.id == id) return a.attribute.raw & ((std::uint64_t{1} << bits) - 1);
  return std::nullopt;
}

// Temperature_Celsius, else Airflow_Temperature_Cel: degrees in the raw value's low byte.
std::optional<int> AttributeTemperature(const DriveHealth& health) {
  for (std::uint8_t id : {std::uint8_t{194}, std::uint8_t{190}}) {
    const auto degrees = RawOf(health, id, 8);
    if (degrees && *degrees > 0 && *degrees < 128) return static_cast<int>(*degrees);
  }
  return std::nullopt;
}

std::optional<std::uint64_t> FitsInSixtyFourBits(const health::Counter128& counter) {
  if (counter.high != 0) return std::nullopt;
  return counter.low;
}

void ReadAttributes(AtaLink& link, DriveHealth& health) {
  constexpr std::string_view kData = "SMART READ DATA", kThresholds = "SMART READ THRESHOLDS";
  const auto smart = Decoded(link.DataIn(sat::SmartReadData(), false, kData), kData,
                             [](const Bytes& b) { return health::DecodeAtaSmartData(b); }, health);
  if (!smart) return;
  const auto thresholds = Decoded(link.DataIn(sat::SmartReadThresholds(), false, kThresholds), kThresholds,
                                  [](const Bytes& b) { return health::DecodeAtaThresholds(b); }, health);

  health.attributesRevision = smart->revision;
  health.thresholdsRead = thresholds.has_value();
  for (const health::AtaAttribute& attribute : smart->attributes) {
    HealthAttribute row{attribute, std::nullopt, health::WhenFailed::Never};
    if (thresholds) row.threshold = health::ThresholdOf(attribute, *thresholds);
    row.whenFailed = health::WhenFailedOf(attribute, row.threshold);
    health.attributes.push_back(row);
  }
  health.temperatureCelsius = AttributeTemperature(health);
  health.powerOnHours = RawOf(health, 9, 32);
  health.powerCycles = RawOf(health, 12, 32);
}

// The Device Statistics pages for what the attributes lack.
void ReadDeviceStatistics(AtaLink& link, DriveHealth& health) {
  namespace ds = ata::devstat;
  const bool general = !health.powerOnHours || !health.powerCycles, temperature = !health.temperatureCelsius;
  if (!general && !temperature) return;
  const auto read = [&](std::uint8_t page, std::string_view request, auto decode) {
    return Decoded(link.DataIn(sat::ReadLogExt(ata::log::kDeviceStatistics, page), true, request), request, decode,
                   health);
  };
  const auto pages = read(ds::kSupportedPages, "READ LOG EXT of the device statistics pages",
                          [](const Bytes& b) { return health::DecodeSupportedStatisticsPages(b); });
  if (!pages) return;
  const auto listed = [&](std::uint8_t page) { return std::find(pages->begin(), pages->end(), page) != pages->end(); };
  if (general && listed(ds::kGeneral)) {
    if (const auto decoded = read(ds::kGeneral, "READ LOG EXT of the general statistics",
                                  [](const Bytes& b) { return health::DecodeGeneralStatistics(b); })) {
      if (!health.powerOnHours) health.powerOnHours = health::ValidValue(decoded->powerOnHours);
      if (!health.powerCycles) health.powerCycles = health::ValidValue(decoded->powerOnResets);
    }
  }
  if (temperature && listed(ds::kTemperature)) {
    if (const auto decoded = read(ds::kTemperature, "READ LOG EXT of the temperature statistics",
                                  [](const Bytes& b) { return health::DecodeTemperatureStatistics(b); }))
      health.temperatureCelsius = health::Celsius(decoded->current);
  }
}

// Whether to go on past the power check; says so in the health when not.
bool MayRead(DriveHealth& health, bool wake) {
  if (health.power == PowerState::Standby || health.power == PowerState::Unknown) {
    if (!wake) {
      if (health.power == PowerState::Standby) health.verdict = HealthVerdict::InStandby;
      return false;
    }
    health.woken = true;
  }
  return true;
}

void ReadAta(AtaLink& link, const ProbeResult& identify, bool wake, DriveHealth& health) {
  // What the drive's IDENTIFY data says of SMART decides before anything is sent.
  const identity::AtaIdentity id = identity::DecodeAtaIdentify(identify.data);
  if (id.smartSupported == false) {
    health.failures.push_back(FailureOf(Kind::NoSmart, ""));
    return;
  }
  if (id.smartEnabled == false) {
    health.failures.push_back(FailureOf(Kind::SmartDisabled, ""));
    return;
  }

  constexpr std::string_view kPowerCheck = "CHECK POWER MODE";
  auto power = link.NonData(sat::CheckPowerMode(), kPowerCheck, kPowerCheckSeconds);
  if (!power) {
    health.failures.push_back(std::move(power.failure));
  } else if (const auto condition = health::DecodeCheckPowerMode(power.value->count)) {
    health.power = PowerStateOf(condition->mode);
  } else {
    health.failures.push_back(FailureOf(Kind::PowerNotSaid, kPowerCheck));
  }
  if (!MayRead(health, wake)) return;

  constexpr std::string_view kReturnStatus = "SMART RETURN STATUS";
  health.smartStatus = Decoded(
      link.NonData(sat::SmartReturnStatus(), kReturnStatus, kReadSeconds), kReturnStatus,
      [](const Registers& r) { return health::DecodeSmartReturnStatus(r.lbaMid, r.lbaHigh); }, health);

  ReadAttributes(link, health);
  // A drive that answered none of the SMART reads has no statistics to give either.
  if (health.smartStatus || health.attributesRevision) ReadDeviceStatistics(link, health);
}

// --- NVMe ---------------------------------------------------------------------------------------

void ReadNvme(Drives& drives, DeviceHandle handle, DriveHealth& health) {
  constexpr std::string_view kRequest = "Get Log Page of the SMART / Health log";
  NvmeAdminCommand command;
  command.opcode = nvme::kAdminGetLogPage;
  command.namespaceId = nvme::kAllNamespaces;
  command.cdw[0] = nvme::GetLogPageDword10(nvme::kLogSmartHealth, nvme::kSmartHealthSize);
  command.dataLength = nvme::kSmartHealthSize;
  const NvmeResult result = drives.NvmeAdmin(handle, command);
  if (!result.CallSucceeded()) {
    health.failures.push_back(SystemFailure(kRequest, result.systemError));
    return;
  }
  if (result.category != CommandCategory::Good || result.status != 0) {
    HealthFailure failure =
        FailureOf(result.category == CommandCategory::TransportError ? Kind::Transport : Kind::Device, kRequest);
    failure.nvmeStatus = result.status;
    health.failures.push_back(std::move(failure));
    return;
  }
  health.nvme = AllZero(result.data) ? std::nullopt : health::DecodeNvmeHealth(result.data);
  if (!health.nvme) {
    health.failures.push_back(FailureOf(Kind::NoData, kRequest));
    return;
  }
  if (health.nvme->compositeKelvin) health.temperatureCelsius = health::KelvinToCelsius(*health.nvme->compositeKelvin);
  health.powerOnHours = FitsInSixtyFourBits(health.nvme->powerOnHours);
  health.powerCycles = FitsInSixtyFourBits(health.nvme->powerCycles);
}

// --- SCSI ---------------------------------------------------------------------------------------

void ReadScsiPower(Drives& drives, DeviceHandle handle, DriveHealth& health) {
  constexpr std::string_view kRequest = "REQUEST SENSE";
  const auto cdb = scsi::RequestSenseCdb(false, scsi::kMaximumSenseLength);
  // A first answer may report other sense that was pending (a unit attention after a reset, say);
  // it is gone once reported, and the second answer tells the condition.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto sense = ScsiData(kRequest, drives.Scsi(handle, Command(cdb, scsi::kMaximumSenseLength, kPowerCheckSeconds)));
    if (!sense) {
      health.failures.push_back(std::move(sense.failure));
      return;
    }
    if (const auto condition = health::DecodeRequestSensePower(*sense.value)) {
      health.power = PowerStateOf(condition->mode);
      if (health.power == PowerState::Unknown) health.failures.push_back(FailureOf(Kind::PowerNotSaid, kRequest));
      return;
    }
    if (!scsi::DecodeSense(*sense.value)) break;  // not sense data at all
  }
  health.failures.push_back(FailureOf(Kind::PowerNotSaid, kRequest));
}

Answer<Bytes> LogSense(Drives& drives, DeviceHandle handle, std::uint8_t page, std::string_view request) {
  const auto cdb = scsi::LogSenseCdb(page, kLogSenseLength);
  return ScsiData(request, drives.Scsi(handle, Command(cdb, kLogSenseLength, kReadSeconds)));
}

// One listed page, decoded into `slot`.
template <typename Value, typename Decode>
void ReadPage(Drives& drives, DeviceHandle handle, std::uint8_t page, std::string_view request,
              std::optional<Value>& slot, Decode decode, DriveHealth& health) {
  slot = Decoded(LogSense(drives, handle, page, request), request, decode, health);
}

void ReadScsi(Drives& drives, DeviceHandle handle, bool wake, DriveHealth& health) {
  ReadScsiPower(drives, handle, health);
  if (!MayRead(health, wake)) return;

  constexpr std::string_view kSupported = "LOG SENSE of the supported pages";
  const auto pages = Decoded(LogSense(drives, handle, scsi::log_page::kSupportedPages, kSupported), kSupported,
                             [](const Bytes& b) { return health::DecodeSupportedLogPages(b); }, health);
  if (!pages) return;
  const auto listed = [&](std::uint8_t page) { return std::find(pages->begin(), pages->end(), page) != pages->end(); };
  namespace lp = scsi::log_page;
  if (listed(lp::kTemperature))
    ReadPage(drives, handle, lp::kTemperature, "LOG SENSE of the temperature page", health.scsiTemperature,
             health::DecodeTemperaturePage, health);
  if (listed(lp::kInformationalExceptions))
    ReadPage(drives, handle, lp::kInformationalExceptions, "LOG SENSE of the informational exceptions page",
             health.scsiExceptions, health::DecodeInformationalExceptions, health);
  else
    health.failures.push_back(FailureOf(Kind::NotListed, "LOG SENSE of the informational exceptions page"));
  if (listed(lp::kStartStopCycles))
    ReadPage(drives, handle, lp::kStartStopCycles, "LOG SENSE of the start-stop cycle counter page",
             health.scsiStartStop, health::DecodeStartStopPage, health);

  if (health.scsiTemperature) health.temperatureCelsius = health.scsiTemperature->currentCelsius;
  if (!health.temperatureCelsius && health.scsiExceptions)
    health.temperatureCelsius = health.scsiExceptions->temperatureCelsius;
}

// The standard INQUIRY data of a direct-access block device, with its qualifier 0 (connected).
bool DirectAccess(const ProbeResult& inquiry) {
  return inquiry.outcome == ProbeResult::Outcome::Printed && !inquiry.data.empty() &&
         inquiry.data[scsi::kPeripheral] == 0x00;
}

bool Printed(const ProbeResult& probe) { return probe.outcome == ProbeResult::Outcome::Printed; }

// A fixed disk behind a USB bridge gets no INQUIRY probe, and one whose bridge passes no ATA
// command has no ATA road: its own INQUIRY (the identity's answer, else asked here) says whether
// it is a disk whose log pages may be read.
bool UnitIsDirectAccess(Drives& drives, DeviceHandle handle, const DriveReport& report) {
  if (report.identity && report.identity->inquiry)
    return !report.identity->inquiry->empty() && (*report.identity->inquiry)[scsi::kPeripheral] == 0x00;
  const ScsiResult result = drives.Scsi(handle, StandardInquiry());
  return result.category == CommandCategory::Good && result.transferred > scsi::kPeripheral &&
         result.data[scsi::kPeripheral] == 0x00;
}

}  // namespace

HealthRoute HealthRouteOf(const DriveReport& report) {
  if (report.descriptorRead && report.busType == BusTypeNvme) return HealthRoute::Nvme;
  if (Printed(report.smartIdentify)) return HealthRoute::Ata;
  if (Printed(report.satIdentify)) return HealthRoute::AtaThroughSat;
  if (DirectAccess(report.inquiry)) return HealthRoute::Scsi;
  return HealthRoute::None;
}

DriveHealth ReadDriveHealth(const Platform& platform, DeviceHandle handle, const DriveReport& report, bool wake) {
  DriveHealth health;
  health.route = HealthRouteOf(report);
  Drives& drives = platform.drives;
  if (health.route == HealthRoute::None && report.descriptorRead && report.busType == BusTypeUsb &&
      report.inquiry.outcome == ProbeResult::Outcome::NotRun && UnitIsDirectAccess(drives, handle, report))
    health.route = HealthRoute::Scsi;
  switch (health.route) {
    case HealthRoute::None:
      health.failures.push_back(FailureOf(Kind::NoRoute, ""));
      break;
    case HealthRoute::Nvme:
      ReadNvme(drives, handle, health);
      break;
    case HealthRoute::Ata: {
      // The system's ATA interface names the drive by the number the probe used.
      const auto number = drives.ReadDeviceNumber(handle);
      if (!number || *number > 255) {
        health.failures.push_back(SystemFailure("the device number", number ? ERROR_INVALID_PARAMETER : drives.LastError()));
        break;
      }
      DirectAta link(drives, handle, static_cast<std::uint8_t>(*number));
      ReadAta(link, report.smartIdentify, wake, health);
      break;
    }
    case HealthRoute::AtaThroughSat: {
      SatAta link(drives, handle);
      ReadAta(link, report.satIdentify, wake, health);
      break;
    }
    case HealthRoute::Scsi:
      ReadScsi(drives, handle, wake, health);
      break;
  }
  DecideVerdict(health);
  if (health.verdict == HealthVerdict::NotAvailable && health.failures.empty())
    health.failures.push_back(FailureOf(Kind::NoData, ""));
  return health;
}

}  // namespace tolvex
