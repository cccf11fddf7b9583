#include "frontends/terminal/json_output.h"

#include "text/hex.h"
#include "text/utf8.h"
#include "text/visible_text.h"

namespace tolvex::cli {

namespace {

using json = nlohmann::ordered_json;

std::string Utf8(const Text& text) { return ToUtf8(text); }

const char* OutcomeName(ProbeResult::Outcome outcome) {
  switch (outcome) {
    case ProbeResult::Outcome::Printed: return "printed";
    case ProbeResult::Outcome::Error: return "error";
    case ProbeResult::Outcome::Failed: return "failed";
    case ProbeResult::Outcome::NotRun: break;
  }
  return "not-run";
}

json OptionalField(const std::optional<FieldValue>& field) {
  return field ? FieldJson(*field) : json(nullptr);
}

template <typename T>
json OrNull(const std::optional<T>& value) {
  return value ? json(*value) : json(nullptr);
}

json TextOrNull(const std::optional<Text>& text) { return text ? json(Utf8(*text)) : json(nullptr); }

}  // namespace

json FieldJson(const FieldValue& field) {
  return json{{"text", Utf8(field.text)}, {"hex", HexBytes(field.bytes)}};
}

json ProbeJson(const ProbeResult& probe, ProbeKind kind) {
  json result{{"outcome", OutcomeName(probe.outcome)},
              {"errorCode", probe.outcome == ProbeResult::Outcome::Error ? json(probe.errorCode) : json(nullptr)},
              {"fields", nullptr}};
  if (probe.outcome == ProbeResult::Outcome::Printed) {
    static constexpr const char* kIdentify[3] = {"model", "serial", "firmware"};
    static constexpr const char* kInquiry[3] = {"vendor", "product", "revision"};
    const char* const* names = kind == ProbeKind::Identify ? kIdentify : kInquiry;
    json fields = json::object();
    for (std::size_t i = 0; i < 3; ++i) fields[names[i]] = FieldJson(probe.fields[i]);
    result["fields"] = std::move(fields);
  }
  return result;
}

json ReportJson(const DriveReport& report, const std::vector<Text>& lines,
                std::optional<std::uint64_t> trueSizeBytes) {
  json result;
  result["opened"] = report.opened;
  result["openError"] = report.opened ? json(nullptr) : json(report.openError);
  result["openErrorText"] = report.opened ? json(nullptr) : TextOrNull(report.openErrorText);

  json geometry = nullptr;
  if (report.geometry) {
    const DISK_GEOMETRY& g = *report.geometry;
    geometry = json{{"cylinders", g.Cylinders},
                    {"mediaType", g.MediaType},
                    {"tracksPerCylinder", g.TracksPerCylinder},
                    {"sectorsPerTrack", g.SectorsPerTrack},
                    {"bytesPerSector", g.BytesPerSector}};
  }
  result["geometry"] = std::move(geometry);
  result["capacityBytes"] = OrNull(report.capacityBytes);
  result["capacityText"] = TextOrNull(report.capacityText);
  result["trueSizeBytes"] = OrNull(trueSizeBytes);

  result["descriptorRead"] = report.descriptorRead;
  // One key at a time: an ordered object takes its keys in the order they are first assigned.
  const bool read = report.descriptorRead;
  result["busType"] = read ? json(report.busType) : json(nullptr);
  result["busTypeName"] = read ? json(Utf8(report.busTypeName)) : json(nullptr);
  result["removable"] = read ? json(report.removable) : json(nullptr);
  result["vendor"] = OptionalField(report.descriptorStrings[0]);
  result["product"] = OptionalField(report.descriptorStrings[1]);
  result["revision"] = OptionalField(report.descriptorStrings[2]);
  result["serial"] = OptionalField(report.descriptorStrings[3]);

  result["probes"] = json{{"ata", ProbeJson(report.ata, ProbeKind::Identify)},
                          {"enclosure", ProbeJson(report.enclosure, ProbeKind::Identify)},
                          {"inquiry", ProbeJson(report.inquiry, ProbeKind::Inquiry)}};
  result["closeFailed"] = report.closeFailed;

  json shown = json::array();
  for (const Text& line : lines) shown.push_back(Utf8(line));
  result["lines"] = std::move(shown);
  return result;
}

std::string DumpJson(const nlohmann::ordered_json& document) {
  return EscapeJsonControls(document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace)) + "\n";
}

}  // namespace tolvex::cli
