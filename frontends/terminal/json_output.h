// The report's facts as JSON data, written from what the core returns rather than from its lines.
// docs/terminal.md describes every field; docs/tolvex.schema.json is its JSON Schema.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "report/report.h"
#include "text/json_writer.h"

namespace tolvex::cli {

// The document's "formatVersion", its first key. Any change of keys, their types or their meaning
// raises it; docs/tolvex.schema.json describes exactly this version.
inline constexpr int kJsonFormatVersion = 4;

// {"text": ..., "hex": ...}.
void WriteField(JsonWriter& w, const FieldValue& field);

enum class ProbeKind { Identify, Inquiry };
// {"kind": ..., "text": ..., "sense": ..., ...}: why a command brought nothing back.
void WriteFailure(JsonWriter& w, const CommandFailure& failure);

// {"outcome": ..., "errorCode": ..., "fields": ..., "accessDenied": ..., "failure": ...}; the field
// names follow the probe's kind.
void WriteProbe(JsonWriter& w, const ProbeResult& probe, ProbeKind kind);

// The "report" object of one drive, written from the core's values alone. `lines` are the report
// lines as the core printed them, before their control characters are written out.
void WriteReport(JsonWriter& w, const DriveReport& report, const std::vector<Text>& lines,
                 std::optional<std::uint64_t> trueSizeBytes);

}  // namespace tolvex::cli
