#include "identity/details.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "identity/answers.test.h"
#include "identity/ata_identity.h"
#include "identity/facts.h"
#include "identity/json.h"
#include "identity/nvme_identity.h"
#include "identity/scsi_identity.h"
#include "identity/text.h"

namespace tolvex::identity {
namespace {

using json = nlohmann::ordered_json;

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
  scsi.deviceIdentification = DeviceIdentification{{{0, 3, 1, {0x50, 0x00, 0xC5, 0x00, 0xA1, 0xB2, 0xC3, 0xD4}}},
                                                   {{1, 3, 1, {0x50, 0x00, 0xC5, 0x00, 0xA1, 0xB2, 0xC3, 0xD5}}},
                                                   {}};
  scsi.characteristics = BlockCharacteristics{10000, 3};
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
                                            "  LU WWN Device Id:  5 002538 e40123456",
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
  EXPECT_NE(std::find(lines.begin(), lines.end(), "  LU WWN Device Id: 5 000c50 0a1b2c3d4"), lines.end());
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
                                    "  Logical Unit Id:         0x5000c500a1b2c3d4",
                                    "  Target Port Id:          0x5000c500a1b2c3d5",
                                    "  User Capacity:           600,127,266,816 bytes [600 GB]",
                                    "  Sector Sizes:            512 bytes logical, 4096 bytes physical",
                                    "  Rotation Rate:           10000 rpm",
                                    "  Form Factor:             2.5 inches",
                                    "  Provisioning:            Fully provisioned",
                                    "Layers that disagree",
                                    "  Different serial number: descriptor \"0123\", INQUIRY page 0x80 \"S0M1XYZ1\"",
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
                                    "  Different model: descriptor \"say \\\"\x07\\\"\\\\\", IDENTIFY \"\n\"",
                                }));
  const json j = ToJson(drive);
  EXPECT_EQ(j["model_name"], "Evil\x1b[2J\xC3\xBF");
  EXPECT_EQ(j["layer_disagreements"][0]["value"], "say \"\x07\"\\");
  EXPECT_EQ(j["layer_disagreements"][0]["other_value"], "\n");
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
  EXPECT_EQ(e["rotation_rate"], 0);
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
  EXPECT_EQ(DecimalSize(999), "[999 B]");
  EXPECT_EQ(DecimalSize(1073741824), "[1.07 GB]");
  EXPECT_EQ(DecimalSize(12345678901), "[12.3 GB]");
  EXPECT_EQ(DecimalSize(999999999999), "[1.00 TB]");
  EXPECT_EQ(DecimalSize(9995000000), "[10.0 GB]");
  EXPECT_EQ(RotationRateText(0x0200), "Unknown (0x0200)");
}

}  // namespace
}  // namespace tolvex::identity
