// The drive inventory in the Prometheus text exposition format, for node_exporter's textfile
// collector: one info series per drive with its identity as labels, its size, the outcome of each
// identity request, the health read, and when the drives were read. docs/fleet.md shows the series
// and queries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text.h"
#include "report/drive_facts.h"
#include "report/report.h"

namespace tolvex::cli {

// One drive as the exposition shows it. Every text is UTF-8, as the labels carry it; empty means
// not known.
struct InventoryDrive {
  std::string path;      // \\.\PHYSICALDRIVE<N>
  std::string key;       // the key that stays with the drive (DriveFacts::key); empty where it has none
  std::string device;    // the system's own device path ("/dev/sda"); empty where it has none
  std::string bus;       // the report's bus type name ("Sata")
  std::string vendor, model, serial, firmware;
  std::string wwn;       // the World Wide Name, as 16 lower-case hex digits
  std::optional<std::uint64_t> sizeBytes;
  bool reported = false;  // a report was tried (the list alone tries none)
  bool opened = false;
  ProbeResult::Outcome ata = ProbeResult::Outcome::NotRun;
  ProbeResult::Outcome enclosure = ProbeResult::Outcome::NotRun;
  ProbeResult::Outcome inquiry = ProbeResult::Outcome::NotRun;
  // The health its report read: its power state and whether it was read; what was read, never
  // an earlier run's.
  std::optional<DriveHealth> health;
};

// A reported drive as the exposition shows it, written from its record: each fact the record's
// (Best()), the serial the drive's own (OwnElseBest()), a string as the system's code page `ansi` reads it, trimmed of blanks and zero
// characters at both ends and with its control characters written visibly, as everywhere else a
// drive string is shown; the world wide name in hexadecimal digits; the key with its control
// characters written visibly too. The probes' outcomes and the
// health are the report's.
InventoryDrive InventoryOf(const DriveFacts& facts, const DriveReport& report, const AnsiCodec& ansi);

// A label value as the format writes it between its quotes: backslash, double quote and line
// feed escaped as \\, \" and \n.
std::string EscapeLabelValue(std::string_view value);

// The whole exposition: HELP and TYPE lines, then the series of every drive. `readAtSeconds` is
// when the run started reading (seconds since 1970, UTC); `complete` is false when a drive could
// not be listed or opened.
std::string PrometheusText(const std::vector<InventoryDrive>& drives, double readAtSeconds, bool complete);

}  // namespace tolvex::cli
