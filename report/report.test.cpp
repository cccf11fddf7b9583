#include "report/report.h"

#include <gtest/gtest.h>

#include <variant>

#include "testing/test_rig.h"

namespace tolvex {
namespace {

class Report : public ::testing::Test, protected TestRig {
 protected:

  // Lists the scripted drives as the window would, then reports the one at `line`.
  void ReportLine(int line) {
    GetPhysicalDrives(platform, view);
    view.selected = line;
    storage.ClearRecords();
    ReportSelectedDrive(platform, view);
  }
  static Descriptor Raw(std::uint32_t busType, bool removable) {
    return sim::Descriptor(busType, removable, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
  }
};

TEST_F(Report, SataDiskEndToEnd) {
  storage.SetDrive(0, sim::SataDisk("QEMU SATA Disk Alpha", "ALPHA0001", "A1.0", 0,
                                    sim::Geometry(121601, 255, 63, 512)));
  ReportLine(0);
  EXPECT_EQ(view.outputLines,
            (std::vector<Text>{u"Capacity : 931.51 GB", u"Bus Type: Sata",
                               u"Product ID : QEMU SATA Disk Alpha", u"Product Revision: A1.0",
                               u"Serial Number : ALPHA0001", kAtaHeading,
                               u"Product ID :QEMU SATA Disk Alpha", u"Serial Number :ALPHA0001",
                               u"Product Rev:A1.0", kEnclosureHeading,
                               u"Product ID : QEMU SATA Disk Alpha", u"Serial Number : ALPHA0001",
                               u"Product Rev : A1.0", kInquiryHeading, u"Vendor ID : ATA     ",
                               u"Product ID : QEMU SATA Disk A", u"Product Rev: A1.0"}));
  EXPECT_TRUE(view.persistentDrawing);
  EXPECT_TRUE(view.boxes.empty());
  ASSERT_EQ(storage.Opens().size(), 1u);
  const auto& open = storage.Opens()[0];
  EXPECT_EQ(open.index, 0);
  EXPECT_EQ(open.purpose, OpenPurpose::Report);
  EXPECT_EQ(storage.OpenHandleCount(), 0);
  EXPECT_EQ(storage.RequestCount(SimulatedDrives::Call::Descriptor), 1u);
}

// The panel is cleared before the selection is looked at, so old lines vanish even when the
// command ends in a warning. A drive is present, which shows that the missing selection is what
// prevents the open.
TEST_F(Report, NoSelectionWarnsAndOpensNothing) {
  storage.SetDrive(0, sim::SataDisk("M", "S", "F", 0, sim::Geometry(1, 1, 1, 512)));
  view.outputLines = {u"left over"};
  ReportLine(-1);
  EXPECT_TRUE(view.outputLines.empty());
  ASSERT_EQ(view.boxes.size(), 1u);
  EXPECT_EQ(view.boxes[0].text, u"No drive selected.");
  EXPECT_EQ(view.boxes[0].icon, MessageIcon::Warning);
  EXPECT_TRUE(storage.Opens().empty());
}

TEST_F(Report, LinesWithoutAUsableColonCountAsNoSelection) {
  // Three ways to end with an empty path: no colon at all, a colon at position 0 with no room for
  // the separator, and a colon at position 1, where substr(0, 0) yields nothing.
  for (const Text& line : {Text(u"no colon"), Text(u":x"), Text(u"a:b")}) {
    view.driveLines = {line};
    view.selected = 0;
    view.boxes.clear();
    ReportSelectedDrive(platform, view);
    EXPECT_EQ(view.boxes.size(), 1u);
  }
  EXPECT_TRUE(storage.Opens().empty());
}

TEST_F(Report, TwoDigitIndexesParseBackToTheirPath) {
  for (int i = 0; i <= 12; ++i) storage.SetDrive(i, sim::Drive{});
  ReportLine(12);
  ASSERT_EQ(storage.Opens().size(), 1u);
  EXPECT_EQ(storage.Opens()[0].index, 12);
}

TEST_F(Report, OpenFailureIsTheOnlyLine) {
  storage.SetDrive(0, sim::Drive{});
  GetPhysicalDrives(platform, view);
  view.selected = 0;
  for (auto [code, line] : {std::pair{ERROR_FILE_NOT_FOUND, u"CreateFile failed with error: 0x2"},
                            std::pair{ERROR_ACCESS_DENIED, u"CreateFile failed with error: 0x5"},
                            std::pair{ERROR_GEN_FAILURE, u"CreateFile failed with error: 0x1F"}}) {
    storage.DriveAt(0).openError = code;
    ReportSelectedDrive(platform, view);
    EXPECT_EQ(view.outputLines, std::vector<Text>{line});
  }
  EXPECT_EQ(storage.ClosedCount(), 1);  // only the enumeration's own handle
}

TEST_F(Report, CapacityOnlyForAFullGeometryAnswer) {
  sim::Drive d;
  d.geometry = sim::GeometryAnswer(sim::Geometry(1, 1, 1, 1073741824));
  storage.SetDrive(0, d);
  ReportLine(0);
  ASSERT_FALSE(view.outputLines.empty());
  EXPECT_EQ(view.outputLines[0], u"Capacity : 1.00 GB");

  storage.DriveAt(0).geometry->complete = false;  // the system filled part of it
  ReportSelectedDrive(platform, view);
  ASSERT_FALSE(view.outputLines.empty());
  EXPECT_NE(view.outputLines[0].substr(0, 8), u"Capacity");

  // Too large for the fixed-point number: the line is skipped, the report goes on.
  storage.DriveAt(0).geometry = sim::GeometryAnswer(sim::Geometry(922337203685478, 1, 1, 1));
  ReportSelectedDrive(platform, view);
  ASSERT_FALSE(view.outputLines.empty());
  EXPECT_EQ(view.outputLines[0], u"DeviceIoControl Error(Pt): 1");
}

// A string the descriptor lacks has no line; one it has, empty, has its label alone.
TEST_F(Report, DescriptorStringsEmptyOrAbsent) {
  Descriptor descriptor = Raw(BusTypeScsi, false);
  descriptor.strings = {std::nullopt, Bytes{}, Bytes{}, Bytes{'S', 'E', 'R'}};
  sim::Drive drive;
  drive.descriptor = descriptor;
  storage.SetDrive(0, drive);
  ReportLine(0);
  const std::vector<Text> head(view.outputLines.begin(), view.outputLines.begin() + 4);
  EXPECT_EQ(head, (std::vector<Text>{u"Bus Type: Scsi", u"Product ID : ", u"Product Revision: ",
                                     u"Serial Number : SER"}));

  storage.DriveAt(0).descriptor->strings = {Bytes{}, Bytes{}, std::nullopt, std::nullopt};
  ReportSelectedDrive(platform, view);
  ASSERT_GE(view.outputLines.size(), 3u);
  EXPECT_EQ(view.outputLines[1], u"Vendor ID : ");
  EXPECT_EQ(view.outputLines[2], u"Product ID : ");
}

TEST_F(Report, BusTypeOutsideTheTableHasNoName) {
  sim::Drive drive;
  drive.descriptor = Raw(21, false);
  storage.SetDrive(0, drive);
  ReportLine(0);
  ASSERT_FALSE(view.outputLines.empty());
  EXPECT_EQ(view.outputLines[0], u"Bus Type: ");
}

TEST_F(Report, ProbeChoiceByBusAndRemovable) {
  struct Case {
    const char* name;
    std::optional<Descriptor> descriptor;  // none: the call fails
    std::size_t deviceNumberReads;         // the SMART probe's first step
    std::vector<std::uint8_t> expectedOpcodes;
  };
  const Case cases[] = {
      {"usb removable", Raw(BusTypeUsb, true), 0, {0x12}},
      {"usb fixed", Raw(BusTypeUsb, false), 0, {0xA1}},
      {"sata", Raw(BusTypeSata, false), 1, {0xA1, 0x12}},
      {"removable sd", Raw(BusTypeSd, true), 1, {0xA1, 0x12}},
      // Only the low byte of the bus type counts: 0x107 is a fixed USB drive.
      {"usb in the low byte", Raw(0x107, false), 0, {0xA1}},
      {"descriptor fails", std::nullopt, 1, {0xA1, 0x12}},
  };
  for (const auto& c : cases) {
    sim::Drive drive;
    drive.descriptor = c.descriptor;
    storage = SimulatedDrives{};
    storage.SetDrive(0, drive);
    view = RecordingView{};
    ReportLine(0);
    EXPECT_EQ(storage.RequestCount(SimulatedDrives::Call::DeviceNumber), c.deviceNumberReads) << c.name;
    std::vector<std::uint8_t> opcodes;
    for (const auto& sent : storage.Commands())
      if (const auto* scsi = std::get_if<ScsiCommand>(&sent.command)) opcodes.push_back(scsi->cdb.at(0));
    EXPECT_EQ(opcodes, c.expectedOpcodes) << c.name;
  }
}

TEST_F(Report, HandleIsClosedWhateverTheProbesDid) {
  sim::Drive drive = sim::SataDisk("M", "S", "F", 300, sim::Geometry(1, 1, 1, 512));
  storage.SetDrive(0, drive);
  ReportLine(0);
  // Device number 300 fails the SMART probe before its command; the other probes still run.
  EXPECT_EQ(storage.RequestCount(SimulatedDrives::Call::Ata), 0u);
  EXPECT_EQ(storage.RequestCount(SimulatedDrives::Call::Scsi), 2u);
  EXPECT_EQ(view.outputLines.back(), u"Product Rev: F   ");
  EXPECT_EQ(storage.OpenHandleCount(), 0);
  EXPECT_EQ(storage.ClosedCount(), 1);
}

TEST_F(Report, FailedCloseIsTheLastLine) {
  sim::Drive drive;
  drive.closeFails = true;
  storage.SetDrive(0, drive);
  ReportLine(0);
  EXPECT_EQ(view.outputLines.back(), u"Failed to close device.");
}

TEST_F(Report, ASecondReportReplacesTheFirst) {
  storage.SetDrive(0, sim::UsbDrive(true, "VEND", "Stick", "1.00", "USB1", sim::Geometry(1, 1, 1, 512)));
  ReportLine(0);
  const auto first = view.outputLines;
  ReportSelectedDrive(platform, view);
  EXPECT_EQ(view.outputLines, first);
  // One clear per report. Identical lines alone could not show that the second run began by
  // clearing the panel.
  EXPECT_EQ(view.clears, 2);
}

TEST_F(Report, DriveReportCarriesTheFacts) {
  storage.SetDrive(0, sim::UsbDrive(false, "VEND", "Disk", "1.00", "USB2", sim::Geometry(2, 255, 63, 512)));
  const auto report = ReportDrive(platform, 0, view);
  EXPECT_TRUE(report.opened);
  EXPECT_EQ(report.busType, BusTypeUsb);
  EXPECT_FALSE(report.removable);
  ASSERT_TRUE(report.descriptorStrings[3].has_value());
  EXPECT_EQ(report.descriptorStrings[3]->text, u"USB2");
  EXPECT_EQ(report.descriptorStrings[3]->bytes, (std::vector<std::uint8_t>{'U', 'S', 'B', '2'}));
  EXPECT_EQ(report.smartIdentify.outcome, ProbeResult::Outcome::NotRun);
  EXPECT_EQ(report.satIdentify.outcome, ProbeResult::Outcome::Error);
  EXPECT_EQ(report.satIdentify.errorCode, ERROR_INVALID_FUNCTION);
  EXPECT_EQ(report.inquiry.outcome, ProbeResult::Outcome::NotRun);
  EXPECT_EQ(report.capacityText, u"15.69 MB");
  EXPECT_EQ(report.capacityBytes, 2ull * 255 * 63 * 512);
  EXPECT_EQ(report.busTypeName, u"Usb");
  EXPECT_FALSE(report.openErrorText.has_value());
}

// The values a front end shows beside the lines are the report's own: the system's text of an
// open failure (without its line break), and no byte count where the fixed-point number ends.
TEST_F(Report, DriveReportCarriesTheValuesAFrontEndShows) {
  storage.SetDrive(0, sim::OpenFails(ERROR_ACCESS_DENIED));
  storage.SetMessageText(ERROR_ACCESS_DENIED, "Access is denied.\r\n");
  auto report = ReportDrive(platform, 0, view);
  EXPECT_FALSE(report.opened);
  EXPECT_EQ(report.openErrorText, u"Access is denied.");

  auto huge = sim::UsbDrive(false, "V", "P", "R", "S", sim::Geometry(std::int64_t{1} << 40, 255, 63, 512));
  storage.SetDrive(0, huge);
  report = ReportDrive(platform, 0, view);
  ASSERT_TRUE(report.geometry.has_value());
  EXPECT_FALSE(report.capacityBytes.has_value());
  EXPECT_FALSE(report.capacityText.has_value());
}


// A step is skipped for what a step may raise, and for nothing else: a view that fails in another
// way is a fault the report does not hide.
TEST_F(Report, OnlyTheFailuresAStepMayRaiseAreSkipped) {
  struct FailingView : RecordingView {
    Text DriveLineText(int) const override { throw std::logic_error("a broken view"); }
  } broken;
  broken.selected = 0;
  EXPECT_THROW(ReportSelectedDrive(platform, broken), std::logic_error);
  view.selected = 3;  // no such line: the seed's warning
  ReportSelectedDrive(platform, view);
  ASSERT_EQ(view.boxes.size(), 1u);
  EXPECT_EQ(view.boxes[0].text, u"No drive selected.");
}

}  // namespace
}  // namespace tolvex
