#include "inventory/inventory.h"

#include <gtest/gtest.h>

#include "testing/test_rig.h"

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

TEST_F(Enumeration, ListsDrivesInIndexOrderUntilTheFirstMissingOne) {
  storage.SetDrive(0, DiskOf(121601));
  storage.SetDrive(1, DiskOf(243201));
  Run();
  EXPECT_EQ(view.driveLines, (std::vector<Text>{u"\\\\.\\PHYSICALDRIVE0 : 931.51GB",
                                                u"\\\\.\\PHYSICALDRIVE1 : 1,863.01GB"}));
  EXPECT_TRUE(view.boxes.empty());
  EXPECT_EQ(storage.OpenedIndexes(), (std::vector<int>{0, 1, 2}));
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

TEST_F(Enumeration, AGapEndsTheListAndHigherIndexesAreNeverTried) {
  storage.SetDrive(0, DiskOf(1));
  storage.SetDrive(2, DiskOf(1));
  Run();
  EXPECT_EQ(view.driveLines.size(), 1u);
  EXPECT_EQ(storage.OpenedIndexes(), (std::vector<int>{0, 1}));
  EXPECT_TRUE(view.boxes.empty());
}

TEST_F(Enumeration, NoDriveZeroListsNothingSilently) {
  Run();
  EXPECT_TRUE(view.driveLines.empty());
  EXPECT_TRUE(view.boxes.empty());
}

TEST_F(Enumeration, AnotherOpenFailureShowsTheSystemTextAndStops) {
  for (int i = 0; i < 3; ++i) storage.SetDrive(i, DiskOf(1));
  storage.SetDrive(3, sim::OpenFails(ERROR_ACCESS_DENIED));
  storage.SetDrive(4, DiskOf(1));
  storage.SetMessageText(ERROR_ACCESS_DENIED, "Access is denied.\r\n");
  Run();
  EXPECT_EQ(view.driveLines.size(), 3u);
  ASSERT_EQ(view.boxes.size(), 1u);
  EXPECT_EQ(view.boxes[0].text, u"GetPhysicalDrives error:\r\nAccess is denied.\r\n");
  EXPECT_EQ(view.boxes[0].icon, MessageIcon::Critical);
  EXPECT_EQ(storage.OpenedIndexes(), (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(Enumeration, ACodeWithoutSystemTextIsAnUnknownError) {
  storage.SetDrive(0, sim::OpenFails(0x1234));
  Run();
  ASSERT_EQ(view.boxes.size(), 1u);
  EXPECT_EQ(view.boxes[0].text, u"GetPhysicalDrives error:\r\nunknown error");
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
