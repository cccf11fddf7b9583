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
#include "backends/capture/typed_recording.h"
#include "backends/capture/typed_replay.h"
#include "protocol/ata.h"
#include "protocol/nvme.h"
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
    sim::Answer(signedDisk, sim::SmartIdentify(), SignedIdentify("Signed Disk", "ALPHA0001"));
    sim::Answer(signedDisk, sim::SatIdentify(), SignedIdentify("Signed Disk", "ALPHA0001"));
    rig.storage.SetDrive(0, signedDisk);
    rig.storage.SetDrive(1, sim::SataDisk("Plain Disk", "BETA00002", "F1", 1, kDisk));
    rig.storage.SetDrive(2, sim::UsbDrive(true, "Kingdom", "Flash Stick", "1.00", "USBREM03", kDisk));
  }
};

typed::Capture RecordMachine(std::vector<std::vector<Text>>& shown) {
  Machine machine;
  typed::Recording recording(machine.rig.platform, "test", "0");
  shown = Reports(recording.platform());
  return recording.Result({});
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
  typed::Capture capture = RecordMachine(original);
  // Each serial stands in the descriptor and, on the SATA disks, in both IDENTIFY answers.
  EXPECT_EQ(Anonymize(capture), 7);
  EXPECT_TRUE(capture.anonymized);
  const std::string file = typed::WriteCapture(capture);
  for (const std::string serial : {"ALPHA0001", "BETA00002", "USBREM03"}) {
    EXPECT_THAT(file, Not(HasSubstr(serial)));
    EXPECT_THAT(file, Not(HasSubstr(HexBytes(Bytes(serial.begin(), serial.end())))));
    const Bytes raw = RawSerialField(serial);
    EXPECT_THAT(file, Not(HasSubstr(HexBytes(raw))));
    EXPECT_THAT(file, Not(HasSubstr(std::string(raw.begin(), raw.end()))));
  }

  LoadResult loaded = ParseCapture(file);
  ASSERT_TRUE(loaded.typed) << loaded.error;
  typed::Replay replay(std::move(*loaded.typed));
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
  typed::Capture capture = RecordMachine(shown);
  Anonymize(capture);
  std::vector<Bytes> identify;  // from the ATA commands, in drive order
  for (const typed::Call& call : capture.calls)
    if (const auto* ata = std::get_if<typed::AtaCall>(&call)) identify.push_back(ata->result.data);
  ASSERT_EQ(identify.size(), 2u);
  EXPECT_EQ(identify[0][510], 0xA5);
  EXPECT_EQ(std::accumulate(identify[0].begin(), identify[0].end(), 0u) % 256, 0u);
  EXPECT_EQ(identify[1][510], 0);
  EXPECT_EQ(identify[1][511], 0) << "no integrity word to keep";
}

// A capture that holds drive 0's open, for calls made on handle 1.
typed::Capture OpenedCapture() {
  typed::Capture capture = typed::NewCapture("test", "0");
  capture.calls.push_back(typed::OpenCall{0, OpenPurpose::Report, 1, 0, std::nullopt});
  return capture;
}

// A SCSI command of `cdb` for `length` bytes that came back good with `data`.
void AddScsi(typed::Capture& capture, std::initializer_list<std::uint8_t> cdb, std::uint32_t length, Bytes data) {
  ScsiResult result;
  result.category = CommandCategory::Good;
  result.transferred = static_cast<std::uint32_t>(data.size());
  data.resize(length, 0);
  result.data = std::move(data);
  capture.calls.push_back(typed::ScsiCall{1, ScsiCommand{Bytes(cdb), length}, result});
}

void AddNvmeIdentify(typed::Capture& capture, std::uint32_t cns, Bytes data) {
  NvmeAdminCommand command;
  command.opcode = nvme::kAdminIdentify;
  command.cdw[0] = cns;
  command.dataLength = 4096;
  NvmeResult result;
  result.category = CommandCategory::Good;
  data.resize(4096, 0);
  result.data = std::move(data);
  capture.calls.push_back(typed::NvmeCall{1, command, result});
}

Bytes Text8(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Answers the program itself does not ask for, as another tool's capture might hold them.
TEST(Anonymize, ReplacesTheInquirySerialPageAndTheNvmeControllerSerial) {
  typed::Capture capture = OpenedCapture();
  // INQUIRY, EVPD, page 0x80 for 64 bytes: the serial right-aligned in ten bytes.
  AddScsi(capture, {0x12, 0x01, 0x80, 0, 64, 0}, 64, Text8(std::string("\0\x80\0\x0a  VPD-SER1", 14)));
  // NVMe Identify Controller: the serial 4 bytes into the data, the model after it.
  Bytes controller(24 + 14, 0);
  std::memcpy(controller.data() + 4, "NVME-BETA-02        ", 20);
  std::memcpy(controller.data() + 24, "QEMU NVMe Ctrl", 14);
  AddNvmeIdentify(capture, 1, controller);
  // A descriptor whose serial is only blanks names nothing.
  Descriptor blank{BusTypeSas, false, {Text8("V"), Text8("P"), Text8("R"), Text8("    ")}};
  capture.calls.push_back(typed::DescriptorCall{1, blank, 0});

  EXPECT_EQ(Anonymize(capture), 2);
  const Bytes& vpd = std::get<typed::ScsiCall>(capture.calls[1]).result.data;
  ASSERT_EQ(vpd.size(), 64u);
  EXPECT_EQ(std::string(vpd.begin() + 4, vpd.begin() + 14), "  ANON0001");
  EXPECT_EQ(vpd[3], 10) << "the page length stays";
  const Bytes& nvme = std::get<typed::NvmeCall>(capture.calls[2]).result.data;
  EXPECT_EQ(std::string(nvme.begin() + 4, nvme.begin() + 24), "ANON00000002        ");
  EXPECT_EQ(std::string(nvme.begin() + 24, nvme.begin() + 38), "QEMU NVMe Ctrl");
  EXPECT_EQ(std::get<typed::DescriptorCall>(capture.calls[3]).answer->strings[3], Text8("    "));
}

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
// order in the device identification page, the EUI-64 in the system's names and a Linux fact.
TEST(Anonymize, LeavesNoIdentifierOfAnyLayerInAnyForm) {
  const std::string serial = "SATA-DELTA-11", media = "MEDIA-SER-0042", vendorArea = "VSPEC-SN-77",
                    t10 = "TOLVEX SATA Delta T10-ID-31";
  const Bytes wwn{0x50, 0x00, 0xC5, 0x00, 0xD0, 0xD0, 0xD0, 0x11};  // as the designator holds it
  const Bytes eui{0x00, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0, 0xF0, 0x14};
  const Bytes nguid{0x6F, 0x1A, 0x0B, 0x44, 0x00, 0x00, 0x40, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x41};
  typed::Capture capture = OpenedCapture();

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
  AddScsi(capture, {sat::kAtaPassThrough12, 0x08, 0x0E, 0, 1, 0, 0, 0, 0, ata::kIdentifyDevice, 0, 0}, 512, identify);

  // Standard INQUIRY: the product holds the serial, the maker's area from byte 36 a serial of its own.
  Bytes inquiry(96, 0);
  std::memcpy(inquiry.data() + 8, "ATA     SATA-DELTA-11 DsD1.1", 28);
  std::memcpy(inquiry.data() + 36, vendorArea.data(), vendorArea.size());
  AddScsi(capture, {0x12, 0, 0, 0, 192, 0}, 192, inquiry);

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
  const std::size_t pageSize = page.size();
  AddScsi(capture, {0x12, 0x01, 0x83, 0, 255, 0}, 255, page);

  // NVMe Identify Namespace: NGUID at 104, EUI64 at 120.
  Bytes ns(4096, 0);
  std::copy(nguid.begin(), nguid.end(), ns.begin() + 104);
  std::copy(eui.begin(), eui.end(), ns.begin() + 120);
  AddNvmeIdentify(capture, 0, ns);

  // The system's names and the Linux facts that hold identifiers: the by-id names (one of an
  // identifier no answer carries) and any other text.
  const std::vector<std::string> byId = {"ata-TOLVEX_SATA_Delta_" + serial, "wwn-0x5000c500d0d0d011",
                                         "nvme-eui.0011223344556677"};
  capture.calls.push_back(typed::NamesCall{0, DriveNames{"sda", byId, 1000204886016u}});
  capture.facts.push_back({"byIdNames", 0, Fact::Value(byId[0] + "\n" + byId[1] + "\n" + byId[2] + "\n")});
  capture.facts.push_back({"other", 0, Fact::Value(std::string("nvme-eui.00a0b0c0d0e0f014 " + serial))});
  capture.toText.push_back({Text8(serial + " Dsk"), FromUtf8(serial + " Dsk")});

  Anonymize(capture);
  const std::string file = typed::WriteCapture(capture);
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
  const auto& names = std::get<typed::NamesCall>(capture.calls[5]).names;
  ASSERT_EQ(names.byId.size(), byId.size());
  for (std::size_t i = 0; i < byId.size(); ++i) {
    EXPECT_EQ(names.byId[i].size(), byId[i].size());
    EXPECT_EQ(names.byId[i].substr(0, byId[i].find('-') + 1), byId[i].substr(0, byId[i].find('-') + 1)) << "the kind stays";
  }
  EXPECT_EQ(names.kernelName, "sda");
  const std::string facts = std::get<std::string>(*capture.facts[0].value);
  EXPECT_EQ(facts, names.byId[0] + "\n" + names.byId[1] + "\n" + names.byId[2] + "\n") << "the same placeholders";

  // What is no identifier stays, and every structure still holds.
  const Bytes& identifyAfter = std::get<typed::ScsiCall>(capture.calls[1]).result.data;
  EXPECT_EQ(std::accumulate(identifyAfter.begin(), identifyAfter.begin() + 512, 0u) % 256, 0u);
  const Bytes& pageAfter = std::get<typed::ScsiCall>(capture.calls[3]).result.data;
  EXPECT_EQ(Bytes(pageAfter.begin() + static_cast<std::ptrdiff_t>(pageSize) - 8,
                  pageAfter.begin() + static_cast<std::ptrdiff_t>(pageSize)), port);
  EXPECT_EQ(std::string(pageAfter.begin() + 20, pageAfter.begin() + 28), "ATA     ") << "the vendor stays";
  const Bytes& inquiryAfter = std::get<typed::ScsiCall>(capture.calls[2]).result.data;
  EXPECT_EQ(std::string(inquiryAfter.begin() + 8, inquiryAfter.begin() + 16), "ATA     ");
  ASSERT_EQ(capture.toText.size(), 1u);
  EXPECT_EQ(ToUtf8(capture.toText[0].text), "ANON000000001 Dsk") << "the conversion follows its bytes";
  EXPECT_TRUE(ParseCapture(file).typed) << ParseCapture(file).error;
}

// A capture read back from its file holds the IDENTIFY data without the zeros at its end: the
// integrity word is still made right where the drive set its signature.
TEST(Anonymize, RecomputesTheIntegrityWordOfDataReadBackWithoutItsLastZeros) {
  typed::Capture capture = OpenedCapture();
  Bytes identify(512, 0);
  PutAta(identify, 20, "         ZETA0000005", 20);
  identify[510] = 0xA5;
  // A spare byte that makes the checksum byte 0, which the file leaves out.
  identify[200] = static_cast<std::uint8_t>((256 - std::accumulate(identify.begin(), identify.begin() + 511, 0u) % 256) % 256);
  ASSERT_EQ(std::accumulate(identify.begin(), identify.end(), 0u) % 256, 0u);
  AtaCommand command;
  command.registers.command = ata::kIdentifyDevice;
  command.dataBlocks = 1;
  AtaResult result;
  result.category = CommandCategory::Good;
  result.data = identify;
  capture.calls.push_back(typed::AtaCall{1, command, result});
  LoadResult loaded = ParseCapture(typed::WriteCapture(capture));
  ASSERT_TRUE(loaded.typed) << loaded.error;
  ASSERT_EQ(std::get<typed::AtaCall>(loaded.typed->calls[1]).result.data.size(), 511u);
  Anonymize(*loaded.typed);
  const Bytes& after = std::get<typed::AtaCall>(loaded.typed->calls[1]).result.data;
  ASSERT_EQ(after.size(), 512u);
  EXPECT_EQ(std::accumulate(after.begin(), after.end(), 0u) % 256, 0u);
  EXPECT_EQ(after[510], 0xA5);
}

// An identifier that begins a longer one: where the longer stands, it is replaced whole, not the
// shorter with the longer one's end left after it.
TEST(Anonymize, AnIdentifierThatBeginsALongerOneLeavesNothingOfTheLonger) {
  typed::Capture capture = OpenedCapture();
  Descriptor descriptor;
  descriptor.busType = BusTypeSas;
  descriptor.strings[3] = Text8("SER-0001-EXT");
  capture.calls.push_back(typed::DescriptorCall{1, descriptor, 0});
  AddScsi(capture, {0x12, 0x01, 0x80, 0, 64, 0}, 64, Bytes{0x00, 0x80, 0x00, 8, 'S', 'E', 'R', '-', '0', '0', '0', '1'});
  // An answer of a kind no table knows, holding both.
  AddScsi(capture, {0x12, 0x01, 0xC0, 0, 64, 0}, 64, Text8("disk SER-0001-EXT, unit SER-0001."));
  EXPECT_EQ(Anonymize(capture), 2);
  const Bytes& after = std::get<typed::ScsiCall>(capture.calls.back()).result.data;
  EXPECT_EQ(std::string(after.begin(), after.begin() + 33), "disk ANON00000001, unit ANON0002.");
}

// A stranger's drives that answer thousands of device identification designators sharing a
// prefix, and answers full of that prefix: the search takes a step for each byte, not a comparison
// with each designator at every place the prefix stands (15,000 designators and 2 MiB of answers
// took 45 s).
TEST(Anonymize, ThousandsOfDesignatorsSharingAPrefixCostTimeInProportion) {
  constexpr int kPages = 1000, kPerPage = 15;
  typed::Capture capture = OpenedCapture();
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
    AddScsi(capture, {0x12, 0x01, 0x83, 0, 255, 0}, 255, page);
  }
  // Answers of a kind no table knows: the prefix over and over, and every designator in a row.
  std::string prefixes;
  while (prefixes.size() < (64u << 10)) prefixes += "PFX-";
  for (int i = 0; i <= 32; ++i) {
    const std::string& text = i < 32 ? prefixes : listed;
    const auto length = static_cast<std::uint32_t>(text.size());
    AddScsi(capture, {0x12, 0x01, 0xC0, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length), 0},
            length, Text8(text));
  }

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Anonymize(capture), kPages * kPerPage);
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 5.0);
  const std::string file = typed::WriteCapture(capture);
  EXPECT_THAT(file, Not(HasSubstr(HexBytes(Text8("PFX-0"))))) << "a designator left";
  const Bytes& rowAfter = std::get<typed::ScsiCall>(capture.calls.back()).result.data;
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
