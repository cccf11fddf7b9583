#include "identity/json.h"

#include <string>

#include "identity/ata.h"
#include "identity/nvme.h"
#include "identity/scsi.h"
#include "identity/text.h"

namespace tolvex::identity {

namespace {

using json = nlohmann::ordered_json;

// Sets a key the object does not have yet: the first layer to report a fact names it.
void Put(json& out, const char* key, json value) {
  if (!out.contains(key)) out[key] = std::move(value);
}
void PutString(json& out, const char* key, const std::optional<std::string>& value) {
  if (value) Put(out, key, Printable(*value));
}

json Capacity(std::uint64_t blocks, std::uint64_t bytes) { return {{"blocks", blocks}, {"bytes", bytes}}; }

json SataSpeed(unsigned generation, std::uint16_t value) {
  static constexpr int kUnits[] = {0, 15, 30, 60};
  return {{"sata_value", value},
          {"string", *SataSpeedName(generation)},
          {"units_per_second", kUnits[generation]},
          {"bits_per_unit", 100000000}};
}

void AtaSizes(json& out, const AtaIdentity& ata) {
  if (auto sectors = ata.Sectors(); sectors && ata.CapacityBytes())
    Put(out, "user_capacity", Capacity(*sectors, *ata.CapacityBytes()));
  // Without word 106 a sector is 512 bytes, and the peers say so of a drive that counts them.
  if (ata.Sectors() || ata.logicalSectorSize) {
    Put(out, "logical_block_size", ata.logicalSectorSize.value_or(512));
    Put(out, "physical_block_size", ata.physicalSectorSize.value_or(ata.logicalSectorSize.value_or(512)));
  }
  if (ata.rotationRate == 1)
    Put(out, "rotation_rate", 0);
  else if (ata.rotationRate && *ata.rotationRate > 0x0400)
    Put(out, "rotation_rate", *ata.rotationRate);
  if (ata.formFactor) {
    json form{{"ata_value", *ata.formFactor}};
    if (auto name = AtaFormFactorName(*ata.formFactor)) form["name"] = *name;
    Put(out, "form_factor", form);
  }
}

void AtaInterface(json& out, const AtaIdentity& ata) {
  if (auto version = AtaVersionText(ata)) {
    json v{{"string", *version}};
    if (ata.majorVersion) v["major_value"] = *ata.majorVersion;
    if (ata.minorVersion) v["minor_value"] = *ata.minorVersion;
    Put(out, "ata_version", v);
  }
  if (ata.sataVersion) {
    json v;
    if (auto name = SataVersionName(*ata.sataVersion)) v["string"] = *name;
    v["value"] = *ata.sataVersion & 0x0FFF;
    Put(out, "sata_version", v);
    json speed = json::object();
    if (unsigned max = HighestSataSpeed(ata.sataSpeeds.value_or(0)); max != 0) speed["max"] = SataSpeed(max, *ata.sataSpeeds);
    if (ata.sataCurrentSpeed) speed["current"] = SataSpeed(*ata.sataCurrentSpeed, *ata.sataCurrentSpeed);
    if (!speed.empty()) Put(out, "interface_speed", speed);
  }
}

void AtaFeatures(json& out, const AtaIdentity& ata) {
  if (ata.trimSupported == true || (ata.trimSupported && ata.rotationRate == 1)) {
    json trim{{"supported", *ata.trimSupported}};
    if (*ata.trimSupported) {
      trim["deterministic"] = ata.trimDeterministic.value_or(false);
      trim["zeroed"] = ata.trimZeroed.value_or(false);
    }
    Put(out, "trim", trim);
  }
  if (ata.smartSupported || ata.smartEnabled) {
    json smart = json::object();
    if (ata.smartSupported) smart["available"] = *ata.smartSupported;
    if (ata.smartEnabled && ata.smartSupported != false) smart["enabled"] = *ata.smartEnabled;
    Put(out, "smart_support", smart);
  }
  if (ata.security)
    Put(out, "ata_security", {{"state", ata.security->word},
                              {"string", AtaSecurityText(*ata.security)},
                              {"supported", ata.security->supported},
                              {"enabled", ata.security->enabled},
                              {"locked", ata.security->locked},
                              {"frozen", ata.security->frozen}});
  if (ata.integrity != Integrity::NotSet) Put(out, "ata_identify_checksum", {{"valid", ata.integrity == Integrity::Valid}});
}

void Ata(json& out, const AtaIdentity& ata) {
  PutString(out, "model_name", ata.model);
  PutString(out, "serial_number", ata.serial);
  PutString(out, "firmware_version", ata.firmware);
  if (ata.wwn) Put(out, "wwn", {{"naa", ata.wwn->naa}, {"oui", ata.wwn->oui}, {"id", ata.wwn->id}});
  AtaSizes(out, ata);
  AtaInterface(out, ata);
  AtaFeatures(out, ata);
}

void ScsiProvisioning(json& out, const ScsiIdentity& scsi) {
  // LBPME from READ CAPACITY (16): 1, 0, or -1 where it was not read.
  const int lbpme = scsi.capacity && scsi.capacity->lbpme ? (*scsi.capacity->lbpme ? 1 : 0) : -1;
  if (!scsi.provisioning && lbpme < 0) return;
  // The type from page 0xB2; LBPRZ from page 0xB2, else from READ CAPACITY (16).
  const int type = scsi.provisioning ? scsi.provisioning->provisioningType : 0;
  const char* name = lbpme == 0  ? "fully provisioned"
                     : type == 1 ? "resource provisioned"
                     : type == 2 ? "thin provisioned"
                                 : "provisioning type unreported";
  json p{{"name", name},
         {"value", lbpme == 0 ? 0 : type},
         {"management_enabled", {{"name", "LBPME"}, {"value", lbpme}}}};
  if (scsi.provisioning)
    p["read_zeros"] = {{"name", "LBPRZ"}, {"value", scsi.provisioning->lbprz}};
  else if (scsi.capacity->lbprz)
    p["read_zeros"] = {{"name", "LBPRZ"}, {"value", *scsi.capacity->lbprz ? 1 : 0}};
  Put(out, "scsi_lb_provisioning", p);
}

void Scsi(json& out, const ScsiIdentity& scsi) {
  if (const auto& q = scsi.inquiry) {
    PutString(out, "scsi_vendor", q->vendor);
    PutString(out, "scsi_product", q->product);
    if (q->vendor || q->product) {
      std::string model = q->vendor.value_or("");
      if (q->vendor && q->product) model += ' ';
      PutString(out, "scsi_model_name", model + q->product.value_or(""));
    }
    PutString(out, "scsi_revision", q->revision);
    if (auto version = ScsiVersionName(q->version)) Put(out, "scsi_version", *version);
    Put(out, "device_type", {{"scsi_terminology", "Peripheral Device Type [PDT]"},
                             {"scsi_value", q->deviceType},
                             {"name", ScsiDeviceTypeName(q->deviceType)}});
  }
  PutString(out, "serial_number", scsi.unitSerial);
  if (scsi.deviceIdentification)
    if (auto id = scsi.deviceIdentification->LogicalUnitId()) Put(out, "logical_unit_id", Printable(DesignatorText(*id)));
  if (const auto& c = scsi.capacity) {
    if (auto bytes = c->Bytes()) Put(out, "user_capacity", Capacity(*c->blocks, *bytes));
    if (c->logicalBlockSize) Put(out, "logical_block_size", *c->logicalBlockSize);
    // Only a physical block other than the logical one is named.
    if (c->physicalBlockSize && c->physicalBlockSize != c->logicalBlockSize)
      Put(out, "physical_block_size", *c->physicalBlockSize);
  }
  ScsiProvisioning(out, scsi);
  if (const auto& ch = scsi.characteristics) {
    // As the peers write a device with the page: 0 for a non-rotating medium and for one whose
    // rate is not reported.
    Put(out, "rotation_rate", ch->rotationRate.value_or(0) == 1 ? 0 : ch->rotationRate.value_or(0));
    if (ch->formFactor) {
      json form{{"scsi_value", *ch->formFactor}};
      if (auto name = ScsiFormFactorName(*ch->formFactor)) form["name"] = *name;
      Put(out, "form_factor", form);
    }
  }
}

json Blocks(std::optional<std::uint64_t> blocks, std::optional<std::uint32_t> size) {
  json value{{"blocks", *blocks}};
  if (auto bytes = NvmeNamespace::Bytes(blocks, size)) value["bytes"] = *bytes;
  return value;
}

void NvmeNamespaces(json& out, const std::vector<NvmeNamespace>& namespaces) {
  if (namespaces.empty()) return;
  json list = json::array();
  for (const NvmeNamespace& ns : namespaces) {
    json entry{{"id", ns.id}, {"size", Blocks(ns.size, ns.formattedLbaSize)}};
    if (ns.capacity) entry["capacity"] = Blocks(ns.capacity, ns.formattedLbaSize);
    if (ns.utilization) entry["utilization"] = Blocks(ns.utilization, ns.formattedLbaSize);
    if (ns.formattedLbaSize) entry["formatted_lba_size"] = *ns.formattedLbaSize;
    if (ns.eui64) {
      std::uint64_t oui = 0, ext = 0;
      for (std::size_t i = 0; i < 3; ++i) oui = oui << 8 | (*ns.eui64)[i];
      for (std::size_t i = 3; i < 8; ++i) ext = ext << 8 | (*ns.eui64)[i];
      entry["eui64"] = {{"oui", oui}, {"ext_id", ext}};
    }
    if (ns.nguid) {
      entry["nguid"] = HexDigits(*ns.nguid);
    }
    list.push_back(entry);
  }
  Put(out, "nvme_namespaces", list);
  // A drive of one namespace: its size is the drive's.
  const NvmeNamespace& first = namespaces.front();
  if (namespaces.size() == 1) {
    if (auto bytes = NvmeNamespace::Bytes(first.size, first.formattedLbaSize))
      Put(out, "user_capacity", Capacity(*first.size, *bytes));
    if (first.formattedLbaSize) Put(out, "logical_block_size", *first.formattedLbaSize);
  }
}

void Nvme(json& out, const std::optional<NvmeController>& controller, const std::vector<NvmeNamespace>& namespaces) {
  if (controller) {
    PutString(out, "model_name", controller->model);
    PutString(out, "serial_number", controller->serial);
    PutString(out, "firmware_version", controller->firmware);
    if (controller->pciVendor) {
      json vendor{{"id", *controller->pciVendor}};
      if (controller->pciSubsystemVendor) vendor["subsystem_id"] = *controller->pciSubsystemVendor;
      Put(out, "nvme_pci_vendor", vendor);
    }
    if (controller->ieeeOui) Put(out, "nvme_ieee_oui_identifier", *controller->ieeeOui);
    if (controller->totalCapacity) Put(out, "nvme_total_capacity", *controller->totalCapacity);
    if (controller->unallocatedCapacity) Put(out, "nvme_unallocated_capacity", *controller->unallocatedCapacity);
    if (controller->controllerId) Put(out, "nvme_controller_id", *controller->controllerId);
    if (controller->version)
      Put(out, "nvme_version", {{"string", NvmeVersionText(*controller->version)}, {"value", *controller->version}});
    if (controller->namespaceCount) Put(out, "nvme_number_of_namespaces", *controller->namespaceCount);
    // Every NVMe controller keeps the health log, and the peers say so.
    Put(out, "smart_support", {{"available", true}, {"enabled", true}});
  }
  NvmeNamespaces(out, namespaces);
}

}  // namespace

nlohmann::ordered_json ToJson(const DriveIdentity& identity) {
  json out = json::object();
  if (identity.ata) Ata(out, *identity.ata);
  if (identity.scsi) Scsi(out, *identity.scsi);
  if (identity.nvme || !identity.namespaces.empty()) Nvme(out, identity.nvme, identity.namespaces);
  if (!identity.disagreements.empty()) {
    json list = json::array();
    for (const Disagreement& d : identity.disagreements)
      list.push_back({{"fact", d.fact},
                      {"layer", Printable(d.layer)},
                      {"value", Printable(d.value)},
                      {"other_layer", Printable(d.otherLayer)},
                      {"other_value", Printable(d.otherValue)}});
    out["layer_disagreements"] = list;
  }
  return out;
}

}  // namespace tolvex::identity
