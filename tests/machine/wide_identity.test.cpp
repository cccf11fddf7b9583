// Runs inside the emulated machine on the wide and the odd drive sets: for every drive the terminal
// program lists, each identity fact that smartctl -i -j ($SMARTCTL) prints for the same device
// must stand, equal, in the program's `.drives[].identity`. Keys smartctl prints that the identity
// does not carry on purpose are listed below with the reason; any other key fails the test, so a
// fact a newer smartctl adds is noticed. Where smartctl's JSON says what its own text does not (a
// rotation rate of 0 for a SCSI device that reports none), the text decides.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "testing/run_program.h"

namespace tolvex::machine {
namespace {

using json = nlohmann::json;

// The identity facts, under smartctl's names.
const std::set<std::string> kCompared = {
    "model_name", "serial_number", "firmware_version", "wwn", "user_capacity", "logical_block_size",
    "physical_block_size", "rotation_rate", "form_factor", "ata_version", "sata_version", "interface_speed",
    "smart_support", "trim", "scsi_vendor", "scsi_product", "scsi_model_name", "scsi_revision", "scsi_version",
    "logical_unit_id", "device_type", "nvme_pci_vendor", "nvme_ieee_oui_identifier", "nvme_controller_id",
    "nvme_version", "nvme_number_of_namespaces", "nvme_namespaces", "nvme_total_capacity",
    "nvme_unallocated_capacity", "scsi_lb_provisioning"};

// What smartctl prints about itself or from its own files, not what the drive says.
const std::map<std::string, std::string> kNotCompared = {
    {"json_format_version", "smartctl's own document version"},
    {"smartctl", "smartctl's version, command line and exit status"},
    {"device", "smartctl's name for the device and the driver type it chose"},
    {"local_time", "when smartctl ran"},
    {"in_smartctl_database", "smartctl's drive database, not the drive"},
    {"model_family", "smartctl's drive database, not the drive"},
};

// Facts smartctl reads with a request the program never sends, by the protocol smartctl used.
const std::map<std::string, std::map<std::string, std::string>> kNotComparedFor = {
    {"SCSI",
     {{"smart_support", "smartctl reads it from the Informational Exceptions mode page (MODE SENSE), which the "
                        "program does not ask"}}},
};

// smartctl writes LBPME -1 where it did not read READ CAPACITY (16), which the program always asks:
// then the rest of the object is compared.
json WithoutUnknownLbpme(json value, const json& smartctl) {
  if (value.is_object() && smartctl.is_object() && smartctl.contains("management_enabled") &&
      smartctl["management_enabled"].value("value", 0) == -1)
    value["management_enabled"] = smartctl["management_enabled"];
  return value;
}

std::string Command(const std::string& program, const std::string& args) { return "'" + program + "' " + args; }

std::string Output(const std::string& command) {
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::string out = detail::ReadAll(pipe);
  pclose(pipe);
  return out;
}

// smartctl's JSON has a rotation rate of 0 for a SCSI device whose page 0xB1 reports none, where
// its text prints no rate: the program writes none for it, which is not a solid state medium.
bool SmartctlTextShowsARate(const std::string& device) {
  const std::string text = Output(Command(std::getenv("SMARTCTL"), "-i -d scsi " + device + " 2>/dev/null"));
  return text.find("Rotation Rate:") != std::string::npos;
}

// An NVMe namespace as smartctl writes it: each key it prints equal in the program's, which has
// more (metadata, protection, sharing).
bool NamespacesAgree(const json& ours, const json& smartctl) {
  if (!ours.is_array() || !smartctl.is_array() || ours.size() != smartctl.size()) return false;
  for (std::size_t i = 0; i < smartctl.size(); ++i)
    for (const auto& [key, value] : smartctl[i].items())
      if (!ours[i].contains(key) || ours[i][key] != value) return false;
  return true;
}

// A world wide name of all zero or all one bits names nothing: the identity leaves it out.
bool NoName(const json& wwn) {
  const auto all = [&](std::uint64_t naa, std::uint64_t oui, std::uint64_t id) {
    return wwn.value("naa", 99u) == naa && wwn.value("oui", 0u) == oui && wwn.value("id", std::uint64_t{0}) == id;
  };
  return all(0, 0, 0) || all(0xF, 0xFFFFFF, 0xFFFFFFFFFull);
}

// smartctl's identity of `device`; a USB device it cannot name a bridge for is read as SCSI, which
// is how the program reads a USB drive too.
json SmartctlIdentity(const std::string& device) {
  const char* smartctl = std::getenv("SMARTCTL");
  if (smartctl == nullptr) return nullptr;
  for (const char* type : {"", "-d scsi "}) {
    std::FILE* pipe = popen(Command(smartctl, std::string("-i -j ") + type + device + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return nullptr;
    const std::string out = detail::ReadAll(pipe);
    pclose(pipe);
    json doc = json::parse(out, nullptr, false);
    if (!doc.is_discarded() && (doc.contains("model_name") || doc.contains("scsi_vendor"))) return doc;
  }
  return nullptr;
}

struct Drive {
  std::string devicePath;
  json identity, smartctl;
};

std::vector<Drive>& Drives() {
  static std::vector<Drive> drives = [] {
    std::vector<Drive> found;
    const ProgramOutput all = RunTolvexProgram("--all --json");
    const json doc = json::parse(all.out, nullptr, false);
    if (doc.is_discarded() || !doc.contains("drives")) return found;
    for (const json& d : doc["drives"]) {
      if (!d["devicePath"].is_string()) continue;
      const std::string path = d["devicePath"].get<std::string>();
      found.push_back({path, d.value("identity", json(nullptr)), SmartctlIdentity(path)});
    }
    return found;
  }();
  return drives;
}

TEST(IdentityAgainstSmartctl, EveryFactSmartctlPrintsIsEqual) {
  ASSERT_NE(std::getenv("SMARTCTL"), nullptr) << "SMARTCTL is not set";
  ASSERT_FALSE(Drives().empty()) << "tolvex --all --json listed no drive";
  int compared = 0, drives = 0;
  for (const Drive& d : Drives()) {
    SCOPED_TRACE(d.devicePath);
    if (d.smartctl.is_null()) continue;  // smartctl cannot read it (virtio-blk, MMC)
    ++drives;
    ASSERT_TRUE(d.identity.is_object()) << "no identity object";
    const std::string protocol = d.smartctl["device"].value("protocol", "");
    const auto notFor = kNotComparedFor.find(protocol);
    for (const auto& [key, value] : d.smartctl.items()) {
      if (kNotCompared.contains(key)) continue;
      if (notFor != kNotComparedFor.end() && notFor->second.contains(key)) continue;
      if (!kCompared.contains(key)) {
        ADD_FAILURE() << "smartctl prints a key this check does not know: " << key << " = " << value.dump();
        continue;
      }
      ++compared;
      // Where smartctl's value says there is nothing, the identity must have no value either.
      const bool nothing = (key == "rotation_rate" && protocol == "SCSI" && value == 0 && !SmartctlTextShowsARate(d.devicePath)) ||
                           (key == "logical_unit_id" && value.is_string() && value.get<std::string>().rfind("error:", 0) == 0) ||
                           (key == "wwn" && NoName(value));
      if (nothing) {
        EXPECT_FALSE(d.identity.contains(key)) << key << ": smartctl says none (" << value.dump() << "), the identity has "
                                               << d.identity[key].dump();
        continue;
      }
      if (!d.identity.contains(key)) {
        ADD_FAILURE() << key << ": smartctl prints " << value.dump() << ", the identity has none";
        continue;
      }
      if (key == "nvme_namespaces") {
        EXPECT_TRUE(NamespacesAgree(d.identity[key], value)) << key << ": " << d.identity[key].dump() << " against "
                                                              << value.dump();
        continue;
      }
      const json ours = key == "scsi_lb_provisioning" ? WithoutUnknownLbpme(d.identity[key], value) : d.identity[key];
      EXPECT_EQ(ours.dump(), value.dump()) << key;
    }
  }
  // Each set has drives smartctl reads on every transport it knows there: 10 or more in the wide
  // set, the number $TOLVEX_IDENTITY_DRIVES says in another.
  const char* wanted = std::getenv("TOLVEX_IDENTITY_DRIVES");
  EXPECT_GE(drives, wanted != nullptr ? std::atoi(wanted) : 10);
  std::printf("compared %d facts on %d drives\n", compared, drives);
}

}  // namespace
}  // namespace tolvex::machine
