#include "identity/details.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <utility>

#include "identity/ata_identity.h"
#include "identity/nvme_identity.h"
#include "identity/scsi_identity.h"
#include "identity/text.h"

namespace tolvex::identity {

namespace {

struct Line {
  std::string label;  // empty: a heading
  std::string value;
};

class Block {
 public:
  void Heading(std::string text) { lines_.push_back({"", std::move(text)}); }
  void Fact(std::string label, std::string value) { lines_.push_back({std::move(label), std::move(value)}); }
  void String(std::string label, const std::optional<std::string>& value) {
    if (value) Fact(std::move(label), DriveText(*value));
  }

  std::vector<std::string> Lines() const {
    std::size_t width = 0;
    for (const Line& l : lines_) width = std::max(width, l.label.size());
    std::vector<std::string> out;
    for (const Line& l : lines_) {
      if (l.label.empty()) {
        out.push_back(l.value);
      } else {
        std::string text = "  " + l.label + ":";
        // The longest label gets one space after its colon, shorter ones more: at width 17, "Model
        // Number" with its 12 characters gets 17 - 12 + 1 = 6.
        text.append(width - l.label.size() + 1, ' ');
        out.push_back(text + l.value);
      }
    }
    return out;
  }

 private:
  std::vector<Line> lines_;
};

// A value in quotes. A quote in it is written \", and a run of backslashes before a quote (the
// closing one too) is doubled, so that no value can end its quotes early and pass for two.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  std::size_t run = 0;  // the backslashes just written
  for (char c : text) {
    if (c == '"') out.append(run + 1, '\\');
    run = c == '\\' ? run + 1 : 0;
    out += c;
  }
  out.append(run, '\\');
  return out += '"';
}

std::string Capacity(std::uint64_t bytes) { return GroupedDigits(bytes) + " bytes " + DecimalSize(bytes); }

// A nonzero offset is shown only where the two sizes differ; with equal sizes it is dropped.
void SectorSizes(Block& b, std::uint32_t logical, std::uint32_t physical, std::uint64_t offsetBytes) {
  if (logical == physical) {
    b.Fact("Sector Size", std::to_string(logical) + " bytes logical/physical");
    return;
  }
  std::string text = std::to_string(logical) + " bytes logical, " + std::to_string(physical) + " bytes physical";
  if (offsetBytes != 0) text += std::string(" (offset ") + std::to_string(offsetBytes) + " bytes)";
  b.Fact("Sector Sizes", text);
}

// Needs sataVersion to be set, which Ata() tests before the call. A missing speed turns into 0,
// which has no name, and its part of the text is left out.
std::string Sata(const AtaIdentity& ata) {
  std::string text = SataVersionName(*ata.sataVersion).value_or("Unknown");
  if (auto max = SataSpeedName(HighestSataSpeed(ata.sataSpeeds.value_or(0)))) text += ", " + *max;
  if (auto current = SataSpeedName(ata.sataCurrentSpeed.value_or(0))) text += " (current: " + *current + ")";
  return text;
}

void Ata(Block& b, const AtaIdentity& ata) {
  b.Heading("ATA IDENTIFY DEVICE");
  b.String("Model Number", ata.model);
  b.String("Serial Number", ata.serial);
  b.String("Firmware Version", ata.firmware);
  if (ata.wwn) b.Fact("LU WWN Device ID", WwnText(*ata.wwn));
  if (auto bytes = ata.CapacityBytes()) b.Fact("User Capacity", Capacity(*bytes));
  // A drive that counts sectors without word 106 counts 512-byte ones.
  if (ata.Sectors() || ata.logicalSectorSize) {
    const std::uint32_t logical = ata.logicalSectorSize.value_or(512);
    SectorSizes(b, logical, ata.physicalSectorSize.value_or(logical),
                std::uint64_t{ata.alignmentSectors.value_or(0)} * logical);
  }
  if (ata.rotationRate) b.Fact("Rotation Rate", RotationRateText(*ata.rotationRate));
  if (ata.formFactor) {
    char unknown[24];
    std::snprintf(unknown, sizeof unknown, "Unknown (0x%04x)", static_cast<unsigned>(*ata.formFactor));
    b.Fact("Form Factor", AtaFormFactorName(*ata.formFactor).value_or(unknown));
  }
  if (ata.trimSupported == true)
    b.Fact("TRIM Command", std::string("Available") + (ata.trimDeterministic == true ? ", deterministic" : "") +
                               (ata.trimZeroed == true ? ", zeroed" : ""));
  else if (ata.trimSupported == false && ata.rotationRate == 1)
    b.Fact("TRIM Command", "Unavailable");
  if (auto version = AtaVersionText(ata)) b.Fact("ATA Version", *version);
  if (ata.sataVersion) b.Fact("SATA Version", Sata(ata));
  if (ata.smartSupported)
    b.Fact("SMART Support", *ata.smartSupported ? "Available - device has SMART capability." : "Unavailable - device lacks SMART capability.");
  if (ata.smartSupported != false && ata.smartEnabled) b.Fact("SMART Support", *ata.smartEnabled ? "Enabled" : "Disabled");
  if (ata.security) b.Fact("ATA Security", AtaSecurityText(*ata.security));
  if (ata.integrity != Integrity::NotSet)
    b.Fact("IDENTIFY Checksum", ata.integrity == Integrity::Valid ? "Valid" : "Invalid: the data changed on its way");
}

std::string Provisioned(const ScsiIdentity& scsi) {
  const bool lbpme = scsi.capacity && scsi.capacity->lbpme == true;
  if (!lbpme) return "Fully provisioned";
  // LBPME without a type (page 0xB2 missing, or its type 0) says only that provisioning is managed:
  // not that the unit is fully provisioned.
  const std::uint8_t type = scsi.provisioning ? scsi.provisioning->provisioningType : 0;
  std::string text = type == 1   ? "Resource provisioned"
                     : type == 2 ? "Thin provisioned"
                                 : "Provisioning type not reported";
  if (scsi.capacity->lbprz) text += std::string(", LBPRZ=") + (*scsi.capacity->lbprz ? "1" : "0");
  return text;
}

void Scsi(Block& b, const ScsiIdentity& scsi) {
  b.Heading("SCSI");
  if (const auto& q = scsi.inquiry) {
    b.String("Vendor", q->vendor);
    b.String("Product", q->product);
    b.String("Revision", q->revision);
    if (auto version = ScsiVersionName(q->version)) b.Fact("Compliance", *version);
    b.Fact("Device Type", ScsiDeviceTypeName(q->deviceType));
  }
  b.String("Serial Number", scsi.unitSerial);
  if (scsi.deviceIdentification) {
    if (auto id = scsi.deviceIdentification->LogicalUnitId()) b.Fact("Logical Unit ID", DriveText(DesignatorText(*id)));
    // A malformed NAA designator names nothing, but the unit sent it.
    for (const Designator& d : scsi.deviceIdentification->logicalUnit)
      if (MalformedNaa(d)) b.Fact("Logical Unit ID", DesignatorLine(d));
    for (const Designator& d : scsi.deviceIdentification->targetPort)
      b.Fact("Target Port ID", DriveText(DesignatorLine(d)));
  }
  if (const auto& c = scsi.capacity) {
    // READ CAPACITY (10) stands in for a refused (16) and says less: no physical block size.
    const char* from = c->fromReadCapacity10 ? " (READ CAPACITY (10))" : "";
    if (auto bytes = c->Bytes()) b.Fact("User Capacity", Capacity(*bytes) + from);
    if (c->logicalBlockSize && c->physicalBlockSize)
      SectorSizes(b, *c->logicalBlockSize, *c->physicalBlockSize,
                  std::uint64_t{c->lowestAlignedLba.value_or(0)} * *c->logicalBlockSize);
    else if (c->logicalBlockSize)
      b.Fact("Sector Size", std::to_string(*c->logicalBlockSize) + " bytes logical" + from);
  }
  if (const auto& ch = scsi.characteristics) {
    if (ch->rotationRate) b.Fact("Rotation Rate", RotationRateText(*ch->rotationRate));
    if (ch->formFactor) b.Fact("Form Factor", ScsiFormFactorName(*ch->formFactor).value_or("Unknown"));
  }
  if (scsi.capacity && scsi.capacity->lbpme) b.Fact("Provisioning", Provisioned(scsi));
  if (scsi.supportedPages) {
    std::string pages;
    for (std::uint8_t page : *scsi.supportedPages) {
      if (!pages.empty()) pages += ' ';
      pages += Hex(page, 2);
    }
    b.Fact("VPD Pages", pages.empty() ? "none" : pages);
  }
}

void Nvme(Block& b, const std::optional<NvmeController>& controller, const std::vector<NvmeNamespace>& namespaces) {
  b.Heading("NVMe");
  if (controller) {
    b.String("Model Number", controller->model);
    b.String("Serial Number", controller->serial);
    b.String("Firmware Version", controller->firmware);
    if (controller->pciVendor)
      b.Fact("PCI Vendor/Subsystem ID", Hex(*controller->pciVendor, 4) + " / " +
                                            (controller->pciSubsystemVendor ? Hex(*controller->pciSubsystemVendor, 4) : "-"));
    if (controller->ieeeOui) b.Fact("IEEE OUI Identifier", Hex(*controller->ieeeOui, 6));
    if (controller->totalCapacity) b.Fact("Total NVM Capacity", Capacity(*controller->totalCapacity));
    if (controller->unallocatedCapacity) b.Fact("Unallocated NVM Capacity", Capacity(*controller->unallocatedCapacity));
    if (controller->controllerId) b.Fact("Controller ID", std::to_string(*controller->controllerId));
    if (controller->version) b.Fact("NVMe Version", NvmeVersionText(*controller->version));
    if (controller->namespaceCount) b.Fact("Number of Namespaces", std::to_string(*controller->namespaceCount));
    if (controller->multipleControllers)
      b.Fact("Multiple Controllers", *controller->multipleControllers ? "yes, in one subsystem" : "no");
  }
  for (const NvmeNamespace& ns : namespaces) {
    const std::string name = std::string("Namespace ") + std::to_string(ns.id) + " ";
    const auto blocks = [&](std::optional<std::uint64_t> count) {
      if (auto bytes = NvmeNamespace::Bytes(count, ns.formattedLbaSize)) return Capacity(*bytes);
      return GroupedDigits(*count) + " blocks";
    };
    if (ns.size == ns.capacity) {
      b.Fact(name + "Size/Capacity", blocks(ns.size));
    } else {
      b.Fact(name + "Size", blocks(ns.size));
      if (ns.capacity) b.Fact(name + "Capacity", blocks(ns.capacity));
    }
    if (ns.utilization) b.Fact(name + "Utilization", blocks(ns.utilization));
    if (ns.formattedLbaSize) b.Fact(name + "Formatted LBA Size", std::to_string(*ns.formattedLbaSize));
    if (ns.metadataSize) {
      std::string text = *ns.metadataSize == 0 ? std::string("none") : std::to_string(*ns.metadataSize) + " bytes";
      if (ns.metadataExtended) text += *ns.metadataExtended ? ", at the end of each block" : ", in a buffer of its own";
      b.Fact(name + "Metadata", text);
    }
    if (ns.protectionType) {
      std::string text = *ns.protectionType == 0   ? std::string("none")
                         : *ns.protectionType <= 3 ? "Type " + std::to_string(*ns.protectionType)
                                                   : "reserved type " + std::to_string(*ns.protectionType);
      if (ns.protectionFirst) text += *ns.protectionFirst ? ", first bytes of the metadata" : ", last bytes of the metadata";
      b.Fact(name + "Protection", text);
    }
    if (ns.shared) b.Fact(name + "Shared", *ns.shared ? "yes, by more than one controller" : "no");
    if (ns.eui64) {
      const auto& e = *ns.eui64;
      char text[32];
      std::snprintf(text, sizeof text, "%02x%02x%02x %02x%02x%02x%02x%02x", e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7]);
      b.Fact(name + "IEEE EUI-64", text);
    }
    if (ns.nguid) {
      b.Fact(name + "NGUID", HexDigits(*ns.nguid));
    }
  }
}

// A disagreement's fact as the block labels facts: each word capitalised but the short joining
// ones ("capacity in bytes" is "Capacity in Bytes").
std::string FactLabel(std::string fact) {
  for (std::size_t start = 0; start < fact.size();) {
    const std::size_t end = std::min(fact.find(' ', start), fact.size());
    const std::string_view word(fact.data() + start, end - start);
    if (word != "in" && word != "of" && word != "and" && fact[start] >= 'a' && fact[start] <= 'z')
      fact[start] = static_cast<char>(fact[start] - 'a' + 'A');
    start = end + 1;
  }
  return fact;
}

}  // namespace

std::vector<std::string> DetailLines(const DriveIdentity& identity) {
  Block b;
  if (identity.ata) Ata(b, *identity.ata);
  if (identity.scsi) Scsi(b, *identity.scsi);
  if (identity.nvme || !identity.namespaces.empty()) Nvme(b, identity.nvme, identity.namespaces);
  if (!identity.disagreements.empty()) b.Heading("Layers that disagree");
  for (const Disagreement& d : identity.disagreements)
    b.Fact("Different " + FactLabel(d.fact),
           d.layer + " " + Quoted(DriveText(d.value)) + ", " + d.otherLayer + " " + Quoted(DriveText(d.otherValue)));
  return b.Lines();
}

}  // namespace tolvex::identity
