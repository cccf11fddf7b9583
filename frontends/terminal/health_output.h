// A drive's health (report/drive_health.h) as the terminal program shows it: the verdict with why,
// the block of lines under a report (--health), and the JSON object of a drive (.drives[].health)
// under smartctl -H -A -j's key names. docs/terminal.md describes both.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/drive_health.h"
#include "text/json_writer.h"

namespace tolvex::cli {

// "PASSED", "FAILED", "in standby, not read", "not available".
std::string_view VerdictText(HealthVerdict verdict);
// Why a request brought nothing back: "CHECK POWER MODE: no answer in the capture".
std::string FailureText(const HealthFailure& failure);
// What the verdict rests on beyond itself: why it is not available, the attributes failing now,
// the critical warning's bits, the informational exception; none when there is nothing to add.
std::optional<std::string> VerdictNote(const DriveHealth& health);

// The verdict first, then temperature, power-on hours and power cycles, the route's own facts,
// each "Label: value" with the values aligned; then the ATA attribute table. UTF-8, with no drive
// string in it.
std::vector<std::string> HealthLines(const DriveHealth& health);

// The drive's "health" object.
void WriteHealth(JsonWriter& w, const DriveHealth& health);

}  // namespace tolvex::cli
