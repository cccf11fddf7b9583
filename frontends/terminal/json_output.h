// The report's facts as JSON data, built from what the core returns rather than from its lines.
// docs/terminal.md describes every field; docs/tolvex.schema.json is its JSON Schema.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "report/report.h"

namespace tolvex::cli {

// The document's "formatVersion", its first key. Any change of keys, their types or their meaning
// raises it; docs/tolvex.schema.json describes exactly this version.
inline constexpr int kJsonFormatVersion = 2;

// {"text": ..., "hex": ...}.
nlohmann::ordered_json FieldJson(const FieldValue& field);

enum class ProbeKind { Identify, Inquiry };
// {"outcome": ..., "errorCode": ..., "fields": ...}; the field names follow the probe's kind.
nlohmann::ordered_json ProbeJson(const ProbeResult& probe, ProbeKind kind);

// The "report" object of one drive, written from the core's values alone. `lines` are the report
// lines as the core printed them, before their control characters are written out.
nlohmann::ordered_json ReportJson(const DriveReport& report, const std::vector<Text>& lines,
                                  std::optional<std::uint64_t> trueSizeBytes);

// The JSON document as text, safe for a terminal (see EscapeJsonControls), ending in a line break.
std::string DumpJson(const nlohmann::ordered_json& document);

}  // namespace tolvex::cli
