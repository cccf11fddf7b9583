#include "backends/simulated/simulated_drives.h"

#include <gtest/gtest.h>

#include <vector>

#include "testing/command_tables.h"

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
// Every refused command of the tables is scripted and none reaches it; every admitted one does.
TEST_F(Scripted, ARefusedCommandNeverReachesTheDriveEvenWhenScripted) {
  using namespace command_tables;
  for (const auto& c : RefusedScsi()) drive.scsi[SimulatedDrives::KeyOf(ScsiCommand{c.cdb, c.dataInLength})] = Good({1});
  for (const auto& c : RefusedAta()) drive.ata[SimulatedDrives::KeyOf(c.command)] = {CommandCategory::Good, 0, {}, {}};
  NvmeResult answered;
  answered.category = CommandCategory::Good;
  for (const auto& c : RefusedNvme()) drive.nvme[SimulatedDrives::KeyOf(c.command)] = answered;
  const DeviceHandle h = Open();
  for (const auto& c : RefusedScsi())
    EXPECT_EQ(drives.Scsi(h, {c.cdb, c.dataInLength}).systemError, ERROR_INVALID_FUNCTION) << c.name;
  for (const auto& c : RefusedAta()) EXPECT_EQ(drives.Ata(h, c.command).systemError, ERROR_INVALID_FUNCTION) << c.name;
  for (const auto& c : RefusedNvme())
    EXPECT_EQ(drives.NvmeAdmin(h, c.command).systemError, ERROR_INVALID_FUNCTION) << c.name;
  EXPECT_TRUE(drives.Commands().empty());
  EXPECT_TRUE(drives.Requests().empty());

  for (const auto& c : AdmittedScsi()) drives.Scsi(h, {c.cdb, c.dataInLength});
  for (const auto& c : AdmittedAta()) drives.Ata(h, c.command);
  for (const auto& c : AdmittedNvme()) drives.NvmeAdmin(h, c.command);
  EXPECT_EQ(drives.Commands().size(), AdmittedScsi().size() + AdmittedAta().size() + AdmittedNvme().size());
}

// A script may record a code on success, as a layer that notes a failure and still answers: the
// last error takes it, and the answer says so.
TEST_F(Scripted, ASuccessMayRecordACode) {
  ScsiResult noted = Good({0x00, 0x80, 0x00, 0x00});
  noted.systemError = ERROR_GEN_FAILURE;
  drive.scsi[SimulatedDrives::KeyOf(Vpd(0x80))] = noted;
  const DeviceHandle h = Open();
  const ScsiResult r = drives.Scsi(h, Vpd(0x80));
  EXPECT_EQ(r.category, CommandCategory::Good);
  EXPECT_EQ(r.systemError, ERROR_GEN_FAILURE);
  EXPECT_EQ(drives.LastError(), ERROR_GEN_FAILURE);
}

TEST_F(Scripted, MessagesAreTheScriptedTextsOnly) {
  drives.SetMessageText(ERROR_ACCESS_DENIED, "Access is denied.\r\n");
  EXPECT_EQ(drives.SystemMessage(ERROR_ACCESS_DENIED), "Access is denied.\r\n");
  EXPECT_EQ(drives.SystemMessage(0x1234), std::nullopt);
  EXPECT_EQ(drives.LastError(), ERROR_MR_MID_NOT_FOUND);
}

// Every open and every call on a handle is recorded in order, and the hooks see each before it is
// answered.
TEST_F(Scripted, OpensAndCallsAreRecordedAndWatched) {
  drive.scsi[SimulatedDrives::KeyOf(Vpd(0x80))] = Good({0x00, 0x80, 0x00, 0x00});
  drives.SetDrive(1, SimulatedDrives::Drive{});
  std::vector<OpenPurpose> opened;
  std::vector<SimulatedDrives::Call> calls;
  drives.duringOpen = [&](OpenPurpose purpose) { opened.push_back(purpose); };
  drives.duringRequest = [&](SimulatedDrives::Call call) { calls.push_back(call); };
  const DeviceHandle list = drives.Open(1, OpenPurpose::List);
  EXPECT_FALSE(drives.ReadGeometry(list));
  EXPECT_TRUE(drives.Close(list));
  const DeviceHandle report = Open();
  drives.Scsi(report, Vpd(0x80));
  EXPECT_FALSE(drives.ReadGeometry(0x7777));  // no such handle
  EXPECT_EQ(drives.Open(5, OpenPurpose::Report), kInvalidHandle);

  using Call = SimulatedDrives::Call;
  EXPECT_EQ(opened, (std::vector<OpenPurpose>{OpenPurpose::List, OpenPurpose::Report, OpenPurpose::Report}));
  EXPECT_EQ(drives.OpenedIndexes(), (std::vector<int>{1, 0, 5}));
  EXPECT_EQ(drives.Opens()[2].result, kInvalidHandle);
  EXPECT_EQ(calls, (std::vector<Call>{Call::Geometry, Call::Scsi, Call::Geometry}));
  ASSERT_EQ(drives.Requests().size(), 3u);
  EXPECT_EQ(drives.Requests()[0].drive, 1);
  EXPECT_EQ(drives.Requests()[2].drive, -1);
  EXPECT_EQ(drives.RequestCount(Call::Geometry), 2u);
  EXPECT_EQ(drives.ClosedCount(), 1);
  drives.ClearRecords();
  EXPECT_TRUE(drives.Opens().empty());
  EXPECT_TRUE(drives.Requests().empty());
  EXPECT_TRUE(drives.Commands().empty());
}

}  // namespace
}  // namespace tolvex
