#include <gtest/gtest.h>

#include <variant>

#include "report/report.h"
#include "testing/test_rig.h"

namespace tolvex {
namespace {

class Probe : public ::testing::Test, protected TestRig {
 protected:
  RecordingView& panel = view;
  sim::Drive drive;

  DeviceHandle Open() {
    storage.SetDrive(0, drive);
    return storage.Open(0, OpenPurpose::Report);
  }
  // The one command the drives received.
  template <typename Command>
  Command OnlyCommand() const {
    EXPECT_EQ(storage.Commands().size(), 1u);
    if (storage.Commands().size() != 1) return {};
    const auto* command = std::get_if<Command>(&storage.Commands()[0].command);
    EXPECT_NE(command, nullptr);
    return command ? *command : Command{};
  }
};

// The other tests compare output with the heading constants themselves, so they would still pass
// if a heading lost a character; the fixed lengths catch that.
TEST(ProbeHeadings, HaveTheirExactLengths) {
  EXPECT_EQ(kEnclosureHeading.size(), 76u);
  EXPECT_EQ(kInquiryHeading.size(), 68u);
}

// --- IDENTIFY through SMART -------------------------------------------------------------------------

// IDENTIFY DEVICE with the registers the SMART interface has always been given, the drive named by
// the number the device number call gave (backends/win32/records/storage_control.test.cpp pins the
// Windows record of it).
TEST_F(Probe, SmartIdentifyForEachDriveNumber) {
  for (std::uint32_t number : {0u, 1u, 2u, 255u}) {
    drive.deviceNumber = number;
    sim::Answer(drive, sim::SmartIdentify(), sim::IdentifyData("M", "S", "F"));
    const auto handle = Open();
    storage.ClearRecords();
    EXPECT_TRUE(QueryAtaPassThrough(platform, handle, panel));

    EXPECT_EQ(storage.RequestCount(SimulatedDrives::Call::DeviceNumber), 1u);
    const AtaCommand sent = OnlyCommand<AtaCommand>();
    const AtaRegisters& r = sent.registers;
    EXPECT_EQ(r.features, 0);
    EXPECT_EQ(r.count, 1);  // sector count
    EXPECT_EQ(r.lbaLow, 1);  // sector number
    EXPECT_EQ(r.lbaMid, 0);
    EXPECT_EQ(r.lbaHigh, 0);
    EXPECT_EQ(r.device, 0xA0);  // drive/head: the same for odd and even numbers
    EXPECT_EQ(r.command, 0xEC);
    EXPECT_FALSE(sent.previous.has_value());
    EXPECT_EQ(sent.protocol, AtaProtocol::PioDataIn);
    EXPECT_EQ(sent.dataBlocks, 1u);
    EXPECT_EQ(sent.driveNumber, number) << number;
    storage.Close(handle);
  }
}

TEST_F(Probe, SmartBlockDecodesModelSerialFirmware) {
  drive.deviceNumber = 0;
  sim::Answer(drive, sim::SmartIdentify(), sim::IdentifyData("QEMU SATA Disk Alpha", "ALPHA0001", "A1.0"));
  const auto result = RunSmartIdentify(platform, Open(), panel);
  EXPECT_EQ(panel.outputLines, (std::vector<Text>{kAtaHeading, u"Product ID :QEMU SATA Disk Alpha",
                                                  u"Serial Number :ALPHA0001", u"Product Rev:A1.0"}));
  EXPECT_EQ(result.outcome, ProbeResult::Outcome::Printed);
  EXPECT_EQ(result.fields[1].bytes.size(), 20u);
}

TEST_F(Probe, SmartAllZeroAnswerStillPrintsTheBlock) {
  drive.deviceNumber = 0;
  sim::Answer(drive, sim::SmartIdentify(), Bytes{});  // the driver wrote nothing
  EXPECT_TRUE(QueryAtaPassThrough(platform, Open(), panel));
  ASSERT_EQ(panel.outputLines.size(), 4u);
  EXPECT_EQ(panel.outputLines[1], u"Product ID :" + Text(40, u'\0'));
  EXPECT_EQ(panel.outputLines[2], u"Serial Number :" + Text(20, u'\0'));
  EXPECT_EQ(panel.outputLines[3], u"Product Rev:" + Text(8, u'\0'));
}

TEST_F(Probe, SmartFailuresPrintNothing) {
  // No device number answer.
  EXPECT_FALSE(QueryAtaPassThrough(platform, Open(), panel));
  EXPECT_EQ(storage.RequestCount(SimulatedDrives::Call::Ata), 0u);
  // The SMART command itself fails.
  drive.deviceNumber = 3;
  sim::Fail(drive, sim::SmartIdentify(), ERROR_INVALID_FUNCTION);
  EXPECT_FALSE(QueryAtaPassThrough(platform, Open(), panel));
  EXPECT_TRUE(panel.outputLines.empty());
}

TEST_F(Probe, DeviceNumberBeyondOneByteSendsNoSmartRequest) {
  drive.deviceNumber = 256;
  sim::Answer(drive, sim::SmartIdentify(), sim::IdentifyData("M", "S", "F"));
  EXPECT_THROW(QueryAtaPassThrough(platform, Open(), panel), std::overflow_error);
  EXPECT_EQ(storage.RequestCount(SimulatedDrives::Call::Ata), 0u);
  EXPECT_TRUE(panel.outputLines.empty());
}

// --- SCSI pass-through ---------------------------------------------------------------------------

// The two pass-through probes' commands, byte for byte, with the time they may take
// (backends/win32/records/storage_control.test.cpp pins the Windows records of them).
TEST_F(Probe, PassThroughCommandsAreByteExact) {
  const auto handle = Open();
  QueryScsiEnclosure(platform, handle, panel);
  QueryScsiInquiry(platform, handle, panel);
  ASSERT_EQ(storage.Commands().size(), 2u);
  const auto* enclosure = std::get_if<ScsiCommand>(&storage.Commands()[0].command);
  const auto* inquiry = std::get_if<ScsiCommand>(&storage.Commands()[1].command);
  ASSERT_TRUE(enclosure && inquiry);
  EXPECT_EQ(enclosure->cdb, (Bytes{0xA1, 0x08, 0x0E, 0, 1, 0, 0, 0, 0xA0, 0xEC, 0, 0}));
  EXPECT_EQ(enclosure->dataInLength, 512u);
  EXPECT_EQ(inquiry->cdb, (Bytes{0x12, 0, 0, 0, 0xC0, 0}));
  EXPECT_EQ(inquiry->dataInLength, 192u);
  for (const ScsiCommand* c : {enclosure, inquiry}) EXPECT_EQ(c->timeoutSeconds, 2u);
}

TEST_F(Probe, EnclosureBlockTrimsPaddingBlanks) {
  sim::Answer(drive, sim::SatIdentify(), sim::IdentifyData("Bridge Disk", "   00042", "FW01"));
  EXPECT_TRUE(QueryScsiEnclosure(platform, Open(), panel));
  EXPECT_EQ(panel.outputLines, (std::vector<Text>{kEnclosureHeading, u"Product ID : Bridge Disk",
                                                  u"Serial Number : 00042", u"Product Rev : FW01"}));
}

TEST_F(Probe, EnclosureAcceptsDataOutsideTheStringFields) {
  Bytes data(512, 0);
  data[510] = 0xA5;  // integrity word only
  sim::Answer(drive, sim::SatIdentify(), data);
  EXPECT_TRUE(QueryScsiEnclosure(platform, Open(), panel));
  ASSERT_EQ(panel.outputLines.size(), 4u);
  EXPECT_EQ(panel.outputLines[1], u"Product ID : " + Text(40, u'\0'));
}

TEST_F(Probe, ErrorLinesCarryTheRecordedCodeInHex) {
  struct Case {
    ScsiResult answer;
    const char16_t* enclosure;
    const char16_t* inquiry;
  };
  ScsiResult zerosWithACode = sim::Good(Bytes(512, 0));
  zerosWithACode.systemError = ERROR_GEN_FAILURE;
  const Case cases[] = {
      {sim::Failed<ScsiResult>(ERROR_INVALID_PARAMETER), u"DeviceIoControl Error(Pt): 57",
       u"DeviceIoControl Error(Inc): 57"},
      {sim::Failed<ScsiResult>(ERROR_INVALID_FUNCTION), u"DeviceIoControl Error(Pt): 1",
       u"DeviceIoControl Error(Inc): 1"},
      // Success with an all-zero data area is an error too, with whatever code was recorded.
      {zerosWithACode, u"DeviceIoControl Error(Pt): 1F", u"DeviceIoControl Error(Inc): 1F"},
      // A success records nothing, and the open before it set 0: no code of an earlier handle shows.
      {sim::Good({}), u"DeviceIoControl Error(Pt): 0", u"DeviceIoControl Error(Inc): 0"},
  };
  for (const auto& c : cases) {
    sim::Answer(drive, sim::SatIdentify(), c.answer);
    sim::Answer(drive, sim::Inquiry(), c.answer);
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
  sim::Answer(drive, sim::Inquiry(), sim::InquiryData("ACME", "ScsiDisk Gamma", "G1"));
  EXPECT_TRUE(QueryScsiInquiry(platform, Open(), panel));
  EXPECT_EQ(panel.outputLines, (std::vector<Text>{kInquiryHeading, u"Vendor ID : ACME    ",
                                                  u"Product ID : ScsiDisk Gamma  ", u"Product Rev: G1  "}));

  // A 20-byte answer ends inside the product identification.
  auto shortData = sim::InquiryData("VEND", "PRODUCT", "R1");
  shortData.resize(20);
  sim::Answer(drive, sim::Inquiry(), shortData);
  panel.outputLines.clear();
  const auto result = RunScsiInquiry(platform, Open(), panel);
  ASSERT_EQ(panel.outputLines.size(), 4u);
  EXPECT_EQ(panel.outputLines[2], u"Product ID : PROD" + Text(12, u'\0'));
  EXPECT_EQ(panel.outputLines[3], u"Product Rev: " + Text(4, u'\0'));
  EXPECT_EQ(result.fields[0].bytes, (std::vector<std::uint8_t>{'V', 'E', 'N', 'D', ' ', ' ', ' ', ' '}));
}

}  // namespace
}  // namespace tolvex
