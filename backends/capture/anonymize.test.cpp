// Taking serial numbers out of a capture: none may be left in the file in any form, every structure
// must stay valid, and the replayed report must read as before with placeholders for the serials.
#include "backends/capture/anonymize.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

#include "backends/capture/capture_file.h"
#include "backends/capture/recording.h"
#include "backends/capture/replay.h"
#include "inventory/inventory.h"
#include "report/report.h"
#include "testing/test_rig.h"
#include "text/utf8.h"

namespace tolvex::capture {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

std::vector<std::vector<Text>> Reports(const Platform& platform) {
  RecordingView view;
  std::vector<std::vector<Text>> reports;
  for (const ListedDrive& drive : GetPhysicalDrives(platform, view)) {
    view.ClearOutput();
    ReportDrive(platform, DevicePath(drive.index), view);
    reports.push_back(view.outputLines);
  }
  return reports;
}

// IDENTIFY data whose integrity word the drive set: signature 0xA5, then the checksum byte.
std::vector<std::uint8_t> SignedIdentify(const std::string& model, const std::string& serial) {
  auto data = sim::IdentifyData(model, serial, "F1");
  data[510] = 0xA5;
  const unsigned sum = std::accumulate(data.begin(), data.begin() + 511, 0u);
  data[511] = static_cast<std::uint8_t>((256 - sum % 256) % 256);
  return data;
}

const DISK_GEOMETRY kDisk = sim::Geometry(1024, 255, 63, 512);

struct Machine {
  TestRig rig;
  Machine() {
    auto signedDisk = sim::SataDisk("Signed Disk", "ALPHA0001", "F1", 0, kDisk);
    signedDisk.smart = sim::SmartAnswer(SignedIdentify("Signed Disk", "ALPHA0001"));
    signedDisk.passThrough[0xA1].data = SignedIdentify("Signed Disk", "ALPHA0001");
    rig.storage.SetDrive(0, signedDisk);
    rig.storage.SetDrive(1, sim::SataDisk("Plain Disk", "BETA00002", "F1", 1, kDisk));
    rig.storage.SetDrive(2, sim::UsbDrive(true, "Kingdom", "Flash Stick", "1.00", "USBREM03", kDisk));
  }
};

Capture RecordMachine(std::vector<std::vector<Text>>& shown) {
  Machine machine;
  Recorder recorder(NewCapture("test", "0"));
  RecordingStorage storage(machine.rig.storage, recorder);
  RecordingAnsiCodec ansi(machine.rig.ansi, recorder);
  shown = Reports({storage, ansi, machine.rig.numbers});
  return recorder.capture();
}

Text Replaced(Text line, const std::vector<std::pair<std::string, std::string>>& serials) {
  for (const auto& [serial, placeholder] : serials) {
    const Text from = FromUtf8(serial), to = FromUtf8(placeholder);
    for (auto at = line.find(from); at != Text::npos; at = line.find(from, at + to.size())) line.replace(at, from.size(), to);
  }
  return line;
}

// The 20 bytes of an ATA serial field as they lie in IDENTIFY data.
Bytes RawSerialField(const std::string& serial) {
  const auto data = sim::IdentifyData("m", serial, "f");
  return Bytes(data.begin() + 20, data.begin() + 40);
}

TEST(Anonymize, LeavesNoSerialInTheFileAndTheReportReadsWithPlaceholders) {
  std::vector<std::vector<Text>> original;
  Capture capture = RecordMachine(original);
  // Each serial stands in the descriptor and, on the SATA disks, in both IDENTIFY answers.
  EXPECT_EQ(Anonymize(capture), 7);
  EXPECT_TRUE(capture.anonymized);
  const std::string file = WriteCapture(capture);
  for (const std::string serial : {"ALPHA0001", "BETA00002", "USBREM03"}) {
    EXPECT_THAT(file, Not(HasSubstr(serial)));
    EXPECT_THAT(file, Not(HasSubstr(HexBytes(Bytes(serial.begin(), serial.end())))));
    const Bytes raw = RawSerialField(serial);
    EXPECT_THAT(file, Not(HasSubstr(HexBytes(raw))));
    EXPECT_THAT(file, Not(HasSubstr(std::string(raw.begin(), raw.end()))));
  }

  LoadResult loaded = ParseCapture(file);
  ASSERT_TRUE(loaded.capture) << loaded.error;
  Replay replay(std::move(*loaded.capture));
  const auto anonymized = Reports(replay.platform());
  EXPECT_THAT(replay.Missing(), IsEmpty());
  // The same serial gets the same placeholder wherever it stands; lengths stay.
  const std::vector<std::pair<std::string, std::string>> serials = {
      {"ALPHA0001", "ANON00001"}, {"BETA00002", "ANON00002"}, {"USBREM03", "ANON0003"}};
  ASSERT_EQ(anonymized.size(), original.size());
  for (std::size_t d = 0; d < original.size(); ++d) {
    ASSERT_EQ(anonymized[d].size(), original[d].size());
    for (std::size_t i = 0; i < original[d].size(); ++i)
      EXPECT_EQ(ToUtf8(anonymized[d][i]), ToUtf8(Replaced(original[d][i], serials))) << "drive " << d << " line " << i;
  }
}

TEST(Anonymize, RecomputesTheIdentifyIntegrityWordOnlyWhereTheDriveSetOne) {
  std::vector<std::vector<Text>> shown;
  Capture capture = RecordMachine(shown);
  Anonymize(capture);
  std::vector<Bytes> identify;  // from the SMART answers, in drive order
  for (const Call& call : capture.calls)
    if (const auto* io = std::get_if<IoCall>(&call); io && io->controlCode == SMART_RCV_DRIVE_DATA)
      identify.emplace_back(io->output.begin() + 16, io->output.begin() + 16 + 512);
  ASSERT_EQ(identify.size(), 2u);
  EXPECT_EQ(identify[0][510], 0xA5);
  EXPECT_EQ(std::accumulate(identify[0].begin(), identify[0].end(), 0u) % 256, 0u);
  EXPECT_EQ(identify[1][510], 0);
  EXPECT_EQ(identify[1][511], 0) << "no integrity word to keep";
}

template <typename Record>
Bytes BytesOf(const Record& record) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(&record);
  return Bytes(p, p + sizeof record);
}

void Put32(Bytes& bytes, std::size_t offset, std::uint32_t value) { std::memcpy(bytes.data() + offset, &value, 4); }

// Answers the program itself does not ask for, as another tool's capture might hold them.
TEST(Anonymize, ReplacesTheInquirySerialPageAndTheNvmeControllerSerial) {
  Capture capture = NewCapture("test", "0");
  capture.passThroughBits = 32;

  // INQUIRY, EVPD, page 0x80 for 64 bytes: the serial right-aligned in ten bytes.
  auto vpd = MakePassThroughBuffers<PassThroughBuffers32>(6, 64);
  vpd.spt.Cdb[0] = 0x12;
  vpd.spt.Cdb[1] = 0x01;
  vpd.spt.Cdb[2] = 0x80;
  vpd.spt.Cdb[4] = 64;
  const Bytes vpdHead = BytesOf(vpd.spt);
  auto vpdAnswer = vpd;
  const char page[] = {0x00, static_cast<char>(0x80), 0x00, 10, ' ', ' ', 'V', 'P', 'D', '-', 'S', 'E', 'R', '1'};
  std::memcpy(vpdAnswer.DataBuffer, page, sizeof page);
  vpdAnswer.spt.DataTransferLength = sizeof page;
  Bytes vpdOut = BytesOf(vpdAnswer);
  vpdOut.resize(offsetof(PassThroughBuffers32, DataBuffer) + sizeof page);
  capture.calls.push_back(IoCall{1, IOCTL_SCSI_PASS_THROUGH, vpdHead, 44, 588, true, vpdOut,
                                 static_cast<std::uint32_t>(vpdOut.size()), 0});

  // A protocol-specific property query for NVMe Identify Controller: the data sits 40 bytes after
  // the protocol data that starts at byte 8, the serial 4 bytes into it.
  Bytes query(8 + 40, 0);
  Put32(query, 0, 50);  // StorageDeviceProtocolSpecificProperty
  Put32(query, 8, 3);   // NVMe
  Put32(query, 12, 1);  // identify
  Put32(query, 16, 1);  // controller
  Put32(query, 24, 40);
  Put32(query, 28, 4096);
  Bytes nvme(8 + 40 + 4096, 0);
  Put32(nvme, 24, 40);
  std::memcpy(nvme.data() + 48 + 4, "NVME-BETA-02        ", 20);
  std::memcpy(nvme.data() + 48 + 24, "QEMU NVMe Ctrl", 14);
  capture.calls.push_back(IoCall{1, IOCTL_STORAGE_QUERY_PROPERTY, query, 48, 4144, true, nvme, 4144, 0});

  // A descriptor whose serial is only blanks names nothing.
  const auto blank = sim::Descriptor(BusTypeSas, false, "V", "P", "R", "    ");
  Bytes standard(16, 0);
  capture.calls.push_back(IoCall{1, IOCTL_STORAGE_QUERY_PROPERTY, standard, 16, 512, true, blank,
                                 static_cast<std::uint32_t>(blank.size()), 0});

  EXPECT_EQ(Anonymize(capture), 2);
  const auto& vpdAfter = std::get<IoCall>(capture.calls[0]).output;
  ASSERT_EQ(vpdAfter.size(), vpdOut.size());
  EXPECT_EQ(std::string(vpdAfter.end() - 10, vpdAfter.end()), "  ANON0001");
  EXPECT_EQ(vpdAfter[76 + 3], 10) << "the page length stays";
  const auto& nvmeAfter = std::get<IoCall>(capture.calls[1]).output;
  EXPECT_EQ(std::string(nvmeAfter.begin() + 52, nvmeAfter.begin() + 72), "ANON00000002        ");
  EXPECT_EQ(std::string(nvmeAfter.begin() + 72, nvmeAfter.begin() + 86), "QEMU NVMe Ctrl");
  EXPECT_EQ(std::get<IoCall>(capture.calls[2]).output, blank);
}

TEST(Anonymize, PlaceholderKeepsTheLength) {
  const struct {
    int number;
    std::size_t length;
    const char* placeholder;
  } cases[] = {{1, 9, "ANON00001"}, {2, 8, "ANON0002"}, {3, 20, "ANON0000000000000003"},
               {1, 4, "0001"},      {12, 6, "000012"},  {12345, 3, "345"},
               {1, 1, "1"}};
  for (const auto& c : cases) EXPECT_EQ(Placeholder(c.number, c.length), c.placeholder) << c.number << "/" << c.length;
}

}  // namespace
}  // namespace tolvex::capture
