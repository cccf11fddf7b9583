#include "backends/simulated/simulated_drives.h"

#include <gtest/gtest.h>

#include "protocol/sat.h"
#include "protocol/scsi.h"
#include "report/report.h"
#include "testing/test_rig.h"

namespace tolvex {
namespace {

ScsiCommand Vpd(std::uint8_t page, std::uint32_t length = 255) {
  return {{0x12, 0x01, page, 0x00, static_cast<std::uint8_t>(length), 0x00}, length};
}

ScsiResult Good(Bytes data) {
  ScsiResult r;
  r.category = CommandCategory::Good;
  r.transferred = static_cast<std::uint32_t>(data.size());
  r.data = std::move(data);
  return r;
}

struct Scripted : ::testing::Test {
  SimulatedDrives drives;
  SimulatedDrives::Drive drive;

  DeviceHandle Open(OpenPurpose purpose = OpenPurpose::Report) {
    drives.SetDrive(0, drive);
    return drives.Open(0, purpose);
  }
};

// Two commands that differ in any byte, or in the length asked, are two scripts.
TEST_F(Scripted, CommandsAreAnsweredByTheWholeCommand) {
  drive.scsi[SimulatedDrives::KeyOf(Vpd(0x80))] = Good({0x00, 0x80, 0x00, 0x02, 'S', 'N'});
  const DeviceHandle h = Open();
  const ScsiResult serial = drives.Scsi(h, Vpd(0x80));
  ASSERT_EQ(serial.category, CommandCategory::Good);
  EXPECT_EQ(serial.data.size(), 255u);  // padded to the length asked
  EXPECT_EQ(serial.data[4], 'S');
  EXPECT_EQ(serial.transferred, 6u);
  for (const ScsiCommand& other : {Vpd(0x83), Vpd(0x80, 96)}) {
    const ScsiResult r = drives.Scsi(h, other);
    EXPECT_EQ(r.category, CommandCategory::SystemError);
    EXPECT_EQ(r.systemError, ERROR_INVALID_FUNCTION);
  }
  EXPECT_EQ(drives.Commands().size(), 3u);
}

TEST_F(Scripted, TheLastErrorFollowsThePlatformRule) {
  drive.scsi[SimulatedDrives::KeyOf(Vpd(0x80))] = Good({0x00, 0x80, 0x00, 0x00});
  drive.unsupportedError = ERROR_NOT_SUPPORTED;
  const DeviceHandle h = Open();
  EXPECT_EQ(drives.LastError(), ERROR_SUCCESS);
  EXPECT_FALSE(drives.ReadGeometry(h));
  EXPECT_EQ(drives.LastError(), ERROR_NOT_SUPPORTED);
  // A success leaves the code of the failure before it, and says so.
  EXPECT_EQ(drives.Scsi(h, Vpd(0x80)).systemError, ERROR_NOT_SUPPORTED);
  EXPECT_TRUE(drives.Close(h));
  EXPECT_EQ(drives.OpenHandleCount(), 0);
}

TEST_F(Scripted, AListHandleSendsNoCommand) {
  drive.scsi[SimulatedDrives::KeyOf(Vpd(0x80))] = Good({0x00, 0x80, 0x00, 0x00});
  const DeviceHandle h = Open(OpenPurpose::List);
  EXPECT_EQ(drives.Scsi(h, Vpd(0x80)).systemError, ERROR_ACCESS_DENIED);
  EXPECT_TRUE(drives.Commands().empty());
}

// A script for a writing command changes nothing: the allow list stands in front of the drive.
TEST_F(Scripted, AWritingCommandNeverReachesTheDriveEvenWhenScripted) {
  const ScsiCommand write10{{0x2A, 0, 0, 0, 0, 0, 0, 0, 1, 0}, 0};
  drive.scsi[SimulatedDrives::KeyOf(write10)] = Good({});
  AtaCommand secureErase;
  secureErase.registers.command = 0xF4;
  secureErase.protocol = AtaProtocol::NonData;
  drive.ata[SimulatedDrives::KeyOf(secureErase)] = AtaResult{CommandCategory::Good, 0, std::nullopt, {}};
  const DeviceHandle h = Open();
  EXPECT_EQ(drives.Scsi(h, write10).systemError, ERROR_INVALID_FUNCTION);
  EXPECT_EQ(drives.Ata(h, secureErase).systemError, ERROR_INVALID_FUNCTION);
  EXPECT_TRUE(drives.Commands().empty());
}

// The report over typed scripts prints what it prints over the Windows records of the same drive.
TEST(ScriptedReport, TypedScriptsReportAsTheRecordsOfTheSameDrive) {
  TestRig records;
  const Geometry geometry = sim::Geometry(121601, 255, 63, 512);
  records.storage.SetDrive(0, sim::SataDisk("WDC WD10EZEX", "WD-WCC6Y0123456", "01.01A01", 0, geometry));
  RecordingView recorded;
  ReportDrive(records.platform, 0, recorded);

  SimulatedDrives typed;
  SimulatedDrives::Drive d;
  d.geometry = GeometryAnswer{geometry, true};
  Descriptor descriptor;
  descriptor.busType = BusTypeSata;
  descriptor.strings = {std::nullopt, Bytes{'W', 'D', 'C', ' ', 'W', 'D', '1', '0', 'E', 'Z', 'E', 'X'},
                        Bytes{'0', '1', '.', '0', '1', 'A', '0', '1'},
                        Bytes{'W', 'D', '-', 'W', 'C', 'C', '6', 'Y', '0', '1', '2', '3', '4', '5', '6'}};
  d.descriptor = descriptor;
  d.deviceNumber = 0;
  const Bytes identify = sim::IdentifyData("WDC WD10EZEX", "WD-WCC6Y0123456", "01.01A01");
  AtaCommand smart;
  smart.registers = {0, 1, 1, 0, 0, 0xA0, 0xEC};
  smart.dataBlocks = 1;
  d.ata[SimulatedDrives::KeyOf(smart)] = AtaResult{CommandCategory::Good, 0, std::nullopt, identify};
  const auto sat = sat::PioDataIn12(sat::IdentifyDevice());
  d.scsi[SimulatedDrives::KeyOf(ScsiCommand{{sat.begin(), sat.end()}, 512})] = Good(identify);
  const auto inquiry = scsi::StandardInquiryCdb(192);
  d.scsi[SimulatedDrives::KeyOf(ScsiCommand{{inquiry.begin(), inquiry.end()}, 192})] =
      Good(sim::InquiryData("ATA", "WDC WD10EZEX", "01.0"));
  typed.SetDrive(0, d);
  RecordingView view;
  ReportDrive(Platform{typed, records.ansi, records.numbers}, 0, view);
  EXPECT_EQ(view.outputLines, recorded.outputLines);
  EXPECT_EQ(typed.Commands().size(), 3u);
}

}  // namespace
}  // namespace tolvex
