#include "requests/requests.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/pass_through.h"
#include "testing/scripted_drives.h"

namespace tolvex::requests {
namespace {

using Category = PassThroughResult::Category;

struct Requests : ::testing::Test {
  SimulatedStorage storage;
  SimulatedStorage::Drive drive;

  DeviceHandle Open() {
    storage.SetDrive(0, drive);
    return storage.CreateFileW(u"\\\\.\\PHYSICALDRIVE0", GENERIC_READ | GENERIC_WRITE, 3, OPEN_EXISTING, 0);
  }
};

constexpr std::uint8_t kInquiry[6] = {0x12, 0, 0, 0, 192, 0};

TEST_F(Requests, PassThroughCategories) {
  struct Case {
    SimulatedStorage::PassThroughAnswer answer;
    Category category;
  };
  const std::vector<std::uint8_t> sense = {0x70, 0, 0x05, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x24, 0};
  for (const Case& c : {Case{{true, 0, {1, 2, 3}, 0x00}, Category::Good},
                        Case{{true, 0, {}, 0x02, sense}, Category::CheckCondition},
                        Case{{true, 0, {}, 0x08}, Category::TransportError},  // BUSY
                        Case{SimulatedStorage::PassThroughAnswer::Fail(ERROR_IO_DEVICE), Category::SystemError}}) {
    drive.passThrough[0x12] = c.answer;
    const DeviceHandle h = Open();
    const PassThroughResult r = SendPassThrough(storage, h, kInquiry, 192);
    EXPECT_EQ(r.category, c.category) << int(c.answer.scsiStatus);
    EXPECT_EQ(r.CallSucceeded(), c.answer.ok);
    EXPECT_EQ(r.scsiStatus, c.answer.ok ? c.answer.scsiStatus : 0);
    EXPECT_EQ(r.sense, c.answer.sense);
    EXPECT_EQ(r.data.size(), kMinimumDataArea);
    EXPECT_EQ(r.dataTransferred, c.answer.data.size());
    EXPECT_TRUE(std::equal(c.answer.data.begin(), c.answer.data.end(), r.data.begin()));
    if (!c.answer.ok) {
      EXPECT_EQ(r.systemError, ERROR_IO_DEVICE);
    }
    storage.CloseHandle(h);
  }
}

// The record the probes have always sent: the same bytes from the typed call.
TEST_F(Requests, ARequestOfUpTo512BytesIsThePassThroughBuffersRecord) {
  drive.passThrough[0x12] = {true, 0, {1}, 0};
  const DeviceHandle h = Open();
  SendPassThrough(storage, h, kInquiry, 192);
  const auto expected = MakeInquiryRequest<PassThroughBuffers>();
  ASSERT_EQ(storage.Requests().size(), 1u);
  const auto& sent = storage.Requests()[0];
  EXPECT_EQ(sent.inLength, sizeof expected.spt);
  EXPECT_EQ(sent.outLength, sizeof expected);
  EXPECT_EQ(std::memcmp(sent.input.data(), &expected, sizeof expected.spt), 0);
}

TEST_F(Requests, ALongerTransferGetsADataAreaOfItsLength) {
  std::vector<std::uint8_t> page(1000, 0x33);
  drive.passThrough[0x12] = {true, 0, page, 0};
  const DeviceHandle h = Open();
  const std::uint8_t vpd[6] = {0x12, 0x01, 0x83, 0x03, 0xE8, 0};
  const PassThroughResult r = SendPassThrough(storage, h, vpd, 1000);
  ASSERT_EQ(r.category, Category::Good);
  EXPECT_EQ(r.data, page);
  EXPECT_EQ(storage.Requests()[0].outLength, sizeof(SCSI_PASS_THROUGH) + kSenseAreaLength + 1000);
}

TEST_F(Requests, ARefusedCommandIsASystemErrorAndReachesNoDrive) {
  drive.passThrough[0x04] = {true, 0, {1}, 0};
  const DeviceHandle h = Open();
  const std::uint8_t formatUnit[6] = {0x04, 0, 0, 0, 0, 0};
  const PassThroughResult r = SendPassThrough(storage, h, formatUnit, 0);
  EXPECT_EQ(r.category, Category::SystemError);
  EXPECT_EQ(r.systemError, ERROR_INVALID_FUNCTION);
  EXPECT_TRUE(storage.Requests().empty());
}

TEST_F(Requests, FixedRecordsComeBackTyped) {
  drive.geometry = sim::GeometryAnswer(sim::Geometry(100, 255, 63, 512));
  drive.deviceNumber = sim::DeviceNumberAnswer(3);
  drive.descriptor = SimulatedStorage::IoAnswer{true, 0, sim::Descriptor(BusTypeSata, false, "V", "P", "R", "S"),
                                                std::nullopt};
  drive.smart = sim::SmartAnswer(sim::IdentifyData("Model", "Serial", "Fw"));
  const DeviceHandle h = Open();

  const auto geometry = ReadGeometry(storage, h);
  ASSERT_TRUE(geometry);
  EXPECT_EQ(geometry->geometry.Cylinders, 100);
  EXPECT_EQ(geometry->bytesReturned, sizeof(DISK_GEOMETRY));
  EXPECT_EQ(ReadDeviceNumber(storage, h)->DeviceNumber, 3u);
  const auto descriptor = ReadDeviceDescriptor(storage, h);
  ASSERT_TRUE(descriptor);
  EXPECT_EQ(descriptor->head.BusType, BusTypeSata);
  EXPECT_EQ(descriptor->buffer[sizeof descriptor->buffer - 1], 0);
  const auto identify = ReadSmartIdentify(storage, h, 3);
  ASSERT_TRUE(identify);
  EXPECT_EQ(*identify, sim::IdentifyData("Model", "Serial", "Fw"));
  EXPECT_EQ(storage.RequestsFor(SMART_RCV_DRIVE_DATA)[0].input[offsetof(SENDCMDINPARAMS, bDriveNumber)], 3);

  drive.geometry.reset();
  storage.SetDrive(0, drive);
  EXPECT_FALSE(ReadGeometry(storage, h));
}

}  // namespace
}  // namespace tolvex::requests
