#include "report/drive_identity.h"

#include <string>
#include <vector>

#include "identity/agreement.h"
#include "identity/ata_identity.h"
#include "identity/nvme_identity.h"
#include "identity/scsi_identity.h"

namespace tolvex {

namespace {

using identity::LayerFacts;

std::optional<std::string> Raw(const std::optional<FieldValue>& field) {
  if (!field || field->bytes.empty()) return std::nullopt;
  return std::string(field->bytes.begin(), field->bytes.end());
}

std::optional<identity::AtaIdentity> AtaOf(const ProbeResult& probe) {
  if (probe.outcome != ProbeResult::Outcome::Printed || probe.data.size() < 512) return std::nullopt;
  return identity::DecodeAtaIdentify(probe.data);
}

std::optional<identity::ScsiIdentity> ScsiOf(const IdentityAnswers& a) {
  identity::ScsiIdentity scsi;
  bool any = false;
  auto page = [&](std::uint8_t code) -> const AnswerBytes* {
    const auto it = a.vpdPages.find(code);
    return it == a.vpdPages.end() ? nullptr : &it->second;
  };
  if (a.inquiry) any |= (scsi.inquiry = identity::DecodeStandardInquiry(*a.inquiry)).has_value();
  if (const auto* p = page(scsi::page::kSupportedPages))
    any |= (scsi.supportedPages = identity::DecodeSupportedPages(*p)).has_value();
  if (const auto* p = page(scsi::page::kUnitSerialNumber))
    any |= (scsi.unitSerial = identity::DecodeUnitSerialNumber(*p)).has_value();
  if (const auto* p = page(scsi::page::kDeviceIdentification))
    any |= (scsi.deviceIdentification = identity::DecodeDeviceIdentification(*p)).has_value();
  if (const auto* p = page(scsi::page::kBlockDeviceCharacteristics))
    any |= (scsi.characteristics = identity::DecodeBlockCharacteristics(*p)).has_value();
  if (const auto* p = page(scsi::page::kLogicalBlockProvisioning))
    any |= (scsi.provisioning = identity::DecodeProvisioning(*p)).has_value();
  if (a.readCapacity16) any |= (scsi.capacity = identity::DecodeReadCapacity16(*a.readCapacity16)).has_value();
  if (!scsi.capacity && a.readCapacity10)
    any |= (scsi.capacity = identity::DecodeReadCapacity10(*a.readCapacity10)).has_value();
  if (!any) return std::nullopt;
  return scsi;
}

// The descriptor's strings as a layer: product as the model, revision as the firmware. On many
// buses they are INQUIRY's fields, cut to its widths.
LayerFacts DescriptorLayer(const DriveReport& report) {
  LayerFacts facts;
  facts.layer = "storage device descriptor";
  facts.model = Raw(report.descriptorStrings[1]);
  facts.firmware = Raw(report.descriptorStrings[2]);
  facts.serial = Raw(report.descriptorStrings[3]);
  facts.stringsCut = true;
  return facts;
}

// The geometry's capacity counts whole cylinders, and for a disk under one cylinder drops the last
// sector: it agrees with a capacity up to a cylinder and a sector above it.
std::optional<LayerFacts> GeometryLayer(const DriveReport& report) {
  if (!report.geometry) return std::nullopt;
  const Geometry& g = *report.geometry;
  if (g.cylinders < 0 || g.tracksPerCylinder <= 0 || g.sectorsPerTrack <= 0 || g.bytesPerSector <= 0)
    return std::nullopt;
  const auto sector = static_cast<std::uint64_t>(g.bytesPerSector);
  const std::uint64_t cylinder = static_cast<std::uint64_t>(g.tracksPerCylinder) *
                                 static_cast<std::uint64_t>(g.sectorsPerTrack) * sector;
  const auto cylinders = static_cast<std::uint64_t>(g.cylinders);
  if (cylinder != 0 && cylinders > UINT64_MAX / cylinder) return std::nullopt;
  LayerFacts facts;
  facts.layer = "geometry";
  facts.capacityBytes = cylinders * cylinder;
  facts.capacityUnit = cylinder + sector;
  return facts;
}

}  // namespace

identity::DriveIdentity DecodeDriveIdentity(const DriveReport& report) {
  identity::DriveIdentity id;
  if (!report.opened || !report.identity) return id;
  const IdentityAnswers& a = *report.identity;

  const auto smart = AtaOf(report.smartIdentify);
  const auto sat = AtaOf(report.satIdentify);
  id.ata = smart ? smart : sat;
  id.scsi = ScsiOf(a);
  if (a.nvmeController) id.nvme = identity::DecodeNvmeController(*a.nvmeController);
  if (a.nvmeNamespace)
    if (auto ns = identity::DecodeNvmeNamespace(*a.nvmeNamespace, a.nvmeNamespaceId.value_or(1)))
      id.namespaces.push_back(*ns);

  // The drive's own layers first: the first layer that reports a fact is the one the others are
  // held against.
  std::vector<LayerFacts> layers;
  if (smart) layers.push_back(identity::AtaLayer("IDENTIFY through SMART", *smart));
  if (sat) layers.push_back(identity::AtaLayer("IDENTIFY through SAT", *sat));
  if (id.nvme) layers.push_back(identity::NvmeLayer("NVMe Identify", *id.nvme, id.namespaces));
  // INQUIRY of a drive that also answered IDENTIFY or Identify is a translation, cut to INQUIRY's
  // field widths.
  if (id.scsi) layers.push_back(identity::ScsiLayer("INQUIRY", *id.scsi, id.ata.has_value() || id.nvme.has_value()));
  if (report.descriptorRead) layers.push_back(DescriptorLayer(report));
  if (auto geometry = GeometryLayer(report)) layers.push_back(*geometry);
  id.disagreements = identity::CompareLayers(layers);
  return id;
}

}  // namespace tolvex
