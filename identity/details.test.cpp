#include "identity/details.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "identity/answers.test.h"
#include "identity/ata_identity.h"
#include "identity/facts.h"
#include "identity/json.h"
#include "identity/nvme_identity.h"
#include "identity/scsi_identity.h"
#include "identity/text.h"
#include "protocol/ata.h"
#include "protocol/nvme.h"

namespace tolvex::identity {
namespace {

using json = nlohmann::ordered_json;
using Bytes = std::vector<std::uint8_t>;

// The object as written, with the facts chosen as the record chooses them, read back with its keys
// in their order.
json ToJson(const DriveIdentity& drive) {
  std::string text;
  JsonWriter w(text);
  WriteJson(w, drive, ChooseFacts(drive));
  return json::parse(text);
}

DriveIdentity SolidState() {
  DriveIdentity drive;
  drive.ata = DecodeAtaIdentify(testing::SolidStateDrive().Span());
  return drive;
}

// A SAS disk: INQUIRY, its pages and READ CAPACITY (16).
DriveIdentity SasDisk() {
  DriveIdentity drive;
  ScsiIdentity scsi;
  scsi.inquiry = ScsiInquiry{0, 0, false, 6, "SEAGATE", "ST600MM0006", "B001"};
  scsi.unitSerial = "S0M1XYZ1";
  // The first list names the logical unit, the second the target port. Their last bytes differ,
  // 0xD4 against 0xD5, so mixing the two up would show.
  scsi.deviceIdentification = DeviceIdentification{{{0, 3, 1, {0x50, 0x00, 0xC5, 0x00, 0xA1, 0xB2, 0xC3, 0xD4}}},
                                                   {{1, 3, 1, {0x50, 0x00, 0xC5, 0x00, 0xA1, 0xB2, 0xC3, 0xD5}}},
                                                   {}};
  scsi.characteristics = BlockCharacteristics{10000, 3};
  // 1,172,123,568 blocks of 512 bytes make 600,127,266,816 bytes; the 4096 is the physical block.
  // Both provisioning flags are reported as false, which is not the same as absent: it gives the
  // line "Fully provisioned".
  scsi.capacity = ScsiCapacity{1172123568, 512, 4096, false, false, 0};
  drive.scsi = scsi;
  return drive;
}

TEST(DetailLines, OneAlignedFactALineInTheReadersWords) {
  EXPECT_EQ(DetailLines(SolidState()), (std::vector<std::string>{
                                            "ATA IDENTIFY DEVICE",
                                            "  Model Number:      Samsung SSD 860 EVO 500GB",
                                            "  Serial Number:     S3Z9NB0K123456A",
                                            "  Firmware Version:  RVT02B6Q",
                                            "  LU WWN Device ID:  5 002538 e40123456",
                                            "  User Capacity:     500,107,862,016 bytes [500 GB]",
                                            "  Sector Size:       512 bytes logical/physical",
                                            "  Rotation Rate:     Solid State Device",
                                            "  Form Factor:       2.5 inches",
                                            "  TRIM Command:      Available, deterministic, zeroed",
                                            "  ATA Version:       ACS-3 T13/2161-D revision 5",
                                            "  SATA Version:      SATA 3.2, 6.0 Gb/s (current: 3.0 Gb/s)",
                                            "  SMART Support:     Available - device has SMART capability.",
                                            "  SMART Support:     Enabled",
                                            "  ATA Security:      Disabled, frozen [SEC2]",
                                            "  IDENTIFY Checksum: Valid",
                                        }));
  DriveIdentity spinning;
  spinning.ata = DecodeAtaIdentify(testing::SpinningDrive().Span());
  const auto lines = DetailLines(spinning);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "  LU WWN Device ID: 5 000c50 0a1b2c3d4"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "  Sector Sizes:     512 bytes logical, 4096 bytes physical"),
            lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "  Rotation Rate:    7200 rpm"), lines.end());

  struct Case {
    const char* what;
    testing::Identify data;
    std::size_t bytes;
    std::string line;
  };
  for (const Case& c : std::vector<Case>{
           {"first logical sector not aligned", testing::SpinningDrive().Word(209, 0x4001), 512,
            "  Sector Sizes:     512 bytes logical, 4096 bytes physical (offset 512 bytes)"},
           {"sectors counted without word 106", testing::SolidStateDrive(), 200,
            "  Sector Size:      512 bytes logical/physical"},
       }) {
    DriveIdentity drive;
    drive.ata = DecodeAtaIdentify(c.data.Span().first(c.bytes));
    const auto shown = DetailLines(drive);
    EXPECT_NE(std::find(shown.begin(), shown.end(), c.line), shown.end()) << c.what;
  }
}

TEST(DetailLines, LayersAndDisagreements) {
  DriveIdentity drive = SasDisk();
  drive.disagreements.push_back({"serial number", "descriptor", "0123", "INQUIRY page 0x80", "S0M1XYZ1"});
  EXPECT_EQ(DetailLines(drive), (std::vector<std::string>{
                                    "SCSI",
                                    "  Vendor:                  SEAGATE",
                                    "  Product:                 ST600MM0006",
                                    "  Revision:                B001",
                                    "  Compliance:              SPC-4",
                                    "  Device Type:             disk",
                                    "  Serial Number:           S0M1XYZ1",
                                    "  Logical Unit ID:         0x5000c500a1b2c3d4",
                                    "  Target Port ID:          0x5000c500a1b2c3d5",
                                    "  User Capacity:           600,127,266,816 bytes [600 GB]",
                                    "  Sector Sizes:            512 bytes logical, 4096 bytes physical",
                                    "  Rotation Rate:           10000 rpm",
                                    "  Form Factor:             2.5 inches",
                                    "  Provisioning:            Fully provisioned",
                                    "Layers that disagree",
                                    "  Different Serial Number: descriptor \"0123\", INQUIRY page 0x80 \"S0M1XYZ1\"",
                                }));
}

// The block and the object keep a drive's strings as their characters (Windows-1252, one a byte),
// not "?" for what a terminal would act on: the writer that shows the lines makes them visible by
// the one rule every front end uses, and the JSON writer escapes them. In the quotes of a
// disagreement a quote is escaped, and so is a backslash before one.
TEST(DetailLines, StringsFromTheDriveAreKeptAsTheirCharacters) {
  DriveIdentity drive;
  drive.ata = AtaIdentity{};
  drive.ata->model = "Evil\x1b[2J\xff";
  drive.disagreements.push_back({"model", "descriptor", "say \"\x07\"\\", "IDENTIFY", "\n"});
  EXPECT_EQ(DetailLines(drive), (std::vector<std::string>{
                                    "ATA IDENTIFY DEVICE",
                                    "  Model Number:    Evil\x1b[2J\xC3\xBF",
                                    "Layers that disagree",
                                    "  Different Model: descriptor \"say \\\"\x07\\\"\\\\\", IDENTIFY \"\n\"",
                                }));
  const json j = ToJson(drive);
  EXPECT_EQ(j["model_name"], "Evil\x1b[2J\xC3\xBF");
  EXPECT_EQ(j["layer_disagreements"][0]["value"], "say \"\x07\"\\");
  EXPECT_EQ(j["layer_disagreements"][0]["other_value"], "\n");
}

// A field a drive pads with zero bytes (or zeros and blanks) shows its characters alone in every
// layer; a zero inside the characters is the drive's and stays, as "\0" once shown, so that
// "SER1\0X" never passes for "SER1".
TEST(DetailLines, PaddingNeverShows) {
  using namespace std::string_literals;
  Bytes inquiry(36, 0);
  inquiry[2] = 6;
  inquiry[4] = 31;
  for (const auto& [offset, text] : {std::pair{8, "ATA\0\0\0\0\0"s}, {16, "QEMU HARDDISK\0\0\0"s}, {32, "1.0\0"s}})
    std::copy(text.begin(), text.end(), inquiry.begin() + offset);
  ScsiIdentity scsi;
  scsi.inquiry = DecodeStandardInquiry(inquiry);
  scsi.unitSerial = DecodeUnitSerialNumber(testing::Page(0x80, testing::Ascii("\0\0SER1\0X\0 \0"s)));
  Bytes controller(4096, 0);
  for (const auto& [field, text] : {std::pair{nvme::controller::kSerial, "NV1\0\0 \0"s},
                                    {nvme::controller::kModel, "\0QEMU NVMe Ctrl\0\0\0"s},
                                    {nvme::controller::kFirmware, "1.0\0\0"s}})
    std::copy(text.begin(), text.end(), controller.begin() + static_cast<std::ptrdiff_t>(field.offset));
  DriveIdentity drive;
  drive.ata = DecodeAtaIdentify(testing::Identify{}
                                    .String(ata::kModel, "QEMU HARDDISK\0\0\0\0"s)
                                    .String(ata::kSerial, "\0\0QM00001"s)
                                    .String(ata::kFirmware, "2.5+\0\0\0\0"s)
                                    .Span());
  drive.scsi = scsi;
  drive.nvme = DecodeNvmeController(controller);
  std::vector<std::string> strings;
  for (const std::string& line : DetailLines(drive))
    if (line.find("Number:") != std::string::npos || line.find("Version:") != std::string::npos ||
        line.starts_with("  Vendor:") || line.starts_with("  Product:") || line.starts_with("  Revision:"))
      strings.push_back(line.substr(line.find_first_not_of(' ', line.find(':') + 1)));
  EXPECT_EQ(strings, (std::vector<std::string>{"QEMU HARDDISK", "QM00001", "2.5+", "ATA", "QEMU HARDDISK", "1.0",
                                               "SER1\0X"s, "QEMU NVMe Ctrl", "NV1", "1.0"}));
}

// Every label of the block in one style: each word capitalised but the short joining ones, and
// "ID" where an identifier is named, the disagreements' facts too.
TEST(DetailLines, LabelsKeepOneStyle) {
  DriveIdentity drive = SasDisk();
  drive.ata = DecodeAtaIdentify(testing::SolidStateDrive().Span());
  drive.nvme = NvmeController{0x144D, 0x144D, "S4", "Samsung", "2B", 0x002538, 6, 0x00010300, 1, 500107862016, 0};
  drive.nvme->multipleControllers = true;
  NvmeNamespace ns;
  ns.size = ns.capacity = 976773168;
  ns.utilization = 12345678;
  ns.formattedLbaSize = 512;
  ns.metadataSize = 8;
  ns.metadataExtended = ns.protectionFirst = ns.shared = false;
  ns.protectionType = 1;
  ns.eui64 = std::array<std::uint8_t, 8>{};
  ns.nguid = std::array<std::uint8_t, 16>{};
  drive.namespaces = {ns};
  for (const char* fact : {"serial number", "model", "firmware", "capacity in bytes"})
    drive.disagreements.push_back({fact, "descriptor", "A", "IDENTIFY", "B"});
  std::size_t labels = 0;
  for (const std::string& line : DetailLines(drive)) {
    if (!line.starts_with("  ")) continue;
    ++labels;
    const std::string label = line.substr(2, line.find(':') - 2);
    std::size_t start = 0;
    while (start < label.size()) {
      const std::size_t end = std::min(label.find_first_of(" /", start), label.size());
      const std::string word = label.substr(start, end - start);
      EXPECT_TRUE(word == "in" || word == "of" || word == "and" || !std::islower(static_cast<unsigned char>(word[0])))
          << label;
      EXPECT_NE(word, "Id") << label;
      start = end + 1;
    }
  }
  EXPECT_GT(labels, 40u);
}

TEST(IdentityJson, AtaUnderThePeersKeys) {
  const json j = ToJson(SolidState());
  EXPECT_EQ(j["model_name"], "Samsung SSD 860 EVO 500GB");
  EXPECT_EQ(j["serial_number"], "S3Z9NB0K123456A");
  EXPECT_EQ(j["firmware_version"], "RVT02B6Q");
  EXPECT_EQ(j["wwn"], (json{{"naa", 5}, {"oui", 0x002538}, {"id", 0xE40123456}}));
  EXPECT_EQ(j["user_capacity"], (json{{"blocks", 976773168}, {"bytes", 500107862016}}));
  EXPECT_EQ(j["logical_block_size"], 512);
  EXPECT_EQ(j["physical_block_size"], 512);
  EXPECT_EQ(j["rotation_rate"], 0);  // solid state
  EXPECT_EQ(j["form_factor"], (json{{"ata_value", 3}, {"name", "2.5 inches"}}));
  EXPECT_EQ(j["trim"], (json{{"supported", true}, {"deterministic", true}, {"zeroed", true}}));
  EXPECT_EQ(j["ata_version"],
            (json{{"string", "ACS-3 T13/2161-D revision 5"}, {"major_value", 0x07F0}, {"minor_value", 0x006D}}));
  EXPECT_EQ(j["sata_version"], (json{{"string", "SATA 3.2"}, {"value", 0x0FF}}));
  // For max, sata_value is the whole mask, 14 being bits 1 to 3, but for current it is a
  // generation number. The speed is the product of the last two members: 60 * 100,000,000 is 6.0
  // Gb/s.
  EXPECT_EQ(j["interface_speed"],
            (json{{"max", {{"sata_value", 14}, {"string", "6.0 Gb/s"}, {"units_per_second", 60}, {"bits_per_unit", 100000000}}},
                  {"current",
                   {{"sata_value", 2}, {"string", "3.0 Gb/s"}, {"units_per_second", 30}, {"bits_per_unit", 100000000}}}}));
  EXPECT_EQ(j["smart_support"], (json{{"available", true}, {"enabled", true}}));
  EXPECT_EQ(j["ata_security"]["frozen"], true);

  DriveIdentity spinning;
  spinning.ata = DecodeAtaIdentify(testing::SpinningDrive().Span());
  const json s = ToJson(spinning);
  EXPECT_EQ(s["rotation_rate"], 7200);
  EXPECT_EQ(s["physical_block_size"], 4096);
  EXPECT_FALSE(s.contains("trim"));  // neither TRIM nor a solid state drive
  // Nothing the drive does not report.
  const json empty = ToJson(DriveIdentity{});
  // An identity with no layers still gives an object, with no keys in it, and not null.
  EXPECT_TRUE(empty.is_object() && empty.empty());
}

TEST(IdentityJson, ScsiAndNvme) {
  const json j = ToJson(SasDisk());
  EXPECT_EQ(j["scsi_vendor"], "SEAGATE");
  EXPECT_EQ(j["scsi_product"], "ST600MM0006");
  EXPECT_EQ(j["scsi_model_name"], "SEAGATE ST600MM0006");
  EXPECT_EQ(j["scsi_revision"], "B001");
  EXPECT_EQ(j["scsi_version"], "SPC-4");
  EXPECT_EQ(j["device_type"],
            (json{{"scsi_terminology", "Peripheral Device Type [PDT]"}, {"scsi_value", 0}, {"name", "disk"}}));
  EXPECT_EQ(j["serial_number"], "S0M1XYZ1");
  EXPECT_EQ(j["logical_unit_id"], "0x5000c500a1b2c3d4");
  EXPECT_EQ(j["user_capacity"], (json{{"blocks", 1172123568}, {"bytes", 600127266816}}));
  EXPECT_EQ(j["physical_block_size"], 4096);
  EXPECT_EQ(j["rotation_rate"], 10000);
  EXPECT_EQ(j["form_factor"], (json{{"scsi_value", 3}, {"name", "2.5 inches"}}));
  EXPECT_EQ(j["scsi_lb_provisioning"],
            (json{{"name", "fully provisioned"}, {"value", 0}, {"management_enabled", {{"name", "LBPME"}, {"value", 0}}},
                  {"read_zeros", {{"name", "LBPRZ"}, {"value", 0}}}}));

  // An emulated disk: pages 0xB1 without a rate and 0xB2, no READ CAPACITY (16), 4096-byte blocks
  // throughout.
  DriveIdentity emulated;
  emulated.scsi = ScsiIdentity{};
  emulated.scsi->characteristics = BlockCharacteristics{};
  emulated.scsi->provisioning = Provisioning{true, true, true, false, false, 0, 2, 0};
  const json e = ToJson(emulated);
  EXPECT_FALSE(e.contains("rotation_rate"));  // not reported is not solid state
  EXPECT_EQ(e["scsi_lb_provisioning"],
            (json{{"name", "thin provisioned"}, {"value", 2}, {"management_enabled", {{"name", "LBPME"}, {"value", -1}}},
                  {"read_zeros", {{"name", "LBPRZ"}, {"value", 0}}}}));
  DriveIdentity fourK = SasDisk();
  fourK.scsi->capacity->logicalBlockSize = 4096;
  EXPECT_FALSE(ToJson(fourK).contains("physical_block_size"));

  // The ATA layer's value stands where both report a fact.
  DriveIdentity both = SasDisk();
  both.ata = DecodeAtaIdentify(testing::SolidStateDrive().Span());
  EXPECT_EQ(ToJson(both)["serial_number"], "S3Z9NB0K123456A");

  DriveIdentity nvme;
  nvme.nvme = NvmeController{0x144D, 0x144D, "S4EWNX0R123456", "Samsung SSD 970 EVO Plus 500GB", "2B2QEXM7",
                             0x002538, 6, 0x00010300, 1, 500107862016, 0};
  NvmeNamespace ns;
  ns.size = ns.capacity = 976773168;
  ns.utilization = 12345678;
  ns.formattedLbaSize = 512;
  ns.eui64 = std::array<std::uint8_t, 8>{0x00, 0x25, 0x38, 0x5B, 0x91, 0x23, 0x45, 0x67};
  nvme.namespaces = {ns};
  const json n = ToJson(nvme);
  EXPECT_EQ(n["model_name"], "Samsung SSD 970 EVO Plus 500GB");
  EXPECT_EQ(n["nvme_pci_vendor"], (json{{"id", 0x144D}, {"subsystem_id", 0x144D}}));
  EXPECT_EQ(n["nvme_ieee_oui_identifier"], 0x002538);
  EXPECT_EQ(n["nvme_total_capacity"], 500107862016);
  EXPECT_EQ(n["nvme_unallocated_capacity"], 0);
  EXPECT_EQ(n["nvme_controller_id"], 6);
  EXPECT_EQ(n["nvme_version"], (json{{"string", "1.3"}, {"value", 0x00010300}}));
  EXPECT_EQ(n["nvme_number_of_namespaces"], 1);
  EXPECT_EQ(n["nvme_namespaces"][0]["size"], (json{{"blocks", 976773168}, {"bytes", 500107862016}}));
  EXPECT_EQ(n["nvme_namespaces"][0]["formatted_lba_size"], 512);
  EXPECT_EQ(n["nvme_namespaces"][0]["eui64"], (json{{"oui", 0x002538}, {"ext_id", 0x5B91234567}}));
  EXPECT_EQ(n["user_capacity"]["bytes"], 500107862016);
  EXPECT_EQ(n["smart_support"], (json{{"available", true}, {"enabled", true}}));
}

TEST(IdentityText, Numbers) {
  EXPECT_EQ(GroupedDigits(0), "0");
  EXPECT_EQ(GroupedDigits(1000), "1,000");
  EXPECT_EQ(GroupedDigits(18446744073709551615u), "18,446,744,073,709,551,615");
  EXPECT_EQ(RotationRateText(0x0200), "not reported (reserved value 0x0200)");
}

// The bracketed size is the figure's first three digits, cut: the peers' figure for the same
// disk, never more than the disk holds. The disks are the emulated machine's (3 TiB, 20 TiB,
// 512 MiB, an NVMe namespace with metadata) and the ends of the range.
TEST(IdentityText, SizesAreCutToThreeDigitsNotRounded) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "[0 B]"},
      {999, "[999 B]"},
      {1000, "[1.00 KB]"},
      {1999, "[1.99 KB]"},
      {536870912, "[536 MB]"},
      {1057222656, "[1.05 GB]"},
      {1073741824, "[1.07 GB]"},
      {9995000000, "[9.99 GB]"},
      {12345678901, "[12.3 GB]"},
      {999999999999, "[999 GB]"},
      {3298534883328, "[3.29 TB]"},
      {16492674416640, "[16.4 TB]"},
      {21990232555520, "[21.9 TB]"},
      {999999999999999999, "[999 PB]"},
      {18446744073709551615u, "[18446 PB]"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(DecimalSize(bytes), text) << bytes;
}

// A SATA disk behind the kernel's translation: IDENTIFY word 217 and the rate the translated page
// 0xB1 carries. Only 1 (solid state) and 0x0401-0xFFFE (rpm) report anything; a word of 0, a
// reserved value or 0xFFFF, and the page's 0 ("not reported", what the translation writes for all
// of them), give no rate, not a solid state one.
TEST(IdentityRotation, OnlyAReportedRateIsARate) {
  struct Case {
    std::uint16_t word;
    std::optional<int> json;
    std::optional<std::string> line;  // the ATA block's
  };
  const Case cases[] = {
      {0x0000, std::nullopt, std::nullopt},
      {0x0001, 0, "Solid State Device"},
      {0x0002, std::nullopt, "not reported (reserved value 0x0002)"},
      {0x0300, std::nullopt, "not reported (reserved value 0x0300)"},
      {0x0400, std::nullopt, "not reported (reserved value 0x0400)"},
      {0x0401, 0x0401, "1025 rpm"},
      {7200, 7200, "7200 rpm"},
      {0xFFFE, 0xFFFE, "65534 rpm"},
      {0xFFFF, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    DriveIdentity drive;
    drive.ata = DecodeAtaIdentify(testing::SpinningDrive().Word(217, c.word).Span());
    // The translation's page 0xB1 carries the word where it reports a rate, else 0.
    const bool reported = c.word == 1 || (c.word > 0x0400 && c.word < 0xFFFF);
    const std::uint16_t translated = reported ? c.word : 0;
    drive.scsi = ScsiIdentity{};
    drive.scsi->characteristics = DecodeBlockCharacteristics(testing::Page(
        0xB1, {static_cast<std::uint8_t>(translated >> 8), static_cast<std::uint8_t>(translated), 0, 0}));
    const json j = ToJson(drive);
    EXPECT_EQ(j.contains("rotation_rate"), c.json.has_value());
    if (c.json) {
      EXPECT_EQ(j["rotation_rate"], *c.json);
    }
    const auto lines = DetailLines(drive);
    const auto rate = std::find_if(lines.begin(), lines.end(),
                                   [](const std::string& l) { return l.find("Rotation Rate:") != std::string::npos; });
    EXPECT_EQ(rate != lines.end(), c.line.has_value());
    if (c.line && rate != lines.end()) {
      EXPECT_EQ(rate->substr(rate->size() - c.line->size()), *c.line);
    }
  }
  // The page alone (a SCSI disk): the same rule for its medium rotation rate.
  for (const auto& [field, wanted] : std::vector<std::pair<std::uint16_t, std::optional<int>>>{
           {0, std::nullopt}, {1, 0}, {0x0300, std::nullopt}, {0xFFFF, std::nullopt}, {10000, 10000}}) {
    DriveIdentity disk;
    disk.scsi = ScsiIdentity{};
    disk.scsi->characteristics = DecodeBlockCharacteristics(
        testing::Page(0xB1, {static_cast<std::uint8_t>(field >> 8), static_cast<std::uint8_t>(field), 0, 0}));
    const json j = ToJson(disk);
    EXPECT_EQ(j.contains("rotation_rate"), wanted.has_value()) << field;
    if (wanted) {
      EXPECT_EQ(j["rotation_rate"], *wanted) << field;
    }
  }
}

// LBPME set with no provisioning type (page 0xB2's type 0, as the kernel's translation of a TRIM
// drive writes it) says that provisioning is managed, not which kind: not "fully provisioned".
TEST(IdentityProvisioning, AManagedUnitWithoutATypeSaysTheTypeIsNotReported) {
  DriveIdentity drive = SasDisk();
  drive.scsi->capacity->lbpme = true;
  drive.scsi->provisioning = DecodeProvisioning(testing::Page(0xB2, {0, 0x40, 0, 0}));
  EXPECT_EQ(ToJson(drive)["scsi_lb_provisioning"],
            (json{{"name", "not reported"}, {"value", 0}, {"management_enabled", {{"name", "LBPME"}, {"value", 1}}},
                  {"read_zeros", {{"name", "LBPRZ"}, {"value", 0}}}}));
  const auto lines = DetailLines(drive);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "  Provisioning:    Provisioning type not reported, LBPRZ=0"),
            lines.end());
  drive.scsi->provisioning = DecodeProvisioning(testing::Page(0xB2, {0, 0x40, 2, 0}));
  EXPECT_EQ(ToJson(drive)["scsi_lb_provisioning"]["name"], "thin provisioned");
}

// An NAA designator whose NAA field and length disagree (an 8-byte NAA 6, a reserved NAA 1, the
// all-ones NAA 0xF a SATA disk's all-ones world wide name becomes) is named malformed and never
// names the unit; a well-formed one after it does.
TEST(IdentityDesignators, AMalformedNaaIsNamedSoAndNeverTheUnitsName) {
  const auto designator = [](const Bytes& value) {
    Bytes d{0x01, 0x03, 0x00, static_cast<std::uint8_t>(value.size())};
    d.insert(d.end(), value.begin(), value.end());
    return d;
  };
  struct Case {
    const char* what;
    Bytes value;
    std::string line;
  };
  const Case cases[] = {
      {"NAA 6 in 8 bytes", {0x60, 0x00, 0xC5, 0x00, 0xA0, 0xA0, 0xA0, 0x34},
       "malformed: NAA 6 in 8 bytes, 0x6000c500a0a0a034"},
      {"NAA 1", {0x10, 0x00, 0xC5, 0x00, 0xA0, 0xA0, 0xA0, 0x35}, "malformed: NAA 1 in 8 bytes, 0x1000c500a0a0a035"},
      {"all ones", Bytes(8, 0xFF), "malformed: NAA 15 in 8 bytes, 0xffffffffffffffff"},
      {"NAA 5 in 16 bytes", Bytes{0x50, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
       "malformed: NAA 5 in 16 bytes, 0x500102030405060708090a0b0c0d0e0f"},
  };
  const Bytes good{0x50, 0x00, 0xC5, 0x00, 0xD0, 0xD0, 0xD0, 0x11};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DriveIdentity drive;
    drive.scsi = ScsiIdentity{};
    drive.scsi->deviceIdentification = DecodeDeviceIdentification(testing::Page(0x83, designator(c.value)));
    ASSERT_TRUE(drive.scsi->deviceIdentification);
    EXPECT_FALSE(drive.scsi->deviceIdentification->LogicalUnitId());
    EXPECT_FALSE(ChooseFacts(drive).wwn.Best());
    const json j = ToJson(drive);
    EXPECT_FALSE(j.contains("logical_unit_id"));
    EXPECT_EQ(DetailLines(drive), (std::vector<std::string>{"SCSI", "  Logical Unit ID: " + c.line}));

    Bytes both = designator(c.value);
    const Bytes second = designator(good);
    both.insert(both.end(), second.begin(), second.end());
    drive.scsi->deviceIdentification = DecodeDeviceIdentification(testing::Page(0x83, both));
    EXPECT_EQ(ToJson(drive)["logical_unit_id"], "0x5000c500d0d0d011");
    ASSERT_TRUE(ChooseFacts(drive).wwn.Best());
    EXPECT_EQ(ChooseFacts(drive).wwn.Best()->value, good);
  }
  // The well-formed lengths of each NAA.
  for (const Bytes& value : {Bytes{0x20, 1, 2, 3, 4, 5, 6, 7}, Bytes{0x30, 1, 2, 3, 4, 5, 6, 7},
                             Bytes{0x50, 1, 2, 3, 4, 5, 6, 7}, Bytes{0x60, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}}) {
    const auto page = DecodeDeviceIdentification(testing::Page(0x83, designator(value)));
    ASSERT_TRUE(page && page->LogicalUnitId()) << int(value[0]);
    EXPECT_EQ(page->LogicalUnitId()->value, value);
  }
}

// What a namespace says of its metadata, protection and sharing, and of its controller; and a
// capacity READ CAPACITY (10) gave, which says so and knows no physical block size.
TEST(IdentityNvmeAndCapacity10, TheFactsTheyGiveAndWhereThoseCameFrom) {
  DriveIdentity nvme;
  nvme.nvme = NvmeController{};
  nvme.nvme->multipleControllers = true;
  NvmeNamespace ns;
  ns.size = ns.capacity = 2064888;
  ns.formattedLbaSize = 512;
  ns.metadataSize = 8;
  ns.metadataExtended = false;
  ns.protectionType = 1;
  ns.protectionFirst = true;
  ns.shared = true;
  nvme.namespaces = {ns};
  const json n = ToJson(nvme);
  EXPECT_EQ(n["nvme_multiple_controllers"], true);
  EXPECT_EQ(n["nvme_namespaces"][0]["metadata_size"], 8);
  EXPECT_EQ(n["nvme_namespaces"][0]["metadata_extended"], false);
  EXPECT_EQ(n["nvme_namespaces"][0]["protection_type"], 1);
  EXPECT_EQ(n["nvme_namespaces"][0]["protection_information_first"], true);
  EXPECT_EQ(n["nvme_namespaces"][0]["shared"], true);
  const auto lines = DetailLines(nvme);
  for (const char* line : {"  Multiple Controllers:           yes, in one subsystem",
                           "  Namespace 1 Metadata:           8 bytes, in a buffer of its own",
                           "  Namespace 1 Protection:         Type 1, first bytes of the metadata",
                           "  Namespace 1 Shared:             yes, by more than one controller"})
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;

  DriveIdentity ten;
  ten.scsi = ScsiIdentity{};
  ten.scsi->capacity = DecodeReadCapacity10(Bytes{0x00, 0x1F, 0xFF, 0xFF, 0x00, 0x00, 0x02, 0x00});
  EXPECT_EQ(DetailLines(ten), (std::vector<std::string>{
                                  "SCSI",
                                  "  User Capacity: 1,073,741,824 bytes [1.07 GB] (READ CAPACITY (10))",
                                  "  Sector Size:   512 bytes logical (READ CAPACITY (10))",
                              }));
  const json t = ToJson(ten);
  EXPECT_EQ(t["user_capacity"], (json{{"blocks", 2097152}, {"bytes", 1073741824}}));
  EXPECT_EQ(t["logical_block_size"], 512);
  EXPECT_FALSE(t.contains("physical_block_size"));
  EXPECT_FALSE(t.contains("scsi_lb_provisioning"));
}

}  // namespace
}  // namespace tolvex::identity

