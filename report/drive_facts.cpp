#include "report/drive_facts.h"

#include "platform/device_path.h"
#include "report/drive_identity.h"

namespace tolvex {

namespace {

// A descriptor string's bytes as the drive's layers are compared with it; none for offset 0.
std::optional<std::string> Raw(const std::optional<FieldValue>& field) {
  if (!field || field->bytes.empty()) return std::nullopt;
  return std::string(field->bytes.begin(), field->bytes.end());
}

}  // namespace

std::optional<std::string> DeviceNodeOf(const std::optional<std::string>& kernelName) {
  if (!kernelName || kernelName->empty()) return std::nullopt;
  return "/dev/" + *kernelName;
}

DriveFacts CollectDriveFacts(const DriveSources& sources, const NumberFormat& numbers) {
  DriveFacts facts;
  facts.index = sources.index;
  facts.path = DevicePath(sources.index);
  if (sources.kernelName) facts.kernelName = sources.kernelName();
  facts.deviceNode = DeviceNodeOf(facts.kernelName);
  const bool byId = facts.deviceNode && sources.byIdNames;
  if (byId && sources.keepByIdNames) facts.byIdNames = sources.byIdNames();
  if (sources.listed) {
    facts.listLine = sources.listed->line;
    // A drive listed without opening has no size: nothing was asked of it.
    if (!sources.listed->openError) facts.listSize = sources.listed->size;
  }

  identity::SystemLayers system;
  identity::DriveIdentity decoded;
  if (const DriveReport* report = sources.report) {
    facts.reported = true;
    facts.opened = report->opened;
    if (report->descriptorRead) {
      facts.bus = report->busTypeName;
      system.vendor = Raw(report->descriptorStrings[0]);
      system.product = Raw(report->descriptorStrings[1]);
      system.revision = Raw(report->descriptorStrings[2]);
      system.serial = Raw(report->descriptorStrings[3]);
    }
    facts.geometryBytes = report->capacityBytes;
    if (report->opened) {
      // Sized from the report's own geometry request, which counts as zero when it failed, as the
      // list counts it.
      if (!sources.listed) facts.listSize = DriveSizeOf(report->geometry.value_or(Geometry{}), numbers);
      if (sources.trueSizeBytes) facts.trueSizeBytes = sources.trueSizeBytes();
    }
    if (report->identity) {
      decoded = DecodeDriveIdentity(*report);
      facts.decoded = decoded;
    }
  }
  system.sizeBytes = facts.trueSizeBytes;
  if (facts.listSize) system.geometryBytes = facts.listSize->bytes;
  static_cast<identity::LayeredFacts&>(facts) = identity::ChooseFacts(decoded, system);
  facts.key = identity::DriveKey(decoded, facts, [&]() -> std::optional<std::vector<std::string>> {
    if (!byId || sources.keepByIdNames) return facts.byIdNames;
    return sources.byIdNames();
  });
  return facts;
}

}  // namespace tolvex
