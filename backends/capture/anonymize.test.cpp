// Taking serial numbers out of a capture: none may be left in the file in any form, every structure
// must stay valid, and the replayed report must read as before with placeholders for the serials.
#include "backends/capture/anonymize.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <numeric>

#include "backends/capture/capture_file.h"
#include "backends/capture/recording.h"
#include "backends/capture/replay.h"
#include "backends/win32/records/pass_through.h"
#include "protocol/sat.h"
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
    ReportDrive(platform, drive.index, view);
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

const Geometry kDisk = sim::Geometry(1024, 255, 63, 512);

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

// A pass-through request of `cdb` for `length` bytes, and its answer with `data` in the data area.
void AddPassThrough(Capture& capture, std::initializer_list<std::uint8_t> cdb, const Bytes& data) {
  auto request = MakePassThroughBuffers<PassThroughBuffers32>(static_cast<std::uint8_t>(cdb.size()),
                                                             static_cast<std::uint32_t>(data.size()));
  std::copy(cdb.begin(), cdb.end(), request.spt.Cdb);
  const Bytes head = BytesOf(request.spt);
  auto answer = request;
  std::memcpy(answer.DataBuffer, data.data(), data.size());
  Bytes out = BytesOf(answer);
  out.resize(offsetof(PassThroughBuffers32, DataBuffer) + data.size());
  capture.calls.push_back(IoCall{1, IOCTL_SCSI_PASS_THROUGH, head, 44, sizeof(PassThroughBuffers32), true, out,
                                 static_cast<std::uint32_t>(out.size()), 0});
}

// A protocol-specific property query for NVMe Identify (`cns`) and its answer, 4096 bytes of data
// 40 bytes after the protocol data at byte 8.
void AddNvmeIdentify(Capture& capture, std::uint32_t cns, const Bytes& data) {
  Bytes query(48, 0);
  Put32(query, 0, 49);  // StorageAdapterProtocolSpecificProperty
  Put32(query, 8, 3);   // NVMe
  Put32(query, 12, 1);  // identify
  Put32(query, 16, cns);
  Put32(query, 24, 40);
  Put32(query, 28, 4096);
  Bytes answer(48 + 4096, 0);
  Put32(answer, 24, 40);
  std::copy(data.begin(), data.end(), answer.begin() + 48);
  capture.calls.push_back(IoCall{1, IOCTL_STORAGE_QUERY_PROPERTY, query, 48, 4144, true, answer, 4144, 0});
}

Bytes Text8(const std::string& text) { return Bytes(text.begin(), text.end()); }

void PutAta(Bytes& data, std::size_t offset, const std::string& text, std::size_t length) {
  std::string padded = text;
  padded.resize(length, ' ');
  for (std::size_t i = 0; i < length; i += 2) {
    data[offset + i] = static_cast<std::uint8_t>(padded[i + 1]);
    data[offset + i + 1] = static_cast<std::uint8_t>(padded[i]);
  }
}

// Every identifier a drive's answers may carry, and the same identifiers where no field table
// puts them: a serial inside the model string, the IDENTIFY world wide name in the other byte
// order in the device identification page, the EUI-64 in a Linux fact.
TEST(Anonymize, LeavesNoIdentifierOfAnyLayerInAnyForm) {
  const std::string serial = "SATA-DELTA-11", media = "MEDIA-SER-0042", vendorArea = "VSPEC-SN-77",
                    t10 = "TOLVEX SATA Delta T10-ID-31";
  const Bytes wwn{0x50, 0x00, 0xC5, 0x00, 0xD0, 0xD0, 0xD0, 0x11};  // as the designator holds it
  const Bytes eui{0x00, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0, 0xF0, 0x14};
  const Bytes nguid{0x6F, 0x1A, 0x0B, 0x44, 0x00, 0x00, 0x40, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x41};
  Capture capture = NewCapture("test", "0");
  capture.passThroughBits = 32;

  // ATA IDENTIFY through ATA PASS-THROUGH (12): serial, model holding the serial, world wide name
  // (words 108-111, each word little-endian), media serial, integrity word.
  Bytes identify(512, 0);
  PutAta(identify, 20, std::string(20 - serial.size(), ' ') + serial, 20);
  PutAta(identify, 54, serial + " Dsk", 40);
  for (std::size_t w = 0; w < 4; ++w) {
    identify[216 + 2 * w] = wwn[2 * w + 1];
    identify[216 + 2 * w + 1] = wwn[2 * w];
  }
  PutAta(identify, 352, media, 60);
  identify[510] = 0xA5;
  AddPassThrough(capture, {sat::kAtaPassThrough12, 0x08, 0x0E, 0, 1, 0, 0, 0, 0, ID_CMD, 0, 0}, identify);

  // Standard INQUIRY: the product holds the serial, the maker's area from byte 36 a serial of its own.
  Bytes inquiry(96, 0);
  std::memcpy(inquiry.data() + 8, "ATA     SATA-DELTA-11 DsD1.1", 28);
  std::memcpy(inquiry.data() + 36, vendorArea.data(), vendorArea.size());
  AddPassThrough(capture, {0x12, 0, 0, 0, 96, 0}, inquiry);

  // Device Identification page: a binary NAA designator, a T10 vendor identification and a
  // relative target port (no identity: kept).
  Bytes page{0x00, 0x83, 0x00, 0x00};
  page.insert(page.end(), {0x01, 0x03, 0x00, 0x08});
  page.insert(page.end(), wwn.begin(), wwn.end());
  page.insert(page.end(), {0x02, 0x01, 0x00, static_cast<std::uint8_t>(8 + t10.size())});
  for (char c : "ATA     " + t10) page.push_back(static_cast<std::uint8_t>(c));
  const Bytes port{0x61, 0x94, 0x00, 0x04, 0x00, 0x00, 0x00, 0x01};
  page.insert(page.end(), port.begin(), port.end());
  page[3] = static_cast<std::uint8_t>(page.size() - 4);
  AddPassThrough(capture, {0x12, 0x01, 0x83, 0, 255, 0}, page);

  // NVMe Identify Namespace: NGUID at 104, EUI64 at 120.
  Bytes ns(4096, 0);
  std::copy(nguid.begin(), nguid.end(), ns.begin() + 104);
  std::copy(eui.begin(), eui.end(), ns.begin() + 120);
  AddNvmeIdentify(capture, 0, ns);

  // Linux facts that hold identifiers: the by-id names (one of an identifier no answer carries)
  // and any other text.
  capture.facts.push_back({"byIdNames", 0, Fact::Value(std::string("ata-TOLVEX_SATA_Delta_" + serial +
                                                                   "\nwwn-0x5000c500d0d0d011\nnvme-eui.0011223344556677\n"))});
  capture.facts.push_back({"other", 0, Fact::Value(std::string("nvme-eui.00a0b0c0d0e0f014 " + serial))});
  capture.toText.push_back({Text8(serial + " Dsk"), FromUtf8(serial + " Dsk")});

  Anonymize(capture);
  const std::string file = WriteCapture(capture);
  for (const Bytes& id : {Text8(serial), Text8(media), Text8(vendorArea), Text8("T10-ID-31"), wwn, eui, nguid}) {
    Bytes swapped = id, shifted = id;
    for (std::size_t i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
    for (std::size_t i = 1; i + 1 < shifted.size(); i += 2) std::swap(shifted[i], shifted[i + 1]);
    for (const Bytes& form : {id, swapped, shifted}) {
      EXPECT_THAT(file, Not(HasSubstr(HexBytes(form))));
      EXPECT_THAT(file, Not(HasSubstr(std::string(form.begin(), form.end()))));
    }
  }
  for (const char* text : {"5000c500d0d0d011", "00a0b0c0d0e0f014", "0011223344556677", "TOLVEX_SATA"})
    EXPECT_THAT(file, Not(HasSubstr(text)));
  const std::string names = std::get<std::string>(*capture.facts[0].value);
  EXPECT_EQ(names.substr(0, 4), "ata-");
  EXPECT_NE(names.find("\nwwn-"), std::string::npos) << names;
  EXPECT_NE(names.find("\nnvme-"), std::string::npos) << names;
  EXPECT_EQ(names.size(), ("ata-TOLVEX_SATA_Delta_" + serial + "\nwwn-0x5000c500d0d0d011\nnvme-eui.0011223344556677\n").size());

  // What is no identifier stays, and every structure still holds.
  constexpr std::ptrdiff_t at = offsetof(PassThroughBuffers32, DataBuffer);
  const auto& identifyAfter = std::get<IoCall>(capture.calls[0]).output;
  EXPECT_EQ(std::accumulate(identifyAfter.begin() + at, identifyAfter.begin() + at + 512, 0u) % 256, 0u);
  const auto& pageAfter = std::get<IoCall>(capture.calls[2]).output;
  EXPECT_EQ(Bytes(pageAfter.end() - 8, pageAfter.end()), port);
  EXPECT_EQ(std::string(pageAfter.begin() + at + 20, pageAfter.begin() + at + 28), "ATA     ") << "the vendor stays";
  const auto& inquiryAfter = std::get<IoCall>(capture.calls[1]).output;
  EXPECT_EQ(std::string(inquiryAfter.begin() + at + 8, inquiryAfter.begin() + at + 16), "ATA     ");
  ASSERT_EQ(capture.toText.size(), 1u);
  EXPECT_EQ(ToUtf8(capture.toText[0].text), "ANON000000001 Dsk") << "the conversion follows its bytes";
  EXPECT_TRUE(ParseCapture(file).capture);
}

// An identifier that begins a longer one: where the longer stands, it is replaced whole, not the
// shorter with the longer one's end left after it.
TEST(Anonymize, AnIdentifierThatBeginsALongerOneLeavesNothingOfTheLonger) {
  Capture capture = NewCapture("test", "0");
  capture.passThroughBits = 32;
  const auto descriptor = sim::Descriptor(BusTypeSas, false, "V", "P", "R", "SER-0001-EXT");
  capture.calls.push_back(IoCall{1, IOCTL_STORAGE_QUERY_PROPERTY, Bytes(16, 0), 16, 512, true, descriptor,
                                 static_cast<std::uint32_t>(descriptor.size()), 0});
  AddPassThrough(capture, {0x12, 0x01, 0x80, 0, 64, 0}, Bytes{0x00, 0x80, 0x00, 8, 'S', 'E', 'R', '-', '0', '0', '0', '1'});
  const Bytes other = Text8("disk SER-0001-EXT, unit SER-0001.");
  capture.calls.push_back(IoCall{1, IOCTL_DISK_GET_DRIVE_GEOMETRY, std::nullopt, 0, 64, true, other,
                                 static_cast<std::uint32_t>(other.size()), 0});
  EXPECT_EQ(Anonymize(capture), 2);
  const Bytes& after = std::get<IoCall>(capture.calls[2]).output;
  EXPECT_EQ(std::string(after.begin(), after.end()), "disk ANON00000001, unit ANON0002.");
}

// A stranger's drives that answer thousands of device identification designators sharing a
// prefix, and answers full of that prefix: the search takes a step for each byte, not a comparison
// with each designator at every place the prefix stands (15,000 designators and 2 MiB of answers
// took 45 s).
TEST(Anonymize, ThousandsOfDesignatorsSharingAPrefixCostTimeInProportion) {
  constexpr int kPages = 1000, kPerPage = 15;
  Capture capture = NewCapture("test", "0");
  capture.passThroughBits = 32;
  std::string listed;
  for (int p = 0; p < kPages; ++p) {
    Bytes page{0x00, 0x83, 0x00, 0x00};
    for (int d = 0; d < kPerPage; ++d) {
      char value[13];
      std::snprintf(value, sizeof value, "PFX-%08d", p * kPerPage + d);
      page.insert(page.end(), {0x02, 0x00, 0x00, 12});  // ASCII, vendor specific
      page.insert(page.end(), value, value + 12);
      listed += value;
    }
    page[3] = static_cast<std::uint8_t>(page.size() - 4);
    AddPassThrough(capture, {0x12, 0x01, 0x83, 0, 255, 0}, page);
  }
  // Answers of a kind no table knows: the prefix over and over, and every designator in a row.
  std::string prefixes;
  while (prefixes.size() < (64u << 10)) prefixes += "PFX-";
  for (int i = 0; i <= 32; ++i) {
    const std::string& text = i < 32 ? prefixes : listed;
    capture.calls.push_back(IoCall{1, IOCTL_DISK_GET_DRIVE_GEOMETRY, std::nullopt, 0, 1u << 20, true, Text8(text),
                                   static_cast<std::uint32_t>(text.size()), 0});
  }

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Anonymize(capture), kPages * kPerPage);
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 5.0);
  const std::string file = WriteCapture(capture);
  EXPECT_THAT(file, Not(HasSubstr(HexBytes(Text8("PFX-0"))))) << "a designator left";
  const Bytes& rowAfter = std::get<IoCall>(capture.calls.back()).output;
  EXPECT_EQ(std::string(rowAfter.begin(), rowAfter.begin() + 24), "ANON00000001ANON00000002");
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
