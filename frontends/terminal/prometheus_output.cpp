#include "frontends/terminal/prometheus_output.h"

#include <array>
#include <charconv>
#include <utility>

#include "text/hex.h"
#include "text/utf8.h"
#include "text/visible_text.h"

namespace tolvex::cli {

namespace {

using Outcome = ProbeResult::Outcome;

// Fixed-width fields come padded with blanks (INQUIRY, descriptor strings) or zero characters.
std::string Label(const Text& text) {
  std::size_t begin = 0, end = text.size();
  const auto padding = [](char16_t c) { return c == u' ' || c == u'\0'; };
  while (begin < end && padding(text[begin])) ++begin;
  while (end > begin && padding(text[end - 1])) --end;
  return VisibleText(text.substr(begin, end - begin));
}

std::string Label(const identity::Fact<std::string>& fact, const AnsiCodec& ansi) {
  const auto* best = fact.Best();
  if (best == nullptr) return {};
  const std::string& bytes = best->value;
  return Label(ansi.ToText(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())));
}

const char* OutcomeName(Outcome outcome) {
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
    if (text.size() > 1) text += ',';
    text.append(name).append("=\"").append(EscapeLabelValue(value)).append("\"");
  }
  return text + "}";
}

void Family(std::string& out, const char* name, const char* help) {
  out.append("# HELP ").append(name).append(" ").append(help).append("\n");
  out.append("# TYPE ").append(name).append(" gauge\n");
}

template <typename Number>
std::string NumberText(Number value) {
  std::array<char, 64> digits{};
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
  return std::string(digits.data(), end);
}

}  // namespace

InventoryDrive InventoryOf(const DriveFacts& facts, const DriveReport& report, const AnsiCodec& ansi) {
  InventoryDrive drive;
  drive.path = VisibleText(facts.path);
  // The system's name is its own, not checked: shown visibly.
  if (facts.deviceNode) drive.device = VisibleText(FromUtf8(*facts.deviceNode));
  if (facts.bus) drive.bus = Label(*facts.bus);
  drive.vendor = Label(facts.vendor, ansi);
  drive.model = Label(facts.model, ansi);
  drive.serial = Label(facts.serial, ansi);
  drive.firmware = Label(facts.firmware, ansi);
  if (const auto* wwn = facts.wwn.Best()) drive.wwn = HexBytes(wwn->value);
  if (const auto* size = facts.size.Best()) drive.sizeBytes = size->value;
  drive.reported = facts.reported;
  drive.opened = facts.opened;
  drive.ata = report.ata.outcome;
  drive.enclosure = report.enclosure.outcome;
  drive.inquiry = report.inquiry.outcome;
  return drive;
}

std::string EscapeLabelValue(std::string_view value) {
  std::string escaped;
  escaped.reserve(value.size());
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
           Labels({{"path", d.path}, {"device", d.device}, {"bus", d.bus}, {"vendor", d.vendor},
                   {"model", d.model}, {"serial", d.serial}, {"firmware", d.firmware}, {"wwn", d.wwn}}) +
           " 1\n";

  Family(out, "tolvex_drive_size_bytes",
         "Size of the drive in bytes: the system's own figure where it has one, else the geometry's.");
  for (const InventoryDrive& d : drives)
    if (d.sizeBytes) out += "tolvex_drive_size_bytes" + Labels({{"path", d.path}}) + " " + NumberText(*d.sizeBytes) + "\n";

  Family(out, "tolvex_drive_opened", "1 when the drive could be opened for its report, 0 when it refused.");
  for (const InventoryDrive& d : drives)
    if (d.reported) out += "tolvex_drive_opened" + Labels({{"path", d.path}}) + (d.opened ? " 1\n" : " 0\n");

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
               Labels({{"path", d.path}, {"probe", probe}, {"outcome", OutcomeName(candidate)}}) +
               (candidate == outcome ? " 1\n" : " 0\n");
  }

  Family(out, "tolvex_inventory_timestamp_seconds", "When the drives were read, in seconds since 1970 (UTC).");
  out += "tolvex_inventory_timestamp_seconds " + NumberText(readAtSeconds) + "\n";
  Family(out, "tolvex_inventory_complete", "1 when every drive could be listed and opened, else 0.");
  out += complete ? "tolvex_inventory_complete 1\n" : "tolvex_inventory_complete 0\n";
  return out;
}

}  // namespace tolvex::cli
