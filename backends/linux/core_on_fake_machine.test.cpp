// The real core over the Linux backend on the fake machine: what a report shows, and what the
// backend reads of sysfs to make it.
#include <scsi/sg.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "backends/linux/fake_machine.h"
#include "backends/linux/linux_storage.h"
#include "inventory/inventory.h"
#include "report/report.h"
#include "testing/recording_view.h"
#include "text/portable_text.h"
#include "text/utf8.h"

namespace tolvex {
namespace {

using testing::FakeMachine;
namespace fs = std::filesystem;

// An INQUIRY answer for any command with data: the bridge answers INQUIRY and sends nothing for
// ATA PASS-THROUGH, which it does not translate (CHECK CONDITION, ILLEGAL REQUEST).
int UsbBridge(sg_io_hdr_t& io) {
  if (io.cmdp[0] == 0x12) {
    const std::string inquiry = testing::InquiryBytes("Generic ", "Card Reader     ", "1.00");
    std::memcpy(io.dxferp, inquiry.data(), std::min<std::size_t>(inquiry.size(), io.dxfer_len));
    io.resid = static_cast<int>(io.dxfer_len - std::min<std::size_t>(inquiry.size(), io.dxfer_len));
    return 0;
  }
  io.status = 0x02;
  io.driver_status = 0x08;
  const std::uint8_t sense[18] = {0x70, 0, 0x05, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x20};
  std::memcpy(io.sbp, sense, std::min<std::size_t>(sizeof sense, io.mx_sb_len));
  io.sb_len_wr = static_cast<unsigned char>(std::min<std::size_t>(sizeof sense, io.mx_sb_len));
  io.resid = static_cast<int>(io.dxfer_len);
  return 0;
}

struct CoreOnFakeMachine : ::testing::Test {
  FakeMachine machine;
  Windows1252Codec ansi;
  StyledNumberFormat numbers{NumberStyle::EnglishUnitedStates()};

  std::vector<std::string> ReportLines(LinuxStorage& storage, int index) {
    RecordingView view;
    ReportDrive(Platform{storage, ansi, numbers}, index, view);
    std::vector<std::string> lines;
    for (const Text& line : view.outputLines) lines.push_back(ToUtf8(line));
    return lines;
  }
};

// A fixed USB stick after a card reader without a card: the reader's geometry fails with 21,
// and the stick's bridge answers the wrapped IDENTIFY with no data. The stick's error line must
// not show the reader's code, so that it reads the same in a report of every drive and alone.
TEST_F(CoreOnFakeMachine, AReportDependsOnlyOnTheDriveReported) {
  testing::AddUsb(machine, "sda", /*removable=*/true, 1, "READER01");
  testing::AddUsb(machine, "sdb", /*removable=*/false, 2, "STICK002");
  machine.DeviceAt("sda").sizeBytes = 0;
  machine.DeviceAt("sda").sgIo = UsbBridge;
  machine.DeviceAt("sdb").sgIo = UsbBridge;

  LinuxStorage all(machine.Root(), machine.Kernel());
  RecordingView list;
  GetPhysicalDrives(Platform{all, ansi, numbers}, list);
  ASSERT_EQ(list.driveLines.size(), 2u);
  const auto reader = ReportLines(all, 0);
  ASSERT_FALSE(reader.empty());
  EXPECT_EQ(reader[0], "Bus Type: Usb") << "no capacity line without a medium";
  const auto afterReader = ReportLines(all, 1);

  LinuxStorage alone(machine.Root(), machine.Kernel());
  const auto byItself = ReportLines(alone, 1);
  EXPECT_EQ(afterReader, byItself);
  ASSERT_FALSE(byItself.empty());
  EXPECT_EQ(byItself.back(), "DeviceIoControl Error(Pt): 0");
}

// A user without the rights to open the drives' nodes: every drive is listed with its size, and
// a report shows what sysfs knows (capacity, bus, strings); each probe and the identity requests
// are refused with 5, which the report says where each of them stands.
TEST_F(CoreOnFakeMachine, WithoutRightsEveryDriveIsListedAndReportedFromSysfs) {
  testing::AddSata(machine, "sda");
  testing::AddUsb(machine, "sdb", /*removable=*/true, 1);
  testing::AddNvme(machine, "nvme0n1");
  for (const char* name : {"sda", "sdb", "nvme0n1"}) machine.DeviceAt(name).openError = EACCES;
  LinuxStorage storage(machine.Root(), machine.Kernel());
  const Platform platform{storage, ansi, numbers};

  RecordingView list;
  const auto drives = GetPhysicalDrives(platform, list);
  EXPECT_TRUE(list.boxes.empty());
  std::vector<std::string> lines;
  for (const Text& line : list.driveLines) lines.push_back(ToUtf8(line));
  EXPECT_EQ(lines, (std::vector<std::string>{"\\\\.\\PHYSICALDRIVE0 : 1.00GB", "\\\\.\\PHYSICALDRIVE1 : 1.00GB",
                                             "\\\\.\\PHYSICALDRIVE2 : 1.00GB"}));

  RecordingView view;
  const DriveReport report = ReportDrive(platform, 1, view, ReportOptions{true});
  EXPECT_TRUE(report.opened);
  lines.clear();
  for (const Text& line : view.outputLines) lines.push_back(ToUtf8(line));
  EXPECT_EQ(lines, (std::vector<std::string>{"Capacity : 1,019.75 MB", "Bus Type: Sata",
                                             "Product ID : Example SSD 870 QVO 1TB with a long name",
                                             "Product Revision: SVQ02B6Q", "Serial Number : S5VSNG0N123",
                                             "DeviceIoControl Error(Pt): 5", "DeviceIoControl Error(Inc): 5"}));
  EXPECT_TRUE(report.smartIdentify.accessDenied);
  EXPECT_TRUE(report.satIdentify.accessDenied);
  EXPECT_TRUE(report.inquiry.accessDenied);
  ASSERT_TRUE(report.identity);
  EXPECT_TRUE(report.identity->accessDenied);
  std::vector<std::pair<std::string, std::size_t>> refused;
  for (const auto& r : view.refusedSections) refused.emplace_back(ToUtf8(r.section), r.afterLines);
  EXPECT_EQ(refused, (std::vector<std::pair<std::string, std::size_t>>{{"ATA pass-through", 5},
                                                                       {"SCSI pass-through (Enclosure)", 6},
                                                                       {"SCSI pass-through Inq", 7},
                                                                       {"Identity requests", 7}}));
  // Nothing but sysfs was asked: no request reached the kernel.
  EXPECT_TRUE(machine.Calls().empty());
  EXPECT_EQ(machine.OpenDescriptors(), 0);
}

// File operations on sysfs, counted by path.
struct CountedFiles {
  std::map<std::string, int> reads, resolves, lists, exists;

  sysfs::Files Wrap(sysfs::Files real) {
    sysfs::Files files = real;
    files.read = [this, real](const sysfs::Path& p) { ++reads[p.string()]; return real.read(p); };
    files.resolve = [this, real](const sysfs::Path& p) { ++resolves[p.string()]; return real.resolve(p); };
    files.list = [this, real](const sysfs::Path& p) { ++lists[p.string()]; return real.list(p); };
    files.exists = [this, real](const sysfs::Path& p) { ++exists[p.string()]; return real.exists(p); };
    return files;
  }

  static std::vector<std::string> Repeated(const std::map<std::string, int>& counts) {
    std::vector<std::string> repeated;
    for (const auto& [path, n] : counts)
      if (n > 1) repeated.push_back(path + " x" + std::to_string(n));
    return repeated;
  }
};

// What `tolvex --all` asks of every kind of drive: the list, then each drive's report, true size
// and kernel name. Each open reads what it needs of sysfs once: the list's open and the report's
// open of a drive both need its removable flag (for the geometry), the report alone the rest. Each
// link is resolved once, /sys once.
TEST_F(CoreOnFakeMachine, ReadsEachSysfsFactOncePerOpen) {
  testing::AddSata(machine, "sda");
  testing::AddUsb(machine, "sdb", /*removable=*/true, 1);
  testing::AddUsb(machine, "sdc", /*removable=*/false, 2);
  testing::AddScsi(machine, "sdd");
  testing::AddNvme(machine, "nvme0n1");
  // A parallel ATA disk of an older kernel, whose IDENTIFY words are found through its port.
  machine.AddDisk("sde", "pci0000:00/ata2/host1/target1:0:0/1:0:0:0");
  machine.Write("sys/devices/pci0000:00/ata2/link2/ata_link/link2/sata_spd", "<unknown>\n");
  machine.Write("sys/devices/pci0000:00/ata2/link2/dev2.0/ata_device/dev2.0/id", std::string(256 * 5, '0'));
  machine.AddLoop("loop0", /*attached=*/true, /*readOnly=*/false);

  CountedFiles counted;
  LinuxStorage storage(machine.Root(), machine.Kernel(), counted.Wrap(sysfs::Files::Real()));
  const Platform platform{storage, ansi, numbers};
  RecordingView list;
  const auto drives = GetPhysicalDrives(platform, list);
  ASSERT_EQ(drives.size(), 7u);
  for (const auto& drive : drives) {
    RecordingView view;
    ReportDrive(platform, drive.index, view);
    storage.TrueSizeBytes(drive.index);
    storage.KernelName(drive.index);
  }

  std::vector<std::string> twice;
  for (const char* name : {"loop0", "nvme0n1", "sda", "sdb", "sdc", "sdd", "sde"})
    twice.push_back((machine.Root() / "sys/block" / name / "removable").string() + " x2");
  EXPECT_EQ(CountedFiles::Repeated(counted.reads), twice);
  EXPECT_EQ(CountedFiles::Repeated(counted.resolves), std::vector<std::string>{});
  EXPECT_EQ(CountedFiles::Repeated(counted.lists), std::vector<std::string>{});
  EXPECT_EQ(CountedFiles::Repeated(counted.exists), std::vector<std::string>{});
  EXPECT_EQ(counted.resolves.count((machine.Root() / "sys").string()), 1u);
  // The facts behind the report were read at all (not skipped to make the counts small).
  for (const char* name : {"sda", "sdb", "sdc", "sdd", "sde", "nvme0n1", "loop0"})
    EXPECT_EQ(counted.reads.count((machine.Root() / "sys/block" / name / "removable").string()), 1u) << name;
}

// With the identity requests too (`--details`, `--json`): a VPD page the identity already read for
// the descriptor's serial is not read again for the request, and dev/disk/by-id is listed once
// for all drives.
TEST_F(CoreOnFakeMachine, TheIdentityRequestsReadNoSysfsFileTwice) {
  testing::AddSata(machine, "sda");
  testing::AddScsi(machine, "sdb");
  machine.Write("sys/devices/" + testing::kVirtioScsiDevice + "/vpd_pg0", std::string("\x00\x00\x00\x02\x00\x80", 6));
  std::filesystem::create_directories(machine.Root() / "dev/disk/by-id");
  std::filesystem::create_symlink("../../sdb", machine.Root() / "dev/disk/by-id/scsi-Gamma");

  CountedFiles counted;
  LinuxStorage storage(machine.Root(), machine.Kernel(), counted.Wrap(sysfs::Files::Real()));
  const Platform platform{storage, ansi, numbers};
  std::vector<std::optional<IdentityAnswers>> answers;
  for (int index : {0, 1}) {
    RecordingView view;
    answers.push_back(ReportDrive(platform, index, view, ReportOptions{true}).identity);
    storage.ByIdNames(index);
  }
  EXPECT_EQ(storage.ByIdNames(1), std::vector<std::string>{"scsi-Gamma"});

  EXPECT_EQ(CountedFiles::Repeated(counted.reads), std::vector<std::string>{});
  EXPECT_EQ(CountedFiles::Repeated(counted.lists), std::vector<std::string>{});
  const std::string serialPage = (machine.Root() / "sys/block/sdb/device/vpd_pg80").string();
  EXPECT_EQ(counted.reads.count(serialPage), 1u);
  EXPECT_EQ(counted.lists.count((machine.Root() / "dev/disk/by-id").string()), 1u);
  // The page still reached the identity's answers.
  ASSERT_TRUE(answers[1].has_value());
  EXPECT_EQ(answers[1]->vpdPages.count(0x80), 1u);
}

}  // namespace
}  // namespace tolvex
