#include "identity/json.h"

#include <string>
#include <utility>
#include <vector>

#include "identity/ata_identity.h"
#include "identity/facts.h"
#include "identity/nvme_identity.h"
#include "identity/scsi_identity.h"
#include "identity/text.h"

namespace tolvex::identity {

namespace {

// The members of the identity object, in the order their keys first came: each value is written
// when its key is new, at the depth it takes in the document, and a key that is already there
// keeps its value. A fact the record chose (identity/facts.h) is written by the block of the layer
// it came from alone; a key only this object shows (block sizes, rotation, form factor, SMART) is
// named by the first layer that reports it.
class Members {
 public:
  explicit Members(int depth) : depth_(depth) {}

  template <typename Write>
  void Put(const char* key, Write&& write) {
    for (const auto& member : members_)
      if (member.first == key) return;
    std::string value;
    JsonWriter w(value, depth_);
    write(w);
    members_.emplace_back(key, std::move(value));
  }
  template <typename T>
  void PutNumber(const char* key, T value) {
    Put(key, [&](JsonWriter& w) { w.Number(value); });
  }
  void PutString(const char* key, const std::optional<std::string>& value) {
    if (value) Put(key, [&](JsonWriter& w) { w.String(DriveText(*value)); });
  }

  void WriteTo(JsonWriter& w) const {
    w.BeginObject();
    for (const auto& [key, value] : members_) w.Key(key).Raw(value);
    w.EndObject();
  }

 private:
  int depth_;
  std::vector<std::pair<std::string_view, std::string>> members_;
};

void Capacity(JsonWriter& w, std::uint64_t blocks, std::uint64_t bytes) {
  w.BeginObject().Key("blocks").Number(blocks).Key("bytes").Number(bytes).EndObject();
}

// The drive's own value of a fact, where it came from `layer`: written in that layer's block,
// under the key the peers give it there. The descriptor's strings are the system's and have none.
template <typename T>
const T* From(const Fact<T>& fact, Source layer) {
  const Sourced<T>* own = fact.Own();
  return own != nullptr && own->source == layer ? &own->value : nullptr;
}

void PutOwnString(Members& out, const char* key, const Fact<std::string>& fact, Source layer) {
  if (const std::string* value = From(fact, layer)) out.PutString(key, *value);
}

void PutOwnCapacity(Members& out, const Fact<identity::Capacity>& fact, Source layer) {
  if (const identity::Capacity* c = From(fact, layer))
    out.Put("user_capacity", [&](JsonWriter& w) { Capacity(w, c->blocks, c->bytes); });
}

void SataSpeed(JsonWriter& w, unsigned generation, std::uint16_t value) {
  static constexpr int kUnits[] = {0, 15, 30, 60};
  w.BeginObject();
  w.Key("sata_value").Number(value);
  w.Key("string").String(*SataSpeedName(generation));
  w.Key("units_per_second").Number(kUnits[generation]);
  w.Key("bits_per_unit").Number(100000000);
  w.EndObject();
}

void AtaSizes(Members& out, const AtaIdentity& ata, const LayeredFacts& facts) {
  PutOwnCapacity(out, facts.capacity, Source::AtaIdentify);
  // Without word 106 a sector is 512 bytes, and the peers say so of a drive that counts them.
  if (ata.Sectors() || ata.logicalSectorSize) {
    out.PutNumber("logical_block_size", ata.logicalSectorSize.value_or(512));
    out.PutNumber("physical_block_size", ata.physicalSectorSize.value_or(ata.logicalSectorSize.value_or(512)));
  }
  if (ata.rotationRate == 1)
    out.PutNumber("rotation_rate", 0);
  else if (ata.rotationRate && *ata.rotationRate > 0x0400)
    out.PutNumber("rotation_rate", *ata.rotationRate);
  if (ata.formFactor)
    out.Put("form_factor", [&](JsonWriter& w) {
      w.BeginObject().Key("ata_value").Number(*ata.formFactor);
      if (auto name = AtaFormFactorName(*ata.formFactor)) w.Key("name").String(*name);
      w.EndObject();
    });
}

void AtaInterface(Members& out, const AtaIdentity& ata) {
  if (auto version = AtaVersionText(ata))
    out.Put("ata_version", [&](JsonWriter& w) {
      w.BeginObject().Key("string").String(*version);
      if (ata.majorVersion) w.Key("major_value").Number(*ata.majorVersion);
      if (ata.minorVersion) w.Key("minor_value").Number(*ata.minorVersion);
      w.EndObject();
    });
  if (ata.sataVersion) {
    out.Put("sata_version", [&](JsonWriter& w) {
      w.BeginObject();
      if (auto name = SataVersionName(*ata.sataVersion)) w.Key("string").String(*name);
      w.Key("value").Number(*ata.sataVersion & 0x0FFF);
      w.EndObject();
    });
    const unsigned max = HighestSataSpeed(ata.sataSpeeds.value_or(0));
    if (max != 0 || ata.sataCurrentSpeed)
      out.Put("interface_speed", [&](JsonWriter& w) {
        w.BeginObject();
        if (max != 0) SataSpeed(w.Key("max"), max, *ata.sataSpeeds);
        if (ata.sataCurrentSpeed) SataSpeed(w.Key("current"), *ata.sataCurrentSpeed, *ata.sataCurrentSpeed);
        w.EndObject();
      });
  }
}

void AtaFeatures(Members& out, const AtaIdentity& ata) {
  if (ata.trimSupported == true || (ata.trimSupported && ata.rotationRate == 1))
    out.Put("trim", [&](JsonWriter& w) {
      w.BeginObject().Key("supported").Bool(*ata.trimSupported);
      if (*ata.trimSupported) {
        w.Key("deterministic").Bool(ata.trimDeterministic.value_or(false));
        w.Key("zeroed").Bool(ata.trimZeroed.value_or(false));
      }
      w.EndObject();
    });
  if (ata.smartSupported || ata.smartEnabled)
    out.Put("smart_support", [&](JsonWriter& w) {
      w.BeginObject();
      if (ata.smartSupported) w.Key("available").Bool(*ata.smartSupported);
      if (ata.smartEnabled && ata.smartSupported != false) w.Key("enabled").Bool(*ata.smartEnabled);
      w.EndObject();
    });
  if (ata.security)
    out.Put("ata_security", [&](JsonWriter& w) {
      const AtaSecurity& s = *ata.security;
      w.BeginObject();
      w.Key("state").Number(s.word);
      w.Key("string").String(AtaSecurityText(s));
      w.Key("supported").Bool(s.supported);
      w.Key("enabled").Bool(s.enabled);
      w.Key("locked").Bool(s.locked);
      w.Key("frozen").Bool(s.frozen);
      w.EndObject();
    });
  if (ata.integrity != Integrity::NotSet)
    out.Put("ata_identify_checksum", [&](JsonWriter& w) {
      w.BeginObject().Key("valid").Bool(ata.integrity == Integrity::Valid).EndObject();
    });
}

void Ata(Members& out, const AtaIdentity& ata, const LayeredFacts& facts) {
  PutOwnString(out, "model_name", facts.model, Source::AtaIdentify);
  PutOwnString(out, "serial_number", facts.serial, Source::AtaIdentify);
  PutOwnString(out, "firmware_version", facts.firmware, Source::AtaIdentify);
  // The 64 bits of NAA, company id and vendor id, as the peers take them apart.
  if (const auto* wwn = From(facts.wwn, Source::AtaIdentify); wwn && wwn->size() == 8) {
    std::uint64_t value = 0;
    for (std::uint8_t b : *wwn) value = value << 8 | b;
    out.Put("wwn", [&](JsonWriter& w) {
      w.BeginObject().Key("naa").Number(value >> 60).Key("oui").Number(value >> 36 & 0xFFFFFF);
      w.Key("id").Number(value & 0xFFFFFFFFFull).EndObject();
    });
  }
  AtaSizes(out, ata, facts);
  AtaInterface(out, ata);
  AtaFeatures(out, ata);
}

void NamedValue(JsonWriter& w, const char* name, int value) {
  w.BeginObject().Key("name").String(name).Key("value").Number(value).EndObject();
}

void ScsiProvisioning(Members& out, const ScsiIdentity& scsi) {
  // LBPME from READ CAPACITY (16): 1, 0, or -1 where it was not read.
  const int lbpme = scsi.capacity && scsi.capacity->lbpme ? (*scsi.capacity->lbpme ? 1 : 0) : -1;
  if (!scsi.provisioning && lbpme < 0) return;
  // The type from page 0xB2; LBPRZ from page 0xB2, else from READ CAPACITY (16).
  const int type = scsi.provisioning ? scsi.provisioning->provisioningType : 0;
  const char* name = lbpme == 0  ? "fully provisioned"
                     : type == 1 ? "resource provisioned"
                     : type == 2 ? "thin provisioned"
                                 : "provisioning type unreported";
  out.Put("scsi_lb_provisioning", [&](JsonWriter& w) {
    w.BeginObject();
    w.Key("name").String(name);
    w.Key("value").Number(lbpme == 0 ? 0 : type);
    NamedValue(w.Key("management_enabled"), "LBPME", lbpme);
    if (scsi.provisioning)
      NamedValue(w.Key("read_zeros"), "LBPRZ", scsi.provisioning->lbprz);
    else if (scsi.capacity->lbprz)
      NamedValue(w.Key("read_zeros"), "LBPRZ", *scsi.capacity->lbprz ? 1 : 0);
    w.EndObject();
  });
}

void Scsi(Members& out, const ScsiIdentity& scsi, const LayeredFacts& facts) {
  if (const auto& q = scsi.inquiry) {
    out.PutString("scsi_vendor", q->vendor);
    out.PutString("scsi_product", q->product);
    if (q->vendor || q->product) {
      std::string model = q->vendor.value_or("");
      if (q->vendor && q->product) model += ' ';
      out.PutString("scsi_model_name", model + q->product.value_or(""));
    }
    out.PutString("scsi_revision", q->revision);
    if (auto version = ScsiVersionName(q->version)) out.Put("scsi_version", [&](JsonWriter& w) { w.String(*version); });
    out.Put("device_type", [&](JsonWriter& w) {
      w.BeginObject();
      w.Key("scsi_terminology").String("Peripheral Device Type [PDT]");
      w.Key("scsi_value").Number(q->deviceType);
      w.Key("name").String(ScsiDeviceTypeName(q->deviceType));
      w.EndObject();
    });
  }
  PutOwnString(out, "serial_number", facts.serial, Source::Inquiry);
  if (scsi.deviceIdentification)
    if (auto id = scsi.deviceIdentification->LogicalUnitId())
      out.PutString("logical_unit_id", DesignatorText(*id));
  if (const auto& c = scsi.capacity) {
    PutOwnCapacity(out, facts.capacity, Source::Inquiry);
    if (c->logicalBlockSize) out.PutNumber("logical_block_size", *c->logicalBlockSize);
    // Only a physical block other than the logical one is named.
    if (c->physicalBlockSize && c->physicalBlockSize != c->logicalBlockSize)
      out.PutNumber("physical_block_size", *c->physicalBlockSize);
  }
  ScsiProvisioning(out, scsi);
  if (const auto& ch = scsi.characteristics) {
    // As the peers write a device with the page: 0 for a non-rotating medium and for one whose
    // rate is not reported.
    const auto rate = ch->rotationRate.value_or(0);
    out.PutNumber("rotation_rate", rate == 1 ? 0 : rate);
    if (ch->formFactor)
      out.Put("form_factor", [&](JsonWriter& w) {
        w.BeginObject().Key("scsi_value").Number(*ch->formFactor);
        if (auto name = ScsiFormFactorName(*ch->formFactor)) w.Key("name").String(*name);
        w.EndObject();
      });
  }
}

void Blocks(JsonWriter& w, std::optional<std::uint64_t> blocks, std::optional<std::uint32_t> size) {
  w.BeginObject().Key("blocks").Number(*blocks);
  if (auto bytes = NvmeNamespace::Bytes(blocks, size)) w.Key("bytes").Number(*bytes);
  w.EndObject();
}

void NvmeNamespaces(Members& out, const std::vector<NvmeNamespace>& namespaces, const LayeredFacts& facts) {
  if (namespaces.empty()) return;
  out.Put("nvme_namespaces", [&](JsonWriter& w) {
    w.BeginArray();
    for (const NvmeNamespace& ns : namespaces) {
      w.BeginObject().Key("id").Number(ns.id);
      Blocks(w.Key("size"), ns.size, ns.formattedLbaSize);
      if (ns.capacity) Blocks(w.Key("capacity"), ns.capacity, ns.formattedLbaSize);
      if (ns.utilization) Blocks(w.Key("utilization"), ns.utilization, ns.formattedLbaSize);
      if (ns.formattedLbaSize) w.Key("formatted_lba_size").Number(*ns.formattedLbaSize);
      if (ns.eui64) {
        std::uint64_t oui = 0, ext = 0;
        for (std::size_t i = 0; i < 3; ++i) oui = oui << 8 | (*ns.eui64)[i];
        for (std::size_t i = 3; i < 8; ++i) ext = ext << 8 | (*ns.eui64)[i];
        w.Key("eui64").BeginObject().Key("oui").Number(oui).Key("ext_id").Number(ext).EndObject();
      }
      if (ns.nguid) w.Key("nguid").String(HexDigits(*ns.nguid));
      w.EndObject();
    }
    w.EndArray();
  });
  // A drive of one namespace: its size is the drive's.
  PutOwnCapacity(out, facts.capacity, Source::NvmeIdentify);
  const NvmeNamespace& first = namespaces.front();
  if (namespaces.size() == 1 && first.formattedLbaSize) out.PutNumber("logical_block_size", *first.formattedLbaSize);
}

void Nvme(Members& out, const std::optional<NvmeController>& controller, const std::vector<NvmeNamespace>& namespaces,
          const LayeredFacts& facts) {
  if (controller) {
    PutOwnString(out, "model_name", facts.model, Source::NvmeIdentify);
    PutOwnString(out, "serial_number", facts.serial, Source::NvmeIdentify);
    PutOwnString(out, "firmware_version", facts.firmware, Source::NvmeIdentify);
    if (controller->pciVendor)
      out.Put("nvme_pci_vendor", [&](JsonWriter& w) {
        w.BeginObject().Key("id").Number(*controller->pciVendor);
        if (controller->pciSubsystemVendor) w.Key("subsystem_id").Number(*controller->pciSubsystemVendor);
        w.EndObject();
      });
    if (controller->ieeeOui) out.PutNumber("nvme_ieee_oui_identifier", *controller->ieeeOui);
    if (controller->totalCapacity) out.PutNumber("nvme_total_capacity", *controller->totalCapacity);
    if (controller->unallocatedCapacity) out.PutNumber("nvme_unallocated_capacity", *controller->unallocatedCapacity);
    if (controller->controllerId) out.PutNumber("nvme_controller_id", *controller->controllerId);
    if (controller->version)
      out.Put("nvme_version", [&](JsonWriter& w) {
        w.BeginObject().Key("string").String(NvmeVersionText(*controller->version));
        w.Key("value").Number(*controller->version).EndObject();
      });
    if (controller->namespaceCount) out.PutNumber("nvme_number_of_namespaces", *controller->namespaceCount);
    // Every NVMe controller keeps the health log, and the peers say so.
    out.Put("smart_support", [&](JsonWriter& w) {
      w.BeginObject().Key("available").Bool(true).Key("enabled").Bool(true).EndObject();
    });
  }
  NvmeNamespaces(out, namespaces, facts);
}

}  // namespace

void WriteJson(JsonWriter& w, const DriveIdentity& identity, const LayeredFacts& facts) {
  Members out(w.Depth() + 1);
  if (identity.ata) Ata(out, *identity.ata, facts);
  if (identity.scsi) Scsi(out, *identity.scsi, facts);
  if (identity.nvme || !identity.namespaces.empty()) Nvme(out, identity.nvme, identity.namespaces, facts);
  if (!identity.disagreements.empty())
    out.Put("layer_disagreements", [&](JsonWriter& list) {
      list.BeginArray();
      for (const Disagreement& d : identity.disagreements) {
        list.BeginObject();
        list.Key("fact").String(d.fact);
        list.Key("layer").String(d.layer);
        list.Key("value").String(DriveText(d.value));
        list.Key("other_layer").String(d.otherLayer);
        list.Key("other_value").String(DriveText(d.otherValue));
        list.EndObject();
      }
      list.EndArray();
    });
  out.WriteTo(w);
}

}  // namespace tolvex::identity
