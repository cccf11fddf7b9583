// --prometheus end to end on scripted drives: the series, their labels and values, escaping, and
// what a failure leaves in the inventory. check_prometheus.py parses the same output (and what
// these tests keep) with the Prometheus client's own parser.
#include "frontends/terminal/prometheus_output.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "frontends/terminal/front_end.h"
#include "frontends/terminal/run_front_end.test.h"
#include "testing/health_drives.h"
#include "testing/program_output.h"
#include "testing/scripted_drives.h"
#include "text/portable_text.h"

namespace tolvex::cli {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// For the parser check: the text, and the label values the test expects it to parse back to, kept
// beside the JSON documents the tests keep.
void Keep(const std::string& name, const std::string& text, const std::string& expectedLabels) {
  // Without the variable, or with it empty, nothing is written, so an ordinary test run leaves no
  // files behind.
  const char* folder = std::getenv("TOLVEX_JSON_DOCUMENTS");
  if (folder == nullptr || *folder == '\0') return;
  std::filesystem::create_directories(folder);
  // Binary mode keeps each "\n" as one byte on Windows too. The two files share a stem, so the
  // text and its expected labels can be paired by name.
  std::ofstream(std::filesystem::path(folder) / (name + ".prom"), std::ios::binary) << text;
  std::ofstream(std::filesystem::path(folder) / (name + ".prom-labels"), std::ios::binary) << expectedLabels;
}

// Seconds as a double, the same unit as the timestamp series it is compared with.
double Now() { return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count(); }

const Geometry kBigDisk = sim::Geometry(121601, 255, 63, 512);  // 1,000,202,273,280 bytes
const Geometry kStick = sim::Geometry(1024, 64, 32, 512);       // 1 GiB

SimulatedDrives ThreeDrives() {
  SimulatedDrives s;
  s.SetDrive(0, sim::SataDisk("QEMU SATA Disk Alpha", "ALPHA0001", "A1.0", 0, kBigDisk));
  s.SetDrive(1, sim::UsbDrive(true, "Kingdom", "Flash Stick", "1.00", "USBREM03", kStick));
  s.SetDrive(2, sim::UsbDrive(false, "Bridge", "Disk Box", "2.1", "USBFIX04", kStick));
  s.SetMessageText(ERROR_FILE_NOT_FOUND, "The system cannot find the file specified.\r\n");
  s.SetMessageText(ERROR_ACCESS_DENIED, "Access is denied.\r\n");
  return s;
}

// Matches at the start of a line and keeps the order of the output. A prefix ending in "{" or a
// blank picks a family's samples and passes over its HELP and TYPE lines, which start with "#".
std::vector<std::string> Lines(const std::string& text, const std::string& prefix) {
  std::vector<std::string> found;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(prefix)) found.push_back(line);
  return found;
}

// The keys of ThreeDrives' drives: none says more than its model and serial.
const std::string kThreeKeys[] = {"model_serial:QEMU SATA Disk Alpha ALPHA0001", "model_serial:Flash Stick USBREM03",
                                  "model_serial:Disk Box USBFIX04"};

// The path and key labels of drive `drive`.
std::string PathKey(int drive, const std::string& key) {
  return "path=\"\\\\\\\\.\\\\PHYSICALDRIVE" + std::to_string(drive) + "\",key=\"" + key + "\"";
}

std::string Probe(int drive, const std::string& key, const char* probe, const char* outcome, int value) {
  return "tolvex_drive_probe{" + PathKey(drive, key) + ",probe=\"" + probe + "\",outcome=\"" + outcome + "\"} " +
         std::to_string(value);
}

TEST(Prometheus, EveryListedDriveGetsItsIdentitySizeAndProbeOutcomes) {
  SimulatedDrives storage = ThreeDrives();
  SystemNames names;
  names.kernelName = [](int index) -> std::optional<std::string> {
    if (index == 0) return "sda";
    return std::nullopt;
  };
  names.trueSizeBytes = [](int index) -> std::optional<std::uint64_t> {
    if (index == 0) return 1000204886016u;
    return std::nullopt;
  };
  const double before = Now();
  const ProgramOutput r = RunFrontEndOn(storage, {"--prometheus"}, names);
  const double after = Now();
  EXPECT_EQ(r.status, kExitOk);
  EXPECT_EQ(r.err, "");
  // Nothing but the exposition: no list or report lines.
  EXPECT_THAT(r.out, Not(HasSubstr("Capacity")));
  EXPECT_THAT(r.out, Not(HasSubstr(" : ")));

  // SATA: the IDENTIFY strings, the vendor from INQUIRY (the descriptor names none); USB: the
  // descriptor's strings.
  EXPECT_THAT(Lines(r.out, "tolvex_drive_info{"),
              ::testing::ElementsAre(
                  "tolvex_drive_info{" + PathKey(0, kThreeKeys[0]) + ",device=\"/dev/sda\",bus=\"Sata\",vendor=\"ATA\","
                  "model=\"QEMU SATA Disk Alpha\",serial=\"ALPHA0001\",firmware=\"A1.0\",wwn=\"\"} 1",
                  "tolvex_drive_info{" + PathKey(1, kThreeKeys[1]) + ",device=\"\",bus=\"Usb\",vendor=\"Kingdom\","
                  "model=\"Flash Stick\",serial=\"USBREM03\",firmware=\"1.00\",wwn=\"\"} 1",
                  "tolvex_drive_info{" + PathKey(2, kThreeKeys[2]) + ",device=\"\",bus=\"Usb\",vendor=\"Bridge\","
                  "model=\"Disk Box\",serial=\"USBFIX04\",firmware=\"2.1\",wwn=\"\"} 1"));
  // The system's size where it knows one, else the geometry's.
  EXPECT_THAT(Lines(r.out, "tolvex_drive_size_bytes{"),
              ::testing::ElementsAre("tolvex_drive_size_bytes{" + PathKey(0, kThreeKeys[0]) + "} 1000204886016",
                                     "tolvex_drive_size_bytes{" + PathKey(1, kThreeKeys[1]) + "} 1073741824",
                                     "tolvex_drive_size_bytes{" + PathKey(2, kThreeKeys[2]) + "} 1073741824"));
  const std::vector<std::string> probes = Lines(r.out, "tolvex_drive_probe{");
  EXPECT_EQ(probes.size(), 3u * 3u * 4u);
  const auto& k = kThreeKeys;
  for (const std::string& line : {Probe(0, k[0], "ata", "printed", 1), Probe(0, k[0], "ata", "error", 0),
                                  Probe(0, k[0], "inquiry", "printed", 1), Probe(1, k[1], "inquiry", "printed", 1),
                                  Probe(1, k[1], "ata", "not-run", 1), Probe(1, k[1], "enclosure", "not-run", 1),
                                  Probe(2, k[2], "enclosure", "error", 1), Probe(2, k[2], "enclosure", "printed", 0),
                                  Probe(2, k[2], "inquiry", "not-run", 1)})
    EXPECT_THAT(probes, Contains(line));
  EXPECT_THAT(Lines(r.out, "tolvex_inventory_complete "), ::testing::ElementsAre("tolvex_inventory_complete 1"));
  for (const char* family : {"tolvex_drive_info", "tolvex_drive_size_bytes", "tolvex_drive_opened",
                             "tolvex_drive_probe", "tolvex_inventory_timestamp_seconds", "tolvex_inventory_complete"}) {
    EXPECT_THAT(r.out, HasSubstr(std::string("\n# TYPE ") + family + " gauge\n")) << family;
    EXPECT_THAT(r.out, HasSubstr(std::string("# HELP ") + family + " ")) << family;
  }
  const std::vector<std::string> stamp = Lines(r.out, "tolvex_inventory_timestamp_seconds ");
  ASSERT_EQ(stamp.size(), 1u);
  const double readAt = std::stod(stamp[0].substr(stamp[0].find(' ') + 1));
  EXPECT_GE(readAt, before - 1);
  EXPECT_LE(readAt, after + 1);
  Keep("three-drives", r.out,
       R"({"\\\\.\\PHYSICALDRIVE0": {"key": "model_serial:QEMU SATA Disk Alpha ALPHA0001", "device": "/dev/sda", "bus": "Sata",
           "vendor": "ATA", "model": "QEMU SATA Disk Alpha", "serial": "ALPHA0001", "firmware": "A1.0", "wwn": ""},
           "\\\\.\\PHYSICALDRIVE1": {"key": "model_serial:Flash Stick USBREM03", "device": "", "bus": "Usb", "vendor": "Kingdom",
           "model": "Flash Stick", "serial": "USBREM03", "firmware": "1.00", "wwn": ""},
           "\\\\.\\PHYSICALDRIVE2": {"key": "model_serial:Disk Box USBFIX04", "device": "", "bus": "Usb", "vendor": "Bridge",
           "model": "Disk Box", "serial": "USBFIX04", "firmware": "2.1", "wwn": ""}})");

  // --drive: that drive alone.
  const ProgramOutput one = RunFrontEndOn(storage, {"--drive", "1", "--prometheus"});
  EXPECT_EQ(Lines(one.out, "tolvex_drive_info{").size(), 1u);
  EXPECT_THAT(one.out, HasSubstr("PHYSICALDRIVE1"));
  EXPECT_EQ(RunFrontEndOn(storage, {"--json", "--prometheus"}).status, kExitUsage);
}

TEST(Prometheus, QuotesBackslashesAndControlsCannotBreakALabel) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"a\\b", "a\\\\b"},
      {"say \"hi\"", "say \\\"hi\\\""},
      {"two\nlines", "two\\nlines"},
      {"\\\"\n", "\\\\\\\"\\n"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},  // UTF-8 as it is
  };
  for (const auto& [value, escaped] : cases) EXPECT_EQ(EscapeLabelValue(value), escaped) << value;

  // A drive that names itself with quotes, backslashes, an escape sequence and padding.
  SimulatedDrives storage;
  storage.SetDrive(0, sim::SataDisk("Evil \"Disk\" \\x", "S\x1B[2J", "F1", 0, kBigDisk));
  // The system's name for it too is shown, not sent.
  SystemNames names;
  names.kernelName = [](int) -> std::optional<std::string> { return "sd\"a\x07"; };
  const ProgramOutput r = RunFrontEndOn(storage, {"--prometheus"}, names);
  EXPECT_EQ(r.status, kExitOk);
  // The model's "\x" is doubled by the visible form, so that it cannot read as the serial's ESC
  // does, then each backslash again by the exposition format.
  EXPECT_THAT(r.out, HasSubstr(",model=\"Evil \\\"Disk\\\" \\\\\\\\x\",serial=\"S\\\\x1B[2J\","));
  EXPECT_THAT(r.out, HasSubstr(",device=\"/dev/sd\\\"a\\\\x07\","));
  EXPECT_EQ(r.out.find('\x1B'), std::string::npos);
  EXPECT_EQ(r.out.find('\x07'), std::string::npos);
  Keep("hostile", r.out,
       R"({"\\\\.\\PHYSICALDRIVE0": {"key": "model_serial:Evil \"Disk\" \\\\x S\\x1B[2J", "device": "/dev/sd\"a\\x07", "bus": "Sata", "vendor": "ATA", "model": "Evil \"Disk\" \\\\x",
           "serial": "S\\x1B[2J", "firmware": "F1", "wwn": ""}})");
}

TEST(Prometheus, ARefusedDriveIsInTheInventoryAndMarksItIncomplete) {
  SimulatedDrives storage = ThreeDrives();
  storage.DriveAt(1).openError = ERROR_ACCESS_DENIED;
  // Every drive is in the inventory, the refused one as not opened, and the run is incomplete.
  const ProgramOutput listed = RunFrontEndOn(storage, {"--prometheus"});
  EXPECT_EQ(listed.status, kExitDriveFailed);
  EXPECT_EQ(Lines(listed.out, "tolvex_drive_info{").size(), 3u);
  EXPECT_THAT(Lines(listed.out, "tolvex_drive_opened{"),
              ::testing::ElementsAre("tolvex_drive_opened{" + PathKey(0, kThreeKeys[0]) + "} 1",
                                     "tolvex_drive_opened{" + PathKey(1, "") + "} 0",
                                     "tolvex_drive_opened{" + PathKey(2, kThreeKeys[2]) + "} 1"));
  EXPECT_THAT(Lines(listed.out, "tolvex_inventory_complete "), ::testing::ElementsAre("tolvex_inventory_complete 0"));
  EXPECT_THAT(listed.err, HasSubstr("GetPhysicalDrives error:"));

  // A number without a drive is no drive missed: the inventory of the drives there are is complete.
  SimulatedDrives gap = ThreeDrives();
  gap.SetDrive(4, gap.DriveAt(2));
  gap.SetDrive(2, sim::OpenFails(ERROR_FILE_NOT_FOUND));
  const ProgramOutput withGap = RunFrontEndOn(gap, {"--prometheus"});
  EXPECT_EQ(withGap.status, kExitOk);
  EXPECT_EQ(Lines(withGap.out, "tolvex_drive_info{").size(), 3u);
  EXPECT_THAT(Lines(withGap.out, "tolvex_drive_info{path=\"\\\\\\\\.\\\\PHYSICALDRIVE4\""), ::testing::SizeIs(1));
  EXPECT_THAT(Lines(withGap.out, "tolvex_inventory_complete "), ::testing::ElementsAre("tolvex_inventory_complete 1"));

  // Drive 1 asked for by number: its path and nothing read from it, every probe not run.
  const ProgramOutput refused = RunFrontEndOn(storage, {"--drive", "1", "--prometheus"});
  EXPECT_EQ(refused.status, kExitDriveFailed);
  EXPECT_THAT(Lines(refused.out, "tolvex_drive_info{"),
              ::testing::ElementsAre("tolvex_drive_info{" + PathKey(1, "") + ",device=\"\",bus=\"\","
                                     "vendor=\"\",model=\"\",serial=\"\",firmware=\"\",wwn=\"\"} 1"));
  EXPECT_THAT(Lines(refused.out, "tolvex_drive_opened{"),
              ::testing::ElementsAre("tolvex_drive_opened{" + PathKey(1, "") + "} 0"));
  EXPECT_THAT(Lines(refused.out, "tolvex_drive_size_bytes{"), IsEmpty());
  EXPECT_THAT(Lines(refused.out, "tolvex_drive_probe{"), Contains(Probe(1, "", "ata", "not-run", 1)));
  Keep("refused", refused.out,
       R"({"\\\\.\\PHYSICALDRIVE1": {"key": "", "device": "", "bus": "", "vendor": "", "model": "", "serial": "",
           "firmware": "", "wwn": ""}})");
}

// Two LUNs behind one USB bridge: the descriptor of each has the bridge's serial, each LUN its own
// unit serial (INQUIRY page 0x80), as the emulated machine's UAS bridge has them.
SimulatedDrives BridgeOfTwoLuns() {
  SimulatedDrives s;
  const std::pair<const char*, const char*> luns[] = {{"UAS Fixed Kappa", "UAS-LUN0-KAPPA"},
                                                      {"UAS Rem Lambda", "UAS-LUN1-LAMBDA"}};
  for (int i = 0; i < 2; ++i) {
    sim::Drive d = sim::UsbDrive(i == 1, "KAPPA", luns[i].first, "K1.7", "UAS-KAPPA-17", kStick);
    sim::VpdPage(d, 0x00, {0x00, 0x80});
    const std::string serial = luns[i].second;
    sim::VpdPage(d, 0x80, Bytes(serial.begin(), serial.end()));
    s.SetDrive(i, d);
  }
  return s;
}

TEST(Prometheus, TheSerialOfALunBehindABridgeIsTheLunsOwn) {
  SimulatedDrives storage = BridgeOfTwoLuns();
  const ProgramOutput r = RunFrontEndOn(storage, {"--prometheus"});
  EXPECT_EQ(r.status, kExitOk);
  EXPECT_THAT(Lines(r.out, "tolvex_drive_info{"),
              ::testing::ElementsAre(
                  "tolvex_drive_info{" + PathKey(0, "model_serial:UAS Fixed Kappa UAS-LUN0-KAPPA") +
                      ",device=\"\",bus=\"Usb\",vendor=\"KAPPA\",model=\"UAS Fixed Kappa\",serial=\"UAS-LUN0-KAPPA\","
                      "firmware=\"K1.7\",wwn=\"\"} 1",
                  "tolvex_drive_info{" + PathKey(1, "model_serial:UAS Rem Lambda UAS-LUN1-LAMBDA") +
                      ",device=\"\",bus=\"Usb\",vendor=\"KAPPA\",model=\"UAS Rem Lambda\",serial=\"UAS-LUN1-LAMBDA\","
                      "firmware=\"K1.7\",wwn=\"\"} 1"));
  // The report lines are the descriptor's as they always were; --details and the JSON's identity
  // say the LUN's, as the exposition now does.
  const ProgramOutput text = RunFrontEndOn(storage, {"--drive", "1", "--details"});
  EXPECT_THAT(text.Lines(), Contains(HasSubstr("UAS-KAPPA-17")));
  EXPECT_THAT(text.Lines(), Contains(::testing::AllOf(HasSubstr("Serial Number"), HasSubstr("UAS-LUN1-LAMBDA"))));
  const ProgramOutput document = RunFrontEndOn(storage, {"--drive", "1", "--json"});
  EXPECT_THAT(document.out, HasSubstr("\"serial_number\": \"UAS-LUN1-LAMBDA\""));
  EXPECT_THAT(document.out, HasSubstr("\"key\": \"model_serial:UAS Rem Lambda UAS-LUN1-LAMBDA\""));
}

// Every series of a drive carries its path and, next to it, the key of its info series: the
// health's families, the attributes and the NVMe fields as much as the identity's.
TEST(Prometheus, EveryDriveSeriesCarriesTheKeyOfItsInfoSeries) {
  namespace hd = health_drives;
  hd::AtaHealth ata;
  ata.attributes = {{5, 0x33, 100, 100, 0, 36}, {194, 0x22, 31, 45, 31, 0}};
  hd::NvmeLog nvme;
  nvme.kelvin = 310;
  SimulatedDrives storage;
  storage.SetDrive(0, hd::SataDisk("Keyed \"Alpha\"", "KA1", 0, ata));
  storage.SetDrive(1, hd::NvmeDrive("Keyed Beta", "KB2", nvme));
  storage.SetDrive(2, sim::OpenFails(ERROR_ACCESS_DENIED));
  storage.SetDrive(3, BridgeOfTwoLuns().DriveAt(0));
  const ProgramOutput r = RunFrontEndOn(storage, {"--prometheus"});

  // Each series' first two labels, as written.
  const std::regex labels(R"re(^(tolvex_drive_\w+)\{path="((?:[^"\\]|\\.)*)",key="((?:[^"\\]|\\.)*)"[,}])re");
  std::map<std::string, std::string> keys;  // by path, from the info series
  for (const std::string& line : Lines(r.out, "tolvex_drive_info{")) {
    std::smatch m;
    ASSERT_TRUE(std::regex_search(line, m, labels)) << line;
    keys[m[2]] = m[3];
  }
  EXPECT_EQ(keys, (std::map<std::string, std::string>{{"\\\\\\\\.\\\\PHYSICALDRIVE0", "model_serial:Keyed \\\"Alpha\\\" KA1"},
                                                      {"\\\\\\\\.\\\\PHYSICALDRIVE1", "model_serial:Keyed Beta KB2"},
                                                      {"\\\\\\\\.\\\\PHYSICALDRIVE2", ""},
                                                      {"\\\\\\\\.\\\\PHYSICALDRIVE3", "model_serial:UAS Fixed Kappa UAS-LUN0-KAPPA"}}));
  std::set<std::string> families;
  for (const std::string& line : Lines(r.out, "tolvex_drive_")) {
    std::smatch m;
    ASSERT_TRUE(std::regex_search(line, m, labels)) << line;
    families.insert(m[1]);
    ASSERT_TRUE(keys.contains(m[2])) << line;
    EXPECT_EQ(m[3], keys[m[2]]) << line;
  }
  // The families the drives above give, so that the check sees more than the identity's.
  for (const char* family : {"tolvex_drive_size_bytes", "tolvex_drive_opened", "tolvex_drive_probe",
                             "tolvex_drive_power_state", "tolvex_drive_health_read", "tolvex_drive_healthy",
                             "tolvex_drive_temperature_celsius", "tolvex_drive_smart_attribute_raw",
                             "tolvex_drive_smart_attribute_threshold", "tolvex_drive_nvme_available_spare_ratio",
                             "tolvex_drive_nvme_written_bytes_total"})
    EXPECT_TRUE(families.contains(family)) << family;
  Keep("keys", r.out, "null");
}

}  // namespace
}  // namespace tolvex::cli
