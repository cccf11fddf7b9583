#include "frontends/terminal/prometheus_output.h"

#include <array>
#include <charconv>
#include <limits>
#include <utility>

#include "text/hex.h"
#include "text/utf8.h"
#include "text/visible_text.h"

namespace tolvex::cli {

namespace {

using Outcome = ProbeResult::Outcome;

// Fixed-width fields come padded with blanks (INQUIRY, descriptor strings) or zero characters.
std::string Label(const Text& text) {
  // Trimming comes before VisibleText, which writes control characters visibly: after it a zero
  // character would no longer match as padding. Two blanks, "AB" and a zero give begin 2 and end
  // 4, so "AB"; text that is all padding leaves begin at end and gives an empty string.
  std::size_t begin = 0, end = text.size();
  const auto padding = [](char16_t c) { return c == u' ' || c == u'\0'; };
  while (begin < end && padding(text[begin])) ++begin;
  while (end > begin && padding(text[end - 1])) --end;
  return VisibleText(text.substr(begin, end - begin));
}

std::string Label(const identity::Sourced<std::string>* fact, const AnsiCodec& ansi) {
  if (fact == nullptr) return {};
  const std::string& bytes = fact->value;
  return Label(ansi.ToText(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())));
}

const char* OutcomeName(Outcome outcome) {
  // There is no default case, so a compiler can warn when a new outcome is not handled here.
  switch (outcome) {
    case Outcome::Printed: return "printed";
    case Outcome::Error: return "error";
    case Outcome::Failed: return "failed";
    case Outcome::NotRun: break;
  }
  return "not-run";
}

// name="value",... in the order given.
std::string Labels(std::initializer_list<std::pair<const char*, std::string_view>> labels) {
  std::string text = "{";
  for (const auto& [name, value] : labels) {
    // A size above 1 means a pair already follows the brace, so the comma goes before each pair
    // but the first.
    if (text.size() > 1) text += ',';
    text.append(name).append("=\"").append(EscapeLabelValue(value)).append("\"");
  }
  return text + "}";
}

void Family(std::string& out, const char* name, const char* help, const char* type = "gauge") {
  out.append("# HELP ").append(name).append(" ").append(help).append("\n");
  out.append("# TYPE ").append(name).append(" ").append(type).append("\n");
}

template <typename Number>
std::string NumberText(Number value) {
  std::array<char, 64> digits{};
  // to_chars ignores the locale and writes the shortest digits that read back to the same double.
  // A 64-bit integer needs at most 20 characters and a double 24, so the buffer cannot run out and
  // the error code is not looked at.
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
  return std::string(digits.data(), end);
}

// A 128-bit counter's value: its digits while it fits 64 bits, else the nearest double.
std::string NumberText(const health::Counter128& counter) {
  if (counter.high == 0) return NumberText(counter.low);
  return NumberText(static_cast<double>(counter.high) * 18446744073709551616.0 + static_cast<double>(counter.low));
}

// NVMe data units (1000 blocks of 512 bytes) in bytes.
std::string BytesOfDataUnits(const health::Counter128& units) {
  constexpr std::uint64_t kUnitBytes = 512 * 1000;
  if (units.high == 0 && units.low <= std::numeric_limits<std::uint64_t>::max() / kUnitBytes)
    return NumberText(units.low * kUnitBytes);
  return NumberText((static_cast<double>(units.high) * 18446744073709551616.0 + static_cast<double>(units.low)) *
                    static_cast<double>(kUnitBytes));
}

// One family of the health: its samples, one drive after another; the family is written only
// where a drive has a sample in it, so that a run that read no health adds nothing but the
// power states it asked for.
class HealthFamily {
 public:
  HealthFamily(const char* name, const char* type, const char* help) : name_(name), type_(type), help_(help) {}

  void Sample(std::initializer_list<std::pair<const char*, std::string_view>> labels, const std::string& value) {
    samples_ += name_ + Labels(labels) + " " + value + "\n";
  }
  void WriteTo(std::string& out) const {
    if (samples_.empty()) return;
    Family(out, name_.c_str(), help_, type_);
    out += samples_;
  }

 private:
  std::string name_;
  const char* type_;
  const char* help_;
  std::string samples_;
};

void HealthSeries(std::string& out, const std::vector<InventoryDrive>& drives) {
  HealthFamily power("tolvex_drive_power_state", "gauge",
                     "Power condition the drive said it was in before its health was read (active, idle, standby, "
                     "sleep, unknown); 1 for the state it said, 0 for the others.");
  HealthFamily read("tolvex_drive_health_read", "gauge",
                    "1 when the drive's health was read this run, 0 when it was not (in standby, or not available).");
  HealthFamily healthy("tolvex_drive_healthy", "gauge",
                       "1 when the drive's health verdict is PASSED, 0 when FAILED; absent when it was not read.");
  HealthFamily temperature("tolvex_drive_temperature_celsius", "gauge", "Temperature the drive reports, in degrees Celsius.");
  HealthFamily powerOn("tolvex_drive_power_on_seconds", "gauge", "Time the drive has been powered on, in seconds (its hours times 3600).");
  HealthFamily cycles("tolvex_drive_power_cycles_total", "counter", "Power cycles the drive has counted.");
  HealthFamily value("tolvex_drive_smart_attribute_value", "gauge", "Normalized value of an ATA SMART attribute (higher is better).");
  HealthFamily worst("tolvex_drive_smart_attribute_worst", "gauge", "Worst normalized value of an ATA SMART attribute.");
  HealthFamily threshold("tolvex_drive_smart_attribute_threshold", "gauge",
                         "Threshold of an ATA SMART attribute: at or below it the attribute has failed (0: never).");
  HealthFamily raw("tolvex_drive_smart_attribute_raw", "gauge", "Raw value of an ATA SMART attribute (48 bits).");
  HealthFamily warning("tolvex_drive_nvme_critical_warning", "gauge", "Critical warning bits of the NVMe SMART / Health log.");
  HealthFamily spare("tolvex_drive_nvme_available_spare_ratio", "gauge", "Available spare capacity of an NVMe drive, 0 to 1.");
  HealthFamily spareThreshold("tolvex_drive_nvme_available_spare_threshold_ratio", "gauge",
                              "Available spare below which an NVMe drive warns, 0 to 1.");
  HealthFamily used("tolvex_drive_nvme_percentage_used_ratio", "gauge",
                    "Estimate of the NVMe drive's rated life used, 0 to 2.55 (may pass 1).");
  HealthFamily mediaErrors("tolvex_drive_nvme_media_errors_total", "counter",
                           "Unrecovered data integrity errors the NVMe controller has counted.");
  HealthFamily unsafe("tolvex_drive_nvme_unsafe_shutdowns_total", "counter", "Unsafe shutdowns the NVMe controller has counted.");
  HealthFamily readBytes("tolvex_drive_nvme_read_bytes_total", "counter",
                         "Bytes the host has read from the NVMe drive, as its data units count them (units of 512,000 bytes).");
  HealthFamily writtenBytes("tolvex_drive_nvme_written_bytes_total", "counter",
                            "Bytes the host has written to the NVMe drive, as its data units count them (units of 512,000 bytes).");

  for (const InventoryDrive& d : drives) {
    if (!d.health) continue;
    const DriveHealth& h = *d.health;
    for (PowerState state : kPowerStates)
      power.Sample({{"path", d.path}, {"key", d.key}, {"state", PowerStateName(state)}}, state == h.power ? "1" : "0");
    read.Sample({{"path", d.path}, {"key", d.key}}, h.Read() ? "1" : "0");
    if (h.verdict == HealthVerdict::Passed || h.verdict == HealthVerdict::Failed)
      healthy.Sample({{"path", d.path}, {"key", d.key}}, h.verdict == HealthVerdict::Passed ? "1" : "0");
    if (h.temperatureCelsius) temperature.Sample({{"path", d.path}, {"key", d.key}}, NumberText(*h.temperatureCelsius));
    if (h.powerOnHours && *h.powerOnHours <= std::numeric_limits<std::uint64_t>::max() / 3600)
      powerOn.Sample({{"path", d.path}, {"key", d.key}}, NumberText(*h.powerOnHours * 3600));
    if (h.powerCycles) cycles.Sample({{"path", d.path}, {"key", d.key}}, NumberText(*h.powerCycles));
    for (const HealthAttribute& row : h.attributes) {
      const std::string id = NumberText(unsigned{row.attribute.id});
      const std::string_view name = health::AtaAttributeName(row.attribute.id).value_or("Unknown_Attribute");
      const std::initializer_list<std::pair<const char*, std::string_view>> labels = {
          {"path", d.path}, {"key", d.key}, {"id", id}, {"name", name}};
      value.Sample(labels, NumberText(unsigned{row.attribute.value}));
      worst.Sample(labels, NumberText(unsigned{row.attribute.worst}));
      if (row.threshold) threshold.Sample(labels, NumberText(unsigned{*row.threshold}));
      raw.Sample(labels, NumberText(row.attribute.raw));
    }
    if (const auto& log = h.nvme) {
      warning.Sample({{"path", d.path}, {"key", d.key}}, NumberText(unsigned{log->criticalWarning.bits}));
      spare.Sample({{"path", d.path}, {"key", d.key}}, NumberText(log->availableSpare / 100.0));
      spareThreshold.Sample({{"path", d.path}, {"key", d.key}}, NumberText(log->spareThreshold / 100.0));
      used.Sample({{"path", d.path}, {"key", d.key}}, NumberText(log->percentageUsed / 100.0));
      mediaErrors.Sample({{"path", d.path}, {"key", d.key}}, NumberText(log->mediaErrors));
      unsafe.Sample({{"path", d.path}, {"key", d.key}}, NumberText(log->unsafeShutdowns));
      readBytes.Sample({{"path", d.path}, {"key", d.key}}, BytesOfDataUnits(log->dataUnitsRead));
      writtenBytes.Sample({{"path", d.path}, {"key", d.key}}, BytesOfDataUnits(log->dataUnitsWritten));
    }
  }
  for (const HealthFamily* family : {&power, &read, &healthy, &temperature, &powerOn, &cycles, &value, &worst,
                                     &threshold, &raw, &warning, &spare, &spareThreshold, &used, &mediaErrors, &unsafe,
                                     &readBytes, &writtenBytes})
    family->WriteTo(out);
}

}  // namespace

InventoryDrive InventoryOf(const DriveFacts& facts, const DriveReport& report, const AnsiCodec& ansi) {
  InventoryDrive drive;
  drive.path = VisibleText(facts.path);
  if (facts.key) drive.key = VisibleText(FromUtf8(*facts.key));
  // The system's name is its own, not checked: shown visibly.
  if (facts.deviceNode) drive.device = VisibleText(FromUtf8(*facts.deviceNode));
  if (facts.bus) drive.bus = Label(*facts.bus);
  drive.vendor = Label(facts.vendor.Best(), ansi);
  drive.model = Label(facts.model.Best(), ansi);
  // The drive's own serial: a LUN's behind a USB bridge, not the bridge's on every LUN of it.
  drive.serial = Label(facts.serial.OwnElseBest(), ansi);
  drive.firmware = Label(facts.firmware.Best(), ansi);
  if (const auto* wwn = facts.wwn.Best()) drive.wwn = HexBytes(wwn->value);
  if (const auto* size = facts.size.Best()) drive.sizeBytes = size->value;
  drive.reported = facts.reported;
  drive.opened = facts.opened;
  drive.ata = report.smartIdentify.outcome;
  drive.enclosure = report.satIdentify.outcome;
  drive.inquiry = report.inquiry.outcome;
  drive.health = report.health;
  return drive;
}

std::string EscapeLabelValue(std::string_view value) {
  std::string escaped;
  escaped.reserve(value.size());
  // One pass over the input means that added backslashes are not escaped again. Bytes of
  // multi-byte UTF-8 characters are 0x80 or above, so they match none of the cases.
  for (char c : value) {
    switch (c) {
      case '\\': escaped += "\\\\"; break;
      case '"': escaped += "\\\""; break;
      case '\n': escaped += "\\n"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

std::string PrometheusText(const std::vector<InventoryDrive>& drives, double readAtSeconds, bool complete) {
  std::string out;
  Family(out, "tolvex_drive_info",
         "Identity of a physical drive as it reports it; always 1. An empty label is not known.");
  for (const InventoryDrive& d : drives)
    out += "tolvex_drive_info" +
           Labels({{"path", d.path}, {"key", d.key}, {"device", d.device}, {"bus", d.bus}, {"vendor", d.vendor},
                   {"model", d.model}, {"serial", d.serial}, {"firmware", d.firmware}, {"wwn", d.wwn}}) +
           " 1\n";

  Family(out, "tolvex_drive_size_bytes",
         "Size of the drive in bytes: the system's own figure where it has one, else the geometry's.");
  for (const InventoryDrive& d : drives)
    if (d.sizeBytes) out += "tolvex_drive_size_bytes" + Labels({{"path", d.path}, {"key", d.key}}) + " " + NumberText(*d.sizeBytes) + "\n";

  Family(out, "tolvex_drive_opened", "1 when the drive could be opened for its report, 0 when it refused.");
  for (const InventoryDrive& d : drives)
    if (d.reported) out += "tolvex_drive_opened" + Labels({{"path", d.path}, {"key", d.key}}) + (d.opened ? " 1\n" : " 0\n");

  Family(out, "tolvex_drive_probe",
         "Outcome of each identity request (ata: IDENTIFY through SMART, enclosure: IDENTIFY through "
         "SAT, inquiry: SCSI INQUIRY); 1 for the outcome it had, 0 for the others.");
  static constexpr Outcome kOutcomes[] = {Outcome::Printed, Outcome::Error, Outcome::Failed, Outcome::NotRun};
  for (const InventoryDrive& d : drives) {
    if (!d.reported) continue;
    const std::pair<const char*, Outcome> probes[] = {{"ata", d.ata}, {"enclosure", d.enclosure}, {"inquiry", d.inquiry}};
    for (const auto& [probe, outcome] : probes)
      for (Outcome candidate : kOutcomes)
        out += "tolvex_drive_probe" +
               Labels({{"path", d.path}, {"key", d.key}, {"probe", probe}, {"outcome", OutcomeName(candidate)}}) +
               (candidate == outcome ? " 1\n" : " 0\n");
  }

  HealthSeries(out, drives);

  Family(out, "tolvex_inventory_timestamp_seconds", "When the drives were read, in seconds since 1970 (UTC).");
  out += "tolvex_inventory_timestamp_seconds " + NumberText(readAtSeconds) + "\n";
  Family(out, "tolvex_inventory_complete", "1 when every drive could be listed and opened and, in a replay, the capture held every answer asked; else 0.");
  out += complete ? "tolvex_inventory_complete 1\n" : "tolvex_inventory_complete 0\n";
  return out;
}

}  // namespace tolvex::cli
