#include "frontends/terminal/json_output.h"

#include "text/hex.h"
#include "text/utf8.h"

namespace tolvex::cli {

namespace {

// NotRun leaves the switch and shares the final return with any value outside the enum.
const char* OutcomeName(ProbeResult::Outcome outcome) {
  switch (outcome) {
    case ProbeResult::Outcome::Printed: return "printed";
    case ProbeResult::Outcome::Error: return "error";
    case ProbeResult::Outcome::Failed: return "failed";
    case ProbeResult::Outcome::NotRun: break;
  }
  return "not-run";
}

void OptionalField(JsonWriter& w, const std::optional<FieldValue>& field) {
  if (field)
    WriteField(w, *field);
  else
    w.Null();
}

void TextOrNull(JsonWriter& w, const std::optional<Text>& text) {
  if (text)
    w.String(ToUtf8(*text));
  else
    w.Null();
}

}  // namespace

void WriteField(JsonWriter& w, const FieldValue& field) {
  w.BeginObject();
  w.Key("text").String(ToUtf8(field.text));
  w.Key("hex").String(HexBytes(field.bytes));
  w.EndObject();
}

void WriteProbe(JsonWriter& w, const ProbeResult& probe, ProbeKind kind) {
  w.BeginObject();
  w.Key("outcome").String(OutcomeName(probe.outcome));
  w.Key("errorCode");
  if (probe.outcome == ProbeResult::Outcome::Error)
    w.Number(probe.errorCode);
  else
    w.Null();
  w.Key("fields");
  if (probe.outcome == ProbeResult::Outcome::Printed) {
    static constexpr const char* kIdentify[3] = {"model", "serial", "firmware"};
    static constexpr const char* kInquiry[3] = {"vendor", "product", "revision"};
    const char* const* names = kind == ProbeKind::Identify ? kIdentify : kInquiry;
    w.BeginObject();
    for (std::size_t i = 0; i < 3; ++i) {
      w.Key(names[i]);
      WriteField(w, probe.fields[i]);
    }
    w.EndObject();
  } else {
    w.Null();
  }
  w.Key("accessDenied").Bool(probe.accessDenied);
  w.Key("failure");
  if (probe.failure)
    WriteFailure(w, *probe.failure);
  else
    w.Null();
  w.EndObject();
}

void WriteFailure(JsonWriter& w, const CommandFailure& failure) {
  w.BeginObject();
  w.Key("kind").String(FailureKindName(failure.kind));
  // The words of --details without the system's text, which a replay may not hold: the code is
  // here for a reader to look up.
  FailureNotes notes;
  notes.senseNames = true;
  w.Key("text").String(failure.request.empty() ? FailureWords(failure, notes)
                                               : failure.request + ": " + FailureWords(failure, notes));
  w.Key("sense");
  if (failure.sense) {
    w.BeginObject();
    w.Key("key").Number(failure.sense->senseKey);
    w.Key("asc").Number(failure.sense->asc);
    w.Key("ascq").Number(failure.sense->ascq);
    w.EndObject();
  } else {
    w.Null();
  }
  w.Key("scsiStatus").NumberOrNull(failure.scsiStatus);
  w.Key("systemError").NumberOrNull(failure.systemError);
  w.Key("nvmeStatus").NumberOrNull(failure.nvmeStatus);
  w.Key("ataError").NumberOrNull(failure.ataError);
  w.EndObject();
}

void WriteReport(JsonWriter& w, const DriveReport& report, const std::vector<Text>& lines,
                 std::optional<std::uint64_t> trueSizeBytes) {
  w.BeginObject();
  w.Key("opened").Bool(report.opened);
  w.Key("openError");
  if (report.opened)
    w.Null();
  else
    w.Number(report.openError);
  w.Key("openErrorText");
  if (report.opened)
    w.Null();
  else
    TextOrNull(w, report.openErrorText);

  w.Key("geometry");
  if (report.geometry) {
    const Geometry& g = *report.geometry;
    w.BeginObject();
    w.Key("cylinders").Number(g.cylinders);
    w.Key("mediaType").Number(g.mediaType);
    w.Key("tracksPerCylinder").Number(g.tracksPerCylinder);
    w.Key("sectorsPerTrack").Number(g.sectorsPerTrack);
    w.Key("bytesPerSector").Number(g.bytesPerSector);
    w.EndObject();
  } else {
    w.Null();
  }
  w.Key("capacityBytes").NumberOrNull(report.capacityBytes);
  w.Key("capacityText");
  TextOrNull(w, report.capacityText);
  w.Key("trueSizeBytes").NumberOrNull(trueSizeBytes);

  const bool read = report.descriptorRead;
  w.Key("descriptorRead").Bool(read);
  w.Key("busType");
  if (read)
    w.Number(report.busType);
  else
    w.Null();
  w.Key("busTypeName");
  if (read)
    w.String(ToUtf8(report.busTypeName));
  else
    w.Null();
  w.Key("removable");
  if (read)
    w.Bool(report.removable);
  else
    w.Null();
  static constexpr const char* kStrings[4] = {"vendor", "product", "revision", "serial"};
  for (std::size_t i = 0; i < 4; ++i) {
    w.Key(kStrings[i]);
    OptionalField(w, report.descriptorStrings[i]);
  }

  w.Key("probes").BeginObject();
  w.Key("ata");
  WriteProbe(w, report.smartIdentify, ProbeKind::Identify);
  w.Key("enclosure");
  WriteProbe(w, report.satIdentify, ProbeKind::Identify);
  w.Key("inquiry");
  WriteProbe(w, report.inquiry, ProbeKind::Inquiry);
  w.EndObject();
  w.Key("identityAccessDenied").Bool(report.identity && report.identity->accessDenied);
  w.Key("closeFailed").Bool(report.closeFailed);

  w.Key("lines").BeginArray();
  for (const Text& line : lines) w.String(ToUtf8(line));
  w.EndArray();
  w.EndObject();
}

}  // namespace tolvex::cli
