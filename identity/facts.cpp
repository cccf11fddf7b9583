#include "identity/facts.h"

#include <algorithm>
#include <array>

#include "identity/bytes.h"
#include "identity/scsi_identity.h"
#include "identity/text.h"
#include "protocol/scsi.h"

namespace tolvex::identity {

namespace {

// A descriptor string as the other layers' strings are kept: padding off, absent when nothing is left.
std::optional<std::string> Trimmed(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string trimmed = detail::Trim(*text);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

// NAA, company id and vendor id as the 64 bits they are sent in, most significant byte first.
std::vector<std::uint8_t> WwnBytes(const WorldWideName& wwn) {
  const std::uint64_t value = std::uint64_t{wwn.naa} << 60 | std::uint64_t{wwn.oui} << 36 | wwn.id;
  std::vector<std::uint8_t> bytes(8);
  for (std::size_t i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (56 - 8 * i));
  return bytes;
}

// The SCSI logical unit's own binary name (NAA, else EUI-64); a designator in text has none.
std::optional<std::vector<std::uint8_t>> LogicalUnitName(const ScsiIdentity& unit) {
  if (!unit.deviceIdentification) return std::nullopt;
  const auto id = unit.deviceIdentification->LogicalUnitId();
  if (!id || id->value.empty() || id->codeSet == scsi::kCodeSetAscii || id->codeSet == scsi::kCodeSetUtf8)
    return std::nullopt;
  return id->value;
}

std::optional<Capacity> AtaCapacity(const AtaIdentity& ata) {
  const auto sectors = ata.Sectors();
  const auto bytes = ata.CapacityBytes();
  if (!sectors || !bytes) return std::nullopt;
  return Capacity{*sectors, *bytes};
}

// Only a drive of one namespace has the namespace's size for its own.
std::optional<Capacity> NvmeCapacity(const std::vector<NvmeNamespace>& namespaces) {
  if (namespaces.size() != 1) return std::nullopt;
  const NvmeNamespace& ns = namespaces.front();
  const auto bytes = NvmeNamespace::Bytes(ns.size, ns.formattedLbaSize);
  if (!bytes) return std::nullopt;
  return Capacity{*ns.size, *bytes};
}

std::optional<Capacity> ScsiCapacityOf(const ScsiIdentity& unit) {
  if (!unit.capacity) return std::nullopt;
  const auto bytes = unit.capacity->Bytes();
  if (!bytes) return std::nullopt;
  return Capacity{*unit.capacity->blocks, *bytes};
}

// A name of all zero or all 0xFF bytes is a field left unset: it names nothing.
template <typename Bytes>
bool Names(const Bytes& bytes) {
  const auto all = [&](std::uint8_t value) {
    return std::all_of(bytes.begin(), bytes.end(), [&](std::uint8_t b) { return b == value; });
  };
  return !bytes.empty() && !all(0x00) && !all(0xFF);
}

// An NAA name past its NAA field: a company and a number of zeros is a field left unset too.
bool NaaNames(std::vector<std::uint8_t> bytes) {
  if (!bytes.empty()) bytes[0] &= 0x0F;
  return Names(bytes);
}

// The key of the drive's own world wide name: IDENTIFY's, the NVMe namespace's, the SCSI unit's.
std::optional<std::string> NameKey(const DriveIdentity& drive) {
  if (drive.ata && drive.ata->wwn && NaaNames(WwnBytes(*drive.ata->wwn)))
    return "wwn-0x" + HexDigits(WwnBytes(*drive.ata->wwn));
  if (!drive.namespaces.empty()) {
    const NvmeNamespace& ns = drive.namespaces.front();
    if (ns.nguid && Names(*ns.nguid)) return "eui." + HexDigits(*ns.nguid);
    if (ns.eui64 && Names(*ns.eui64)) return "eui." + HexDigits(*ns.eui64);
  }
  if (drive.scsi && drive.scsi->deviceIdentification) {
    const auto id = drive.scsi->deviceIdentification->LogicalUnitId();
    const bool naa = id && id->type == scsi::kDesignatorNaa;
    if (id && (naa ? NaaNames(id->value) : Names(id->value)) && id->codeSet != scsi::kCodeSetAscii &&
        id->codeSet != scsi::kCodeSetUtf8)
      return (naa ? "wwn-0x" : "eui.") + HexDigits(id->value);
  }
  return std::nullopt;
}

// A partition's link, "...-part3", names the partition rather than the drive.
bool PartitionName(std::string_view name) {
  const std::size_t at = name.rfind("-part");
  if (at == std::string_view::npos || at + 5 == name.size()) return false;
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(at + 5), name.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::string> ByIdKey(const std::vector<std::string>& names) {
  // The drive's world wide name as the system names it, then the names made of its strings.
  static constexpr std::array<std::string_view, 2> kNamed = {"wwn-", "nvme-eui."};
  static constexpr std::array<std::string_view, 3> kOthers = {"ata-", "scsi-", "nvme-"};
  const auto first = [&](auto prefixes) -> std::optional<std::string> {
    std::optional<std::string> found;
    for (const std::string& name : names) {
      if (PartitionName(name)) continue;
      const bool kind = std::any_of(prefixes.begin(), prefixes.end(), [&](std::string_view p) {
        return name.size() > p.size() && name.starts_with(p);
      });
      if (kind && (!found || name < *found)) found = name;
    }
    return found;
  };
  if (const auto named = first(kNamed)) {
    if (named->starts_with("nvme-")) return named->substr(5);
    return named;
  }
  if (const auto other = first(kOthers)) return "by-id:" + *other;
  return std::nullopt;
}

std::optional<std::string> ModelSerialKey(const LayeredFacts& facts) {
  const Sourced<std::string>* serial = facts.serial.OwnElseBest();
  if (serial == nullptr) return std::nullopt;
  const Sourced<std::string>* model = facts.model.OwnElseBest();
  return "model_serial:" + (model ? DriveText(model->value) : std::string()) + " " + DriveText(serial->value);
}

}  // namespace

std::optional<std::string> DriveKey(const DriveIdentity& drive, const LayeredFacts& facts,
                                    const std::function<std::optional<std::vector<std::string>>()>& byIdNames) {
  if (auto key = NameKey(drive)) return key;
  if (byIdNames)
    if (const auto names = byIdNames())
      if (auto key = ByIdKey(*names)) return key;
  return ModelSerialKey(facts);
}

LayeredFacts ChooseFacts(const DriveIdentity& drive, const SystemLayers& system) {
  const AtaIdentity* ata = drive.ata ? &*drive.ata : nullptr;
  const NvmeController* nvme = drive.nvme ? &*drive.nvme : nullptr;
  const ScsiInquiry* inquiry = drive.scsi && drive.scsi->inquiry ? &*drive.scsi->inquiry : nullptr;
  const auto field = [](const auto* layer, auto member) -> std::optional<std::string> {
    if (layer == nullptr) return std::nullopt;
    return layer->*member;
  };

  LayeredFacts facts;
  // The strings: IDENTIFY names an ATA drive whole (the descriptor of one has them cut to INQUIRY's
  // widths by the translation); then the system's own name for the drive, which is what its tools
  // show and, behind a USB bridge, the bridge's serial on the enclosure's label; then the drive's
  // other answers for what the descriptor lacks.
  facts.vendor.Add(Source::Descriptor, Trimmed(system.vendor));
  facts.vendor.Add(Source::Inquiry, field(inquiry, &ScsiInquiry::vendor));

  facts.model.Add(Source::AtaIdentify, field(ata, &AtaIdentity::model));
  facts.model.Add(Source::Descriptor, Trimmed(system.product));
  facts.model.Add(Source::NvmeIdentify, field(nvme, &NvmeController::model));
  facts.model.Add(Source::Inquiry, field(inquiry, &ScsiInquiry::product));

  facts.serial.Add(Source::AtaIdentify, field(ata, &AtaIdentity::serial));
  facts.serial.Add(Source::Descriptor, Trimmed(system.serial));
  facts.serial.Add(Source::NvmeIdentify, field(nvme, &NvmeController::serial));
  facts.serial.Add(Source::Inquiry, drive.scsi ? drive.scsi->unitSerial : std::nullopt);

  facts.firmware.Add(Source::AtaIdentify, field(ata, &AtaIdentity::firmware));
  facts.firmware.Add(Source::Descriptor, Trimmed(system.revision));
  facts.firmware.Add(Source::NvmeIdentify, field(nvme, &NvmeController::firmware));
  facts.firmware.Add(Source::Inquiry, field(inquiry, &ScsiInquiry::revision));

  // The names and counts only the drive gives: IDENTIFY, the NVMe namespace, the SCSI logical unit.
  if (ata && ata->wwn) facts.wwn.Add(Source::AtaIdentify, WwnBytes(*ata->wwn));
  if (!drive.namespaces.empty() && drive.namespaces.front().eui64) {
    const auto& eui64 = *drive.namespaces.front().eui64;
    facts.wwn.Add(Source::NvmeIdentify, std::vector<std::uint8_t>(eui64.begin(), eui64.end()));
  }
  if (drive.scsi) facts.wwn.Add(Source::Inquiry, LogicalUnitName(*drive.scsi));

  if (ata) facts.capacity.Add(Source::AtaIdentify, AtaCapacity(*ata));
  facts.capacity.Add(Source::NvmeIdentify, NvmeCapacity(drive.namespaces));
  if (drive.scsi) facts.capacity.Add(Source::Inquiry, ScsiCapacityOf(*drive.scsi));

  // The system's size where it knows one: the geometry's cylinders fall short of it.
  facts.size.Add(Source::System, system.sizeBytes);
  facts.size.Add(Source::Geometry, system.geometryBytes);
  return facts;
}

}  // namespace tolvex::identity
