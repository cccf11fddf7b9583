#include "frontends/terminal/health_output.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <utility>

#include "identity/text.h"
#include "text/hex.h"

namespace tolvex::cli {

namespace {

std::string HexByte(unsigned value, int digits = 2) { return UpperHex(value, digits); }

std::string Joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string text;
  for (const std::string& part : parts) {
    if (!text.empty()) text += separator;
    text += part;
  }
  return text;
}

std::string AttributeName(std::uint8_t id) {
  return std::string(health::AtaAttributeName(id).value_or("Unknown_Attribute"));
}

std::string CriticalWarningText(const health::CriticalWarning& warning) {
  std::vector<std::string> bits;
  if (warning.SpareBelowThreshold()) bits.push_back("available spare below its threshold");
  if (warning.TemperatureOutOfRange()) bits.push_back("temperature out of range");
  if (warning.ReliabilityDegraded()) bits.push_back("reliability degraded");
  if (warning.ReadOnly()) bits.push_back("media read-only");
  if (warning.VolatileBackupFailed()) bits.push_back("volatile memory backup failed");
  if (warning.PersistentMemoryReadOnly()) bits.push_back("persistent memory read-only");
  std::string text = "critical warning 0x" + HexByte(warning.bits);
  if (!bits.empty()) text += ": " + Joined(bits, ", ");
  return text;
}

// The informational exception in the words of its sense code.
std::optional<std::string> ExceptionName(const health::InformationalExceptions& e) {
  if (e.FailurePredicted()) return "FAILURE PREDICTION THRESHOLD EXCEEDED";
  if (e.Warning()) return "WARNING";
  return std::nullopt;
}

std::string ExceptionText(const health::InformationalExceptions& e) {
  return ExceptionName(e).value_or("informational exception") + " (asc 0x" + HexByte(e.asc) + ", ascq 0x" +
         HexByte(e.ascq) + ")";
}

// "1,234,567" of a counter of any width.
std::string Grouped(const std::string& digits) {
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i != 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}
std::string Grouped(const health::Counter128& counter) { return Grouped(counter.Decimal()); }

// Data units of 1000 512-byte blocks, with the bytes they stand for.
std::string DataUnits(const health::Counter128& units) {
  std::string text = Grouped(units);
  constexpr std::uint64_t kUnitBytes = 512 * 1000;
  if (units.high == 0 && units.low <= std::numeric_limits<std::uint64_t>::max() / kUnitBytes)
    text += " " + identity::DecimalSize(units.low * kUnitBytes);
  return text;
}

class Block {
 public:
  void Fact(std::string label, std::string value) { lines_.emplace_back(std::move(label), std::move(value)); }

  std::vector<std::string> Lines() const {
    std::size_t width = 0;
    for (const auto& line : lines_) width = std::max(width, line.first.size());
    std::vector<std::string> out;
    for (const auto& [label, value] : lines_) {
      std::string text = label + ":";
      text.append(width - label.size() + 1, ' ');
      out.push_back(text + value);
    }
    return out;
  }

 private:
  std::vector<std::pair<std::string, std::string>> lines_;
};

void NvmeFacts(Block& b, const health::NvmeHealth& log) {
  b.Fact("Critical Warning", "0x" + HexByte(log.criticalWarning.bits));
  b.Fact("Available Spare", std::to_string(log.availableSpare) + "%");
  b.Fact("Available Spare Threshold", std::to_string(log.spareThreshold) + "%");
  b.Fact("Percentage Used", std::to_string(log.percentageUsed) + "%");
  b.Fact("Data Units Read", DataUnits(log.dataUnitsRead));
  b.Fact("Data Units Written", DataUnits(log.dataUnitsWritten));
  b.Fact("Host Read Commands", Grouped(log.hostReadCommands));
  b.Fact("Host Write Commands", Grouped(log.hostWriteCommands));
  b.Fact("Controller Busy Time", Grouped(log.controllerBusyMinutes));
  b.Fact("Unsafe Shutdowns", Grouped(log.unsafeShutdowns));
  b.Fact("Media and Data Integrity Errors", Grouped(log.mediaErrors));
  b.Fact("Error Information Log Entries", Grouped(log.errorLogEntries));
  b.Fact("Warning  Comp. Temperature Time", identity::GroupedDigits(log.warningTemperatureMinutes));
  b.Fact("Critical Comp. Temperature Time", identity::GroupedDigits(log.criticalTemperatureMinutes));
  for (std::size_t i = 0; i < log.sensorsKelvin.size(); ++i)
    if (log.sensorsKelvin[i])
      b.Fact("Temperature Sensor " + std::to_string(i + 1),
             std::to_string(health::KelvinToCelsius(*log.sensorsKelvin[i])) + " Celsius");
}

void ScsiFacts(Block& b, const DriveHealth& health) {
  if (health.scsiTemperature && health.scsiTemperature->referenceCelsius)
    b.Fact("Drive Trip Temperature", std::to_string(*health.scsiTemperature->referenceCelsius) + " Celsius");
  if (const auto& s = health.scsiStartStop) {
    if (s->manufactured)
      b.Fact("Manufactured", "week " + std::to_string(s->manufactured->week) + " of " + std::to_string(s->manufactured->year));
    if (s->specifiedStartStops) b.Fact("Specified Start-Stop Cycles", identity::GroupedDigits(*s->specifiedStartStops));
    if (s->startStops) b.Fact("Start-Stop Cycles", identity::GroupedDigits(*s->startStops));
    if (s->specifiedLoadUnloads) b.Fact("Specified Load-Unload Cycles", identity::GroupedDigits(*s->specifiedLoadUnloads));
    if (s->loadUnloads) b.Fact("Load-Unload Cycles", identity::GroupedDigits(*s->loadUnloads));
  }
}

std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

std::string AttributeRow(const HealthAttribute& row) {
  const health::AtaAttribute& a = row.attribute;
  char id[8], flags[8], value[8], worst[8], thresh[8];
  std::snprintf(id, sizeof id, "%3u", static_cast<unsigned>(a.id));
  std::snprintf(flags, sizeof flags, "0x%04x", static_cast<unsigned>(a.flags.bits));
  std::snprintf(value, sizeof value, "%03u", static_cast<unsigned>(a.value));
  std::snprintf(worst, sizeof worst, "%03u", static_cast<unsigned>(a.worst));
  if (row.threshold)
    std::snprintf(thresh, sizeof thresh, "%03u", static_cast<unsigned>(*row.threshold));
  else
    std::snprintf(thresh, sizeof thresh, "---");
  return std::string(id) + " " + Padded(AttributeName(a.id), 23) + " " + flags + " " + Padded(value, 5) + " " +
         Padded(worst, 5) + " " + Padded(thresh, 6) + " " + Padded(std::string(health::WhenFailedText(row.whenFailed)), 11) +
         " " + std::to_string(a.raw);
}

// smartctl's "when_failed": "", "now", "past".
const char* WhenFailedKey(health::WhenFailed when) {
  switch (when) {
    case health::WhenFailed::FailingNow: return "now";
    case health::WhenFailed::InThePast: return "past";
    case health::WhenFailed::Never: break;
  }
  return "";
}

// A counter as smartctl writes one: the number (JSON has no limit on its digits), and beside it
// the same digits as a string when a double cannot hold it exactly.
void Counter(JsonWriter& w, const std::string& key, const health::Counter128& counter) {
  const std::string digits = counter.Decimal();
  w.Key(key).Raw(digits);
  constexpr std::uint64_t kLargestSafe = (std::uint64_t{1} << 53) - 1;
  if (counter.high != 0 || counter.low > kLargestSafe) w.Key(key + "_s").String(digits);
}

void WriteAttributes(JsonWriter& w, const DriveHealth& health) {
  w.Key("ata_smart_attributes").BeginObject();
  w.Key("revision").Number(*health.attributesRevision);
  w.Key("table").BeginArray();
  for (const HealthAttribute& row : health.attributes) {
    const health::AtaAttribute& a = row.attribute;
    w.BeginObject();
    w.Key("id").Number(a.id);
    w.Key("name").String(AttributeName(a.id));
    w.Key("value").Number(a.value);
    w.Key("worst").Number(a.worst);
    if (row.threshold) w.Key("thresh").Number(*row.threshold);
    w.Key("when_failed").String(WhenFailedKey(row.whenFailed));
    w.Key("flags").BeginObject();
    w.Key("value").Number(a.flags.bits);
    w.Key("prefailure").Bool(a.flags.Prefailure());
    w.Key("updated_online").Bool(a.flags.Online());
    w.Key("performance").Bool(a.flags.Performance());
    w.Key("error_rate").Bool(a.flags.ErrorRate());
    w.Key("event_count").Bool(a.flags.EventCount());
    w.Key("auto_keep").Bool(a.flags.SelfPreserving());
    w.EndObject();
    w.Key("raw").BeginObject();
    w.Key("value").Number(a.raw);
    w.Key("string").String(std::to_string(a.raw));
    w.EndObject();
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
}

void WriteNvme(JsonWriter& w, const health::NvmeHealth& log) {
  w.Key("nvme_smart_health_information_log").BeginObject();
  w.Key("critical_warning").Number(log.criticalWarning.bits);
  if (log.compositeKelvin) w.Key("temperature").Number(health::KelvinToCelsius(*log.compositeKelvin));
  w.Key("available_spare").Number(log.availableSpare);
  w.Key("available_spare_threshold").Number(log.spareThreshold);
  w.Key("percentage_used").Number(log.percentageUsed);
  Counter(w, "data_units_read", log.dataUnitsRead);
  Counter(w, "data_units_written", log.dataUnitsWritten);
  Counter(w, "host_reads", log.hostReadCommands);
  Counter(w, "host_writes", log.hostWriteCommands);
  Counter(w, "controller_busy_time", log.controllerBusyMinutes);
  Counter(w, "power_cycles", log.powerCycles);
  Counter(w, "power_on_hours", log.powerOnHours);
  Counter(w, "unsafe_shutdowns", log.unsafeShutdowns);
  Counter(w, "media_errors", log.mediaErrors);
  Counter(w, "num_err_log_entries", log.errorLogEntries);
  w.Key("warning_temp_time").Number(log.warningTemperatureMinutes);
  w.Key("critical_comp_time").Number(log.criticalTemperatureMinutes);
  w.Key("temperature_sensors").BeginArray();
  for (const auto& kelvin : log.sensorsKelvin)
    if (kelvin) w.Number(health::KelvinToCelsius(*kelvin));
  w.EndArray();
  w.EndObject();
}

void WriteStartStop(JsonWriter& w, const health::StartStopCycles& s) {
  w.Key("scsi_start_stop_cycle_counter").BeginObject();
  if (s.manufactured) {
    char year[8], week[8];
    std::snprintf(year, sizeof year, "%04d", s.manufactured->year);
    std::snprintf(week, sizeof week, "%02d", s.manufactured->week);
    w.Key("year_of_manufacture").String(year);
    w.Key("week_of_manufacture").String(week);
  }
  if (s.specifiedStartStops) w.Key("specified_cycle_count_over_device_lifetime").Number(*s.specifiedStartStops);
  if (s.startStops) w.Key("accumulated_start_stop_cycles").Number(*s.startStops);
  if (s.specifiedLoadUnloads)
    w.Key("specified_load_unload_count_over_device_lifetime").Number(*s.specifiedLoadUnloads);
  if (s.loadUnloads) w.Key("accumulated_load_unload_cycles").Number(*s.loadUnloads);
  w.EndObject();
}

}  // namespace

std::string_view VerdictText(HealthVerdict verdict) {
  switch (verdict) {
    case HealthVerdict::Passed: return "PASSED";
    case HealthVerdict::Failed: return "FAILED";
    case HealthVerdict::InStandby: return "in standby, not read";
    case HealthVerdict::NotAvailable: break;
  }
  return "not available";
}

std::string FailureText(const HealthFailure& failure) {
  return failure.request.empty() ? FailureWords(failure) : failure.request + ": " + FailureWords(failure);
}

std::optional<std::string> VerdictNote(const DriveHealth& health) {
  if (health.verdict == HealthVerdict::InStandby) return std::nullopt;
  if (health.verdict == HealthVerdict::NotAvailable)
    return health.failures.empty() ? std::nullopt : std::optional(FailureText(health.failures.front()));
  std::vector<std::string> parts;
  if (health.woken && health.power == PowerState::Standby) parts.push_back("woken from standby");
  if (health.fromAttributes) {
    std::string part = "from the attributes";
    for (const HealthFailure& f : health.failures)
      if (f.request == "SMART RETURN STATUS") part += ", " + FailureText(f);
    parts.push_back(part);
  }
  for (const HealthAttribute* a : health.FailingNow())
    parts.push_back(AttributeName(a->attribute.id) + " " + std::string(health::WhenFailedText(a->whenFailed)));
  if (health.nvme && health.nvme->criticalWarning.Any()) parts.push_back(CriticalWarningText(health.nvme->criticalWarning));
  if (health.scsiExceptions && health.scsiExceptions->asc != 0) parts.push_back(ExceptionText(*health.scsiExceptions));
  if (parts.empty()) return std::nullopt;
  return Joined(parts, "; ");
}

std::vector<std::string> HealthLines(const DriveHealth& health) {
  Block b;
  const auto note = VerdictNote(health);
  b.Fact("SMART overall-health", std::string(VerdictText(health.verdict)) + (note ? " (" + *note + ")" : ""));
  if (health.temperatureCelsius) b.Fact("Temperature", std::to_string(*health.temperatureCelsius) + " Celsius");
  if (health.powerOnHours) b.Fact("Power on hours", identity::GroupedDigits(*health.powerOnHours));
  if (health.powerCycles) b.Fact("Power cycles", identity::GroupedDigits(*health.powerCycles));
  if (health.nvme) NvmeFacts(b, *health.nvme);
  ScsiFacts(b, health);
  std::vector<std::string> lines = b.Lines();
  if (!health.attributes.empty()) {
    lines.push_back("ID# ATTRIBUTE_NAME          FLAGS  VALUE WORST THRESH WHEN_FAILED RAW_VALUE");
    for (const HealthAttribute& row : health.attributes) lines.push_back(AttributeRow(row));
  }
  return lines;
}

void WriteHealth(JsonWriter& w, const DriveHealth& health) {
  w.BeginObject();
  w.Key("power_state").String(PowerStateName(health.power));
  w.Key("read").Bool(health.Read());
  w.Key("verdict").String(VerdictText(health.verdict));
  w.Key("reason").StringOrNull(VerdictNote(health));
  if (health.verdict == HealthVerdict::Passed || health.verdict == HealthVerdict::Failed) {
    w.Key("smart_status").BeginObject();
    w.Key("passed").Bool(health.verdict == HealthVerdict::Passed);
    if (health.scsiExceptions && health.scsiExceptions->asc != 0) {
      w.Key("scsi").BeginObject();
      w.Key("asc").Number(health.scsiExceptions->asc);
      w.Key("ascq").Number(health.scsiExceptions->ascq);
      if (const auto name = ExceptionName(*health.scsiExceptions)) w.Key("ie_string").String(*name);
      w.EndObject();
    }
    w.EndObject();
  }
  if (health.attributesRevision) WriteAttributes(w, health);
  if (health.nvme) WriteNvme(w, *health.nvme);
  if (health.scsiStartStop) WriteStartStop(w, *health.scsiStartStop);
  const bool trip = health.scsiTemperature && health.scsiTemperature->referenceCelsius;
  if (health.temperatureCelsius || trip) {
    w.Key("temperature").BeginObject();
    if (health.temperatureCelsius) w.Key("current").Number(*health.temperatureCelsius);
    if (trip) w.Key("drive_trip").Number(*health.scsiTemperature->referenceCelsius);
    w.EndObject();
  }
  if (health.powerOnHours) w.Key("power_on_time").BeginObject().Key("hours").Number(*health.powerOnHours).EndObject();
  if (health.powerCycles) w.Key("power_cycle_count").Number(*health.powerCycles);
  w.EndObject();
}

}  // namespace tolvex::cli
