// Runs inside the emulated machine on the odd drive set (drives/odd.sh): each fact those drives
// answer in an unusual but legal way, as the program decodes it (`tolvex --all --json` and
// `--drive X --details`), against what the peer tools read from the same device: smartctl -i
// ($SMARTCTL), sg_inq, sg_vpd and sg_readcap ($SG_INQ, $SG_VPD, $SG_READCAP), hdparm -I ($HDPARM)
// and nvme-cli ($NVME). Every check compares in both directions: a fact the peers say is not
// reported must be absent, not zero.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testing/run_program.h"

namespace tolvex::machine {
namespace {

using json = nlohmann::json;

std::string Peer(const char* variable, const std::string& args) {
  const char* program = std::getenv(variable);
  if (program == nullptr) throw std::runtime_error(std::string(variable) + " is not set");
  std::FILE* pipe = popen(("'" + std::string(program) + "' " + args + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return {};
  std::string out = detail::ReadAll(pipe);
  pclose(pipe);
  return out;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// What follows `label` on the first line that has it, trimmed.
std::optional<std::string> After(const std::vector<std::string>& lines, const std::string& label) {
  for (const std::string& line : lines)
    if (const auto at = line.find(label); at != std::string::npos) return Trim(line.substr(at + label.size()));
  return std::nullopt;
}

// The bracketed size of a capacity line: "[3.29 TB]".
std::optional<std::string> Bracket(const std::optional<std::string>& line) {
  if (!line) return std::nullopt;
  const auto open = line->find('['), close = line->find(']');
  if (open == std::string::npos || close == std::string::npos) return std::nullopt;
  return line->substr(open, close - open + 1);
}

// A member deep in a document, or null where any step is missing: a check of a value that is not
// there fails, it does not crash.
json At(const json& doc, std::initializer_list<json> path) {
  const json* at = &doc;
  for (const json& step : path) {
    if (step.is_string() && at->is_object() && at->contains(step.get<std::string>()))
      at = &(*at)[step.get<std::string>()];
    else if (step.is_number() && at->is_array() && step.get<std::size_t>() < at->size())
      at = &(*at)[step.get<std::size_t>()];
    else
      return nullptr;
  }
  return *at;
}

struct Drive {
  std::string path;  // /dev/sda
  json entry, identity;
  std::vector<std::string> details;
  bool scsi() const { return path.rfind("/dev/sd", 0) == 0; }
};

std::vector<Drive>& Drives() {
  static std::vector<Drive> drives = [] {
    std::vector<Drive> found;
    const json doc = json::parse(RunTolvexProgram("--all --json").out, nullptr, false);
    if (doc.is_discarded() || !doc.contains("drives")) return found;
    for (const json& d : doc["drives"]) {
      if (!d["devicePath"].is_string()) continue;
      Drive drive{d["devicePath"].get<std::string>(), d, d.value("identity", json::object()), {}};
      drive.details = Lines(RunTolvexProgram("--drive " + drive.path + " --details").out);
      found.push_back(std::move(drive));
    }
    return found;
  }();
  return drives;
}

TEST(OddDrives, AreAllListed) {
  for (const char* variable : {"SMARTCTL", "SG_INQ", "SG_VPD", "SG_READCAP", "HDPARM", "NVME"})
    ASSERT_NE(std::getenv(variable), nullptr) << variable << " is not set";
  // Seven SCSI disks (three SATA through the kernel's translation) and one NVMe namespace.
  EXPECT_EQ(Drives().size(), 8u);
}

// Rotation: what hdparm and smartctl read in IDENTIFY word 217, what sg_vpd reads in page 0xB1.
// Only a solid state medium or a rate is written; the reserved words and "not reported" are not.
TEST(OddDrives, RotationRateAsThePeersReadIt) {
  int notReported = 0;
  for (const Drive& d : Drives()) {
    SCOPED_TRACE(d.path);
    if (!d.scsi()) continue;
    std::optional<int> peer;
    const auto page = Lines(Peer("SG_VPD", "-p bdc " + d.path));
    if (After(page, "Non-rotating medium")) peer = 0;
    if (auto rpm = After(page, "Nominal rotation rate:")) peer = std::atoi(rpm->c_str());
    const bool ata = d.identity.contains("model_name");
    if (ata) {
      // The ATA layer's own word, as hdparm and smartctl read it, must say the same as the page.
      const auto hdparm = After(Lines(Peer("HDPARM", "-I " + d.path)), "Nominal Media Rotation Rate:");
      const json smartctl = json::parse(Peer("SMARTCTL", "-i -j " + d.path), nullptr, false);
      // hdparm prints the word as it stands past 0x0400, the reserved 0xFFFF too (as 65535).
      const std::optional<int> word = !hdparm || *hdparm == "65535"    ? std::nullopt
                                      : *hdparm == "Solid State Device" ? std::optional<int>(0)
                                                                        : std::atoi(hdparm->c_str());
      EXPECT_EQ(word, peer) << "hdparm and sg_vpd";
      EXPECT_EQ(smartctl.contains("rotation_rate"), word.has_value()) << "smartctl and hdparm";
    }
    if (!peer) ++notReported;
    EXPECT_EQ(d.identity.contains("rotation_rate"), peer.has_value()) << At(d.identity, {"rotation_rate"}).dump();
    if (peer && d.identity.contains("rotation_rate")) {
      EXPECT_EQ(At(d.identity, {"rotation_rate"}), *peer);
    }
  }
  EXPECT_EQ(notReported, 7);  // none of the set's disks reports a rate
  // The reserved word is shown for what it is.
  bool reservedShown = false;
  for (const Drive& d : Drives())
    for (const std::string& line : d.details)
      reservedShown |= line.find("Rotation Rate:") != std::string::npos &&
                       line.find("not reported (reserved value 0x0300)") != std::string::npos;
  EXPECT_TRUE(reservedShown);
}

// LBPME from READ CAPACITY (16), the provisioning type from page 0xB2: managed without a type is
// "not reported", as sg_vpd calls type 0 "not known"; where (16) did not answer, LBPME is -1.
TEST(OddDrives, ProvisioningAsThePeersReadIt) {
  for (const Drive& d : Drives()) {
    SCOPED_TRACE(d.path);
    if (!d.scsi()) continue;
    const auto type = After(Lines(Peer("SG_VPD", "-p lbpv " + d.path)), "Provisioning type:");
    ASSERT_TRUE(type);
    const std::string capacity16 = Peer("SG_READCAP", "-l " + d.path);
    const bool read16 = capacity16.find("lbpme=") != std::string::npos && capacity16.find("DID_ABORT") == std::string::npos;
    const json p = At(d.identity, {"scsi_lb_provisioning"});
    ASSERT_TRUE(p.is_object());
    if (!read16) {
      EXPECT_EQ(At(p, {"management_enabled", "value"}), -1);
      continue;
    }
    const bool lbpme = capacity16.find("lbpme=1") != std::string::npos;
    EXPECT_EQ(At(p, {"management_enabled", "value"}), lbpme ? 1 : 0);
    const std::string wanted = !lbpme             ? "fully provisioned"
                               : type->at(0) == '2' ? "thin provisioned"
                               : type->at(0) == '1' ? "resource provisioned"
                                                    : "not reported";
    EXPECT_EQ(At(p, {"name"}), wanted) << *type;
    if (lbpme && type->at(0) == '0') {
      const auto line = After(d.details, "Provisioning:");
      ASSERT_TRUE(line);
      EXPECT_EQ(line->rfind("Provisioning type not reported", 0), 0u) << *line;
    }
  }
}

// The logical unit's NAA designators as sg_vpd -p di decodes them: one it calls unexpected is
// named malformed and is not the unit's id (smartctl: "error: ..."), nor its world wide name.
TEST(OddDrives, MalformedNaaDesignatorsAsThePeersReadThem) {
  int malformed = 0;
  for (const Drive& d : Drives()) {
    SCOPED_TRACE(d.path);
    if (!d.scsi()) continue;
    const auto page = Lines(Peer("SG_VPD", "-p di " + d.path));
    std::optional<std::string> bad, good;
    for (std::size_t i = 0; i + 1 < page.size(); ++i) {
      if (page[i].find("designator type: NAA") == std::string::npos) continue;
      if (page[i + 1].find("<< unexpected NAA") != std::string::npos && i + 2 < page.size()) {
        std::string hex;
        for (char c : page[i + 2])
          if (c != ' ') hex += c;
        bad = "0x" + hex;
      } else if (const auto at = page[i + 1].find("0x"); at != std::string::npos) {
        good = Trim(page[i + 1].substr(at));
      }
    }
    if (bad) {
      ++malformed;
      EXPECT_FALSE(d.identity.contains("logical_unit_id")) << At(d.identity, {"logical_unit_id"}).dump();
      EXPECT_EQ(At(d.identity, {"scsi_malformed_designators", 0, "value"}), *bad);
      const json smartctl = json::parse(Peer("SMARTCTL", "-i -j -d scsi " + d.path), nullptr, false);
      EXPECT_EQ(smartctl.value("logical_unit_id", "").rfind("error:", 0), 0u);
      bool shown = false;
      for (const std::string& line : d.details)
        shown |= line.find("Logical Unit ID:") != std::string::npos && line.find("malformed: NAA") != std::string::npos;
      EXPECT_TRUE(shown);
      // No layer names the drive by it: the Prometheus labels carry no world wide name.
      EXPECT_EQ(RunTolvexProgram("--drive " + d.path + " --prometheus").out.find(bad->substr(2)), std::string::npos);
    } else if (good) {
      EXPECT_EQ(d.identity.value("logical_unit_id", ""), *good);
    } else {
      EXPECT_FALSE(d.identity.contains("logical_unit_id"));
    }
  }
  EXPECT_EQ(malformed, 3);  // NAA 6 in 8 bytes, NAA 1, and the SATA disk's all-ones NAA 0xF
}

// The bracketed sizes as smartctl prints them: its first three digits, cut.
TEST(OddDrives, BracketedSizesAsSmartctlPrintsThem) {
  int compared = 0;
  for (const Drive& d : Drives()) {
    SCOPED_TRACE(d.path);
    const auto peer = Lines(Peer("SMARTCTL", "-i " + d.path));
    for (const char* label : {"User Capacity:", "Namespace 1 Size/Capacity:"}) {
      const auto theirs = Bracket(After(peer, label));
      if (!theirs) continue;
      ++compared;
      EXPECT_EQ(Bracket(After(d.details, label)), theirs) << label;
    }
  }
  EXPECT_GE(compared, 8);
}

// The capacity where READ CAPACITY (16) is aborted on the way: READ CAPACITY (10)'s, as
// sg_readcap reads it, and said to come from it; everywhere the capacity is sg_readcap's.
TEST(OddDrives, CapacityWhereSixteenIsAborted) {
  int aborted = 0;
  for (const Drive& d : Drives()) {
    SCOPED_TRACE(d.path);
    if (!d.scsi()) continue;
    const bool abort16 = Peer("SG_READCAP", "-l " + d.path).find("DID_ABORT") != std::string::npos;
    const auto lines = Lines(Peer("SG_READCAP", (abort16 ? "" : "-l ") + d.path));
    const auto blocks = After(lines, "Number of logical blocks=");
    const auto length = After(lines, "Logical block length=");
    ASSERT_TRUE(blocks && length);
    const std::uint64_t count = std::stoull(*blocks), size = std::stoull(*length);
    EXPECT_EQ(At(d.identity, {"user_capacity", "blocks"}), count);
    EXPECT_EQ(At(d.identity, {"user_capacity", "bytes"}), count * size);
    EXPECT_EQ(At(d.identity, {"logical_block_size"}), size);
    if (!abort16) continue;
    ++aborted;
    const auto line = After(d.details, "User Capacity:");
    ASSERT_TRUE(line);
    EXPECT_NE(line->find("(READ CAPACITY (10))"), std::string::npos) << *line;
  }
  EXPECT_EQ(aborted, 1);
}

// The namespace's metadata, protection and sharing, and its controller's, as nvme-cli reads the
// Identify structures; and no SCSI block, since no drive answered an INQUIRY.
TEST(OddDrives, NvmeFactsAsNvmeCliReadsThem) {
  int namespaces = 0;
  for (const Drive& d : Drives()) {
    SCOPED_TRACE(d.path);
    if (d.path.rfind("/dev/nvme", 0) != 0) continue;
    ++namespaces;
    const json ns = json::parse(Peer("NVME", "id-ns -o json " + d.path), nullptr, false);
    const json ctrl = json::parse(Peer("NVME", "id-ctrl -o json " + d.path), nullptr, false);
    ASSERT_TRUE(ns.is_object() && ctrl.is_object());
    const int flbas = At(ns, {"flbas"}).get<int>(), dps = At(ns, {"dps"}).get<int>();
    const json ours = At(d.identity, {"nvme_namespaces", 0});
    EXPECT_EQ(At(ours, {"metadata_size"}), At(ns, {"lbafs", flbas & 0x0F, "ms"}));
    EXPECT_EQ(ours.value("metadata_extended", false), (flbas & 0x10) != 0);
    EXPECT_EQ(At(ours, {"protection_type"}), dps & 0x07);
    EXPECT_EQ(ours.value("protection_information_first", false), (dps & 0x08) != 0);
    EXPECT_EQ(At(ours, {"shared"}), (At(ns, {"nmic"}).get<int>() & 0x01) != 0);
    EXPECT_EQ(At(d.identity, {"nvme_multiple_controllers"}), (At(ctrl, {"cmic"}).get<int>() & 0x02) != 0);
    // The set's namespace: 8 bytes of metadata, Type 1, shared by two controllers.
    EXPECT_EQ(At(ours, {"metadata_size"}), 8);
    EXPECT_EQ(At(ours, {"protection_type"}), 1);
    EXPECT_EQ(At(ours, {"shared"}), true);
    for (const auto& [key, value] : d.identity.items())
      EXPECT_TRUE(key.rfind("scsi_", 0) != 0 && key != "device_type") << key << " = " << value.dump();
    for (const std::string& line : d.details) EXPECT_NE(line, "SCSI");
    // The report's own line of the translated INQUIRY stays.
    bool inquiryLine = false;
    for (const json& line : At(d.entry, {"report", "lines"}))
      inquiryLine |= line.is_string() && line.get<std::string>().rfind("SCSI pass-through Inq", 0) == 0;
    EXPECT_TRUE(inquiryLine);
  }
  EXPECT_EQ(namespaces, 1);
}

// A disk that claims no SPC version: the kernel read none of its VPD pages, sg_vpd reads its unit
// serial from the device, and the report's serial line shows it.
TEST(OddDrives, TheSerialOfADiskTheKernelReadNoPageOf) {
  int versionZero = 0;
  for (const Drive& d : Drives()) {
    SCOPED_TRACE(d.path);
    if (!d.scsi() || d.identity.contains("model_name")) continue;
    const auto serial = After(Lines(Peer("SG_VPD", "-p sn " + d.path)), "Unit serial number:");
    ASSERT_TRUE(serial);
    const bool claimsNone = Peer("SG_INQ", d.path).find("version=0x00") != std::string::npos;
    if (claimsNone) {
      ++versionZero;
      std::FILE* copy = std::fopen(("/sys/block/" + d.path.substr(5) + "/device/vpd_pg80").c_str(), "r");
      EXPECT_EQ(copy, nullptr) << "the kernel keeps the page after all";
      if (copy != nullptr) std::fclose(copy);
    }
    bool line = false;
    for (const json& l : At(d.entry, {"report", "lines"}))
      line |= l.is_string() && l.get<std::string>() == "Serial Number : " + *serial;
    EXPECT_TRUE(line) << *serial;
  }
  EXPECT_EQ(versionZero, 1);
}

}  // namespace
}  // namespace tolvex::machine
