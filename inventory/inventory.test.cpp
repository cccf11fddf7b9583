#include "inventory/inventory.h"

#include <gtest/gtest.h>

#include "backends/simulated/simulated_drives.h"
#include "testing/test_rig.h"
#include "text/utf8.h"

namespace tolvex {
namespace {

class Enumeration : public ::testing::Test, protected TestRig {
 protected:

  static sim::Drive DiskOf(std::int64_t cylinders) {
    sim::Drive d;
    d.geometry = sim::GeometryAnswer(sim::Geometry(cylinders, 255, 63, 512));
    return d;
  }
  void Run() { GetPhysicalDrives(platform, view); }
};

// Where the system has no count of its drives (Windows), the walk looks 16 numbers past the last
// drive before it ends, and says nothing of the numbers it found no drive at.
TEST_F(Enumeration, ListsDrivesInIndexOrderUntilTheFirstMissingOne) {
  storage.SetDrive(0, DiskOf(121601));
  storage.SetDrive(1, DiskOf(243201));
  Run();
  EXPECT_EQ(view.driveLines, (std::vector<Text>{u"\\\\.\\PHYSICALDRIVE0 : 931.51GB",
                                                u"\\\\.\\PHYSICALDRIVE1 : 1,863.01GB"}));
  EXPECT_TRUE(view.boxes.empty());
  std::vector<int> opened;
  for (int i = 0; i < 2 + kMostFailedOpensInARow; ++i) opened.push_back(i);
  EXPECT_EQ(storage.OpenedIndexes(), opened);
  EXPECT_EQ(storage.OpenHandleCount(), 0);
  EXPECT_EQ(storage.ClosedCount(), 2);
}

// The list opens for listing (which asks for no access to the medium) and reads the geometry alone.
TEST_F(Enumeration, OpensForTheListAndReadsOnlyTheGeometry) {
  storage.SetDrive(0, DiskOf(1));
  Run();
  ASSERT_FALSE(storage.Opens().empty());
  const auto& open = storage.Opens()[0];
  EXPECT_EQ(open.index, 0);
  EXPECT_EQ(open.purpose, OpenPurpose::List);
  ASSERT_EQ(storage.Requests().size(), 1u);
  EXPECT_EQ(storage.Requests()[0].drive, 0);
  EXPECT_EQ(storage.Requests()[0].call, SimulatedDrives::Call::Geometry);
}

// A removed disk leaves its number free on Windows: the drives after it are listed, and the gap
// says so on its own line.
TEST_F(Enumeration, AGapIsSaidAndTheDrivesAfterItAreListed) {
  storage.SetDrive(0, DiskOf(1));
  storage.SetDrive(2, DiskOf(1));
  Run();
  EXPECT_EQ(view.driveLines, (std::vector<Text>{u"\\\\.\\PHYSICALDRIVE0 : 0.01GB", u"\\\\.\\PHYSICALDRIVE1 : no drive",
                                                u"\\\\.\\PHYSICALDRIVE2 : 0.01GB"}));
  EXPECT_EQ(storage.OpenedIndexes().size(), 3u + kMostFailedOpensInARow);
  EXPECT_TRUE(view.boxes.empty());
}

TEST_F(Enumeration, NoDriveZeroListsNothingSilently) {
  Run();
  EXPECT_TRUE(view.driveLines.empty());
  EXPECT_TRUE(view.boxes.empty());
}

// A drive that will not open hides none after it: it has a line of its own with the system's
// text, and the box (the system's text as the seed showed it, then the device and the code) comes
// once, for the first such drive.
TEST_F(Enumeration, AnotherOpenFailureShowsTheSystemTextAndTheWalkGoesOn) {
  for (int i = 0; i < 3; ++i) storage.SetDrive(i, DiskOf(1));
  storage.SetDrive(3, sim::OpenFails(ERROR_ACCESS_DENIED));
  storage.SetDrive(4, DiskOf(1));
  storage.SetDrive(5, sim::OpenFails(ERROR_GEN_FAILURE));
  storage.SetMessageText(ERROR_ACCESS_DENIED, "Access is denied.\r\n");
  storage.SetMessageText(ERROR_GEN_FAILURE, "A device attached to the system is not functioning.\r\n");
  const auto listed = GetPhysicalDrives(platform, view);
  ASSERT_EQ(view.driveLines.size(), 6u);
  EXPECT_EQ(view.driveLines[3], u"\\\\.\\PHYSICALDRIVE3 : cannot open: Access is denied.");
  EXPECT_EQ(view.driveLines[4], u"\\\\.\\PHYSICALDRIVE4 : 0.01GB");
  EXPECT_EQ(view.driveLines[5],
            u"\\\\.\\PHYSICALDRIVE5 : cannot open: A device attached to the system is not functioning.");
  ASSERT_EQ(view.boxes.size(), 1u);
  EXPECT_EQ(view.boxes[0].text, u"GetPhysicalDrives error:\r\nAccess is denied.\r\n\\\\.\\PHYSICALDRIVE3: error 0x5");
  EXPECT_EQ(view.boxes[0].icon, MessageIcon::Critical);
  // The refused drives are listed drives, without a size: nothing was asked of them.
  ASSERT_EQ(listed.size(), 6u);
  EXPECT_EQ(listed[3].openError, ERROR_ACCESS_DENIED);
  EXPECT_FALSE(listed[3].size.bytes);
  EXPECT_FALSE(listed[4].openError);
  // The refused drive 5 is the first of the failed opens in a row that end the walk.
  EXPECT_EQ(storage.OpenedIndexes().size(), 5u + kMostFailedOpensInARow);
  EXPECT_EQ(storage.RequestCount(SimulatedDrives::Call::Geometry), 4u);
}

TEST_F(Enumeration, ACodeWithoutSystemTextIsAnUnknownError) {
  storage.SetDrive(0, sim::OpenFails(0x1234));
  Run();
  ASSERT_EQ(view.boxes.size(), 1u);
  EXPECT_EQ(view.boxes[0].text, u"GetPhysicalDrives error:\r\nunknown error\r\n\\\\.\\PHYSICALDRIVE0: error 0x1234");
  EXPECT_EQ(view.driveLines, (std::vector<Text>{u"\\\\.\\PHYSICALDRIVE0 : cannot open: unknown error"}));
}

TEST_F(Enumeration, AFailedGeometryRequestListsZeroAndGoesOn) {
  storage.SetDrive(0, sim::Drive{});  // answers no call
  sim::Drive failing;
  failing.unsupportedError = ERROR_GEN_FAILURE;
  storage.SetDrive(1, failing);
  storage.SetDrive(2, DiskOf(1));
  const auto listed = GetPhysicalDrives(platform, view);
  ASSERT_EQ(view.driveLines.size(), 3u);
  EXPECT_EQ(view.driveLines[0], u"\\\\.\\PHYSICALDRIVE0 : 0.00GB");
  EXPECT_EQ(view.driveLines[1], u"\\\\.\\PHYSICALDRIVE1 : 0.00GB");
  // What was listed comes back as data: a zero geometry for the failed request.
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[1].index, 1);
  EXPECT_EQ(listed[1].geometry.cylinders, 0);
  EXPECT_EQ(listed[2].geometry.cylinders, 1);
  EXPECT_EQ(listed[2].geometry.bytesPerSector, 512);
}

TEST_F(Enumeration, TwoDigitIndexesAndRegionalStyle) {
  NumberStyle german;
  german.decimalSeparator = u",";
  german.groupSeparator = u".";
  const StyledNumberFormat germanNumbers(german);
  const Platform p{storage, ansi, germanNumbers};
  for (int i = 0; i <= 11; ++i) storage.SetDrive(i, DiskOf(243201));
  GetPhysicalDrives(p, view);
  ASSERT_EQ(view.driveLines.size(), 12u);
  EXPECT_EQ(view.driveLines[11], u"\\\\.\\PHYSICALDRIVE11 : 1.863,01GB");
  EXPECT_EQ(storage.OpenHandleCount(), 0);
}

// The walk over drives that answer the typed calls themselves.
class TypedEnumeration : public ::testing::Test {
 protected:
  static SimulatedDrives::Drive Disk() {
    SimulatedDrives::Drive d;
    d.geometry = GeometryAnswer{sim::Geometry(121601, 255, 63, 512), true};
    return d;
  }
  static SimulatedDrives::Drive Refused(std::uint32_t code, std::optional<std::string> reason) {
    SimulatedDrives::Drive d;
    d.openError = code;
    d.openFailureReason = std::move(reason);
    return d;
  }
  std::vector<ListedDrive> Run() { return GetPhysicalDrives(platform, view); }

  SimulatedDrives drives;
  Windows1252Codec ansi;
  StyledNumberFormat numbers{NumberStyle::EnglishUnitedStates()};
  Platform platform{drives, ansi, numbers};
  RecordingView view;
};

// Where the system counts its drives (Linux), every number below the count is opened and the walk
// ends at the first failed open from the count on. A number without a drive that a later drive
// follows says so; the box names the drive and gives the system's own reason.
TEST_F(TypedEnumeration, AKnownCountEndsTheWalkAndTheBoxGivesTheSystemsReason) {
  drives.SetDriveCount(5);
  drives.SetDrive(0, Disk());
  drives.SetDrive(2, Refused(ERROR_IO_DEVICE, "/dev/sdc: Input/output error"));
  drives.SetMessageText(ERROR_IO_DEVICE, "System error 1117.\r\n");
  drives.SetDrive(3, Disk());
  const auto listed = Run();
  EXPECT_EQ(view.driveLines, (std::vector<Text>{u"\\\\.\\PHYSICALDRIVE0 : 931.51GB", u"\\\\.\\PHYSICALDRIVE1 : no drive",
                                                u"\\\\.\\PHYSICALDRIVE2 : cannot open: System error 1117.",
                                                u"\\\\.\\PHYSICALDRIVE3 : 931.51GB"}));
  ASSERT_EQ(view.boxes.size(), 1u);
  EXPECT_EQ(view.boxes[0].text,
            u"GetPhysicalDrives error:\r\nSystem error 1117.\r\n\\\\.\\PHYSICALDRIVE2: /dev/sdc: Input/output error");
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[1].index, 2);
  EXPECT_EQ(listed[2].index, 3);
  // Drive 4 is missing at the end: nothing said of it, and nothing opened past the count.
  EXPECT_EQ(drives.OpenedIndexes(), (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(drives.OpenHandleCount(), 0);
}

// Without a count the walk ends after 16 failed opens in a row: a drive 16 numbers after the last
// one is found, one 17 numbers after it is not.
TEST_F(TypedEnumeration, WithoutACountTheWalkLooksSixteenNumbersAhead) {
  for (const std::int32_t next : {16, 17}) {
    SimulatedDrives machine;
    machine.SetDrive(0, Disk());
    machine.SetDrive(next, Disk());
    RecordingView seen;
    const auto listed = GetPhysicalDrives(Platform{machine, ansi, numbers}, seen);
    const bool found = next - 1 < kMostFailedOpensInARow;
    ASSERT_EQ(listed.size(), found ? 2u : 1u) << next;
    EXPECT_EQ(seen.driveLines.size(), found ? static_cast<std::size_t>(next) + 1 : 1u) << next;
    EXPECT_EQ(machine.OpenedIndexes().back(), found ? next + kMostFailedOpensInARow : kMostFailedOpensInARow) << next;
  }
}

TEST(DriveIndexOfLine, ThePathBeforeTheSeparator) {
  EXPECT_EQ(DriveIndexOfLine(u"\\\\.\\PHYSICALDRIVE12 : 1.00GB"), 12);
  EXPECT_EQ(DriveIndexOfLine(u"\\\\.\\PHYSICALDRIVE3 : cannot open: Access is denied."), 3);
  for (const char16_t* line : {u"", u"No drive", u" : 1.00GB", u"\\\\.\\PHYSICALDRIVEX : 1.00GB"})
    EXPECT_FALSE(DriveIndexOfLine(line)) << ToUtf8(line);
}

TEST(DriveSizeText, GigabytesOfTwoToTheThirtieth) {
  const StyledNumberFormat numbers(NumberStyle::EnglishUnitedStates());
  EXPECT_EQ(DriveSizeText(sim::Geometry(1, 1, 1, 1073741824), numbers), u"1.00");
  EXPECT_EQ(DriveSizeText(sim::Geometry(3907024065, 1, 1, 512), numbers), u"1,863.01");
  // Beyond the fixed-point range the drive is still listed with its size.
  EXPECT_EQ(DriveSizeText(sim::Geometry(922337203685478, 1, 1, 1), numbers), u"858,993.46");
}

// The list's size in bytes and text, once, as the line shows it; no byte count beyond the
// fixed-point range.
TEST(DriveSizeOf, BytesAndTheListsText) {
  const StyledNumberFormat numbers(NumberStyle::EnglishUnitedStates());
  const DriveSize size = DriveSizeOf(sim::Geometry(3907024065, 1, 1, 512), numbers);
  EXPECT_EQ(size.bytes, 3907024065ull * 512);
  EXPECT_EQ(size.text, u"1,863.01GB");
  const DriveSize huge = DriveSizeOf(sim::Geometry(922337203685478, 1, 1, 1), numbers);
  EXPECT_FALSE(huge.bytes.has_value());
  EXPECT_EQ(huge.text, u"858,993.46GB");
}

}  // namespace
}  // namespace tolvex
