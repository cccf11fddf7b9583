// The program end to end on scripted drives: what it prints, what it exits with, the JSON it
// writes, and how it shows a device's hostile strings.
#include "frontends/terminal/front_end.h"

#include "frontends/terminal/document_check.h"
#include "frontends/terminal/run_front_end.test.h"
#include "platform/drives_layer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>
#include <map>
#include <regex>
#include <sstream>

#include "text/portable_text.h"
#include "frontends/terminal/prometheus_output.h"
#include "testing/hostile_strings.h"
#include "testing/program_output.h"
#include "backends/simulated/simulated_drives.h"
#include "testing/scripted_drives.h"
#include "text/utf8.h"

namespace tolvex::cli {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using json = nlohmann::json;

// Runs the whole program on scripted drives and checks its exit status, its text or JSON, its
// diagnostics and the opens and requests it made. A test takes a storage from ThreeDrives or
// builds its own, changes some answers, passes it with a command line to RunTolvex and reads the
// Result. The storage also records what reached it, so a test can prove that a drive was left
// alone or that no handle stayed open. Where a script cannot express a condition, a StorageLayer
// stands in front of it: one refuses read-write opens, another notes how much output was held back
// at a device call. Tests that compare two runs mostly build a new storage for the second, because
// recorded opens and requests add up.
struct Result : ProgramOutput {
  // Parses afresh at each call and throws when standard output is not one JSON document, so a
  // stray line printed there fails the test.
  json Json() const { return json::parse(out); }
};

Result RunTolvex(Drives& storage, const std::vector<std::string>& args, const SystemNames& names = {},
                 const AnsiCodec* ansi = nullptr) {
  return {RunFrontEndOn(storage, args, names, ansi)};
}

const std::string kBar(46, '=');
// 121,601 x 255 x 63 x 512 = 1,000,202,273,280 bytes; 1,024 x 64 x 32 x 512 = 1 GiB.
const Geometry kBigDisk = sim::Geometry(121601, 255, 63, 512);
const Geometry kStick = sim::Geometry(1024, 64, 32, 512);

SimulatedDrives ThreeDrives() {
  SimulatedDrives s;
  s.SetDrive(0, sim::SataDisk("QEMU SATA Disk Alpha", "ALPHA0001", "A1.0", 0, kBigDisk));
  s.SetDrive(1, sim::UsbDrive(true, "Kingdom", "Flash Stick", "1.00", "USBREM03", kStick));
  s.SetDrive(2, sim::UsbDrive(false, "Bridge", "Disk Box", "2.1", "USBFIX04", kStick));
  s.SetMessageText(ERROR_FILE_NOT_FOUND, "The system cannot find the file specified.\r\n");
  s.SetMessageText(ERROR_ACCESS_DENIED, "Access is denied.\r\n");
  return s;
}

// The expected 17 lines for drive 0. The spacing around the colons differs from section to section
// and is compared exactly. Inquiry fields have fixed widths: the vendor is padded to 8 characters
// and the product cut to 16, which turns "QEMU SATA Disk Alpha" into "QEMU SATA Disk A". There is
// no vendor line in the first section because the drive's descriptor gives none.
const std::vector<std::string> kSataReport = {
    "Capacity : 931.51 GB",
    "Bus Type: Sata",
    "Product ID : QEMU SATA Disk Alpha",
    "Product Revision: A1.0",
    "Serial Number : ALPHA0001",
    "ATA pass-through " + kBar,
    "Product ID :QEMU SATA Disk Alpha",
    "Serial Number :ALPHA0001",
    "Product Rev:A1.0",
    "SCSI pass-through (Enclosure) " + kBar,
    "Product ID : QEMU SATA Disk Alpha",
    "Serial Number : ALPHA0001",
    "Product Rev : A1.0",
    "SCSI pass-through Inq " + kBar,
    "Vendor ID : ATA     ",
    "Product ID : QEMU SATA Disk A",
    "Product Rev: A1.0",
};

TEST(FrontEndText, ListsEveryDriveLikeTheWindow) {
  SimulatedDrives storage = ThreeDrives();
  const Result r = RunTolvex(storage, {});
  EXPECT_EQ(r.status, kExitOk);
  EXPECT_THAT(r.Lines(), ElementsAre("\\\\.\\PHYSICALDRIVE0 : 931.51GB", "\\\\.\\PHYSICALDRIVE1 : 1.00GB",
                                     "\\\\.\\PHYSICALDRIVE2 : 1.00GB"));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(storage.OpenHandleCount(), 0);
}

// A drive that cannot be opened hides none after it: it says so on its own line, and the box names
// it after the system's text.
TEST(FrontEndText, EnumerationFailureShowsTheBoxAndExitsOne) {
  SimulatedDrives storage = ThreeDrives();
  storage.DriveAt(1).openError = ERROR_ACCESS_DENIED;
  const Result r = RunTolvex(storage, {});
  EXPECT_EQ(r.status, kExitDriveFailed);
  EXPECT_THAT(r.Lines(), ElementsAre("\\\\.\\PHYSICALDRIVE0 : 931.51GB",
                                     "\\\\.\\PHYSICALDRIVE1 : cannot open: Access is denied.",
                                     "\\\\.\\PHYSICALDRIVE2 : 1.00GB"));
  EXPECT_EQ(r.err, "GetPhysicalDrives error:\nAccess is denied.\n\\\\.\\PHYSICALDRIVE1: error 0x5\n");

  // --all reports every listed drive, the refused one with its open-failure line, and still fails.
  const Result all = RunTolvex(storage, {"--all"});
  EXPECT_EQ(all.status, kExitDriveFailed);
  const auto lines = all.Lines();
  ASSERT_GT(lines.size(), kSataReport.size() + 6);
  EXPECT_EQ(lines[kSataReport.size() + 2], "\\\\.\\PHYSICALDRIVE1 : cannot open: Access is denied.");
  EXPECT_EQ(lines[kSataReport.size() + 3], "CreateFile failed with error: 0x5");
  EXPECT_EQ(lines[kSataReport.size() + 5], "\\\\.\\PHYSICALDRIVE2 : 1.00GB");
}

TEST(FrontEndText, NoDriveIsNotAFailureButIsSaid) {
  SimulatedDrives storage;
  const Result r = RunTolvex(storage, {});
  EXPECT_EQ(r.status, kExitOk);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "tolvex: no drive found\n");
}

TEST(FrontEndText, DriveReportIsThePanelLines) {
  SimulatedDrives storage = ThreeDrives();
  const Result r = RunTolvex(storage, {"--drive", "0"});
  EXPECT_EQ(r.status, kExitOk);
  EXPECT_THAT(r.Lines(), ElementsAreArray(kSataReport));
  EXPECT_EQ(r.err, "");
  // The report opens only its own drive; it does not walk the list first.
  EXPECT_THAT(storage.OpenedIndexes(), ElementsAre(0));
  EXPECT_EQ(storage.OpenHandleCount(), 0);
}

TEST(FrontEndText, DriveOutsideTheListIsStillTried) {
  SimulatedDrives storage = ThreeDrives();
  const Result missing = RunTolvex(storage, {"--drive", "7"});
  EXPECT_EQ(missing.status, kExitDriveFailed);
  EXPECT_THAT(missing.Lines(), ElementsAre("CreateFile failed with error: 0x2"));
  EXPECT_EQ(missing.err,
            "tolvex: cannot open \\\\.\\PHYSICALDRIVE7: The system cannot find the file specified.\n");

  // The list says where a number has no drive and goes on; --all reports only the drives; a
  // drive beyond the gap is reachable by number too.
  SimulatedDrives gap;
  gap.SetDrive(0, sim::SataDisk("Disk Zero", "Z0", "1", 0, kBigDisk));
  gap.SetDrive(2, sim::SataDisk("QEMU SATA Disk Alpha", "ALPHA0001", "A1.0", 2, kBigDisk));
  const Result listed = RunTolvex(gap, {});
  EXPECT_EQ(listed.status, kExitOk);
  EXPECT_EQ(listed.err, "");
  EXPECT_THAT(listed.Lines(), ElementsAre("\\\\.\\PHYSICALDRIVE0 : 931.51GB", "\\\\.\\PHYSICALDRIVE1 : no drive",
                                          "\\\\.\\PHYSICALDRIVE2 : 931.51GB"));
  const Result all = RunTolvex(gap, {"--all"});
  EXPECT_EQ(all.status, kExitOk);
  EXPECT_THAT(all.Lines(), ::testing::Not(::testing::Contains("\\\\.\\PHYSICALDRIVE1 : no drive")));
  EXPECT_THAT(all.Lines(), ::testing::Contains("\\\\.\\PHYSICALDRIVE2 : 931.51GB"));
  const Result beyond = RunTolvex(gap, {"--drive", "2"});
  EXPECT_EQ(beyond.status, kExitOk);
  EXPECT_THAT(beyond.Lines(), ElementsAreArray(kSataReport));
}

TEST(FrontEndText, AllReportsEachListedDriveUnderItsListLine) {
  SimulatedDrives storage = ThreeDrives();
  const Result r = RunTolvex(storage, {"--all"});
  EXPECT_EQ(r.status, kExitOk);
  std::vector<std::string> expected{"\\\\.\\PHYSICALDRIVE0 : 931.51GB"};
  expected.insert(expected.end(), kSataReport.begin(), kSataReport.end());
  const std::vector<std::string> usbRemovable = {
      "",
      "\\\\.\\PHYSICALDRIVE1 : 1.00GB",
      "Capacity : 1.00 GB",
      "Bus Type: Usb",
      "Vendor ID : Kingdom",
      "Product ID : Flash Stick",
      "Product Revision: 1.00",
      "Serial Number : USBREM03",
      "SCSI pass-through Inq " + kBar,
      "Vendor ID : Kingdom ",
      "Product ID : Flash Stick     ",
      "Product Rev: 1.00",
  };
  const std::vector<std::string> usbFixed = {
      "",
      "\\\\.\\PHYSICALDRIVE2 : 1.00GB",
      "Capacity : 1.00 GB",
      "Bus Type: Usb",
      "Vendor ID : Bridge",
      "Product ID : Disk Box",
      "Product Revision: 2.1",
      "Serial Number : USBFIX04",
      "DeviceIoControl Error(Pt): 1",
  };
  expected.insert(expected.end(), usbRemovable.begin(), usbRemovable.end());
  expected.insert(expected.end(), usbFixed.begin(), usbFixed.end());
  EXPECT_THAT(r.Lines(), ElementsAreArray(expected));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(storage.OpenHandleCount(), 0);
}

// A layer in front of the scripted drives whose opens of one drive for a report fail, as a drive
// that can be listed (no access) but not opened for the report without administrator rights.
class DeniedReadWrite final : public DrivesLayer {
 public:
  DeniedReadWrite(Drives& inner, std::int32_t index) : DrivesLayer(inner), index_(index) {}
  DeviceHandle Open(std::int32_t index, OpenPurpose purpose) override {
    if (index == index_ && purpose == OpenPurpose::Report) {
      SetLastErrorOf(inner_, ERROR_ACCESS_DENIED);
      return kInvalidHandle;
    }
    return inner_.Open(index, purpose);
  }

 private:
  std::int32_t index_;
};

TEST(FrontEndText, AllGoesOnPastADriveThatCannotBeOpened) {
  SimulatedDrives storage = ThreeDrives();
  DeniedReadWrite denied(storage, 0);
  const Result r = RunTolvex(denied, {"--all"});
  EXPECT_EQ(r.status, kExitDriveFailed);
  const auto lines = r.Lines();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "\\\\.\\PHYSICALDRIVE0 : 931.51GB");
  EXPECT_EQ(lines[1], "CreateFile failed with error: 0x5");
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3], "\\\\.\\PHYSICALDRIVE1 : 1.00GB");
  EXPECT_EQ(r.err, "tolvex: cannot open \\\\.\\PHYSICALDRIVE0: Access is denied.\n");
}

SystemNames WithRightsHint() {
  SystemNames names;
  names.rightsHint = "reading drives needs root: run it as root";
  return names;
}

TEST(FrontEndRights, AnAccessDeniedBoxGetsOneLineSayingWhatIsNeeded) {
  SimulatedDrives storage = ThreeDrives();
  storage.DriveAt(1).openError = ERROR_ACCESS_DENIED;
  const std::string box = "GetPhysicalDrives error:\nAccess is denied.\n\\\\.\\PHYSICALDRIVE1: error 0x5\n";
  const std::string hint = "tolvex: reading drives needs root: run it as root\n";
  const std::string report = "tolvex: cannot open \\\\.\\PHYSICALDRIVE1: Access is denied.\n";
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{}, {"--all"}, {"--json"}}) {
    const Result r = RunTolvex(storage, args, WithRightsHint());
    EXPECT_EQ(r.status, kExitDriveFailed);
    EXPECT_EQ(r.err, box + hint + (args.empty() || args[0] != "--all" ? "" : report)) << ::testing::PrintToString(args);
  }
  // The box's own text is the data too, with the line ends of data.
  EXPECT_EQ(RunTolvex(storage, {"--json"}, WithRightsHint()).Json()["messages"][0]["text"],
            "GetPhysicalDrives error:\nAccess is denied.\n\\\\.\\PHYSICALDRIVE1: error 0x5");
}

TEST(FrontEndRights, AReportRefusedTheDriveGetsTheLineOnce) {
  SimulatedDrives storage = ThreeDrives();
  DeniedReadWrite denied(storage, 0);
  const Result r = RunTolvex(denied, {"--drive", "0"}, WithRightsHint());
  EXPECT_EQ(r.status, kExitDriveFailed);
  EXPECT_EQ(r.err,
            "tolvex: cannot open \\\\.\\PHYSICALDRIVE0: Access is denied.\n"
            "tolvex: reading drives needs root: run it as root\n");

  // Refused twice in one run, by the list (drive 1) and by drive 0's report: one line, under the
  // first refusal.
  storage.DriveAt(1).openError = ERROR_ACCESS_DENIED;
  const Result twice = RunTolvex(denied, {"--all"}, WithRightsHint());
  EXPECT_EQ(twice.err,
            "GetPhysicalDrives error:\nAccess is denied.\n\\\\.\\PHYSICALDRIVE1: error 0x5\n"
            "tolvex: reading drives needs root: run it as root\n"
            "tolvex: cannot open \\\\.\\PHYSICALDRIVE0: Access is denied.\n"
            "tolvex: cannot open \\\\.\\PHYSICALDRIVE1: Access is denied.\n");
}

// Windows lists a drive without access rights, so an unelevated run is refused only by the
// report's open (above); a system may also refuse a request on an opened drive (Linux: raw ATA
// without CAP_SYS_RAWIO). The line then follows that drive's report.
TEST(FrontEndRights, ARequestRefusedForLackOfRightsGetsTheLineAfterItsReport) {
  SimulatedDrives storage = ThreeDrives();
  sim::Fail(storage.DriveAt(0), sim::SmartIdentify(), ERROR_ACCESS_DENIED);
  sim::Fail(storage.DriveAt(0), sim::SatIdentify(), ERROR_ACCESS_DENIED);
  const Result r = RunTolvex(storage, {"--drive", "0"}, WithRightsHint());
  EXPECT_EQ(r.status, kExitOk);
  EXPECT_THAT(r.Lines(), ::testing::Contains("DeviceIoControl Error(Pt): 5"));
  EXPECT_EQ(r.err, "tolvex: reading drives needs root: run it as root\n");
  // Once, for --all too; and a request refused for another reason adds nothing.
  EXPECT_EQ(RunTolvex(storage, {"--all"}, WithRightsHint()).err, "tolvex: reading drives needs root: run it as root\n");
  sim::Fail(storage.DriveAt(0), sim::SatIdentify(), ERROR_INVALID_FUNCTION);
  sim::Fail(storage.DriveAt(0), sim::SmartIdentify(), ERROR_INVALID_FUNCTION);
  EXPECT_EQ(RunTolvex(storage, {"--drive", "0"}, WithRightsHint()).err, "");
}

// A drive whose every command the system refuses for want of rights (Linux without root): each
// section that sends commands says on a line of its own, right after its lines, what it needs; the
// report's lines stay the core's, and the JSON says it per section. Without the words (a program
// that has the rights) there is no such line.
TEST(FrontEndRights, EachRefusedSectionSaysWhatItNeeds) {
  SimulatedDrives drives;
  SimulatedDrives::Drive drive;
  drive.geometry = GeometryAnswer{kBigDisk, true};
  drive.descriptor = Descriptor{BusTypeSata, false, {std::nullopt, Bytes{'M'}, Bytes{'1'}, Bytes{'S'}}};
  drive.deviceNumber = 0;
  drive.unsupportedError = ERROR_ACCESS_DENIED;  // every command
  drives.SetDrive(0, drive);
  drives.SetMessageText(ERROR_ACCESS_DENIED, "Access is denied.\r\n");
  SystemNames names = WithRightsHint();
  names.rightsNeeded = "needs root: run it as root";
  const std::vector<std::string> core = {"Capacity : 931.51 GB", "Bus Type: Sata", "Product ID : M",
                                         "Product Revision: 1", "Serial Number : S",
                                         "DeviceIoControl Error(Pt): 5", "DeviceIoControl Error(Inc): 5"};

  const Result r = RunTolvex(drives, {"--drive", "0", "--details"}, names);
  EXPECT_EQ(r.status, kExitOk);
  EXPECT_THAT(r.Lines(), ElementsAre(core[0], core[1], core[2], core[3], core[4],
                                     "ATA pass-through: needs root: run it as root", core[5],
                                     "SCSI pass-through (Enclosure): needs root: run it as root", core[6],
                                     "SCSI pass-through Inq: needs root: run it as root",
                                     "Identity requests: needs root: run it as root", "", "Probes that failed",
                                     "  ATA pass-through: access denied, error 0x5 (Access is denied.)",
                                     "  SCSI pass-through (Enclosure): access denied, error 0x5 (Access is denied.)",
                                     "  SCSI pass-through Inq: access denied, error 0x5 (Access is denied.)"));
  EXPECT_EQ(r.err, "tolvex: reading drives needs root: run it as root\n");

  const json report = RunTolvex(drives, {"--drive", "0", "--json"}, names).Json()["drives"][0]["report"];
  EXPECT_EQ(report["lines"], json(core));
  for (const char* probe : {"ata", "enclosure", "inquiry"}) EXPECT_EQ(report["probes"][probe]["accessDenied"], true) << probe;
  EXPECT_EQ(report["identityAccessDenied"], true);

  const std::vector<std::string> without = RunTolvex(drives, {"--drive", "0", "--details"}).Lines();
  ASSERT_GE(without.size(), core.size());
  EXPECT_EQ(std::vector<std::string>(without.begin(), without.begin() + 7), core);
  EXPECT_THAT(without, ::testing::Not(::testing::Contains(HasSubstr("needs root"))));
  // A refusal for another reason is no rights matter.
  drives.DriveAt(0).unsupportedError = ERROR_INVALID_FUNCTION;
  EXPECT_THAT(RunTolvex(drives, {"--drive", "0", "--details"}, names).Lines(),
              ::testing::Not(::testing::Contains(HasSubstr("needs root"))));
}

// --identity alone of a drive whose identity requests the system refused: they never reached the
// drive, so it is not said to have answered none; with the words of what is needed where known.
TEST(FrontEndRights, IdentityAloneOfARefusedDriveSaysTheSystemRefused) {
  SimulatedDrives drives;
  SimulatedDrives::Drive drive;
  drive.geometry = GeometryAnswer{kBigDisk, true};
  drive.descriptor = Descriptor{BusTypeSata, false, {std::nullopt, Bytes{'M'}, Bytes{'1'}, Bytes{'S'}}};
  drive.deviceNumber = 0;
  drive.unsupportedError = ERROR_ACCESS_DENIED;
  drives.SetDrive(0, drive);
  SystemNames names = WithRightsHint();
  names.rightsNeeded = "needs root: run it as root";
  EXPECT_THAT(RunTolvex(drives, {"--drive", "0", "--identity"}, names).Lines(),
              ElementsAre("No identity: the system refused the identity requests (access denied); needs root: run it as root."));
  EXPECT_THAT(RunTolvex(drives, {"--drive", "0", "--identity"}).Lines(),
              ElementsAre("No identity: the system refused the identity requests (access denied)."));
  drives.DriveAt(0).unsupportedError = ERROR_INVALID_FUNCTION;
  EXPECT_THAT(RunTolvex(drives, {"--drive", "0", "--identity"}).Lines(),
              ElementsAre("No identity: the drive answered none of the identity requests."));
}

TEST(FrontEndRights, OtherFailuresAndSystemsWithoutAHintAddNothing) {
  SimulatedDrives notReady = ThreeDrives();
  notReady.DriveAt(1).openError = ERROR_NOT_READY;
  notReady.SetMessageText(ERROR_NOT_READY, "The device is not ready.\r\n");
  EXPECT_EQ(RunTolvex(notReady, {}, WithRightsHint()).err,
            "GetPhysicalDrives error:\nThe device is not ready.\n\\\\.\\PHYSICALDRIVE1: error 0x15\n");
  // A missing drive (2) ends the list without a box, and --drive 7 of a missing drive is no rights matter.
  SimulatedDrives storage = ThreeDrives();
  EXPECT_EQ(RunTolvex(storage, {}, WithRightsHint()).err, "");
  EXPECT_THAT(RunTolvex(storage, {"--drive", "7"}, WithRightsHint()).err, ::testing::Not(HasSubstr("root")));

  storage.DriveAt(1).openError = ERROR_ACCESS_DENIED;
  EXPECT_EQ(RunTolvex(storage, {}).err, "GetPhysicalDrives error:\nAccess is denied.\n\\\\.\\PHYSICALDRIVE1: error 0x5\n");
}

TEST(FrontEndUsage, BadCommandLinesExitTwoWithoutTouchingADrive) {
  const std::vector<std::vector<std::string>> cases = {
      {"--drive"},       {"--drive", "x"},   {"--drive", "-1"},          {"--drive", "1.5"},
      {"--drive", "99999999999"}, {"--drive", "1", "--all"}, {"--bogus"}, {"stray"},
      {"\x1B]0;title\x07"}, {"--drive", "0x1"}, {"-d", "0", "-d", "1"}, {"--json=1"},
      {"--all", "--drive", "\x1B[2J"}, {"--help", "stray"},
  };
  for (const auto& args : cases) {
    SimulatedDrives storage = ThreeDrives();
    const Result r = RunTolvex(storage, args);
    const std::string shown = ::testing::PrintToString(args);
    EXPECT_EQ(r.status, kExitUsage) << shown;
    EXPECT_EQ(r.out, "") << shown;
    EXPECT_THAT(r.err, HasSubstr("--help")) << shown;
    EXPECT_THAT(storage.Opens(), IsEmpty()) << shown;
    EXPECT_EQ(r.err.find('\x1B'), std::string::npos) << shown;
  }
}

TEST(FrontEndUsage, TheMessageNamesTheFaultAndPointsToHelp) {
  SimulatedDrives storage = ThreeDrives();
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--drive", "x"}, "tolvex: --drive 'x' is not a number\n"},
      {{"-d", "0", "-d", "1"}, "tolvex: option --drive may be given once\n"},
      {{"--drive", "1", "--all"}, "tolvex: --drive and --all cannot be used together\n"},
      {{"-ad1"}, "tolvex: --drive and --all cannot be used together\n"},
  };
  for (const auto& [args, first] : cases)
    EXPECT_EQ(RunTolvex(storage, args).err, first + "Try 'tolvex --help' for more information.\n");
}

TEST(FrontEndUsage, DriveNumbersAreDecimal) {
  const std::pair<std::string, int> cases[] = {{"010", 10}, {"08", 8}, {"0", 0}, {"0002", 2}};
  for (const auto& [text, index] : cases) {
    SimulatedDrives storage = ThreeDrives();
    const Result r = RunTolvex(storage, {"--drive", text});
    EXPECT_THAT(storage.OpenedIndexes(), ElementsAre(index)) << text;
    EXPECT_NE(r.status, kExitUsage) << text;
  }
}

TEST(FrontEndUsage, HelpAndVersionExitZero) {
  SimulatedDrives storage = ThreeDrives();
  const Result help = RunTolvex(storage, {"--help"});
  EXPECT_EQ(help.status, kExitOk);
  EXPECT_THAT(help.out, HasSubstr("--drive"));
  EXPECT_THAT(help.out, HasSubstr("--json"));
  const Result version = RunTolvex(storage, {"--version"});
  EXPECT_EQ(version.status, kExitOk);
  EXPECT_THAT(version.out, HasSubstr("tolvex "));
  EXPECT_EQ(RunTolvex(storage, {"-V"}).out, version.out);
  EXPECT_THAT(storage.Opens(), IsEmpty());
}

// Gives two lowercase digits a byte, the form of the JSON "hex" values: 0x1B becomes "1b".
std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string hex;
  // The byte must be unsigned. As a signed char, 0x9B would be negative, and shifting it would
  // index before the start of `digits`.
  for (unsigned char b : bytes) {
    hex.push_back(digits[b >> 4]);
    hex.push_back(digits[b & 15]);
  }
  return hex;
}

// IDENTIFY strings travel with each pair of characters exchanged.
std::string AtaOrder(std::string text, std::size_t length) {
  // Padding comes before the exchange, since the drive exchanges the padded field: "A1.0" in 8
  // characters is "A1.0    " and becomes "1A0.    ". Longer text would be cut to `length`.
  text.resize(length, ' ');
  for (std::size_t i = 0; i + 1 < length; i += 2) std::swap(text[i], text[i + 1]);
  return text;
}

TEST(FrontEndJson, AllCarriesTheFactsAsData) {
  SimulatedDrives storage = ThreeDrives();
  sim::Fail(storage.DriveAt(2), sim::SmartIdentify(), ERROR_INVALID_FUNCTION);
  SystemNames names;
  names.trueSizeBytes = [](int index) -> std::optional<std::uint64_t> {
    if (index == 0) return 1000204886016u;
    return std::nullopt;
  };
  names.kernelName = [](int index) -> std::optional<std::string> {
    return index == 0 ? std::optional<std::string>("sda") : std::nullopt;
  };
  const Result r = RunTolvex(storage, {"--all", "--json"}, names);
  EXPECT_EQ(r.status, kExitOk);
  EXPECT_EQ(r.err, "");
  const json doc = r.Json();
  ASSERT_EQ(doc["drives"].size(), 3u);
  EXPECT_EQ(doc["messages"], json::array());

  const json& sata = doc["drives"][0];
  EXPECT_EQ(sata["index"], 0);
  EXPECT_EQ(sata["path"], "\\\\.\\PHYSICALDRIVE0");
  EXPECT_EQ(sata["kernelName"], "sda");
  EXPECT_EQ(sata["listLine"], "\\\\.\\PHYSICALDRIVE0 : 931.51GB");
  EXPECT_EQ(sata["sizeBytes"], 1000202273280);
  EXPECT_EQ(sata["sizeText"], "931.51GB");
  const json& report = sata["report"];
  EXPECT_EQ(report["opened"], true);
  EXPECT_EQ(report["openError"], nullptr);
  EXPECT_EQ(report["geometry"]["cylinders"], 121601);
  EXPECT_EQ(report["geometry"]["bytesPerSector"], 512);
  EXPECT_EQ(report["capacityBytes"], 1000202273280);
  EXPECT_EQ(report["capacityText"], "931.51 GB");
  EXPECT_EQ(report["trueSizeBytes"], 1000204886016);
  EXPECT_EQ(report["busType"], 11);
  EXPECT_EQ(report["busTypeName"], "Sata");
  EXPECT_EQ(report["removable"], false);
  EXPECT_EQ(report["vendor"], nullptr);
  EXPECT_EQ(report["product"], (json{{"text", "QEMU SATA Disk Alpha"}, {"hex", Hex("QEMU SATA Disk Alpha")}}));
  EXPECT_EQ(report["serial"]["text"], "ALPHA0001");
  const json& ata = report["probes"]["ata"];
  EXPECT_EQ(ata["outcome"], "printed");
  EXPECT_EQ(ata["errorCode"], nullptr);
  EXPECT_EQ(ata["fields"]["model"]["text"], "QEMU SATA Disk Alpha");
  EXPECT_EQ(ata["fields"]["model"]["hex"], Hex(AtaOrder("QEMU SATA Disk Alpha", 40)));
  EXPECT_EQ(ata["fields"]["serial"]["text"], "ALPHA0001");
  EXPECT_EQ(ata["fields"]["serial"]["hex"], Hex(AtaOrder("           ALPHA0001", 20)));
  EXPECT_EQ(ata["fields"]["firmware"]["hex"], Hex(AtaOrder("A1.0", 8)));
  EXPECT_EQ(report["probes"]["enclosure"]["outcome"], "printed");
  const json& inquiry = report["probes"]["inquiry"];
  EXPECT_EQ(inquiry["outcome"], "printed");
  EXPECT_EQ(inquiry["fields"]["vendor"], (json{{"text", "ATA     "}, {"hex", Hex("ATA     ")}}));
  EXPECT_EQ(inquiry["fields"]["product"]["text"], "QEMU SATA Disk A");
  EXPECT_EQ(report["closeFailed"], false);
  std::vector<std::string> lines = report["lines"];
  EXPECT_EQ(lines, kSataReport);

  const json& removable = doc["drives"][1];
  EXPECT_EQ(removable["kernelName"], nullptr);
  EXPECT_EQ(removable["report"]["trueSizeBytes"], nullptr);
  EXPECT_EQ(removable["report"]["busType"], 7);
  EXPECT_EQ(removable["report"]["removable"], true);
  EXPECT_EQ(removable["report"]["vendor"]["text"], "Kingdom");
  EXPECT_EQ(removable["report"]["probes"]["ata"],
            (json{{"outcome", "not-run"}, {"errorCode", nullptr}, {"fields", nullptr}, {"accessDenied", false}, {"failure", nullptr}}));
  EXPECT_EQ(removable["report"]["probes"]["enclosure"]["outcome"], "not-run");
  EXPECT_EQ(removable["report"]["probes"]["inquiry"]["fields"]["revision"]["text"], "1.00");

  const json& fixed = doc["drives"][2]["report"];
  EXPECT_EQ(fixed["removable"], false);
  // The bridge does not translate ATA PASS-THROUGH: its driver refuses the command.
  const json refused = {{"kind", "driver"},      {"text", "refused by the driver, error 0x1"},
                        {"sense", nullptr},      {"scsiStatus", nullptr},
                        {"systemError", 1},      {"nvmeStatus", nullptr},
                        {"ataError", nullptr}};
  EXPECT_EQ(fixed["probes"]["enclosure"], (json{{"outcome", "error"}, {"errorCode", 1}, {"fields", nullptr},
                                                {"accessDenied", false}, {"failure", refused}}));
  EXPECT_EQ(fixed["probes"]["inquiry"]["outcome"], "not-run");
}

TEST(FrontEndJson, SilentFailuresAndOpenFailuresAreData) {
  SimulatedDrives storage = ThreeDrives();
  sim::Fail(storage.DriveAt(0), sim::SmartIdentify(), ERROR_INVALID_FUNCTION);
  storage.DriveAt(0).descriptor.reset();
  storage.DriveAt(0).geometry.reset();
  const Result r = RunTolvex(storage, {"--drive", "0", "--json"});
  EXPECT_EQ(r.status, kExitOk);
  const json drive = r.Json()["drives"][0];
  EXPECT_EQ(drive["listLine"], nullptr);  // --drive does not walk the list
  EXPECT_EQ(drive["sizeBytes"], 0);       // a failed geometry counts as zero, as in the list
  EXPECT_EQ(drive["sizeText"], "0.00GB");
  const json& report = drive["report"];
  EXPECT_EQ(report["geometry"], nullptr);
  EXPECT_EQ(report["capacityBytes"], nullptr);
  EXPECT_EQ(report["capacityText"], nullptr);
  EXPECT_EQ(report["descriptorRead"], false);
  EXPECT_EQ(report["busType"], nullptr);
  EXPECT_EQ(report["removable"], nullptr);
  EXPECT_EQ(report["probes"]["ata"]["outcome"], "failed");
  EXPECT_EQ(report["probes"]["enclosure"]["outcome"], "printed");
  EXPECT_EQ(report["closeFailed"], false);

  // A geometry beyond what the fixed-point capacity carries: no capacity, in the lines or the
  // data, while the list still gives a size; a close that fails is a fact, not a failed run.
  storage.DriveAt(1).geometry = sim::GeometryAnswer(sim::Geometry(1'000'000'000'000, 255, 63, 512));
  storage.DriveAt(1).closeFails = true;
  const Result huge = RunTolvex(storage, {"--drive", "1", "--json"});
  EXPECT_EQ(huge.status, kExitOk);
  const json big = huge.Json()["drives"][0];
  EXPECT_EQ(big["sizeBytes"], nullptr);
  EXPECT_EQ(big["sizeText"], "7,660,388,946.53GB");
  EXPECT_EQ(big["report"]["geometry"]["cylinders"], 1'000'000'000'000);
  EXPECT_EQ(big["report"]["capacityBytes"], nullptr);
  EXPECT_EQ(big["report"]["capacityText"], nullptr);
  EXPECT_EQ(big["report"]["closeFailed"], true);
  EXPECT_EQ(big["report"]["lines"].back(), "Failed to close device.");

  const Result missing = RunTolvex(storage, {"--drive", "9", "--json"});
  EXPECT_EQ(missing.status, kExitDriveFailed);
  const json gone = missing.Json()["drives"][0];
  EXPECT_EQ(gone["index"], 9);
  EXPECT_EQ(gone["sizeBytes"], nullptr);
  EXPECT_EQ(gone["report"]["opened"], false);
  EXPECT_EQ(gone["report"]["openError"], 2);
  EXPECT_EQ(gone["report"]["openErrorText"], "The system cannot find the file specified.");
  EXPECT_EQ(gone["report"]["lines"], json::array({"CreateFile failed with error: 0x2"}));
  for (const char* probe : {"ata", "enclosure", "inquiry"})
    EXPECT_EQ(gone["report"]["probes"][probe]["outcome"], "not-run") << probe;
}

// A drive that could not be opened is listed with its line and no size. The box's text is data:
// its line ends are "\n", whatever the system's text ends its lines with.
TEST(FrontEndJson, ListAloneGivesSizesAndBoxes) {
  SimulatedDrives storage = ThreeDrives();
  storage.DriveAt(2).openError = ERROR_ACCESS_DENIED;
  storage.SetMessageText(ERROR_ACCESS_DENIED, "Access is denied.\r\nAsk the\rowner.\r\n");
  const Result r = RunTolvex(storage, {"--json"});
  EXPECT_EQ(r.status, kExitDriveFailed);
  EXPECT_EQ(r.err, "GetPhysicalDrives error:\nAccess is denied.\nAsk the\nowner.\n\\\\.\\PHYSICALDRIVE2: error 0x5\n");
  const json doc = r.Json();
  ASSERT_EQ(doc["drives"].size(), 3u);
  EXPECT_EQ(doc["drives"][1]["sizeBytes"], 1073741824);
  EXPECT_EQ(doc["drives"][1]["sizeText"], "1.00GB");
  EXPECT_EQ(doc["drives"][1]["report"], nullptr);
  EXPECT_EQ(doc["drives"][2]["index"], 2);
  EXPECT_EQ(doc["drives"][2]["listLine"], "\\\\.\\PHYSICALDRIVE2 : cannot open: Access is denied.\r\nAsk the\rowner.");
  EXPECT_EQ(doc["drives"][2]["sizeBytes"], nullptr);
  EXPECT_EQ(doc["drives"][2]["sizeText"], nullptr);
  EXPECT_EQ(doc["messages"],
            json::array({{{"icon", "critical"},
                          {"text", "GetPhysicalDrives error:\nAccess is denied.\nAsk the\rowner.\n\\\\.\\PHYSICALDRIVE2: error 0x5"}}}));
}

// The documented key order holds for every shape a drive's entry can take: listed only, reported
// with every probe, with one probe or an error line, not opened, without descriptor or geometry,
// beyond the capacity range; and for an empty list and a list with a box.
TEST(FrontEndJson, EveryShapeOfDriveKeepsTheDocumentedKeyOrder) {
  struct Case {
    const char* what;
    std::function<void(SimulatedDrives&)> setUp;
    std::vector<std::string> args;
  };
  const auto none = [](SimulatedDrives&) {};
  const Case cases[] = {
      {"list", none, {"--json"}},
      {"list with a box", [](SimulatedDrives& s) { s.DriveAt(2).openError = ERROR_ACCESS_DENIED; }, {"--json"}},
      {"empty list", [](SimulatedDrives& s) { s = SimulatedDrives(); }, {"--json"}},
      {"every probe, one probe, an error line",
       [](SimulatedDrives& s) { sim::Fail(s.DriveAt(2), sim::SmartIdentify(), ERROR_INVALID_FUNCTION); },
       {"--all", "--json"}},
      {"not opened", none, {"--drive", "9", "--json"}},
      {"no descriptor, no geometry, silent SMART failure",
       [](SimulatedDrives& s) {
         sim::Fail(s.DriveAt(0), sim::SmartIdentify(), ERROR_INVALID_FUNCTION);
         s.DriveAt(0).descriptor.reset();
         s.DriveAt(0).geometry.reset();
       },
       {"--drive", "0", "--json"}},
      {"beyond the capacity range, close failed",
       [](SimulatedDrives& s) {
         s.DriveAt(1).geometry = sim::GeometryAnswer(sim::Geometry(1'000'000'000'000, 255, 63, 512));
         s.DriveAt(1).closeFails = true;
       },
       {"--drive", "1", "--json"}},
  };
  for (const Case& c : cases) {
    SimulatedDrives storage = ThreeDrives();
    c.setUp(storage);
    const Result r = RunTolvex(storage, c.args);
    const auto document = nlohmann::ordered_json::parse(r.out);
    EXPECT_THAT(KeyOrderFaults(document), IsEmpty()) << c.what;
    ASSERT_FALSE(document.empty()) << c.what;
    EXPECT_EQ(document.begin().key(), "formatVersion") << c.what;
    EXPECT_EQ(document["formatVersion"], 4) << c.what;
  }
}

TEST(FrontEndJson, TheKeyOrderCheckSeesAKeyOutOfPlace) {
  SimulatedDrives storage = ThreeDrives();
  auto document = nlohmann::ordered_json::parse(RunTolvex(storage, {"--drive", "0", "--json"}).out);
  ASSERT_THAT(KeyOrderFaults(document), IsEmpty());
  auto& report = document["drives"][0]["report"];
  const auto busType = report["busType"];
  report.erase("busType");
  report["busType"] = busType;  // now last
  EXPECT_THAT(KeyOrderFaults(document), ElementsAre(HasSubstr("/drives/0/report: opened ")));
  document["drives"][0]["report"]["probes"]["ata"].erase("fields");
  EXPECT_EQ(KeyOrderFaults(document).size(), 2u);
}

// A removable USB stick whose firmware answers with terminal escape sequences: a title change
// (OSC ... BEL), a colour and clear-screen (ESC [), a zero byte, an 8-bit CSI (0x9B) and a byte
// the code page leaves as a C1 control (0x9D).
TEST(FrontEndSafety, HostileDeviceStringsNeverReachTheTerminalRaw) {
  SimulatedDrives storage;
  const std::string vendor = std::string("\x1B]0;pwn\x07", 8);
  const std::string product = std::string("\x1B[31m\x1B[2J", 9) + std::string("\0X\x9B" "1m\x9D\x7F", 7);
  sim::Drive stick = sim::UsbDrive(true, "Safe", "Stick", "1", "S1", kStick);
  stick.descriptor = sim::Descriptor(BusTypeUsb, true, vendor, "\x1B[H", "\x9B" "2J", "S\tN");
  sim::Answer(stick, sim::Inquiry(), sim::InquiryData(vendor, product, std::string("\x9B\x07\0", 3)));
  storage.SetDrive(0, stick);

  const Result text = RunTolvex(storage, {"--drive", "0"});
  EXPECT_EQ(text.status, kExitOk);
  for (char raw : {'\x1B', '\x07', '\0', '\x7F', '\t', '\r'})
    EXPECT_EQ(text.out.find(raw), std::string::npos) << static_cast<int>(raw);
  for (const char* c1 : {"\xC2\x9B", "\xC2\x9D", "\x9B"})
    EXPECT_EQ(text.out.find(c1), std::string::npos) << c1;
  // Windows-1252 reads 0x9B as U+203A, a printable character; 0x9D has no character there and
  // stays the C1 control U+009D.
  EXPECT_THAT(text.Lines(),
              ElementsAre("Capacity : 1.00 GB", "Bus Type: Usb", "Vendor ID : \\x1B]0;pwn\\x07",
                          "Product ID : \\x1B[H", "Product Revision: \xE2\x80\xBA" "2J",
                          "Serial Number : S\\x09N", "SCSI pass-through Inq " + kBar,
                          "Vendor ID : \\x1B]0;pwn\\x07", "Product ID : \\x1B[31m\\x1B[2J\\0X\xE2\x80\xBA" "1m\\x9D\\x7F",
                          "Product Rev: \xE2\x80\xBA\\x07\\0 "));

  // JSON keeps the exact characters, escaped, and the exact bytes.
  const Result data = RunTolvex(storage, {"--drive", "0", "--json"});
  for (char raw : {'\x1B', '\x07', '\0', '\x7F', '\t'}) EXPECT_EQ(data.out.find(raw), std::string::npos);
  EXPECT_EQ(data.out.find("\xC2\x9D"), std::string::npos);
  EXPECT_THAT(data.out, HasSubstr("\\u001b[31m"));
  EXPECT_THAT(data.out, HasSubstr("\\u009d\\u007f"));
  const json product16 = data.Json()["drives"][0]["report"]["probes"]["inquiry"]["fields"]["product"];
  EXPECT_EQ(product16["hex"], Hex(product));
  EXPECT_EQ(product16["text"], std::string("\x1B[31m\x1B[2J", 9) + std::string("\0X\xE2\x80\xBA" "1m\xC2\x9D\x7F", 10));
}

// True when `shown` holds a character a terminal acts on, or one that breaks a line, hides or
// reorders the text around it.
bool HoldsUnseenCharacter(const std::string& shown) {
  for (char16_t c : FromUtf8(shown))
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD || (c >= 0x200B && c <= 0x200F) ||
        (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF)
      return true;
  return false;
}

// Notes what a writer showed for a drive string; two strings may not show alike.
void ShownOnce(std::map<std::string, std::string>& seen, const std::string& shown, const std::string& bytes,
               const char* writer) {
  const auto [at, fresh] = seen.emplace(shown, bytes);
  EXPECT_TRUE(fresh) << writer << " shows " << Hex(bytes) << " as " << Hex(at->second) << ": " << shown;
  EXPECT_FALSE(HoldsUnseenCharacter(shown)) << writer << ": " << shown;
}

// A SATA disk whose IDENTIFY data (through SMART and through SAT) gives `serial`, behind a
// descriptor that gives another: the details add a line that quotes the two.
SimulatedDrives DiskWithSerial(const std::string& serial) {
  SimulatedDrives s;
  auto d = sim::SataDisk("Disk", serial, "F1", 0, kBigDisk);
  d.descriptor = sim::Descriptor(BusTypeSata, false, std::nullopt, "Disk", "F1", "OTHER");
  s.SetDrive(0, d);
  return s;
}

// The serial value of an exposition's drive line, as the exposition writes it.
std::string SerialLabel(const std::string& exposition) {
  static const std::regex label(R"re(serial="((?:[^"\\]|\\.)*)")re");
  std::smatch found;
  return std::regex_search(exposition, found, label) ? found[1].str() : "(no serial label)";
}

// One table of hostile serial numbers through every writer that shows a drive's string: the report
// lines, the --details block (its fact and its disagreement line), the Prometheus label and the
// JSON, read through Windows-1252 as on Linux, where each byte is one character. What each writer
// shows is the table's; no two strings show alike in any writer, and the JSON gives back the bytes.
TEST(FrontEndSafety, NoDriveStringPassesForAnother) {
  const Windows1252Codec windows1252;
  std::map<std::string, std::string> report, enclosure, details, disagreement, label;
  for (const HostileString& h : HostileStrings()) {
    SCOPED_TRACE(Hex(h.bytes));
    SimulatedDrives storage = DiskWithSerial(h.bytes);
    const Result text = RunTolvex(storage, {"--drive", "0", "--details"});
    ASSERT_EQ(text.status, kExitOk) << text.err;
    std::string inReport, inEnclosure, inDetails, inDisagreement;
    for (const std::string& line : text.Lines()) {
      if (line.starts_with("Serial Number :") && line != "Serial Number : OTHER")
        (inReport.empty() ? inReport : inEnclosure) = line.substr(15);
      if (line.starts_with("  Serial Number:")) inDetails = line.substr(line.find_first_not_of(' ', 16));
      if (line.starts_with("  Different Serial Number:")) inDisagreement = line;
      EXPECT_FALSE(HoldsUnseenCharacter(line)) << line;
    }
    EXPECT_EQ(inReport, h.shown1252);           // ATA pass-through
    EXPECT_EQ(inEnclosure, " " + h.shown1252);  // SCSI pass-through (Enclosure)
    EXPECT_EQ(inDetails, h.shown1252);
    ShownOnce(report, inReport, h.bytes, "the report");
    ShownOnce(enclosure, inEnclosure, h.bytes, "the enclosure block");
    ShownOnce(details, inDetails, h.bytes, "--details");
    ShownOnce(disagreement, inDisagreement, h.bytes, "the disagreement line");

    SimulatedDrives again = DiskWithSerial(h.bytes);
    const std::string exposition = RunTolvex(again, {"--drive", "0", "--prometheus"}).out;
    EXPECT_EQ(SerialLabel(exposition), EscapeLabelValue(h.shown1252));
    ShownOnce(label, SerialLabel(exposition), h.bytes, "the Prometheus label");

    // The JSON holds the characters, escaped by the JSON rules; through the code page they are the
    // drive's bytes again.
    SimulatedDrives onceMore = DiskWithSerial(h.bytes);
    const json drive = RunTolvex(onceMore, {"--drive", "0", "--json"}).Json()["drives"][0];
    const std::string identity = drive["identity"]["serial_number"];
    EXPECT_EQ(windows1252.FromText(FromUtf8(identity)), h.bytes);
    EXPECT_EQ(drive["identity"]["layer_disagreements"][0]["value"], identity);
    EXPECT_EQ(drive["report"]["probes"]["ata"]["fields"]["serial"]["text"], identity);
  }
  // In the quotes of a disagreement a quote is escaped, and so is a backslash before one.
  SimulatedDrives quoted = DiskWithSerial("Evil \"Disk\"\\");
  EXPECT_THAT(RunTolvex(quoted, {"--drive", "0", "--details"}).Lines(),
              ::testing::Contains("  Different Serial Number: IDENTIFY through SMART \"Evil \\\"Disk\\\"\\\\\", "
                                  "storage device descriptor \"OTHER\""));
}

// The same table through a UTF-8 code page (a Windows system set to UTF-8), which reads its
// multi-byte characters (U+009B, U+2028, U+202E, U+00AD) from the bytes: a USB stick's descriptor
// serial, in the report line, the Prometheus label and the JSON. The descriptor's strings end at a
// zero byte, so the strings that hold one are left out.
TEST(FrontEndSafety, NoDriveStringPassesForAnotherThroughUtf8) {
  const Utf8Codec utf8;
  std::map<std::string, std::string> report, label;
  for (const HostileString& h : HostileStrings()) {
    if (h.bytes.find('\0') != std::string::npos) continue;
    SCOPED_TRACE(Hex(h.bytes));
    const auto stick = [&] {
      SimulatedDrives s;
      s.SetDrive(0, sim::UsbDrive(true, "Vendor", "Stick", "1", h.bytes, kStick));
      return s;
    };
    SimulatedDrives storage = stick();
    const Result text = RunTolvex(storage, {"--drive", "0"}, {}, &utf8);
    std::string inReport;
    for (const std::string& line : text.Lines()) {
      if (line.starts_with("Serial Number : ")) inReport = line.substr(16);
      EXPECT_FALSE(HoldsUnseenCharacter(line)) << line;
    }
    EXPECT_EQ(inReport, h.shownUtf8);
    ShownOnce(report, inReport, h.bytes, "the report");

    SimulatedDrives again = stick();
    const std::string exposition = RunTolvex(again, {"--drive", "0", "--prometheus"}, {}, &utf8).out;
    EXPECT_EQ(SerialLabel(exposition), EscapeLabelValue(h.shownUtf8));
    ShownOnce(label, SerialLabel(exposition), h.bytes, "the Prometheus label");

    SimulatedDrives onceMore = stick();
    const json document = RunTolvex(onceMore, {"--drive", "0", "--json"}, {}, &utf8).Json();
    const json& serial = document["drives"][0]["report"]["serial"];
    EXPECT_EQ(serial["text"], ToUtf8(FromUtf8(h.bytes)));  // the code page's characters (0x9D is U+FFFD)
    EXPECT_EQ(serial["hex"], Hex(h.bytes));
  }
}

}  // namespace
}  // namespace tolvex::cli

// --- Linux device nodes, drive names and the decoded identity ------------------------------------

namespace tolvex::cli {
namespace {

SystemNames LinuxNames() {
  SystemNames names;
  names.kernelName = [](int index) -> std::optional<std::string> {
    static const char* const kNames[] = {"sda", "sdb", "sdc"};
    if (index < 0 || index > 2) return std::nullopt;
    return kNames[index];
  };
  names.byIdNames = [](int index) -> std::optional<std::string> {
    if (index == 0) return "ata-QEMU_SATA_Disk_Alpha_ALPHA0001\nwwn-0x5000c500d0d0d011\n";
    return index < 3 ? std::optional<std::string>("") : std::nullopt;
  };
  return names;
}

TEST(FrontEndLinux, ListLinesEndWithTheDeviceNodeAndTheJsonKeepsTheCoresLine) {
  SimulatedDrives storage = ThreeDrives();
  const Result list = RunTolvex(storage, {}, LinuxNames());
  EXPECT_THAT(list.Lines(), ElementsAre("\\\\.\\PHYSICALDRIVE0 : 931.51GB  /dev/sda",
                                        "\\\\.\\PHYSICALDRIVE1 : 1.00GB  /dev/sdb",
                                        "\\\\.\\PHYSICALDRIVE2 : 1.00GB  /dev/sdc"));
  SimulatedDrives again = ThreeDrives();
  const Result all = RunTolvex(again, {"--all"}, LinuxNames());
  ASSERT_FALSE(all.Lines().empty());
  EXPECT_EQ(all.Lines()[0], "\\\\.\\PHYSICALDRIVE0 : 931.51GB  /dev/sda");

  SimulatedDrives forJson = ThreeDrives();
  const json doc = RunTolvex(forJson, {"--json"}, LinuxNames()).Json();
  EXPECT_EQ(doc["drives"][0]["listLine"], "\\\\.\\PHYSICALDRIVE0 : 931.51GB");
  EXPECT_EQ(doc["drives"][0]["devicePath"], "/dev/sda");
  EXPECT_EQ(doc["drives"][0]["byIdNames"], (json::array({"ata-QEMU_SATA_Disk_Alpha_ALPHA0001", "wwn-0x5000c500d0d0d011"})));
  EXPECT_EQ(doc["drives"][1]["byIdNames"], json::array());
  EXPECT_EQ(doc["drives"][0]["identity"], nullptr);  // the list alone reads no identity

  // Without kernel names (Windows) nothing is added.
  SimulatedDrives plain = ThreeDrives();
  EXPECT_EQ(RunTolvex(plain, {}).Lines()[0], "\\\\.\\PHYSICALDRIVE0 : 931.51GB");
  SimulatedDrives plainJson = ThreeDrives();
  const json none = RunTolvex(plainJson, {"--json"}).Json();
  EXPECT_EQ(none["drives"][0]["devicePath"], nullptr);
  EXPECT_EQ(none["drives"][0]["byIdNames"], nullptr);
}

TEST(FrontEndLinux, DriveTakesTheKernelNameTheDeviceNodeOrAByIdName) {
  const std::pair<const char*, int> named[] = {
      {"sdb", 1}, {"/dev/sdb", 1}, {"/dev/disk/by-id/wwn-0x5000c500d0d0d011", 0},
      {"/dev/disk/by-id/ata-QEMU_SATA_Disk_Alpha_ALPHA0001", 0}};
  for (const auto& [name, index] : named) {
    SimulatedDrives storage = ThreeDrives();
    const Result r = RunTolvex(storage, {"--drive", name}, LinuxNames());
    EXPECT_EQ(r.status, kExitOk) << name << r.err;
    ASSERT_FALSE(storage.Opens().empty());
    EXPECT_EQ(storage.Opens().back().index, index) << name;
  }
  // A device path of no drive here is no mistake of the command line: there is no such drive.
  for (const char* absent : {"/dev/sdz", "/dev/disk/by-id/x", "/dev/disk/by-id/wwn-0x5000c500d0d0d0"}) {
    SimulatedDrives storage = ThreeDrives();
    const Result r = RunTolvex(storage, {"--drive", absent}, LinuxNames());
    EXPECT_EQ(r.status, kExitDriveFailed) << absent;
    EXPECT_EQ(r.err, "tolvex: there is no such drive: " + std::string(absent) + "\n") << absent;
    EXPECT_TRUE(storage.Opens().empty());
  }
  const std::pair<std::vector<std::string>, std::string> refused[] = {
      {{"--drive", "sdz"}, "tolvex: --drive 'sdz' is neither a drive number nor a drive's name\n"},
      {{"--drive", "-1"}, "tolvex: --drive '-1' is out of range (0 to 2147483647)\n"},
  };
  for (const auto& [args, message] : refused) {
    SimulatedDrives storage = ThreeDrives();
    const Result r = RunTolvex(storage, args, LinuxNames());
    EXPECT_EQ(r.status, kExitUsage) << args[1];
    EXPECT_THAT(r.err, HasSubstr(message)) << args[1];
    EXPECT_TRUE(storage.Opens().empty());
  }
  // Where the backend names no drive, a name is still "not a number".
  SimulatedDrives storage = ThreeDrives();
  EXPECT_THAT(RunTolvex(storage, {"--drive", "sda"}).err, HasSubstr("--drive 'sda' is not a number"));
}

// The decoded identity alone, drive by drive: the list line, then the identity's lines, and none of
// the report's; a drive that answered nothing says so in one line.
TEST(FrontEndLinux, IdentityAloneShowsEachDrivesDecodedIdentityWithoutItsReport) {
  SimulatedDrives storage = ThreeDrives();
  const Result r = RunTolvex(storage, {"--identity"}, LinuxNames());
  EXPECT_EQ(r.status, kExitOk) << r.err;
  const auto lines = r.Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "\\\\.\\PHYSICALDRIVE0 : 931.51GB  /dev/sda");
  EXPECT_THAT(lines, ::testing::Contains("ATA IDENTIFY DEVICE"));
  EXPECT_THAT(lines, ::testing::Contains("\\\\.\\PHYSICALDRIVE2 : 1.00GB  /dev/sdc"));
  for (const std::string& line : lines) {
    EXPECT_FALSE(line.starts_with("Capacity : ") || line.starts_with("Bus Type: ") || line.ends_with("======"))
        << "a report line: " << line;
  }
  SimulatedDrives again = ThreeDrives();
  const Result one = RunTolvex(again, {"--identity", "--drive", "0"}, LinuxNames());
  EXPECT_EQ(one.status, kExitOk);
  ASSERT_FALSE(one.Lines().empty());
  EXPECT_EQ(one.Lines()[0], "ATA IDENTIFY DEVICE");
  for (const char* other : {"--json", "--prometheus", "--details"}) {
    SimulatedDrives refused = ThreeDrives();
    EXPECT_EQ(RunTolvex(refused, {"--identity", other}).status, kExitUsage) << other;
  }
}

// A SATA disk behind a USB bridge that gives its own serial: the identity, the block and the one
// line that says the layers disagree.
SimulatedDrives BridgedDisk() {
  SimulatedDrives s;
  auto d = sim::SataDisk("QEMU SATA Disk Alpha", "ALPHA0001", "A1.0", 0, kBigDisk);
  d.descriptor = sim::Descriptor(BusTypeSata, false, std::nullopt, "QEMU SATA Disk Alpha", "A1.0", "BRIDGE-77");
  std::vector<std::uint8_t> identify = sim::IdentifyData("QEMU SATA Disk Alpha", "ALPHA0001", "A1.0");
  identify[217 * 2] = 1;  // solid state
  sim::Answer(d, sim::SmartIdentify(), identify);
  sim::Answer(d, sim::SatIdentify(), identify);
  s.SetDrive(0, d);
  return s;
}

TEST(FrontEndIdentity, JsonCarriesTheIdentityUnderSmartctlsNames) {
  SimulatedDrives storage = BridgedDisk();
  const Result r = RunTolvex(storage, {"--drive", "0", "--json"});
  EXPECT_EQ(r.status, kExitOk) << r.err;
  const json identity = r.Json()["drives"][0]["identity"];
  EXPECT_EQ(identity["model_name"], "QEMU SATA Disk Alpha");
  EXPECT_EQ(identity["serial_number"], "ALPHA0001");
  EXPECT_EQ(identity["firmware_version"], "A1.0");
  EXPECT_EQ(identity["rotation_rate"], 0);
  ASSERT_TRUE(identity["layer_disagreements"].is_array());
  ASSERT_EQ(identity["layer_disagreements"].size(), 1u);
  EXPECT_EQ(identity["layer_disagreements"][0]["fact"], "serial number");
  EXPECT_EQ(identity["layer_disagreements"][0]["other_value"], "BRIDGE-77");
  // The report's own lines are as without the identity.
  SimulatedDrives plain = BridgedDisk();
  const Result text = RunTolvex(plain, {"--drive", "0"});
  EXPECT_EQ(r.Json()["drives"][0]["report"]["lines"], json(text.Lines()));
}

TEST(FrontEndIdentity, DetailsAppendsTheDecodedBlockAndNothingElseChanges) {
  SimulatedDrives plain = BridgedDisk();
  const Result without = RunTolvex(plain, {"--drive", "0"});
  SimulatedDrives storage = BridgedDisk();
  const Result with = RunTolvex(storage, {"-v", "--drive", "0"});
  EXPECT_EQ(with.status, kExitOk) << with.err;
  const std::vector<std::string> lines = with.Lines();
  ASSERT_GT(lines.size(), without.Lines().size() + 2);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(without.Lines().size())),
            without.Lines());
  EXPECT_EQ(lines[without.Lines().size()], "");
  EXPECT_THAT(lines, ::testing::Contains(::testing::MatchesRegex("  Rotation Rate: +Solid State Device")));
  EXPECT_THAT(lines, ::testing::Contains(::testing::HasSubstr("\"BRIDGE-77\"")));
  // The default output sends no identity request.
  EXPECT_EQ(plain.RequestCount(SimulatedDrives::Call::Scsi), 2u);
  EXPECT_GT(storage.RequestCount(SimulatedDrives::Call::Scsi), 2u);
}

// Fixed-format sense data with its key, ASC and ASCQ.
Bytes FixedSense(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq) {
  return {0x70, 0, key, 0, 0, 0, 0, 10, 0, 0, 0, 0, asc, ascq, 0, 0, 0, 0};
}

ScsiResult Broken() {
  ScsiResult result;
  result.category = CommandCategory::TransportError;
  return result;
}

// Each way the translation's IDENTIFY can fail: the report keeps the seed's error line with the
// code the system left, --details ends with the probe's line saying why, and the JSON holds the
// same as data.
TEST(FrontEndFailures, EachFailedProbeSaysWhyInTheDetailsAndTheJson) {
  struct Case {
    const char* name;
    ScsiResult answer;
    const char* reportLine;
    const char* why;  // after "  SCSI pass-through (Enclosure): "
    const char* kind;
    json sense, scsiStatus, systemError;
  };
  const json none = nullptr;
  const Case cases[] = {
      {"illegal request", sim::CheckCondition(FixedSense(5, 0x20, 0)), "DeviceIoControl Error(Pt): 0",
       "not supported by the drive, sense 5/20/00 (ILLEGAL REQUEST, INVALID COMMAND OPERATION CODE)", "device",
       {{"key", 5}, {"asc", 0x20}, {"ascq", 0}}, 2, none},
      {"a code without a name", sim::CheckCondition(FixedSense(5, 0x99, 0x01)), "DeviceIoControl Error(Pt): 0",
       "not supported by the drive, sense 5/99/01 (ILLEGAL REQUEST)", "device",
       {{"key", 5}, {"asc", 0x99}, {"ascq", 1}}, 2, none},
      {"busy", sim::WithStatus(0x08), "DeviceIoControl Error(Pt): 0", "not supported by the drive, status 0x08",
       "device", none, 8, none},
      {"refused by the driver", sim::Failed<ScsiResult>(ERROR_INVALID_FUNCTION), "DeviceIoControl Error(Pt): 1",
       "refused by the driver, error 0x1 (Incorrect function. It said so twice.)", "driver", none, none, 1},
      {"no medium, by sense", sim::CheckCondition(FixedSense(2, 0x3A, 0)), "DeviceIoControl Error(Pt): 0",
       "no medium", "no-medium", {{"key", 2}, {"asc", 0x3A}, {"ascq", 0}}, 2, none},
      {"no medium, by the system", sim::Failed<ScsiResult>(ERROR_NOT_READY), "DeviceIoControl Error(Pt): 15",
       "no medium", "no-medium", none, none, 21},
      {"timed out", sim::Failed<ScsiResult>(ERROR_SEM_TIMEOUT), "DeviceIoControl Error(Pt): 79", "timed out",
       "timed-out", none, none, 121},
      {"broken on its way", Broken(), "DeviceIoControl Error(Pt): 0", "the command did not reach the drive",
       "transport", none, none, none},
      {"zeros alone", sim::Good(Bytes(512, 0)), "DeviceIoControl Error(Pt): 0", "no data", "no-data", none, none,
       none},
      {"nothing sent", sim::Good({}), "DeviceIoControl Error(Pt): 0", "no data", "no-data", none, none, none},
      {"no answer in the capture", sim::Failed<ScsiResult>(kErrorNoRecordedAnswer),
       "DeviceIoControl Error(Pt): 20000001", "no answer in the capture", "no-answer", none, none,
       kErrorNoRecordedAnswer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto drives = [&] {
      SimulatedDrives s;
      s.SetDrive(0, sim::SataDisk("QEMU SATA Disk Alpha", "ALPHA0001", "A1.0", 0, kBigDisk));
      sim::Answer(s.DriveAt(0), sim::SatIdentify(), c.answer);
      // A text of two lines: a line break inside it makes no line of the details.
      s.SetMessageText(ERROR_INVALID_FUNCTION, "Incorrect function.\r\nIt said so twice.\r\n");
      return s;
    };
    SimulatedDrives plain = drives(), detailed = drives(), data = drives();
    const std::vector<std::string> lines = RunTolvex(plain, {"--drive", "0"}).Lines();
    std::vector<std::string> expected = kSataReport;
    expected.resize(9);  // up to the SMART probe's block; the translation's gives way to its line
    expected.push_back(c.reportLine);
    expected.insert(expected.end(), kSataReport.end() - 4, kSataReport.end());
    EXPECT_EQ(lines, expected);

    const std::vector<std::string> details = RunTolvex(detailed, {"--drive", "0", "--details"}).Lines();
    ASSERT_GT(details.size(), lines.size() + 2);
    EXPECT_EQ(std::vector<std::string>(details.begin(), details.begin() + static_cast<std::ptrdiff_t>(lines.size())),
              lines);
    EXPECT_THAT(std::vector<std::string>(details.end() - 2, details.end()),
                ElementsAre("Probes that failed", std::string("  SCSI pass-through (Enclosure): ") + c.why));

    const json probes = RunTolvex(data, {"--drive", "0", "--json"}).Json()["drives"][0]["report"]["probes"];
    EXPECT_EQ(probes["ata"]["failure"], nullptr);
    EXPECT_EQ(probes["inquiry"]["failure"], nullptr);
    const json& failure = probes["enclosure"]["failure"];
    EXPECT_EQ(failure["kind"], c.kind);
    // The JSON's text leaves out the system's own text, which a replayed capture may not hold.
    const std::string why = c.why;
    EXPECT_EQ(failure["text"], why.substr(0, why.find(" (Incorrect")));
    EXPECT_EQ(failure["sense"], c.sense);
    EXPECT_EQ(failure["scsiStatus"], c.scsiStatus);
    EXPECT_EQ(failure["systemError"], c.systemError);
  }
}

// The SMART probe prints none of its failures: the details and the JSON say them all the same,
// the one of the device number call that comes before IDENTIFY too.
TEST(FrontEndFailures, TheSilentSmartProbeGetsItsReason) {
  SimulatedDrives refused = ThreeDrives();
  refused.SetMessageText(ERROR_INVALID_FUNCTION, "Incorrect function.\r\n");
  sim::Fail(refused.DriveAt(0), sim::SmartIdentify(), ERROR_INVALID_FUNCTION);
  SimulatedDrives noNumber = ThreeDrives();
  noNumber.DriveAt(0).deviceNumber.reset();
  for (auto [storage, why] : {std::pair{&refused, "refused by the driver, error 0x1 (Incorrect function.)"},
                              {&noNumber, "the device number: refused by the driver, error 0x1"}}) {
    SCOPED_TRACE(why);
    const std::vector<std::string> details = RunTolvex(*storage, {"--drive", "0", "--details"}).Lines();
    EXPECT_THAT(details, ::testing::Not(::testing::Contains(HasSubstr("ATA pass-through ="))));
    EXPECT_THAT(std::vector<std::string>(details.end() - 2, details.end()),
                ElementsAre("Probes that failed", std::string("  ATA pass-through: ") + why));
    const json ata = RunTolvex(*storage, {"--drive", "0", "--json"}).Json()["drives"][0]["report"]["probes"]["ata"];
    EXPECT_EQ(ata["outcome"], "failed");
    EXPECT_EQ(ata["failure"]["kind"], "driver");
    EXPECT_EQ(ata["failure"]["systemError"], 1);
  }
  // A drive whose probes all answered adds no such heading.
  SimulatedDrives healthy = ThreeDrives();
  EXPECT_THAT(RunTolvex(healthy, {"--drive", "0", "--details"}).Lines(),
              ::testing::Not(::testing::Contains("Probes that failed")));
}

// Standard output that keeps what is written until a flush, as a pipe's buffer does.
class HeldOutput final : public std::streambuf {
 public:
  // Gives the stream a put area, so that written characters stay in `buffer_` until a flush or
  // until it is full.
  HeldOutput() { setp(buffer_, buffer_ + sizeof buffer_); }
  // What a reader at the far end of the pipe would have received so far.
  std::string shown;
  std::size_t writes = 0;
  std::size_t Held() const { return static_cast<std::size_t>(pptr() - pbase()); }

 protected:
  // Called when the buffer is full. It empties the buffer first, so the sputc that follows finds
  // room and does not come back here. Returning 0, which is not eof, reports success.
  int overflow(int c) override {
    sync();
    if (c != traits_type::eof()) sputc(static_cast<char>(c));
    return 0;
  }
  int sync() override {
    // An empty flush does not count as a write, so `writes` stays the number of times text really
    // went out.
    if (Held() > 0) {
      shown.append(pbase(), Held());
      ++writes;
      // Moves the write position back to the start; without it the next flush would deliver the
      // same text again.
      setp(buffer_, buffer_ + sizeof buffer_);
    }
    return 0;
  }

 private:
  char buffer_[65536];
};

// A report can wait seconds on a device: whatever was printed before shows first. The lines go
// out together between two requests, not in a write each.
TEST(FrontEndText, PrintedLinesShowBeforeEachDeviceRequest) {
  for (const char* option : {"--all", "--details"}) {
    SimulatedDrives drives = ThreeDrives();
    HeldOutput sink;
    // At each call that may wait on a device, how much of standard output was still held back.
    std::vector<std::size_t> held;
    drives.duringOpen = [&](OpenPurpose) { held.push_back(sink.Held()); };
    drives.duringRequest = [&](SimulatedDrives::Call) { held.push_back(sink.Held()); };
    std::ostream out(&sink);
    std::ostringstream err;
    const Windows1252Codec ansi;
    const StyledNumberFormat numbers(NumberStyle::EnglishUnitedStates());
    const std::vector<const char*> argv{"tolvex", "--all", option};
    EXPECT_EQ(RunFrontEnd(3, argv.data(), {drives, ansi, numbers}, {}, out, err), 0);
    EXPECT_EQ(sink.Held(), 0u) << option;
    ASSERT_FALSE(held.empty());
    EXPECT_EQ(held, std::vector<std::size_t>(held.size(), 0)) << option;

    SimulatedDrives again = ThreeDrives();
    const std::string whole = RunTolvex(again, {"--all", option}).out;
    EXPECT_EQ(sink.shown, whole) << option;
    EXPECT_LT(sink.writes, static_cast<std::size_t>(std::count(whole.begin(), whole.end(), '\n'))) << option;
  }
}

}  // namespace
}  // namespace tolvex::cli
