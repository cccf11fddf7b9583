#include <gtest/gtest.h>

#include <cstring>

#include "report/report.h"
#include "backends/win32/records/testing/record_test_rig.h"

namespace tolvex {
namespace {

class Probe : public ::testing::Test, protected RecordTestRig {
 protected:
  RecordingView& panel = view;
  SimulatedStorage::Drive drive;

  DeviceHandle Open() {
    storage.SetDrive(0, drive);
    return storage.CreateFileW(u"\\\\.\\PHYSICALDRIVE0", GENERIC_READ | GENERIC_WRITE, 3, OPEN_EXISTING, 0);
  }
};

TEST(ProbeHeadings, HaveTheirExactLengths) {
  EXPECT_EQ(kEnclosureHeading.size(), 76u);
  EXPECT_EQ(kInquiryHeading.size(), 68u);
}

// --- IDENTIFY through SMART -------------------------------------------------------------------------

TEST_F(Probe, SmartRequestBytesForEachDriveNumber) {
  for (std::uint32_t number : {0u, 1u, 2u, 255u}) {
    drive.deviceNumber = records_sim::DeviceNumberAnswer(number);
    drive.smart = records_sim::SmartAnswer(sim::IdentifyData("M", "S", "F"));
    const auto handle = Open();
    storage.ClearRecords();
    EXPECT_TRUE(QueryAtaPassThrough(platform, handle, panel));

    const auto deviceNumber = storage.RequestsFor(IOCTL_STORAGE_GET_DEVICE_NUMBER);
    ASSERT_EQ(deviceNumber.size(), 1u);
    EXPECT_EQ(deviceNumber[0].inLength, 0u);
    EXPECT_EQ(deviceNumber[0].outLength, 12u);

    const auto smart = storage.RequestsFor(SMART_RCV_DRIVE_DATA);
    ASSERT_EQ(smart.size(), 1u);
    std::vector<std::uint8_t> expected(32, 0);
    expected[1] = 0x02;  // cBufferSize 512
    expected[5] = 1;     // sector count
    expected[6] = 1;     // sector number
    expected[9] = 0xA0;  // drive/head: the same for odd and even numbers
    expected[10] = 0xEC;
    expected[12] = static_cast<std::uint8_t>(number);
    EXPECT_EQ(smart[0].input, expected) << number;
    EXPECT_EQ(smart[0].inLength, 32u);
    EXPECT_EQ(smart[0].outLength, 528u);
    storage.CloseHandle(handle);
  }
}

TEST_F(Probe, SmartBlockDecodesModelSerialFirmware) {
  drive.deviceNumber = records_sim::DeviceNumberAnswer(0);
  drive.smart = records_sim::SmartAnswer(sim::IdentifyData("QEMU SATA Disk Alpha", "ALPHA0001", "A1.0"));
  const auto result = RunSmartIdentify(platform, Open(), panel);
  EXPECT_EQ(panel.outputLines, (std::vector<Text>{kAtaHeading, u"Product ID :QEMU SATA Disk Alpha",
                                                  u"Serial Number :ALPHA0001", u"Product Rev:A1.0"}));
  EXPECT_EQ(result.outcome, ProbeResult::Outcome::Printed);
  EXPECT_EQ(result.fields[1].bytes.size(), 20u);
}

TEST_F(Probe, SmartAllZeroAnswerStillPrintsTheBlock) {
  drive.deviceNumber = records_sim::DeviceNumberAnswer(0);
  drive.smart = SimulatedStorage::IoAnswer{true, 0, {}, 0};  // the driver wrote nothing
  EXPECT_TRUE(QueryAtaPassThrough(platform, Open(), panel));
  ASSERT_EQ(panel.outputLines.size(), 4u);
  EXPECT_EQ(panel.outputLines[1], u"Product ID :" + Text(40, u'\0'));
  EXPECT_EQ(panel.outputLines[2], u"Serial Number :" + Text(20, u'\0'));
  EXPECT_EQ(panel.outputLines[3], u"Product Rev:" + Text(8, u'\0'));
}

TEST_F(Probe, SmartFailuresPrintNothing) {
  // No device number answer.
  EXPECT_FALSE(QueryAtaPassThrough(platform, Open(), panel));
  EXPECT_TRUE(storage.RequestsFor(SMART_RCV_DRIVE_DATA).empty());
  // The SMART request itself fails.
  drive.deviceNumber = records_sim::DeviceNumberAnswer(3);
  drive.smart = SimulatedStorage::IoAnswer::Fail(ERROR_INVALID_FUNCTION);
  EXPECT_FALSE(QueryAtaPassThrough(platform, Open(), panel));
  EXPECT_TRUE(panel.outputLines.empty());
}

TEST_F(Probe, DeviceNumberBeyondOneByteSendsNoSmartRequest) {
  drive.deviceNumber = records_sim::DeviceNumberAnswer(256);
  drive.smart = records_sim::SmartAnswer(sim::IdentifyData("M", "S", "F"));
  EXPECT_THROW(QueryAtaPassThrough(platform, Open(), panel), std::overflow_error);
  EXPECT_TRUE(storage.RequestsFor(SMART_RCV_DRIVE_DATA).empty());
  EXPECT_TRUE(panel.outputLines.empty());
}

// --- SCSI pass-through ---------------------------------------------------------------------------

// The head of the process's record: 44 bytes in 32 bits; a 64-bit Windows process sends the
// platform's 56-byte form, whose DataBufferOffset is 8 bytes wide and moves every later field.
#if defined(_WIN64)
constexpr std::uint32_t kHeadLength = 56, kRecordLength = 600;
#else
constexpr std::uint32_t kHeadLength = 44, kRecordLength = 588;
#endif

std::vector<std::uint8_t> ExpectedHead(std::uint8_t cdbLength, std::uint32_t transfer,
                                       std::initializer_list<std::uint8_t> cdb) {
  std::vector<std::uint8_t> head(kHeadLength, 0);
  head[0] = kHeadLength;
  head[6] = cdbLength;
  head[7] = 32;
  head[8] = 1;
  std::memcpy(&head[12], &transfer, 4);
  head[16] = 2;   // seconds
#if defined(_WIN64)
  head[24] = 88;  // data buffer offset
  head[32] = 56;  // sense info offset
  std::copy(cdb.begin(), cdb.end(), head.begin() + 36);
#else
  head[20] = 76;  // data buffer offset
  head[24] = 44;  // sense info offset
  std::copy(cdb.begin(), cdb.end(), head.begin() + 28);
#endif
  return head;
}

TEST_F(Probe, PassThroughRequestsAreByteExact) {
  const auto handle = Open();
  QueryScsiEnclosure(platform, handle, panel);
  QueryScsiInquiry(platform, handle, panel);
  const auto sent = storage.RequestsFor(IOCTL_SCSI_PASS_THROUGH);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].input, ExpectedHead(12, 512, {0xA1, 0x08, 0x0E, 0, 1, 0, 0, 0, 0xA0, 0xEC, 0, 0}));
  EXPECT_EQ(sent[1].input, ExpectedHead(6, 192, {0x12, 0, 0, 0, 0xC0, 0}));
  for (const auto& r : sent) {
    EXPECT_EQ(r.inLength, kHeadLength);
    EXPECT_EQ(r.outLength, kRecordLength);
  }
}

TEST_F(Probe, EnclosureBlockTrimsPaddingBlanks) {
  drive.passThrough[0xA1] = {true, 0, sim::IdentifyData("Bridge Disk", "   00042", "FW01"), 0};
  EXPECT_TRUE(QueryScsiEnclosure(platform, Open(), panel));
  EXPECT_EQ(panel.outputLines, (std::vector<Text>{kEnclosureHeading, u"Product ID : Bridge Disk",
                                                  u"Serial Number : 00042", u"Product Rev : FW01"}));
}

TEST_F(Probe, EnclosureAcceptsDataOutsideTheStringFields) {
  std::vector<std::uint8_t> data(512, 0);
  data[510] = 0xA5;  // integrity word only
  drive.passThrough[0xA1] = {true, 0, data, 0};
  EXPECT_TRUE(QueryScsiEnclosure(platform, Open(), panel));
  ASSERT_EQ(panel.outputLines.size(), 4u);
  EXPECT_EQ(panel.outputLines[1], u"Product ID : " + Text(40, u'\0'));
}

TEST_F(Probe, ErrorLinesCarryTheRecordedCodeInHex) {
  struct Case {
    SimulatedStorage::PassThroughAnswer answer;
    const char16_t* enclosure;
    const char16_t* inquiry;
  };
  const Case cases[] = {
      {SimulatedStorage::PassThroughAnswer::Fail(ERROR_INVALID_PARAMETER), u"DeviceIoControl Error(Pt): 57",
       u"DeviceIoControl Error(Inc): 57"},
      {SimulatedStorage::PassThroughAnswer::Fail(ERROR_INVALID_FUNCTION), u"DeviceIoControl Error(Pt): 1",
       u"DeviceIoControl Error(Inc): 1"},
      // Success with an all-zero data area is an error too, with whatever code was recorded.
      {{true, ERROR_GEN_FAILURE, std::vector<std::uint8_t>(512, 0), 0}, u"DeviceIoControl Error(Pt): 1F",
       u"DeviceIoControl Error(Inc): 1F"},
      // A success records nothing, and the open before it set 0: no code of an earlier handle shows.
      {{true, 0, {}, 0}, u"DeviceIoControl Error(Pt): 0", u"DeviceIoControl Error(Inc): 0"},
  };
  for (const auto& c : cases) {
    drive.passThrough[0xA1] = c.answer;
    drive.passThrough[0x12] = c.answer;
    panel.outputLines.clear();
    const auto handle = Open();
    const auto enclosure = RunSatIdentify(platform, handle, panel);
    const auto inquiry = RunScsiInquiry(platform, handle, panel);
    EXPECT_EQ(panel.outputLines, (std::vector<Text>{c.enclosure, c.inquiry}));
    EXPECT_EQ(enclosure.outcome, ProbeResult::Outcome::Error);
    EXPECT_EQ(inquiry.errorCode, enclosure.errorCode);
  }
}

TEST_F(Probe, InquiryKeepsPaddingAndShowsMissingBytesAsZeros) {
  drive.passThrough[0x12] = {true, 0, sim::InquiryData("ACME", "ScsiDisk Gamma", "G1"), 0};
  EXPECT_TRUE(QueryScsiInquiry(platform, Open(), panel));
  EXPECT_EQ(panel.outputLines, (std::vector<Text>{kInquiryHeading, u"Vendor ID : ACME    ",
                                                  u"Product ID : ScsiDisk Gamma  ", u"Product Rev: G1  "}));

  // A 20-byte answer ends inside the product identification.
  auto shortData = sim::InquiryData("VEND", "PRODUCT", "R1");
  shortData.resize(20);
  drive.passThrough[0x12] = {true, 0, shortData, 0};
  panel.outputLines.clear();
  const auto result = RunScsiInquiry(platform, Open(), panel);
  ASSERT_EQ(panel.outputLines.size(), 4u);
  EXPECT_EQ(panel.outputLines[2], u"Product ID : PROD" + Text(12, u'\0'));
  EXPECT_EQ(panel.outputLines[3], u"Product Rev: " + Text(4, u'\0'));
  EXPECT_EQ(result.fields[0].bytes, (std::vector<std::uint8_t>{'V', 'E', 'N', 'D', ' ', ' ', ' ', ' '}));
}

}  // namespace
}  // namespace tolvex
