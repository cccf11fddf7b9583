#include "backends/win32/records/storage_control.h"

#include <gtest/gtest.h>

#include <cstring>

#include "backends/win32/records/pass_through.h"
#include "testing/scripted_drives.h"

namespace tolvex {
namespace {

using Category = CommandCategory;

struct TypedCalls : ::testing::Test {
  SimulatedStorage storage;
  SimulatedStorage::Drive drive;

  DeviceHandle Open() {
    storage.SetDrive(0, drive);
    return storage.CreateFileW(u"\\\\.\\PHYSICALDRIVE0", GENERIC_READ | GENERIC_WRITE, 3, OPEN_EXISTING, 0);
  }
};

ScsiCommand Inquiry() { return {{0x12, 0, 0, 0, 192, 0}, 192}; }

TEST_F(TypedCalls, PassThroughCategories) {
  struct Case {
    SimulatedStorage::PassThroughAnswer answer;
    Category category;
  };
  const std::vector<std::uint8_t> sense = {0x70, 0, 0x05, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x24, 0};
  for (const Case& c : {Case{{true, 0, {1, 2, 3}, 0x00}, Category::Good},
                        Case{{true, 0, {}, 0x02, sense}, Category::Sense},
                        Case{{true, 0, {}, 0x08}, Category::Status},  // BUSY
                        Case{SimulatedStorage::PassThroughAnswer::Fail(ERROR_IO_DEVICE), Category::SystemError}}) {
    drive.passThrough[0x12] = c.answer;
    const DeviceHandle h = Open();
    const ScsiResult r = storage.Scsi(h, Inquiry());
    EXPECT_EQ(r.category, c.category) << int(c.answer.scsiStatus);
    EXPECT_EQ(r.CallSucceeded(), c.answer.ok);
    EXPECT_EQ(r.status, c.answer.ok ? c.answer.scsiStatus : 0);
    EXPECT_EQ(r.sense, c.answer.sense);
    EXPECT_EQ(r.data.size(), 192u);
    EXPECT_EQ(r.transferred, c.answer.ok ? c.answer.data.size() : 0);
    EXPECT_TRUE(std::equal(c.answer.data.begin(), c.answer.data.end(), r.data.begin()));
    if (!c.answer.ok) {
      EXPECT_EQ(r.systemError, ERROR_IO_DEVICE);
    }
    storage.CloseHandle(h);
  }
}

// The record the probes have always sent: the same bytes from the typed call.
TEST_F(TypedCalls, ARequestOfUpTo512BytesIsThePassThroughBuffersRecord) {
  drive.passThrough[0x12] = {true, 0, {1}, 0};
  const DeviceHandle h = Open();
  storage.Scsi(h, Inquiry());
  const auto expected = MakeInquiryRequest<PassThroughBuffers>();
  ASSERT_EQ(storage.Requests().size(), 1u);
  const auto& sent = storage.Requests()[0];
  EXPECT_EQ(sent.inLength, sizeof expected.spt);
  EXPECT_EQ(sent.outLength, sizeof expected);
  EXPECT_EQ(std::memcmp(sent.input.data(), &expected, sizeof expected.spt), 0);
}

TEST_F(TypedCalls, ALongerTransferGetsADataAreaOfItsLength) {
  std::vector<std::uint8_t> page(1000, 0x33);
  drive.passThrough[0x12] = {true, 0, page, 0};
  const DeviceHandle h = Open();
  const std::uint8_t vpd[6] = {0x12, 0x01, 0x83, 0x03, 0xE8, 0};
  const ScsiResult r = storage.Scsi(h, {{vpd, vpd + 6}, 1000});
  ASSERT_EQ(r.category, Category::Good);
  EXPECT_EQ(r.data, page);
  EXPECT_EQ(storage.Requests()[0].outLength, sizeof(SCSI_PASS_THROUGH) + 32 + 1000);
}

TEST_F(TypedCalls, ARefusedCommandIsASystemErrorAndReachesNoDrive) {
  drive.passThrough[0x04] = {true, 0, {1}, 0};
  const DeviceHandle h = Open();
  const std::uint8_t formatUnit[6] = {0x04, 0, 0, 0, 0, 0};
  const ScsiResult r = storage.Scsi(h, {{formatUnit, formatUnit + 6}, 0});
  EXPECT_EQ(r.category, Category::SystemError);
  EXPECT_EQ(r.systemError, ERROR_INVALID_FUNCTION);
  EXPECT_TRUE(storage.Requests().empty());
}

TEST_F(TypedCalls, FixedRecordsComeBackTyped) {
  drive.geometry = sim::GeometryAnswer(sim::Geometry(100, 255, 63, 512));
  drive.deviceNumber = sim::DeviceNumberAnswer(3);
  drive.descriptor = SimulatedStorage::IoAnswer{true, 0, sim::Descriptor(BusTypeSata, false, "V", "P", "R", "S"),
                                                std::nullopt};
  drive.smart = sim::SmartAnswer(sim::IdentifyData("Model", "Serial", "Fw"));
  const DeviceHandle h = Open();

  const auto geometry = storage.ReadGeometry(h);
  ASSERT_TRUE(geometry);
  EXPECT_EQ(geometry->geometry.cylinders, 100);
  EXPECT_TRUE(geometry->complete);
  EXPECT_EQ(storage.ReadDeviceNumber(h), 3u);
  const auto descriptor = storage.ReadDescriptor(h);
  ASSERT_TRUE(descriptor);
  EXPECT_EQ(descriptor->busType, BusTypeSata);
  EXPECT_FALSE(descriptor->removable);
  EXPECT_EQ(descriptor->strings[1], Bytes({'P'}));
  EXPECT_EQ(descriptor->strings[3], Bytes({'S'}));
  AtaCommand identify{{0, 1, 1, 0, 0, 0xA0, 0xEC}, std::nullopt, AtaProtocol::PioDataIn, 1, 3};
  const AtaResult answer = storage.Ata(h, identify);
  ASSERT_EQ(answer.category, Category::Good);
  EXPECT_EQ(answer.data, sim::IdentifyData("Model", "Serial", "Fw"));
  EXPECT_EQ(storage.RequestsFor(SMART_RCV_DRIVE_DATA)[0].input[offsetof(SENDCMDINPARAMS, bDriveNumber)], 3);

  drive.geometry.reset();
  storage.SetDrive(0, drive);
  EXPECT_FALSE(storage.ReadGeometry(h));
}

TEST(PassThroughBuffers, SixtyFourBitLayoutDerivesItsOffsets) {
  auto b = MakeInquiryRequest<PassThroughBuffers64>();
  EXPECT_EQ(b.spt.Length, 56);
  EXPECT_EQ(b.spt.SenseInfoOffset, 56u);
  EXPECT_EQ(b.spt.DataBufferOffset, 88u);
  EXPECT_EQ(b.spt.DataTransferLength, 192u);
  EXPECT_EQ(b.spt.Cdb[4], 0xC0);
  EXPECT_EQ(sizeof b, 600u);
}

}  // namespace
}  // namespace tolvex
