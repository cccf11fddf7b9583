// Runs inside the emulated machine (tests/machine/guest.sh copies it in): every emulated drive through the real core
// and the Linux backend, checked against what the emulated hardware was configured with.
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>

#include "testing/health_drives.h"
#include "text/portable_text.h"
#include "inventory/inventory.h"
#include "testing/recording_view.h"
#include "report/report.h"
#include "backends/linux/linux_storage.h"
#include "backends/linux/disk_names.h"
#include "text/utf8.h"

namespace tolvex {
namespace {

using Outcome = ProbeResult::Outcome;

std::string Narrow(const Text& text) { return ToUtf8(text); }

std::string Field(const ProbeResult& probe, std::size_t i) { return Narrow(probe.fields[i].text); }

std::optional<std::string> DescriptorString(const DriveReport& report, std::size_t i) {
  if (!report.descriptorStrings[i]) return std::nullopt;
  return Narrow(report.descriptorStrings[i]->text);
}

struct Guest : ::testing::Test {
  LinuxStorage storage;
  Windows1252Codec ansi;
  StyledNumberFormat numbers{NumberStyle::EnglishUnitedStates()};
  Platform platform{storage, ansi, numbers};

  // The drive whose descriptor gives `serial`; -1 when none does.
  int IndexOf(const std::string& serial) {
    for (int i = 0; i < storage.DriveCount(); ++i) {
      const DeviceHandle h = storage.Open(i, OpenPurpose::List);
      const auto descriptor = storage.ReadDescriptor(h);
      storage.Close(h);
      if (descriptor && descriptor->strings[3] &&
          std::string(descriptor->strings[3]->begin(), descriptor->strings[3]->end()) == serial)
        return i;
    }
    return -1;
  }

  // Reports every drive once, keyed by the serial number the descriptor gives.
  std::map<std::string, DriveReport> BySerial() {
    std::map<std::string, DriveReport> reports;
    for (int i = 0; i < storage.DriveCount(); ++i) {
      RecordingView view;
      DriveReport report = ReportDrive(platform, i, view);
      reports[DescriptorString(report, 3).value_or("?" + std::to_string(i))] = report;
    }
    return reports;
  }
};

TEST_F(Guest, ListsEveryEmulatedDiskWithItsSize) {
  RecordingView view;
  GetPhysicalDrives(platform, view);
  EXPECT_TRUE(view.boxes.empty());
  ASSERT_EQ(view.driveLines.size(), 5u);
  for (std::size_t i = 0; i < view.driveLines.size(); ++i) {
    // 1 GiB images: 130 whole cylinders of 255 x 63 sectors, 0.9958 GB.
    EXPECT_EQ(Narrow(view.driveLines[i]), "\\\\.\\PHYSICALDRIVE" + std::to_string(i) + " : 1.00GB");
    EXPECT_EQ(storage.TrueSizeBytes(static_cast<int>(i)), 1073741824u);
  }
  // Numbered in the natural order of the kernel names.
  std::vector<std::string> names;
  for (int i = 0; i < storage.DriveCount(); ++i) names.push_back(*storage.KernelName(i));
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end(), sysfs::KernelNameLess));
  EXPECT_EQ(names.front(), "nvme0n1");
}

TEST_F(Guest, SataDiskAnswersBothAtaProbesAndInquiry) {
  auto reports = BySerial();
  ASSERT_TRUE(reports.count("ALPHA0001"));
  const DriveReport& r = reports["ALPHA0001"];
  EXPECT_EQ(r.busType, BusTypeSata);
  EXPECT_FALSE(r.removable);
  EXPECT_EQ(DescriptorString(r, 0), std::nullopt);
  EXPECT_EQ(DescriptorString(r, 1), "QEMU SATA Disk Alpha");
  EXPECT_EQ(DescriptorString(r, 2), "A1.0");
  for (const ProbeResult* probe : {&r.smartIdentify, &r.satIdentify}) {
    ASSERT_EQ(probe->outcome, Outcome::Printed);
    EXPECT_EQ(Field(*probe, 0), "QEMU SATA Disk Alpha");
    EXPECT_EQ(Field(*probe, 1), "ALPHA0001");
    EXPECT_EQ(Field(*probe, 2), "A1.0");
  }
  // The SCSI translation in front of the drive cuts the model to 16 characters.
  ASSERT_EQ(r.inquiry.outcome, Outcome::Printed);
  EXPECT_EQ(Field(r.inquiry, 0), "ATA     ");
  EXPECT_EQ(Field(r.inquiry, 1), "QEMU SATA Disk A");
}

TEST_F(Guest, NvmeDiskAnswersInquiryFromItsControllerStrings) {
  auto reports = BySerial();
  ASSERT_TRUE(reports.count("NVME-BETA-02"));
  const DriveReport& r = reports["NVME-BETA-02"];
  EXPECT_EQ(r.busType, BusTypeNvme);
  EXPECT_EQ(DescriptorString(r, 0), "NVMe");
  EXPECT_EQ(DescriptorString(r, 1), "QEMU NVMe Ctrl");
  // Not an ATA drive: no SMART, and the wrapped ATA command is refused.
  EXPECT_EQ(r.smartIdentify.outcome, Outcome::Failed);
  EXPECT_EQ(r.satIdentify.outcome, Outcome::Error);
  EXPECT_EQ(r.satIdentify.errorCode, ERROR_INVALID_FUNCTION);
  ASSERT_EQ(r.inquiry.outcome, Outcome::Printed);
  EXPECT_EQ(Field(r.inquiry, 0), "NVMe    ");
  EXPECT_EQ(Field(r.inquiry, 1), "QEMU NVMe Ctrl  ");
  // The last four characters of the firmware revision that are not blanks.
  std::string firmware = DescriptorString(r, 2).value_or("");
  ASSERT_GE(firmware.size(), 4u);
  EXPECT_EQ(Field(r.inquiry, 2), firmware.substr(firmware.size() - 4));
}

TEST_F(Guest, UsbDrivesGetTheProbeOfTheirKind) {
  auto reports = BySerial();
  ASSERT_TRUE(reports.count("USBREM03"));
  ASSERT_TRUE(reports.count("USBFIX04"));
  const DriveReport& removable = reports["USBREM03"];
  const DriveReport& fixed = reports["USBFIX04"];
  EXPECT_EQ(removable.busType, BusTypeUsb);
  EXPECT_EQ(fixed.busType, BusTypeUsb);
  EXPECT_TRUE(removable.removable);
  EXPECT_FALSE(fixed.removable);
  // Removable: the inquiry alone.
  EXPECT_EQ(removable.smartIdentify.outcome, Outcome::NotRun);
  EXPECT_EQ(removable.satIdentify.outcome, Outcome::NotRun);
  ASSERT_EQ(removable.inquiry.outcome, Outcome::Printed);
  EXPECT_EQ(Field(removable.inquiry, 0), "QEMU    ");
  EXPECT_EQ(Field(removable.inquiry, 1), "QEMU HARDDISK   ");
  EXPECT_EQ(DescriptorString(removable, 0), "QEMU    ");
  EXPECT_EQ(DescriptorString(removable, 1), "QEMU HARDDISK   ");
  // Fixed: the wrapped ATA command alone, which this bridge does not translate.
  EXPECT_EQ(fixed.smartIdentify.outcome, Outcome::NotRun);
  EXPECT_EQ(fixed.inquiry.outcome, Outcome::NotRun);
  EXPECT_NE(fixed.satIdentify.outcome, Outcome::NotRun);
  EXPECT_NE(fixed.satIdentify.outcome, Outcome::Failed);
}

TEST_F(Guest, ScsiDiskReportsItsInquiryStringsAndUnitSerial) {
  auto reports = BySerial();
  ASSERT_TRUE(reports.count("SCSI-GAMMA-05"));
  const DriveReport& r = reports["SCSI-GAMMA-05"];
  EXPECT_EQ(r.busType, BusTypeScsi);
  EXPECT_FALSE(r.removable);
  EXPECT_EQ(DescriptorString(r, 0), "ACME    ");
  EXPECT_EQ(DescriptorString(r, 1), "ScsiDisk Gamma  ");
  EXPECT_EQ(DescriptorString(r, 2), "G1  ");
  // Every probe runs on a drive that is not on USB; only the inquiry finds an answer.
  EXPECT_EQ(r.smartIdentify.outcome, Outcome::Failed);
  EXPECT_EQ(r.satIdentify.outcome, Outcome::Error);
  ASSERT_EQ(r.inquiry.outcome, Outcome::Printed);
  EXPECT_EQ(Field(r.inquiry, 0), "ACME    ");
  EXPECT_EQ(Field(r.inquiry, 1), "ScsiDisk Gamma  ");
  // The raw answer pads the revision with zero bytes, which the kernel's copy (and so the
  // descriptor) turns into blanks.
  std::string revision = Field(r.inquiry, 2);
  ASSERT_EQ(revision.size(), 4u);
  EXPECT_EQ(revision.substr(0, 2), "G1");
  for (char c : revision.substr(2)) EXPECT_TRUE(c == '\0' || c == ' ');
}

TEST_F(Guest, TextReportOfTheSataDiskShowsEveryBlock) {
  for (int i = 0; i < storage.DriveCount(); ++i) {
    if (storage.KernelName(i).value_or("").rfind("sd", 0) != 0) continue;
    RecordingView view;
    DriveReport report = ReportDrive(platform, i, view);
    if (DescriptorString(report, 3) != "ALPHA0001") continue;
    std::vector<std::string> lines;
    for (const auto& line : view.outputLines) lines.push_back(Narrow(line));
    auto has = [&](const std::string& line) {
      return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    EXPECT_TRUE(has("Capacity : 1,019.75 MB")) << ::testing::PrintToString(lines);
    EXPECT_TRUE(has("Bus Type: Sata"));
    EXPECT_TRUE(has("Product ID : QEMU SATA Disk Alpha"));
    EXPECT_TRUE(has("Serial Number : ALPHA0001"));
    EXPECT_TRUE(has("Product ID :QEMU SATA Disk Alpha"));
    EXPECT_TRUE(has("Product Rev:A1.0"));
    EXPECT_TRUE(has("Product Rev : A1.0"));
    EXPECT_TRUE(has("Vendor ID : ATA     "));
    return;
  }
  FAIL() << "no SATA disk with serial ALPHA0001";
}

// Each drive's report is the same whether it comes after the reports of every other drive, as in
// `tolvex --all`, or alone: no code a request on another drive left may show in it.
TEST_F(Guest, AReportDependsOnlyOnTheDriveReported) {
  std::vector<std::vector<Text>> afterOthers;
  RecordingView list;
  GetPhysicalDrives(platform, list);
  for (int i = 0; i < storage.DriveCount(); ++i) {
    RecordingView view;
    ReportDrive(platform, i, view);
    afterOthers.push_back(view.outputLines);
  }
  for (int i = 0; i < storage.DriveCount(); ++i) {
    LinuxStorage fresh;
    RecordingView view;
    ReportDrive(Platform{fresh, ansi, numbers}, i, view);
    EXPECT_EQ(view.outputLines, afterOthers[static_cast<std::size_t>(i)]) << *storage.KernelName(i);
  }
}

// A disk smaller than one cylinder of 255 x 63 sectors (in drive sets that have one) has
// cylinders of one sector up to its last sector, and a capacity that is not 0.
TEST_F(Guest, DisksUnderOneCylinderKeepTheirCapacity) {
  int found = 0;
  for (int i = 0; i < storage.DriveCount(); ++i) {
    RecordingView view;
    DriveReport report = ReportDrive(platform, i, view);
    auto bytes = storage.TrueSizeBytes(i);
    if (!report.geometry || !bytes) continue;
    const std::uint64_t sectors = *bytes / static_cast<std::uint64_t>(report.geometry->bytesPerSector);
    if (sectors >= 255 * 63) continue;
    ++found;
    EXPECT_EQ(report.geometry->tracksPerCylinder, 1);
    EXPECT_EQ(report.geometry->sectorsPerTrack, 1);
    EXPECT_EQ(report.geometry->cylinders, static_cast<std::int64_t>(sectors) - 1);
    ASSERT_FALSE(view.outputLines.empty());
    EXPECT_NE(Narrow(view.outputLines[0]), "Capacity : 0.00 KB");
  }
  if (found == 0) GTEST_SKIP() << "no disk under one cylinder in this drive set";
}

// --- the health commands on the emulated drives ----------------------------------------------

// The health commands as the core sends them (testing/health_drives writes each out byte by byte).
namespace hd = health_drives;
const AtaCommand kCheckPowerMode = hd::AtaCheckPowerMode();
const AtaCommand kReturnStatus = hd::AtaReturnStatus();
const AtaCommand kSmartReadData = hd::AtaReadData();
const AtaCommand kSmartReadThresholds = hd::AtaReadThresholds();
const AtaCommand kGeneralStatistics = hd::AtaReadLog(0x04, 0x01);
const ScsiCommand kRequestSense = hd::RequestSense();

bool SumsToZero(const Bytes& data) {
  unsigned sum = 0;
  for (std::uint8_t b : data) sum += b;
  return data.size() == 512 && sum % 256 == 0;
}

// The SATA disk behind libata: the non-data commands answer in the registers the translation
// returns (QEMU's disk is always active, and its SMART never exceeds a threshold), the SMART
// reads bring their whole structures. QEMU's disk has no READ LOG EXT: the drive aborts it, and
// the call says so without failing as a request.
TEST_F(Guest, SataDiskAnswersTheHealthCommandsThroughTheTranslation) {
  const int sata = IndexOf("ALPHA0001");
  ASSERT_GE(sata, 0);
  const DeviceHandle h = storage.Open(sata, OpenPurpose::Report);
  AtaResult r = storage.Ata(h, kCheckPowerMode);
  ASSERT_EQ(r.category, CommandCategory::Good) << r.systemError;
  ASSERT_TRUE(r.registersOut);
  EXPECT_EQ(r.registersOut->count, 0xFF) << "active or idle";
  EXPECT_EQ(r.registersOut->command & 0x01, 0) << "no ERR in the status";
  r = storage.Ata(h, kReturnStatus);
  ASSERT_EQ(r.category, CommandCategory::Good) << r.systemError;
  ASSERT_TRUE(r.registersOut);
  EXPECT_EQ(r.registersOut->lbaMid, 0x4F);
  EXPECT_EQ(r.registersOut->lbaHigh, 0xC2);
  for (const AtaCommand* read : {&kSmartReadData, &kSmartReadThresholds}) {
    r = storage.Ata(h, *read);
    ASSERT_EQ(r.category, CommandCategory::Good) << r.systemError;
    EXPECT_TRUE(SumsToZero(r.data));
    EXPECT_NE(r.data[0] | r.data[1], 0) << "a revision";
    EXPECT_FALSE(r.registersOut);
  }
  r = storage.Ata(h, kGeneralStatistics);
  EXPECT_TRUE(r.category == CommandCategory::Sense || r.category == CommandCategory::Status);
  EXPECT_EQ(r.systemError, ERROR_IO_DEVICE);
  storage.Close(h);
}

// libata answers REQUEST SENSE itself, with NO SENSE and no additional sense code: a CHECK
// CONDITION whose sense data says nothing, and no data. A SCSI disk sends its own answer as data.
TEST_F(Guest, RequestSenseOfALibataDiskSaysNothing) {
  const int sata = IndexOf("ALPHA0001"), scsi = IndexOf("SCSI-GAMMA-05");
  ASSERT_GE(sata, 0);
  ASSERT_GE(scsi, 0);
  ScsiResult r = storage.Scsi(storage.Open(sata, OpenPurpose::Report), kRequestSense);
  ASSERT_EQ(r.category, CommandCategory::Sense);
  ASSERT_GE(r.sense.size(), 14u);
  EXPECT_EQ(r.sense[0] & 0x7F, 0x70);
  EXPECT_EQ(r.sense[2] & 0x0F, 0x00);
  EXPECT_EQ(r.sense[12], 0x00);
  EXPECT_EQ(r.sense[13], 0x00);
  EXPECT_TRUE(std::all_of(r.data.begin(), r.data.end(), [](std::uint8_t b) { return b == 0; }));
  r = storage.Scsi(storage.Open(scsi, OpenPurpose::Report), kRequestSense);
  ASSERT_EQ(r.category, CommandCategory::Good);
  EXPECT_EQ(r.data[0] & 0x7F, 0x70);
  EXPECT_EQ(r.data[2] & 0x0F, 0x00);
}

// The namespace's node reaches the controller's SMART / Health log; QEMU reports a composite
// temperature in kelvin and a spare threshold.
TEST_F(Guest, NvmeHealthLogComesThroughTheNamespace) {
  const int nvme = IndexOf("NVME-BETA-02");
  ASSERT_GE(nvme, 0);
  const NvmeResult r = storage.NvmeAdmin(storage.Open(nvme, OpenPurpose::Report), hd::SmartHealthLog());
  ASSERT_EQ(r.category, CommandCategory::Good) << r.systemError;
  EXPECT_EQ(r.status, 0);
  ASSERT_EQ(r.data.size(), 512u);
  EXPECT_EQ(r.data[0], 0) << "no critical warning";
  const int kelvin = r.data[1] | r.data[2] << 8;
  EXPECT_GT(kelvin, 273);
  EXPECT_LT(kelvin, 273 + 100);
}

// QEMU's USB bridge does not translate ATA PASS-THROUGH: a wrapped health command comes back as
// its refusal, with the sense data that says so.
TEST_F(Guest, UsbBridgeRefusesTheWrappedHealthCommands) {
  const int usb = IndexOf("USBFIX04");
  ASSERT_GE(usb, 0);
  const ScsiResult r = storage.Scsi(storage.Open(usb, OpenPurpose::Report),
                                    {{0x85, 0x06, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xA0, 0xE5, 0}, 0});
  ASSERT_EQ(r.category, CommandCategory::Sense);
  ASSERT_GE(r.sense.size(), 13u);
  EXPECT_EQ(r.sense[2] & 0x0F, 0x05) << "ILLEGAL REQUEST";
  EXPECT_EQ(r.sense[12], 0x20) << "INVALID COMMAND OPERATION CODE";
}

// Without CAP_SYS_RAWIO (any user but root) the kernel refuses ATA commands on a read-only
// handle; SCSI INQUIRY still works, and so does INQUIRY on NVMe, which needs no CAP_SYS_ADMIN;
// the NVMe health log needs it.
// Checked in a child process that gives both capabilities up.
TEST_F(Guest, WithoutRawIoTheAtaCommandsAreDeniedAndInquiryWorks) {
  int sata = -1, nvme = -1;
  for (int i = 0; i < storage.DriveCount(); ++i) {
    RecordingView view;
    auto serial = DescriptorString(ReportDrive(platform, i, view), 3);
    if (serial == "ALPHA0001") sata = i;
    if (serial == "NVME-BETA-02") nvme = i;
  }
  ASSERT_GE(sata, 0);
  ASSERT_GE(nvme, 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct caps[2] = {};
    if (::syscall(SYS_capget, &header, caps) != 0) ::_exit(10);
    const std::uint32_t dropped = (1u << CAP_SYS_RAWIO) | (1u << CAP_SYS_ADMIN);
    caps[0].effective &= ~dropped;
    caps[0].permitted &= ~dropped;
    if (::syscall(SYS_capset, &header, caps) != 0) ::_exit(11);
    LinuxStorage plain;
    DeviceHandle h = plain.Open(sata, OpenPurpose::Report);
    if (h == kInvalidHandle) ::_exit(12);
    AtaCommand identify;
    identify.registers = {0, 1, 1, 0, 0, 0xA0, 0xEC};
    identify.dataBlocks = 1;
    const AtaResult ata = plain.Ata(h, identify);
    if (ata.CallSucceeded()) ::_exit(13);
    if (ata.systemError != ERROR_ACCESS_DENIED) ::_exit(14);
    const ScsiResult sat = plain.Scsi(h, {{0xA1, 0x08, 0x0E, 0, 1, 0, 0, 0, 0xA0, 0xEC, 0, 0}, 512});
    if (sat.CallSucceeded()) ::_exit(15);
    if (sat.systemError != ERROR_ACCESS_DENIED) ::_exit(16);
    const ScsiCommand inquiry{{0x12, 0, 0, 0, 192, 0}, 192};
    ScsiResult answer = plain.Scsi(h, inquiry);
    if (answer.category != CommandCategory::Good) ::_exit(17);
    if (std::string(answer.data.begin() + 8, answer.data.begin() + 11) != "ATA") ::_exit(18);
    DeviceHandle n = plain.Open(nvme, OpenPurpose::Report);
    if (n == kInvalidHandle) ::_exit(19);
    answer = plain.Scsi(n, inquiry);
    if (answer.category != CommandCategory::Good) ::_exit(20);
    if (std::string(answer.data.begin() + 8, answer.data.begin() + 32) != "NVMe    QEMU NVMe Ctrl  ") ::_exit(21);
    // The health commands: ATA PASS-THROUGH needs CAP_SYS_RAWIO and the admin command
    // CAP_SYS_ADMIN, and nothing stands in for them; REQUEST SENSE is one of the commands the
    // kernel lets any reader send.
    const AtaResult power = plain.Ata(h, kCheckPowerMode);
    if (power.category != CommandCategory::SystemError || power.systemError != ERROR_ACCESS_DENIED) ::_exit(22);
    const NvmeResult log = plain.NvmeAdmin(n, hd::SmartHealthLog());
    if (log.category != CommandCategory::SystemError || log.systemError != ERROR_ACCESS_DENIED) ::_exit(23);
    if (!log.data.empty()) ::_exit(24);
    if (plain.Scsi(h, kRequestSense).category != CommandCategory::Sense) ::_exit(25);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the step that failed, see the exit codes above";
}

}  // namespace
}  // namespace tolvex
