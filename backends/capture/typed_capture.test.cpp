// The capture file of typed calls (format version 3): everything a capture holds survives the file
// exactly, the zeros at the end of a command's data are left out, and a file that is not a sound
// capture is refused with a message that names the problem and where it is.
#include "backends/capture/typed_capture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "backends/capture/capture_file.h"

namespace tolvex::capture::typed {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using json = nlohmann::ordered_json;

constexpr Handle kHandle = 0x7FFFFFFF0;  // a 64-bit process's handle

// A capture with every kind of call and entry, and the awkward values each may hold.
Capture Sample() {
  Capture capture = NewCapture("tolvex", "1.2.3");
  capture.calls.push_back(OpenCall{7, OpenPurpose::List, std::nullopt, 2, std::nullopt});
  capture.calls.push_back(OpenCall{0, OpenPurpose::Report, kHandle, 0, std::nullopt});
  capture.calls.push_back(GeometryCall{kHandle, GeometryAnswer{{-1, kFixedMedia, 255, 63, 4096}, false}, 0});
  capture.calls.push_back(GeometryCall{kHandle, std::nullopt, 21});
  capture.calls.push_back(
      DescriptorCall{kHandle, Descriptor{BusTypeSata, true, {Bytes{0xFF, 0x41}, std::nullopt, Bytes{}, Bytes{'S'}}}, 0});
  capture.calls.push_back(DeviceNumberCall{kHandle, 0xFFFFFFFFu, 0});
  ScsiResult scsi{CommandCategory::Sense, 31, 0x02, Bytes{0x70, 0, 0x05}, Bytes{0x00, 0x80, 0x00, 0x00}, 2};
  capture.calls.push_back(ScsiCall{kHandle, {Bytes{0x12, 0x01, 0x80, 0x00, 0x04, 0x00}, 4, 2}, scsi});
  AtaCommand ata{{0x01, 0x02, 0x03, 0x04, 0x05, 0xA0, 0xEC}, AtaRegisters{9, 8, 7, 6, 5, 4, 0}, AtaProtocol::NonData, 0, 3};
  capture.calls.push_back(AtaCall{kHandle, ata, {CommandCategory::TransportError, 1117, AtaRegisters{0x51, 0, 0, 0, 0, 0, 0x04}, {}}});
  NvmeAdminCommand nvme{0x06, NvmeAdminCommand::kDriveNamespace, {1, 0, 0, 0, 0, 0xFFFFFFFFu}, 4096};
  Bytes identify(4096, 0);
  identify[4] = 'N';
  capture.calls.push_back(NvmeCall{kHandle, nvme, {CommandCategory::Good, 0, 0x8000, 0x4002, identify, 1}});
  capture.calls.push_back(NvmeCall{kHandle, nvme, {CommandCategory::SystemError, 50, 0, 0, {}, std::nullopt}});
  capture.calls.push_back(CloseCall{kHandle, false, 6});
  capture.calls.push_back(NamesCall{0, DriveNames{"sd\xE9", {"ata-A\xFF", "wwn-0x5000"}, 18446744073709551615u}});
  capture.calls.push_back(NamesCall{1, DriveNames{}});
  capture.calls.push_back(MessageCall{2, "\xE9t\xE9\r\n", 0});
  capture.calls.push_back(MessageCall{0x20000001, std::nullopt, 317});
  capture.calls.push_back(OpenCall{8, OpenPurpose::List, std::nullopt, 1117, "/dev/sd\xE9: Input/output error"});
  capture.toText.push_back({Bytes{0x41, 0x00, 0x82}, Text{u'A', u'\0', u'\u201A'}});
  capture.fromText.push_back({Bytes{0x3F}, u"\u4E00"});
  capture.numbers.push_back({931.51328277587890625, u"931,51"});
  capture.facts.push_back({"kernelName", 0, Fact::Value(std::string("sda"))});
  capture.facts.push_back({"trueSizeBytes", 1, std::nullopt});
  return capture;
}

TEST(TypedCaptureFile, KeepsEveryValueExactly) {
  const Capture sample = Sample();
  const std::string text = WriteCapture(sample);
  LoadResult loaded = ParseCapture(text);
  ASSERT_TRUE(loaded.typed) << loaded.error;
  EXPECT_FALSE(loaded.capture);
  const Capture& back = *loaded.typed;
  EXPECT_EQ(WriteCapture(back), text);
  EXPECT_THAT(text, HasSubstr("\"version\": 3"));
  EXPECT_THAT(text, Not(HasSubstr("Bits"))) << "no process or record width";

  EXPECT_EQ(back.programVersion, "1.2.3");
  EXPECT_EQ(back.date, sample.date);
  ASSERT_EQ(back.calls.size(), sample.calls.size());
  EXPECT_FALSE(std::get<OpenCall>(back.calls[0]).handle.has_value());
  EXPECT_EQ(std::get<OpenCall>(back.calls[0]).lastError, 2u);
  EXPECT_EQ(std::get<OpenCall>(back.calls[1]).handle, kHandle);
  EXPECT_EQ(std::get<OpenCall>(back.calls[1]).purpose, OpenPurpose::Report);
  EXPECT_EQ(std::get<GeometryCall>(back.calls[2]).answer->geometry.cylinders, -1);
  EXPECT_FALSE(std::get<GeometryCall>(back.calls[2]).answer->complete);
  EXPECT_EQ(std::get<GeometryCall>(back.calls[3]).lastError, 21u);
  const auto& descriptor = *std::get<DescriptorCall>(back.calls[4]).answer;
  EXPECT_TRUE(descriptor.removable);
  EXPECT_EQ(descriptor.strings[0], (Bytes{0xFF, 0x41}));
  EXPECT_FALSE(descriptor.strings[1].has_value()) << "no string is not an empty one";
  EXPECT_EQ(descriptor.strings[2], Bytes{});
  EXPECT_EQ(std::get<DeviceNumberCall>(back.calls[5]).answer, 0xFFFFFFFFu);
  const auto& scsi = std::get<ScsiCall>(back.calls[6]);
  EXPECT_EQ(scsi.command.cdb, (Bytes{0x12, 0x01, 0x80, 0x00, 0x04, 0x00}));
  EXPECT_EQ(scsi.result.category, CommandCategory::Sense);
  EXPECT_EQ(scsi.result.sense, (Bytes{0x70, 0, 0x05}));
  EXPECT_EQ(scsi.result.data, (Bytes{0x00, 0x80})) << "the zeros at the end are left out";
  EXPECT_EQ(scsi.result.transferred, 2u);
  const auto& ata = std::get<AtaCall>(back.calls[7]);
  EXPECT_EQ(ata.command.previous->features, 9);
  EXPECT_EQ(ata.command.protocol, AtaProtocol::NonData);
  EXPECT_EQ(ata.command.driveNumber, 3);
  EXPECT_EQ(ata.result.registersOut->command, 0x04);
  EXPECT_EQ(ata.result.systemError, 1117u);
  const auto& nvme = std::get<NvmeCall>(back.calls[8]);
  EXPECT_EQ(nvme.command.cdw[5], 0xFFFFFFFFu);
  EXPECT_EQ(nvme.result.data, (Bytes{0, 0, 0, 0, 'N'}));
  EXPECT_EQ(nvme.result.namespaceId, 1u);
  EXPECT_TRUE(std::get<NvmeCall>(back.calls[9]).result.data.empty()) << "no data stays none";
  EXPECT_EQ(std::get<CloseCall>(back.calls[10]).lastError, 6u);
  const auto& names = std::get<NamesCall>(back.calls[11]).names;
  EXPECT_EQ(names.kernelName, "sd\xE9");
  EXPECT_EQ(names.byId, (std::vector<std::string>{"ata-A\xFF", "wwn-0x5000"}));
  EXPECT_EQ(names.trueSizeBytes, 18446744073709551615u);
  EXPECT_FALSE(std::get<NamesCall>(back.calls[12]).names.kernelName.has_value());
  EXPECT_EQ(std::get<MessageCall>(back.calls[13]).text, "\xE9t\xE9\r\n");
  EXPECT_FALSE(std::get<MessageCall>(back.calls[14]).text.has_value());
  EXPECT_FALSE(std::get<OpenCall>(back.calls[0]).reason.has_value()) << "no reason stays none";
  EXPECT_EQ(std::get<OpenCall>(back.calls[15]).reason, "/dev/sd\xE9: Input/output error");
  EXPECT_EQ(back.toText[0].text, (Text{u'A', u'\0', u'\u201A'}));
  EXPECT_EQ(back.numbers[0].value, 931.51328277587890625);
  EXPECT_FALSE(back.facts[1].value.has_value());
}

// The sample's JSON with one change made to it.
std::string Changed(const std::function<void(json&)>& change) {
  json j = json::parse(WriteCapture(Sample()));
  change(j);
  return j.dump(1);
}

TEST(TypedCaptureFile, RefusesWhatIsNoSoundCapture) {
  const struct {
    const char* what;
    std::string text;
    const char* message;
  } cases[] = {
      {"another version", Changed([](json& j) { j["version"] = 2; }), "capture format version 2 is not supported"},
      {"a call on a handle never opened", Changed([](json& j) { j["calls"][2]["handle"] = 99; }),
       "calls[2].handle: 99 is no handle an open before it returned"},
      {"a call after its handle's close", Changed([](json& j) { j["calls"].push_back(j["calls"][5]); }),
       "calls[16].handle: 34359738352 is no handle"},
      {"a failed open's handle used", Changed([](json& j) { j["calls"][1]["handle"] = nullptr; }),
       "calls[2].handle: 34359738352 is no handle"},
      {"an unknown category", Changed([](json& j) { j["calls"][6]["result"]["category"] = "fine"; }),
       "calls[6].result.category: unknown category \"fine\""},
      {"an unknown call", Changed([](json& j) { j["calls"][5]["call"] = "DeviceIoControl"; }),
       "calls[5].call: unknown call \"DeviceIoControl\""},
      {"an unknown purpose", Changed([](json& j) { j["calls"][1]["purpose"] = "write"; }),
       "calls[1].purpose: unknown purpose \"write\""},
      {"a huge SCSI length", Changed([](json& j) { j["calls"][6]["command"]["dataInLength"] = 4294967295u; }),
       "calls[6].command.dataInLength: expected a length of at most 65536"},
      {"more ATA blocks than a replay gives", Changed([](json& j) { j["calls"][7]["command"]["dataBlocks"] = 8388609; }),
       "calls[7].command.dataBlocks: expected a length of at most 128"},
      {"a huge NVMe length", Changed([](json& j) { j["calls"][8]["command"]["dataLength"] = 65537; }),
       "calls[8].command.dataLength: expected a length of at most 65536"},
      {"more data than the command asked for", Changed([](json& j) { j["calls"][6]["result"]["data"] = "0080000000"; }),
       "calls[6].result.data: 5 bytes, more than the 4 it may hold"},
      {"more NVMe data than asked for", Changed([](json& j) { j["calls"][8]["result"]["data"] = std::string(8194, '0'); }),
       "calls[8].result.data: 4097 bytes, more than the 4096"},
      {"a count past the command's length", Changed([](json& j) { j["calls"][6]["result"]["transferred"] = 5; }),
       "calls[6].result.transferred: expected a length of at most 4"},
      {"a CDB longer than any", Changed([](json& j) { j["calls"][6]["command"]["cdb"] = std::string(34, '0'); }),
       "calls[6].command.cdb: 17 bytes, more than the 16"},
      {"an empty CDB", Changed([](json& j) { j["calls"][6]["command"]["cdb"] = ""; }), "calls[6].command.cdb: a CDB of no bytes"},
      {"more sense than any", Changed([](json& j) { j["calls"][6]["result"]["sense"] = std::string(512, '0'); }),
       "calls[6].result.sense: 256 bytes, more than the 255"},
      {"a register past a byte", Changed([](json& j) { j["calls"][7]["command"]["registers"]["command"] = 256; }),
       "calls[7].command.registers.command: expected a byte"},
      {"hexadecimal of odd length", Changed([](json& j) { j["calls"][4]["answer"]["vendor"] = "ff4"; }),
       "calls[4].answer.vendor: hexadecimal bytes of odd length"},
      {"a wide character in a narrow text", Changed([](json& j) { j["calls"][13]["text"] = "\u4E00"; }),
       "calls[13].text: a narrow string holds only characters U+0000 to U+00FF"},
      {"a negative drive", Changed([](json& j) { j["calls"][1]["drive"] = -1; }), "calls[1].drive: expected a drive index"},
      {"a missing answer member", Changed([](json& j) { j["calls"][6].erase("result"); }), "calls[6].result: missing"},
      {"a result that is no object", Changed([](json& j) { j["calls"][8]["result"] = 1; }),
       "calls[8].result: expected an object"},
      {"geometry past 32 bits", Changed([](json& j) { j["calls"][2]["answer"]["bytesPerSector"] = 4294967296; }),
       "calls[2].answer.bytesPerSector: expected a signed 32-bit number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const LoadResult loaded = ParseCapture(c.text);
    EXPECT_FALSE(loaded.typed);
    EXPECT_FALSE(loaded.capture);
    EXPECT_THAT(loaded.error, HasSubstr(c.message));
    EXPECT_LE(loaded.error.size(), 203u);
  }
}

}  // namespace
}  // namespace tolvex::capture::typed
