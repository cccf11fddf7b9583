// Runs inside the emulated machine (tests/machine/guest.sh copies it in): the tolvex program
// itself, run as a user would, on the emulated drives, checked against what the emulated hardware
// was configured with. $TOLVEX names the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "frontends/terminal/document_check.h"
#include "text/visible_text.h"
#include "display/display.h"
#include "text/portable_text.h"
#include "text/utf8.h"
#include "testing/run_program.h"

namespace tolvex::cli {
namespace {

using json = nlohmann::json;

// Strips blanks only, so tabs and NULs stay. A string that is empty or all blanks gives an empty
// one. For "  G1 " the first kept index is 2 and the last 3, which makes a length of 2.
std::string Trim(std::string s) {
  const auto first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// Two digits make one byte: "4731" gives 0x47, 0x31. An odd last digit is dropped, and std::stoi
// throws on a pair that doesn't start with a hex digit.
std::vector<std::uint8_t> FromHex(const std::string& hex) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

// Runs the program three times for the whole suite, not once per test; the tests then read the
// shared results and must not change them. Tests that need other arguments run the program
// themselves.
class TolvexInGuest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    list_ = new ProgramOutput(RunTolvexProgram(""));
    allText_ = new ProgramOutput(RunTolvexProgram("--all"));
    allJson_ = new ProgramOutput(RunTolvexProgram("--all --json"));
    // Throws if the output is not JSON, so the map below is only built from a document that
    // parsed.
    doc_ = new json(json::parse(allJson_->out));
    bySerial_ = new std::map<std::string, json>;
    for (const json& drive : (*doc_)["drives"]) {
      // Serials are trimmed so that tests can look a drive up by its bare serial, whatever its
      // padding. A drive without one is filed under "?" and its path, which keeps several such
      // drives apart; two drives with equal serials would leave only the later one.
      const json& serial = drive["report"]["serial"];
      (*bySerial_)[serial.is_null() ? "?" + drive["path"].get<std::string>()
                                    : Trim(serial["text"].get<std::string>())] = drive["report"];
    }
  }
  // An unknown serial throws, which GoogleTest reports as a failure of the calling test with the
  // serial in the message. The reference stays good because the map doesn't change after set-up.
  static const json& Report(const std::string& serial) {
    const auto it = bySerial_->find(serial);
    if (it == bySerial_->end()) throw std::runtime_error("no drive with serial " + serial);
    return it->second;
  }
  // A null field becomes "(null)", so a comparison fails readably instead of throwing. Inside the
  // fixture this name hides the type tolvex::Text, which must therefore be written in full there.
  static std::string Text(const json& field) { return field.is_null() ? "(null)" : field["text"].get<std::string>(); }

  static inline ProgramOutput* list_ = nullptr;
  static inline ProgramOutput* allText_ = nullptr;
  static inline ProgramOutput* allJson_ = nullptr;
  static inline json* doc_ = nullptr;
  static inline std::map<std::string, json>* bySerial_ = nullptr;
};

TEST_F(TolvexInGuest, ListsEveryEmulatedDrive) {
  EXPECT_EQ(list_->status, 0) << list_->err;
  EXPECT_EQ(list_->err, "");
  // 1 GiB images: 130 whole cylinders of 255 x 63 sectors, 0.9958 GB of 2^30 bytes; each line ends
  // with the drive's device node, in the kernel's natural order of the five disks.
  EXPECT_EQ(list_->Lines(), (std::vector<std::string>{
                                "\\\\.\\PHYSICALDRIVE0 : 1.00GB  /dev/nvme0n1", "\\\\.\\PHYSICALDRIVE1 : 1.00GB  /dev/sda",
                                "\\\\.\\PHYSICALDRIVE2 : 1.00GB  /dev/sdb", "\\\\.\\PHYSICALDRIVE3 : 1.00GB  /dev/sdc",
                                "\\\\.\\PHYSICALDRIVE4 : 1.00GB  /dev/sdd"}));
}

// The guest has no schema validator; the keys and their order it checks here, against the schema
// built into this program.
TEST_F(TolvexInGuest, JsonKeysAreTheSchemasInItsOrder) {
  const auto document = nlohmann::ordered_json::parse(allJson_->out);
  EXPECT_EQ(KeyOrderFaults(document), std::vector<std::string>{});
  EXPECT_EQ(document["formatVersion"], 4);
}

TEST_F(TolvexInGuest, JsonGivesEveryDriveItsSizes) {
  EXPECT_EQ(allJson_->status, 0) << allJson_->err;
  EXPECT_EQ(allJson_->err, "");
  EXPECT_EQ((*doc_)["messages"], json::array());
  const std::vector<std::string> lines = list_->Lines();
  // Fatal on purpose: the loop indexes five drives, and a shorter array must not be read past its
  // end.
  ASSERT_EQ((*doc_)["drives"].size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    const json& drive = (*doc_)["drives"][i];
    SCOPED_TRACE(drive.dump());
    EXPECT_EQ(drive["index"], i);
    EXPECT_EQ(drive["path"], "\\\\.\\PHYSICALDRIVE" + std::to_string(i));
    EXPECT_TRUE(drive["kernelName"].is_string());
    // Ties the two outputs together: a line of the plain list is the JSON's listLine, two blanks
    // and the device path.
    EXPECT_EQ(lines.at(i), drive["listLine"].get<std::string>() + "  " + drive["devicePath"].get<std::string>());
    EXPECT_EQ(drive["devicePath"], "/dev/" + drive["kernelName"].get<std::string>());
    EXPECT_TRUE(drive["identity"].is_object());
    EXPECT_EQ(drive["sizeBytes"], 130LL * 255 * 63 * 512);
    EXPECT_EQ(drive["sizeText"], "1.00GB");
    const json& report = drive["report"];
    EXPECT_EQ(report["opened"], true);
    EXPECT_EQ(report["geometry"]["cylinders"], 130);
    EXPECT_EQ(report["geometry"]["bytesPerSector"], 512);
    // The same 130 x 255 x 63 x 512 bytes as sizeBytes; divided by 2^20 they give 1019.75.
    EXPECT_EQ(report["capacityBytes"], 1069286400);
    EXPECT_EQ(report["capacityText"], "1019.75 MB");
    // The full 2^30 bytes of the image, 4455424 more than the geometry covers. That rest is less
    // than one cylinder of 8225280 bytes, so whole cylinders leave it out.
    EXPECT_EQ(report["trueSizeBytes"], 1073741824);
    EXPECT_EQ(report["descriptorRead"], true);
    EXPECT_EQ(report["closeFailed"], false);
  }
}

TEST_F(TolvexInGuest, SataDiskThroughBothAtaProbes) {
  const json& r = Report("ALPHA0001");
  EXPECT_EQ(r["busType"], 11);
  EXPECT_EQ(r["busTypeName"], "Sata");
  EXPECT_EQ(r["removable"], false);
  EXPECT_EQ(r["vendor"], nullptr);
  EXPECT_EQ(Text(r["product"]), "QEMU SATA Disk Alpha");
  EXPECT_EQ(Text(r["revision"]), "A1.0");
  for (const char* probe : {"ata", "enclosure"}) {
    SCOPED_TRACE(probe);
    const json& p = r["probes"][probe];
    // Has to stop the test here: "fields" is null unless the outcome is "printed", and the lookups
    // below need an object.
    ASSERT_EQ(p["outcome"], "printed");
    EXPECT_EQ(Text(p["fields"]["model"]), "QEMU SATA Disk Alpha");
    EXPECT_EQ(Text(p["fields"]["serial"]), "ALPHA0001");
    EXPECT_EQ(Text(p["fields"]["firmware"]), "A1.0");
    // The exact bytes: ATA order, each pair of characters exchanged, blank padded to 40.
    EXPECT_EQ(p["fields"]["model"]["hex"].get<std::string>().substr(0, 8), "4551554d");  // "EQUM"
    EXPECT_EQ(p["fields"]["model"]["hex"].get<std::string>().size(), 80u);
  }
  const json& inquiry = r["probes"]["inquiry"];
  ASSERT_EQ(inquiry["outcome"], "printed");
  // Inquiry texts keep their padding, unlike the ATA ones. The product holds 16 characters, so
  // "QEMU SATA Disk Alpha" ends after its first A.
  EXPECT_EQ(Text(inquiry["fields"]["vendor"]), "ATA     ");
  EXPECT_EQ(Text(inquiry["fields"]["product"]), "QEMU SATA Disk A");
}

TEST_F(TolvexInGuest, NvmeDiskModelAndSerial) {
  const json& r = Report("NVME-BETA-02");
  EXPECT_EQ(r["busType"], 17);
  EXPECT_EQ(r["busTypeName"], "Nvme");
  EXPECT_EQ(r["removable"], false);
  EXPECT_EQ(Text(r["product"]), "QEMU NVMe Ctrl");
  EXPECT_EQ(r["probes"]["ata"]["outcome"], "failed");
  // "error" comes with a number in errorCode, whereas "failed" leaves that null.
  EXPECT_EQ(r["probes"]["enclosure"]["outcome"], "error");
  const json& inquiry = r["probes"]["inquiry"];
  ASSERT_EQ(inquiry["outcome"], "printed");
  EXPECT_EQ(Text(inquiry["fields"]["product"]), "QEMU NVMe Ctrl  ");
}

// Both drives report bus type 7, and the removable flag decides: the removable one gets only the
// inquiry probe, the fixed one only the enclosure probe.
TEST_F(TolvexInGuest, UsbDrivesGetTheProbeOfTheirKind) {
  const json& removable = Report("USBREM03");
  EXPECT_EQ(removable["busType"], 7);
  EXPECT_EQ(removable["removable"], true);
  EXPECT_EQ(removable["probes"]["ata"]["outcome"], "not-run");
  EXPECT_EQ(removable["probes"]["enclosure"]["outcome"], "not-run");
  ASSERT_EQ(removable["probes"]["inquiry"]["outcome"], "printed");
  EXPECT_EQ(Text(removable["probes"]["inquiry"]["fields"]["vendor"]), "QEMU    ");
  EXPECT_EQ(Text(removable["probes"]["inquiry"]["fields"]["product"]), "QEMU HARDDISK   ");

  const json& fixed = Report("USBFIX04");
  EXPECT_EQ(fixed["busType"], 7);
  EXPECT_EQ(fixed["removable"], false);
  EXPECT_EQ(fixed["probes"]["ata"]["outcome"], "not-run");
  EXPECT_EQ(fixed["probes"]["inquiry"]["outcome"], "not-run");
  const std::string enclosure = fixed["probes"]["enclosure"]["outcome"];
  // Either result passes, since both show that the probe ran; "not-run" and "failed" don't.
  EXPECT_TRUE(enclosure == "printed" || enclosure == "error") << enclosure;
}

TEST_F(TolvexInGuest, ScsiDiskInquiryStrings) {
  const json& r = Report("SCSI-GAMMA-05");
  EXPECT_EQ(r["busType"], 1);
  EXPECT_EQ(r["removable"], false);
  // The descriptor's strings are compared trimmed, so their padding is left open; the inquiry
  // fields below are compared with their blanks.
  EXPECT_EQ(Trim(Text(r["vendor"])), "ACME");
  EXPECT_EQ(Trim(Text(r["product"])), "ScsiDisk Gamma");
  EXPECT_EQ(Trim(Text(r["revision"])), "G1");
  EXPECT_EQ(r["probes"]["ata"]["outcome"], "failed");
  EXPECT_EQ(r["probes"]["enclosure"]["outcome"], "error");
  const json& inquiry = r["probes"]["inquiry"];
  ASSERT_EQ(inquiry["outcome"], "printed");
  EXPECT_EQ(inquiry["fields"]["vendor"]["hex"], "41434d4520202020");  // "ACME    "
  EXPECT_EQ(Text(inquiry["fields"]["product"]), "ScsiDisk Gamma  ");
  EXPECT_EQ(inquiry["fields"]["revision"]["hex"].get<std::string>().substr(0, 4), "4731");  // "G1"
}

// Each field's text is what its bytes decode to: the JSON's two forms agree.
TEST_F(TolvexInGuest, EveryFieldTextComesFromItsBytes) {
  const Windows1252Codec ansi;
  for (const auto& [serial, r] : *bySerial_) {
    SCOPED_TRACE(serial);
    for (const char* name : {"vendor", "product", "revision", "serial"}) {
      if (r[name].is_null()) continue;
      EXPECT_EQ(Text(r[name]), ToUtf8(ansi.ToText(FromHex(r[name]["hex"])))) << name;
    }
    for (const char* probe : {"ata", "enclosure", "inquiry"}) {
      const json& fields = r["probes"][probe]["fields"];
      // The writer puts this key in each probe but leaves it null unless the probe printed, so
      // there is nothing to decode.
      if (fields.is_null()) continue;
      for (const auto& [name, field] : fields.items()) {
        tolvex::Text text = ansi.ToText(FromHex(field["hex"]));
        if (std::string(probe) != "inquiry") {
          // The swap must come before the trim. A blank-padded "ALPHA0001" ends in the pair "1 ",
          // stored as " 1"; trimming first would miss that blank, and the swap would then move it
          // to the end.
          text = SwapCharPairs(text);
          const auto first = text.find_first_not_of(u' ');
          // Text of blanks alone has no first character to keep, and substr would throw on npos.
          text = first == tolvex::Text::npos ? tolvex::Text{}
                                             : text.substr(first, text.find_last_not_of(u' ') - first + 1);
        }
        EXPECT_EQ(Text(field), ToUtf8(text)) << probe << " " << name;
      }
    }
  }
}

// The text form is the JSON's report lines, each under its list line, drives apart by one blank.
TEST_F(TolvexInGuest, TextReportIsTheSameLines) {
  EXPECT_EQ(allText_->status, 0) << allText_->err;
  EXPECT_EQ(allText_->err, "");
  std::vector<std::string> expected;
  for (const json& drive : (*doc_)["drives"]) {
    // The list is empty only before the first drive, so the blank line goes between drives and
    // never leads.
    if (!expected.empty()) expected.push_back("");
    expected.push_back(drive["listLine"].get<std::string>() + "  " + drive["devicePath"].get<std::string>());
    // The JSON holds the lines before their control characters are written out, so the same
    // conversion is applied here before comparing.
    for (const json& line : drive["report"]["lines"])
      expected.push_back(VisibleText(FromUtf8(line.get<std::string>())));
  }
  const std::vector<std::string> lines = allText_->Lines();
  EXPECT_EQ(lines, expected);
  // The comparison above would also pass if both forms were wrong in the same way; these literal
  // lines pin the content to the configured hardware.
  auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
  for (const char* line : {"Capacity : 1019.75 MB", "Bus Type: Sata", "Serial Number : ALPHA0001",
                           "Product ID :QEMU SATA Disk Alpha", "Product Rev:A1.0", "Product Rev : A1.0",
                           "Bus Type: Nvme", "Serial Number : NVME-BETA-02", "Serial Number : USBREM03",
                           "Serial Number : USBFIX04", "Vendor ID : QEMU    ", "Product ID : ScsiDisk Gamma  ",
                           "Serial Number : SCSI-GAMMA-05", "Bus Type: Usb", "Bus Type: Scsi"})
    EXPECT_TRUE(has(line)) << line;
}

TEST_F(TolvexInGuest, ADriveBeyondTheListFailsWithTheOpenLine) {
  // The five drives are numbered 0 to 4, so 5 is the first index without one. The report line goes
  // to standard output and the explanation to standard error.
  const ProgramOutput r = RunTolvexProgram("--drive 5");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "CreateFile failed with error: 0x2\n");
  EXPECT_NE(r.err.find("tolvex: cannot open \\\\.\\PHYSICALDRIVE5:"), std::string::npos) << r.err;
  // A negative index gives status 2, apart from the 1 of a drive that can't be opened.
  EXPECT_EQ(RunTolvexProgram("--drive -1").status, 2);
}

}  // namespace
}  // namespace tolvex::cli
