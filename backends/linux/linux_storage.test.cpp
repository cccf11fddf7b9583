// The typed drive calls on a fake machine: sysfs and /dev in a temporary folder, and a kernel that
// answers from scripts.
#include "backends/linux/linux_storage.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/nvme_ioctl.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>

#include "backends/linux/fake_machine.h"
#include "backends/linux/sg_io.h"
#include "testing/command_tables.h"

namespace tolvex {
namespace {

using testing::AtaIdentifyBytes;
using testing::FakeMachine;
using testing::InquiryBytes;

// Device paths relative to sys/devices of the fake tree. Tests put "sys/devices/" in front of them
// to write attributes, so they carry no leading slash.
const std::string kUsb = testing::UsbScsiDevice(1);
const std::string kVirtioScsi = testing::kVirtioScsiDevice;

ScsiCommand Command(std::vector<std::uint8_t> cdb, std::uint32_t dataInLength) { return {std::move(cdb), dataInLength}; }
ScsiCommand Inquiry(std::uint8_t allocation = 192) { return Command({0x12, 0, 0, 0, allocation, 0}, 192); }
ScsiCommand VpdInquiry(std::uint8_t page, std::uint8_t allocation = 255) {
  return Command({0x12, 1, page, 0, allocation, 0}, 255);
}
// IDENTIFY DEVICE in ATA PASS-THROUGH (12), as the enclosure probe sends it.
ScsiCommand SatIdentify() { return Command({0xA1, 0x08, 0x0E, 0, 1, 0, 0, 0, 0xA0, 0xEC, 0, 0}, 512); }

// IDENTIFY DEVICE with the registers the report sends.
AtaCommand IdentifyDevice() {
  AtaCommand command;
  command.registers = {0, 1, 1, 0, 0, 0xA0, 0xEC};
  command.dataBlocks = 1;
  return command;
}

NvmeAdminCommand NvmeIdentify(std::uint32_t cns) {
  NvmeAdminCommand command;
  command.opcode = 0x06;
  command.namespaceId = cns == 0 ? NvmeAdminCommand::kDriveNamespace : 0;
  command.cdw[0] = cns;
  command.dataLength = 4096;
  return command;
}

// Get Log Page of the SMART / Health log, as the core sends it.
NvmeAdminCommand HealthLog() {
  NvmeAdminCommand command;
  command.opcode = 0x02;
  command.namespaceId = 0xFFFFFFFF;
  command.cdw[0] = 0x007F8002;
  command.dataLength = 512;
  return command;
}

bool AllZero(const Bytes& bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

std::optional<std::string> Text(const std::optional<Bytes>& bytes) {
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

class Backend : public ::testing::Test {
 protected:
  FakeMachine machine;
  std::unique_ptr<LinuxStorage> storage_;

  // The storage is built on first use, after the test has added its disks. The drive list is taken
  // once, at the first lookup, so a disk added after that would get no number.
  LinuxStorage& Storage() {
    if (!storage_) storage_ = std::make_unique<LinuxStorage>(machine.Root(), machine.Kernel());
    return *storage_;
  }

  DeviceHandle Open(int index, OpenPurpose purpose = OpenPurpose::Report) { return Storage().Open(index, purpose); }

  Descriptor DescriptorOf(DeviceHandle handle) {
    auto descriptor = Storage().ReadDescriptor(handle);
    EXPECT_TRUE(descriptor) << Storage().LastError();
    return descriptor.value_or(Descriptor{});
  }
  Descriptor DescriptorOf(int index) { return DescriptorOf(Open(index)); }
  std::optional<Geometry> GeometryOf(int index) {
    const DeviceHandle h = Open(index);
    auto answer = Storage().ReadGeometry(h);
    Storage().Close(h);
    if (!answer) return std::nullopt;
    EXPECT_TRUE(answer->complete);
    return answer->geometry;
  }

  void AddSata(const std::string& name) { testing::AddSata(machine, name); }
  void AddUsb(const std::string& name, bool removable) { testing::AddUsb(machine, name, removable); }
  void AddScsi(const std::string& name) { testing::AddScsi(machine, name); }
  void AddNvme(const std::string& name) { testing::AddNvme(machine, name); }
};

// --- numbering, opening, last error ------------------------------------------------------------

TEST_F(Backend, NumbersWholeDisksInNaturalKernelOrderAndSkipsTheRest) {
  for (const char* name : {"sdb", "sdaa", "sda", "sdz"}) machine.AddDisk(name, kVirtioScsi + "/" + name);
  for (const char* name : {"nvme10n1", "nvme2n1", "nvme0n1"})
    machine.AddDisk(name, std::string("pci0000:00/nvme/") + name);
  machine.AddDisk("nvme0c0n1", "pci0000:00/nvme/multipath");  // a controller path, not a disk
  machine.AddDisk("vda", "pci0000:00/0000:00:08.0/virtio1");
  machine.AddDisk("mmcblk0", "platform/mmc0/mmc0:0001");
  machine.AddDisk("mmcblk0boot0", "platform/mmc0/mmc0:0001/boot0");
  machine.AddDisk("sr0", "pci0000:00/ata3/host2/target2:0:0/2:0:0:0");
  for (const char* name : {"ram0", "zram0", "dm-0", "md0", "nbd0", "fd0"}) machine.AddVirtual(name);
  machine.AddLoop("loop0", /*attached=*/true, /*readOnly=*/false);
  machine.AddLoop("loop1", /*attached=*/true, /*readOnly=*/true);   // a read-only image
  machine.AddLoop("loop2", /*attached=*/false, /*readOnly=*/false);

  std::vector<std::string> names;
  for (int i = 0; i < Storage().DriveCount(); ++i) names.push_back(*Storage().Names(i).kernelName);
  EXPECT_EQ(names, (std::vector<std::string>{"loop0", "mmcblk0", "nvme0n1", "nvme2n1", "nvme10n1",
                                             "sda", "sdb", "sdz", "sdaa", "vda"}));
  EXPECT_EQ(Storage().Names(0).trueSizeBytes, 204800u * 512u);
  EXPECT_EQ(Storage().Names(5).trueSizeBytes, 2097152u * 512u);
  for (int index : {10, -1}) {
    const DriveNames none = Storage().Names(index);
    EXPECT_EQ(none.kernelName, std::nullopt) << index;
    EXPECT_EQ(none.trueSizeBytes, std::nullopt) << index;
    EXPECT_TRUE(none.byId.empty()) << index;
    // No such drive.
    EXPECT_EQ(Open(index), kInvalidHandle);
    EXPECT_EQ(Storage().LastError(), ERROR_FILE_NOT_FOUND);
  }
  EXPECT_NE(Open(9), kInvalidHandle);
}

// The size file holds a count of 512-byte units. Anything else, and a count whose bytes do not
// fit 64 bits, gives no true size rather than a wrapped one.
TEST_F(Backend, TrueSizeIsGivenOnlyForAPlainCountThatFits) {
  machine.AddDisk("sda", kVirtioScsi);
  struct Case {
    std::string content;
    std::optional<std::uint64_t> bytes;
  };
  const Case cases[] = {
      {"2097152\n", 1073741824u},
      {"0\n", 0u},
      {"36028797018963967\n", 18446744073709551104u},  // 2^55 - 1 units: the largest that fits
      {"36028797018963968\n", std::nullopt},          // 2^55 units would wrap to 0
      {"18446744073709551615\n", std::nullopt},
      {"99999999999999999999999\n", std::nullopt},
      {"-1\n", std::nullopt},
      {"+1\n", std::nullopt},
      {" 1\n", std::nullopt},
      {"1 \n", std::nullopt},
      {"0x10\n", std::nullopt},
      {"\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    // The same storage object is kept while the file changes, so this also shows that the size is
    // read at each call, unlike the drive list. The largest accepted count gives 2^64 - 512 bytes.
    machine.Write("sys/devices/" + kVirtioScsi + "/block/sda/size", c.content);
    EXPECT_EQ(Storage().TrueSizeBytes(0), c.bytes) << c.content;
  }
}

// After a report the true size is the byte count its geometry request read (the same number the
// size file gives in sectors); without one, or when the drive had no medium, the size file.
TEST_F(Backend, TrueSizeAfterAGeometryRequestIsItsByteCount) {
  machine.AddDisk("sda", kVirtioScsi);
  machine.Write("sys/devices/" + kVirtioScsi + "/block/sda/size", "100\n");
  EXPECT_EQ(Storage().TrueSizeBytes(0), 51200u);
  machine.DeviceAt("sda").sizeBytes = 4096u * 512u;
  ASSERT_TRUE(GeometryOf(0));
  EXPECT_EQ(Storage().Names(0).trueSizeBytes, 4096u * 512u);
  machine.DeviceAt("sda").sizeBytes = 0;  // the medium taken out
  EXPECT_FALSE(GeometryOf(0));
  EXPECT_EQ(Storage().Names(0).trueSizeBytes, 51200u);
}

TEST_F(Backend, OpensAlwaysReadOnly) {
  machine.AddDisk("sda", kVirtioScsi);
  for (OpenPurpose purpose : {OpenPurpose::List, OpenPurpose::Report}) {
    const DeviceHandle h = Open(0, purpose);
    ASSERT_NE(h, kInvalidHandle);
    EXPECT_EQ(Storage().LastError(), ERROR_SUCCESS);
    EXPECT_TRUE(Storage().Close(h));
  }
  ASSERT_EQ(machine.OpenFlags().size(), 2u);
  for (int flags : machine.OpenFlags()) {
    EXPECT_EQ(flags & O_ACCMODE, O_RDONLY);
    EXPECT_TRUE(flags & O_NONBLOCK);
  }
}

// A failed open gives the Windows code, and the node with the kernel's reason in its own words.
// (A node refused for want of rights still opens: see below.)
TEST_F(Backend, MapsOpenAndCallFailuresToWindowsCodes) {
  machine.AddDisk("sda", kVirtioScsi);
  struct Case {
    int error;
    std::uint32_t code;
    const char* reason;
  };
  for (Case c : {Case{ENOMEDIUM, ERROR_NOT_READY, "No medium found"},
                 Case{ENXIO, ERROR_FILE_NOT_FOUND, "No such device or address"},
                 Case{EBUSY, 170, "Device or resource busy"}, Case{EIO, ERROR_IO_DEVICE, "Input/output error"},
                 Case{EHWPOISON, ERROR_GEN_FAILURE, "Memory page has hardware error"},
                 // A value below every error number, as a driver may fail with: an I/O error.
                 Case{5000, ERROR_IO_DEVICE, "Input/output error"}}) {
    machine.DeviceAt("sda").openError = c.error;
    EXPECT_EQ(Open(0), kInvalidHandle);
    EXPECT_EQ(Storage().LastError(), c.code) << c.error;
    EXPECT_EQ(Storage().OpenFailureReason(), (machine.Root() / "dev" / "sda").string() + ": " + c.reason);
  }
  EXPECT_EQ(Open(1), kInvalidHandle);
  EXPECT_EQ(Storage().OpenFailureReason(), std::nullopt) << "no drive has that number: no node was tried";
  machine.DeviceAt("sda").openError = 0;
  DeviceHandle h = Open(0);
  EXPECT_EQ(Storage().OpenFailureReason(), std::nullopt);
  for (int error : {EIO, 5000}) {
    machine.DeviceAt("sda").sizeError = error;
    EXPECT_FALSE(Storage().ReadGeometry(h));
    EXPECT_EQ(Storage().LastError(), ERROR_IO_DEVICE) << error;
  }
  // Handles it did not give out, or gave out and closed.
  EXPECT_TRUE(Storage().Close(h));
  EXPECT_FALSE(Storage().Close(h));
  EXPECT_EQ(Storage().LastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(Storage().ReadGeometry(h));
  EXPECT_EQ(Storage().LastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(Storage().ReadDescriptor(h));
  EXPECT_FALSE(Storage().ReadDeviceNumber(h));
  const ScsiResult scsi = Storage().Scsi(h, Inquiry());
  EXPECT_EQ(scsi.category, CommandCategory::SystemError);
  EXPECT_EQ(scsi.systemError, ERROR_INVALID_HANDLE);
  EXPECT_EQ(Storage().NvmeAdmin(h, NvmeIdentify(1)).systemError, ERROR_INVALID_HANDLE);
  EXPECT_EQ(machine.OpenDescriptors(), 0);
}

// Without the rights to open the node (no root: EACCES; a device policy: EPERM) the drive still
// opens: its size, bus and strings come from sysfs, which anyone may read, exactly as through the
// node, and every command (SCSI, ATA, NVMe) is refused with ERROR_ACCESS_DENIED, sending nothing.
TEST_F(Backend, ANodeRefusedForWantOfRightsStillOpensOnSysfs) {
  AddSata("sda");
  AddNvme("nvme0n1");
  machine.DeviceAt("sda").sizeBytes = 4096ull * 255 * 63 * 512;
  machine.Write("sys/block/sda/size", std::to_string(4096ull * 255 * 63) + "\n");
  machine.Write("sys/block/sda/queue/logical_block_size", "4096\n");
  machine.DeviceAt("sda").blockSize = 4096;
  machine.DeviceAt("sda").sgIo = [](sg_io_hdr_t&) { return 0; };
  machine.DeviceAt("nvme0n1").other = [](unsigned long, void*) { return 0; };
  struct Seen {
    std::optional<GeometryAnswer> geometry;
    std::optional<Descriptor> descriptor;
    std::optional<std::uint32_t> number;
  };
  const auto see = [&](int index) {
    const DeviceHandle h = Open(index);
    EXPECT_NE(h, kInvalidHandle);
    EXPECT_EQ(Storage().LastError(), ERROR_SUCCESS);
    Seen seen{Storage().ReadGeometry(h), Storage().ReadDescriptor(h), Storage().ReadDeviceNumber(h)};
    EXPECT_TRUE(Storage().Close(h));
    return seen;
  };
  const Seen withRights = see(1);
  for (int error : {EACCES, EPERM}) {
    machine.DeviceAt("sda").openError = error;
    machine.DeviceAt("nvme0n1").openError = error;
    const std::size_t callsBefore = machine.Calls().size();
    const Seen without = see(1);
    ASSERT_TRUE(without.geometry) << error;
    EXPECT_EQ(without.geometry->geometry.cylinders, withRights.geometry->geometry.cylinders);
    EXPECT_EQ(without.geometry->geometry.bytesPerSector, 4096);
    EXPECT_EQ(without.geometry->geometry.mediaType, withRights.geometry->geometry.mediaType);
    ASSERT_TRUE(without.descriptor);
    EXPECT_EQ(without.descriptor->busType, BusTypeSata);
    EXPECT_EQ(without.descriptor->strings, withRights.descriptor->strings);
    EXPECT_EQ(without.number, withRights.number);

    for (int index : {0, 1}) {
      const DeviceHandle h = Open(index);
      ASSERT_NE(h, kInvalidHandle);
      const ScsiResult scsi = Storage().Scsi(h, Inquiry());
      EXPECT_EQ(scsi.category, CommandCategory::SystemError);
      EXPECT_EQ(scsi.systemError, ERROR_ACCESS_DENIED);
      EXPECT_EQ(Storage().Ata(h, IdentifyDevice()).systemError, ERROR_ACCESS_DENIED);
      const NvmeResult nvme = Storage().NvmeAdmin(h, NvmeIdentify(1));
      EXPECT_EQ(nvme.category, CommandCategory::SystemError);
      EXPECT_EQ(nvme.systemError, ERROR_ACCESS_DENIED);
      EXPECT_EQ(Storage().LastError(), ERROR_ACCESS_DENIED);
      EXPECT_TRUE(Storage().Close(h));
    }
    EXPECT_EQ(machine.Calls().size(), callsBefore) << "nothing reached the kernel but the opens";
  }
  EXPECT_EQ(machine.OpenDescriptors(), 0);
  // Every drive is there to list, with its size.
  EXPECT_EQ(Storage().KnownDriveCount(), 2);
}

// As on Windows: a successful open sets the last error to 0, whatever failed before it; successful
// calls leave it as it is, and a command's result carries it.
TEST_F(Backend, ASuccessfulOpenClearsTheLastError) {
  machine.AddDisk("sda", kUsb, /*removable=*/true);
  machine.DeviceAt("sda").sizeBytes = 0;  // no medium
  machine.DeviceAt("sda").sgIo = [](sg_io_hdr_t&) { return 0; };
  DeviceHandle h = Open(0);
  EXPECT_FALSE(Storage().ReadGeometry(h));
  ASSERT_EQ(Storage().LastError(), ERROR_NOT_READY);
  EXPECT_TRUE(Storage().ReadDeviceNumber(h));
  const ScsiResult inquiry = Storage().Scsi(h, Inquiry());
  EXPECT_EQ(inquiry.category, CommandCategory::Good);
  EXPECT_EQ(inquiry.systemError, ERROR_NOT_READY);
  EXPECT_TRUE(Storage().Close(h));
  EXPECT_EQ(Storage().LastError(), ERROR_NOT_READY);
  EXPECT_NE(Open(0), kInvalidHandle);
  EXPECT_EQ(Storage().LastError(), ERROR_SUCCESS);
}

// A handle opened for the list may read what the list and the report read without commands; the
// SCSI and ATA commands need the report's handle, as pass-through and SMART need read and write
// access on Windows.
TEST_F(Backend, CommandsNeedAHandleOpenedForTheReport) {
  AddSata("sda");
  AddNvme("nvme0n1");
  machine.DeviceAt("sda").sgIo = [](sg_io_hdr_t&) { return 0; };
  machine.DeviceAt("nvme0n1").other = [](unsigned long, void*) { return -EACCES; };
  for (OpenPurpose purpose : {OpenPurpose::List, OpenPurpose::Report}) {
    const bool commands = purpose == OpenPurpose::Report;
    const DeviceHandle sata = Open(1, purpose);
    EXPECT_TRUE(Storage().ReadGeometry(sata));
    EXPECT_TRUE(Storage().ReadDeviceNumber(sata));
    EXPECT_TRUE(Storage().ReadDescriptor(sata));
    const ScsiResult scsi = Storage().Scsi(sata, Inquiry());
    const AtaResult ata = Storage().Ata(sata, IdentifyDevice());
    EXPECT_EQ(scsi.CallSucceeded(), commands);
    EXPECT_EQ(ata.CallSucceeded(), commands);
    if (!commands) {
      EXPECT_EQ(scsi.systemError, ERROR_ACCESS_DENIED);
      EXPECT_EQ(ata.systemError, ERROR_ACCESS_DENIED);
      EXPECT_EQ(Storage().LastError(), ERROR_ACCESS_DENIED);
      EXPECT_TRUE(machine.CallsOf(SG_IO).empty());
    }
    // The Identify structures travel in a storage query on Windows, which needs no access.
    EXPECT_EQ(Storage().NvmeAdmin(Open(0, purpose), NvmeIdentify(1)).category, CommandCategory::Good);
  }
}

TEST_F(Backend, MessageTextsForItsOwnCodesOnly) {
  EXPECT_EQ(Storage().SystemMessage(ERROR_FILE_NOT_FOUND), "There is no such drive.\r\n");
  for (std::uint32_t code : {ERROR_ACCESS_DENIED, ERROR_NOT_READY, ERROR_INVALID_PARAMETER, ERROR_INVALID_FUNCTION,
                             ERROR_SEM_TIMEOUT, ERROR_IO_DEVICE, ERROR_GEN_FAILURE, 170u}) {
    const auto text = Storage().SystemMessage(code);
    ASSERT_TRUE(text) << code;
    ASSERT_GT(text->size(), 2u) << code;
    EXPECT_EQ(text->substr(text->size() - 2), "\r\n") << "a system text ends in a line break";
    EXPECT_EQ(text->find('\0'), std::string::npos) << code;
  }
  EXPECT_EQ(Storage().SystemMessage(1460), std::nullopt);
  EXPECT_EQ(Storage().LastError(), ERROR_MR_MID_NOT_FOUND);
}

// --- geometry and device number ------------------------------------------------------------------

TEST_F(Backend, GeometryIsTheLogicalBlockSizeIn255By63Cylinders) {
  machine.AddDisk("sda", kVirtioScsi);
  machine.AddDisk("sdb", kUsb, /*removable=*/true);
  struct Case {
    const char* name;
    std::uint64_t bytes;
    int blockSize;
    std::int64_t cylinders;
    std::uint32_t media;
  };
  for (Case c : {Case{"sda", 1073741824, 512, 130, kFixedMedia},
                 Case{"sda", 2000398934016, 512, 243201, kFixedMedia},
                 Case{"sda", 16065ull * 4096 * 3 - 1, 4096, 2, kFixedMedia},
                 Case{"sdb", 16008609792, 512, 1946, kRemovableMedia},
                 Case{"sda", 16065ull * 512, 512, 1, kFixedMedia}}) {
    machine.DeviceAt(c.name).sizeBytes = c.bytes;
    machine.DeviceAt(c.name).blockSize = c.blockSize;
    const auto g = GeometryOf(c.name == std::string("sda") ? 0 : 1);
    ASSERT_TRUE(g) << c.bytes;
    EXPECT_EQ(g->cylinders, c.cylinders) << c.bytes;
    EXPECT_EQ(g->tracksPerCylinder, 255);
    EXPECT_EQ(g->sectorsPerTrack, 63);
    EXPECT_EQ(g->bytesPerSector, c.blockSize);
    EXPECT_EQ(g->mediaType, c.media);
  }
}

// Under one cylinder the class driver makes each sector a cylinder of its own and counts up to
// the last sector number, so that the disk does not show a capacity of 0.
TEST_F(Backend, DisksUnderOneCylinderHaveCylindersOfOneSector) {
  machine.AddDisk("sda", kVirtioScsi);
  struct Case {
    std::uint64_t bytes;
    int blockSize;
    std::int64_t cylinders;
  };
  for (Case c : {Case{1048576, 512, 2047}, Case{16064ull * 512, 512, 16063}, Case{1048576, 4096, 255},
                 Case{512, 512, 0}}) {
    machine.DeviceAt("sda").sizeBytes = c.bytes;
    machine.DeviceAt("sda").blockSize = c.blockSize;
    const auto g = GeometryOf(0);
    ASSERT_TRUE(g) << c.bytes;
    EXPECT_EQ(g->cylinders, c.cylinders) << c.bytes;
    EXPECT_EQ(g->tracksPerCylinder, 1);
    EXPECT_EQ(g->sectorsPerTrack, 1);
    EXPECT_EQ(g->bytesPerSector, c.blockSize);
  }
}

TEST_F(Backend, GeometryFailsWithoutMedium) {
  machine.AddDisk("sda", kUsb, /*removable=*/true);
  machine.DeviceAt("sda").sizeBytes = 0;  // card reader without a card
  EXPECT_FALSE(GeometryOf(0));
  EXPECT_EQ(Storage().LastError(), ERROR_NOT_READY);
}

TEST_F(Backend, DeviceNumberIsTheDriveIndex) {
  machine.AddDisk("sda", kVirtioScsi);
  machine.AddDisk("sdb", kVirtioScsi + "b");
  EXPECT_EQ(Storage().ReadDeviceNumber(Open(1)), 1u);
  EXPECT_EQ(Storage().ReadDeviceNumber(Open(0)), 0u);
}

// --- descriptor ----------------------------------------------------------------------------------

TEST_F(Backend, DescriptorOfAScsiDiskCarriesItsInquiryStringsAndUnitSerial) {
  AddScsi("sda");
  const Descriptor d = DescriptorOf(0);
  EXPECT_EQ(d.busType, BusTypeScsi);
  EXPECT_FALSE(d.removable);
  EXPECT_EQ(Text(d.strings[0]), "ACME    ");
  EXPECT_EQ(Text(d.strings[1]), "ScsiDisk Gamma  ");
  EXPECT_EQ(Text(d.strings[2]), "G1  ");
  EXPECT_EQ(Text(d.strings[3]), "SCSI-GAMMA-05");
}

// A SCSI disk that claims no SPC version: the kernel reads no vital product data page of it and
// keeps no copy of page 0x80, yet the device has one. The descriptor's serial is read from the
// device, pages 0x00 and 0x80 as the identity requests ask them, once a handle; a disk whose
// kernel keeps the page, and a page the device does not list, send nothing.
TEST_F(Backend, DescriptorOfADiskWithoutTheKernelsSerialPageAsksTheDevice) {
  AddScsi("sda");
  const std::string device = "sys/devices/" + kVirtioScsi + "/";
  std::filesystem::remove(machine.Root() / device / "vpd_pg80");
  std::vector<std::uint8_t> pages = {0x00, 0x00, 0x00, 0x03, 0x00, 0x80, 0x83};
  const std::string serial = "ODD-V0-36  ";
  machine.DeviceAt("sda").sgIo = [&](sg_io_hdr_t& io) {
    const std::uint8_t page = io.cmdp[2];
    std::vector<std::uint8_t> answer = pages;
    if (page == 0x80) {
      answer = {0x00, 0x80, 0x00, static_cast<std::uint8_t>(serial.size())};
      answer.insert(answer.end(), serial.begin(), serial.end());
    }
    std::memcpy(io.dxferp, answer.data(), std::min<std::size_t>(answer.size(), io.dxfer_len));
    io.resid = static_cast<int>(io.dxfer_len - std::min<std::size_t>(answer.size(), io.dxfer_len));
    return 0;
  };
  DeviceHandle h = Open(0);
  EXPECT_EQ(Text(DescriptorOf(h).strings[3]), serial);
  EXPECT_EQ(Text(DescriptorOf(h).strings[3]), serial);
  std::vector<std::vector<std::uint8_t>> sent;
  for (const auto& call : machine.CallsOf(SG_IO)) sent.push_back(call.cdb);
  EXPECT_EQ(sent, (std::vector<std::vector<std::uint8_t>>{{0x12, 0x01, 0x00, 0x00, 0xFF, 0x00},
                                                         {0x12, 0x01, 0x80, 0x00, 0xFF, 0x00}}));
  EXPECT_EQ(Storage().LastError(), ERROR_SUCCESS);
  ASSERT_TRUE(Storage().Close(h));

  pages = {0x00, 0x00, 0x00, 0x02, 0x00, 0x83};  // page 0x80 not listed
  EXPECT_FALSE(DescriptorOf(0).strings[3]);
  EXPECT_EQ(machine.CallsOf(SG_IO).size(), 3u);
  machine.Write(device + "vpd_pg80", std::string("\x00\x80\x00\x04SN42", 8));
  EXPECT_EQ(Text(DescriptorOf(0).strings[3]), "SN42");
  EXPECT_EQ(machine.CallsOf(SG_IO).size(), 3u);
}

// The strings stand one after another behind a head of 40 bytes in an answer of 512 bytes, each
// ending at its first zero byte: what does not fit is cut, and a string that starts past the end
// is there but empty.
TEST_F(Backend, DescriptorStringsAreCutWhereTheAnswerEnds) {
  machine.AddDisk("sda", kVirtioScsi);
  const std::string device = "sys/devices/" + kVirtioScsi;
  struct Case {
    std::string vendor, model, revision, serial;
    std::optional<std::string> wanted[4];
  };
  const std::string longModel(500, 'M');
  const Case cases[] = {
      // 40 + 9 + 17 + 5 = 71: the serial has 441 bytes of room.
      {"ACME    ", "ScsiDisk Gamma  ", "G1  ", std::string(600, 'S'),
       {"ACME    ", "ScsiDisk Gamma  ", "G1  ", std::string(441, 'S')}},
      {"ACME", longModel, "G1", "SER", {"ACME", std::string(512 - 45, 'M'), "", ""}},
      // A zero byte ends a string there; the next string still stands after the whole text.
      {std::string("AC\0ME", 5), std::string(463, 'M'), "R", "SER", {"AC", std::string(463, 'M'), "R", ""}},
  };
  for (const Case& c : cases) {
    machine.Write(device + "/vendor", c.vendor + "\n");
    machine.Write(device + "/model", c.model + "\n");
    machine.Write(device + "/rev", c.revision + "\n");
    machine.Write(device + "/vpd_pg80",
                  std::string{'\0', '\x80', static_cast<char>(c.serial.size() >> 8), static_cast<char>(c.serial.size())} +
                      c.serial);
    const Descriptor d = DescriptorOf(0);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(Text(d.strings[i]), c.wanted[i]) << c.vendor << " " << i;
  }
}

// A USB disk swapped for another between two opens, as in a window left open: the second open
// describes the second disk only, not the first disk's strings with the second one's answers.
TEST_F(Backend, EachOpenReadsTheDrivesIdentityAfresh) {
  AddUsb("sda", false);
  const std::string device = "sys/devices/" + testing::UsbDevice(1) + "/";
  DeviceHandle h = Open(0);
  const Descriptor first = DescriptorOf(h);
  EXPECT_EQ(Text(first.strings[3]), "4C530001230");
  EXPECT_EQ(Text(first.strings[1]), "Cruzer Blade    ");
  ASSERT_TRUE(Storage().Close(h));

  machine.Write(device + "serial", "AA0002\n");
  machine.Write("sys/devices/" + kUsb + "/inquiry", InquiryBytes("Kingston", "DataTraveler 3.0", "PMAP"));
  h = Open(0);
  const Descriptor second = DescriptorOf(h);
  EXPECT_EQ(Text(second.strings[3]), "AA0002");
  EXPECT_EQ(Text(second.strings[0]), "Kingston");
  EXPECT_EQ(Text(second.strings[1]), "DataTraveler 3.0");
  // Within one handle the strings stay those of the disk it opened.
  machine.Write(device + "serial", "BB0003\n");
  EXPECT_EQ(Text(DescriptorOf(h).strings[3]), "AA0002");
}

TEST_F(Backend, ResolvesALinkAsTheFileSystemDoes) {
  machine.AddDisk("sda", kVirtioScsi);
  const auto link = machine.Root() / "sys/block/sda/device";
  EXPECT_EQ(sysfs::Files::Real().resolve(link), std::filesystem::canonical(link));
  // sdz was not added, so the link does not exist. The result is an empty optional and no
  // exception, which lets callers treat it as a missing attribute.
  EXPECT_EQ(sysfs::Files::Real().resolve(machine.Root() / "sys/block/sdz/device"), std::nullopt);
}

TEST_F(Backend, ListsAndFindsFilesAsTheFileSystemDoes) {
  machine.Write("folder/file", "1\n");
  std::filesystem::create_directories(machine.Root() / "folder/sub");
  std::filesystem::create_symlink("file", machine.Root() / "folder/link");
  std::filesystem::create_symlink("nowhere", machine.Root() / "folder/dangling");
  for (const char* name : {"folder", "folder/sub", "folder/file", "missing"}) {
    const auto path = machine.Root() / name;
    std::vector<std::string> expected;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(path, ec)) expected.push_back(entry.path().filename());
    std::vector<std::string> listed = sysfs::Files::Real().list(path);
    std::sort(expected.begin(), expected.end());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, expected) << name;
  }
  EXPECT_EQ(sysfs::Files::Real().list(machine.Root() / "folder").size(), 4u);
  for (const char* name : {"folder", "folder/sub", "folder/file", "folder/link", "folder/dangling", "missing",
                           "folder/file/below"})
    EXPECT_EQ(sysfs::Files::Real().exists(machine.Root() / name), std::filesystem::exists(machine.Root() / name))
        << name;
}

TEST_F(Backend, ReadsAFileWholeWhateverItsSize) {
  // Reads stop early on a short one: sizes around the page and the read buffer must still come
  // back whole, byte for byte.
  for (std::size_t size : {0u, 1u, 4095u, 4096u, 4097u, 8192u, 16383u, 16384u, 16385u, 70001u}) {
    std::string content(size, '\0');
    for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>(i * 7 + i / 251);
    machine.Write("attribute", content);
    EXPECT_EQ(sysfs::Files::Real().read(machine.Root() / "attribute"), content) << size;
  }
  EXPECT_EQ(sysfs::Files::Real().read(machine.Root() / "missing"), std::nullopt);
}

TEST_F(Backend, AnAttributeThatCannotBeReadCountsAsMissing) {
  // A read that fails after the open (a driver refusing a page, here a directory in the file's
  // place) is an attribute the drive lacks, not an error out of the descriptor request.
  machine.AddDisk("sda", kVirtioScsi);
  const std::string device = "sys/devices/" + kVirtioScsi;
  std::filesystem::create_directories(machine.Root() / device / "inquiry");
  std::filesystem::create_directories(machine.Root() / device / "vpd_pg80");
  machine.Write(device + "/vendor", "ACME    \n");
  machine.Write(device + "/model", "ScsiDisk Gamma  \n");
  machine.Write(device + "/rev", "G1  \n");
  EXPECT_EQ(sysfs::Files::Real().read(machine.Root() / device / "inquiry"), std::nullopt);

  const Descriptor d = DescriptorOf(0);
  EXPECT_EQ(Text(d.strings[0]), "ACME    ");
  EXPECT_EQ(Text(d.strings[1]), "ScsiDisk Gamma  ");
  EXPECT_EQ(Text(d.strings[2]), "G1  ");
  EXPECT_EQ(d.strings[3], std::nullopt);
}

TEST_F(Backend, AtaDisksReportTheirFullModelAndNoVendor) {
  AddSata("sda");
  const Descriptor d = DescriptorOf(0);
  EXPECT_EQ(d.busType, BusTypeSata);
  EXPECT_EQ(d.strings[0], std::nullopt);
  EXPECT_EQ(Text(d.strings[1]), "Example SSD 870 QVO 1TB with a long name");
  EXPECT_EQ(Text(d.strings[2]), "SVQ02B6Q");
  EXPECT_EQ(Text(d.strings[3]), "S5VSNG0N123");
}

TEST_F(Backend, AtaIdentityFallsBackToTheAtaDeviceWordsOnOlderKernels) {
  machine.AddDisk("sda", "pci0000:00/ata2/host1/target1:0:0/1:0:0:0");
  machine.Write("sys/devices/pci0000:00/ata2/link2/ata_link/link2/sata_spd", "<unknown>\n");
  std::string identify = AtaIdentifyBytes("Old PATA Disk", "WD-123", "01.02");
  std::string words;
  for (std::size_t i = 0; i < 512; i += 2) {
    char word[8];
    std::snprintf(word, sizeof word, "%02x%02x%c", static_cast<unsigned char>(identify[i + 1]),
                  static_cast<unsigned char>(identify[i]), i % 16 == 14 ? '\n' : ' ');
    words += word;
  }
  machine.Write("sys/devices/pci0000:00/ata2/link2/dev2.0/ata_device/dev2.0/id", words);
  const Descriptor d = DescriptorOf(0);
  EXPECT_EQ(d.busType, BusTypeAta);
  EXPECT_EQ(Text(d.strings[1]), "Old PATA Disk");
  EXPECT_EQ(Text(d.strings[3]), "WD-123");
  EXPECT_EQ(Text(d.strings[2]), "01.02");
}

TEST_F(Backend, UsbDisksReportTheInquiryStringsAndTheUsbSerial) {
  AddUsb("sda", /*removable=*/true);
  const Descriptor d = DescriptorOf(0);
  EXPECT_EQ(d.busType, BusTypeUsb);
  EXPECT_TRUE(d.removable);
  EXPECT_EQ(Text(d.strings[0]), "SanDisk ");
  EXPECT_EQ(Text(d.strings[1]), "Cruzer Blade    ");
  EXPECT_EQ(Text(d.strings[3]), "4C530001230");
}

TEST_F(Backend, NvmeAndLoopDescriptors) {
  AddNvme("nvme0n1");
  machine.AddLoop("loop0", true, false);
  const Descriptor loop = DescriptorOf(0);
  EXPECT_EQ(loop.busType, BusTypeFileBackedVirtual);
  for (const auto& s : loop.strings) EXPECT_EQ(s, std::nullopt);

  const Descriptor nvme = DescriptorOf(1);
  EXPECT_EQ(nvme.busType, BusTypeNvme);
  EXPECT_EQ(Text(nvme.strings[0]), "NVMe");
  EXPECT_EQ(Text(nvme.strings[1]), "Example NVMe 990 PRO 2TB");
  EXPECT_EQ(Text(nvme.strings[2]), "4B2QJXD7");
  EXPECT_EQ(Text(nvme.strings[3]), "S6Z2NJ0W123456");
}

TEST_F(Backend, BusTypeFollowsTheTransportInTheDevicePath) {
  struct Case {
    const char* name;
    std::string devicePath;
    std::string marker;  // an extra file under sys/devices, or empty
    std::uint32_t busType;
  };
  const Case cases[] = {
      {"sda", "pci0000:00/0000:00:03.0/host2/port-2:0/end_device-2:0/target2:0:0/2:0:0:0", "", BusTypeSas},
      {"sdb", "platform/host3/session1/target3:0:0/3:0:0:0", "", BusTypeiScsi},
      {"sdc", "pci0000:00/0000:00:1e.0/fw1/fw1.0/host4/target4:0:0/4:0:0:0",
       "pci0000:00/0000:00:1e.0/fw1/fw1.0/host4/target4:0:0/4:0:0:0/ieee1394_id", BusType1394},
      {"sdd", "pci0000:00/0000:00:02.0/host5/rport-5:0-0/target5:0:0/5:0:0:0", "", BusTypeFibre},
      {"sde", kVirtioScsi, "", BusTypeScsi},
      {"mmcblk0", "platform/mmc0/mmc0:0001", "platform/mmc0/mmc0:0001/type=SD", BusTypeSd},
      {"mmcblk1", "platform/mmc1/mmc1:0001", "platform/mmc1/mmc1:0001/type=MMC", BusTypeMmc},
      {"vda", "pci0000:00/0000:00:08.0/virtio1", "", BusTypeScsi},
  };
  for (const auto& c : cases) {
    machine.AddDisk(c.name, c.devicePath);
    if (!c.marker.empty()) {
      auto eq = c.marker.find('=');
      machine.Write("sys/devices/" + c.marker.substr(0, eq),
                    eq == std::string::npos ? "" : c.marker.substr(eq + 1) + "\n");
    }
  }
  for (int i = 0; i < Storage().DriveCount(); ++i) {
    const std::string name = *Storage().KernelName(i);
    for (const auto& c : cases)
      if (name == c.name) {
        EXPECT_EQ(DescriptorOf(i).busType, c.busType) << name;
      }
  }
}

// --- ATA commands ----------------------------------------------------------------------------------

TEST_F(Backend, AtaIdentifyTravelsAsAtaPassThroughSixteen) {
  AddSata("sda");
  std::string identify = AtaIdentifyBytes("Example SSD", "SER1", "FW1");
  machine.DeviceAt("sda").sgIo = [&](sg_io_hdr_t& io) {
    EXPECT_EQ(io.dxfer_direction, SG_DXFER_FROM_DEV);
    EXPECT_EQ(io.dxfer_len, 512u);
    EXPECT_GT(io.timeout, 0u);
    std::memcpy(io.dxferp, identify.data(), 512);
    return 0;
  };
  const AtaResult r = Storage().Ata(Open(0), IdentifyDevice());
  EXPECT_EQ(r.category, CommandCategory::Good);
  EXPECT_EQ(r.systemError, ERROR_SUCCESS);
  auto calls = machine.CallsOf(SG_IO);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].cdb, (std::vector<std::uint8_t>{0x85, 0x08, 0x0E, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0,
                                                     0xA0, 0xEC, 0}));
  EXPECT_EQ(std::string(r.data.begin(), r.data.end()), identify);
}

TEST_F(Backend, AtaFallsBackToTwelveWhenSixteenIsUnknown) {
  AddSata("sda");
  int calls = 0;
  machine.DeviceAt("sda").sgIo = [&](sg_io_hdr_t& io) {
    if (++calls == 1) {
      io.status = 0x02;  // CHECK CONDITION, ILLEGAL REQUEST, INVALID COMMAND OPERATION CODE
      io.driver_status = 0x08;
      io.sbp[0] = 0x70, io.sbp[2] = 0x05, io.sbp[12] = 0x20;
      io.sb_len_wr = 18;
      return 0;
    }
    static_cast<std::uint8_t*>(io.dxferp)[0] = 0x40;
    return 0;
  };
  const AtaResult r = Storage().Ata(Open(0), IdentifyDevice());
  EXPECT_EQ(r.category, CommandCategory::Good);
  auto sent = machine.CallsOf(SG_IO);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].cdb, (std::vector<std::uint8_t>{0xA1, 0x08, 0x0E, 0, 1, 1, 0, 0, 0xA0, 0xEC, 0, 0}));
  ASSERT_EQ(r.data.size(), 512u);
  EXPECT_EQ(r.data[0], 0x40);
}

TEST_F(Backend, AtaFailuresAndRefusals) {
  AddSata("sda");
  AddUsb("sdb", false);
  AddNvme("nvme0n1");
  // Not ATA: no ATA commands, and nothing is sent.
  for (int index : {0, 2}) {
    const AtaResult r = Storage().Ata(Open(index), IdentifyDevice());
    EXPECT_EQ(r.category, CommandCategory::SystemError) << index;
    EXPECT_EQ(r.systemError, ERROR_INVALID_FUNCTION) << index;
    EXPECT_EQ(Storage().LastError(), ERROR_INVALID_FUNCTION) << index;
  }
  EXPECT_TRUE(machine.CallsOf(SG_IO).empty());

  const DeviceHandle sata = Open(1);
  struct Case {
    int sgError;
    std::uint8_t status;
    std::uint16_t host;
    std::uint32_t code;
  };
  for (Case c : {Case{EPERM, 0, 0, ERROR_ACCESS_DENIED},  // no CAP_SYS_RAWIO
                 Case{0, 0x02, 0, ERROR_IO_DEVICE},        // the drive aborted
                 Case{0, 0, 0x03, ERROR_SEM_TIMEOUT}}) {
    machine.DeviceAt("sda").sgIo = [c](sg_io_hdr_t& io) {
      std::memset(io.dxferp, 0x77, io.dxfer_len);
      io.status = c.status;
      io.host_status = c.host;
      if (c.status != 0) io.sbp[0] = 0x72, io.sbp[1] = 0x0B, io.sb_len_wr = 8;  // ABORTED COMMAND
      return -c.sgError;
    };
    const AtaResult r = Storage().Ata(sata, IdentifyDevice());
    EXPECT_EQ(r.category, CommandCategory::SystemError) << c.code;
    EXPECT_EQ(r.systemError, c.code);
    EXPECT_EQ(Storage().LastError(), c.code);
    EXPECT_EQ(r.data.size(), 512u);
    EXPECT_TRUE(AllZero(r.data)) << "a failed command gives no data";
  }
}

// --- health commands to ATA disks ----------------------------------------------------------------

// The health commands as the core sends them, their registers written out.
AtaCommand Ata(AtaProtocol protocol, AtaRegisters registers, bool extended = false) {
  AtaCommand command;
  command.registers = registers;
  if (extended) command.previous = AtaRegisters{};
  command.protocol = protocol;
  command.dataBlocks = protocol == AtaProtocol::PioDataIn ? 1 : 0;
  return command;
}
AtaCommand SmartReadData() { return Ata(AtaProtocol::PioDataIn, {0xD0, 1, 0, 0x4F, 0xC2, 0xA0, 0xB0}); }
AtaCommand SmartReadThresholds() { return Ata(AtaProtocol::PioDataIn, {0xD1, 1, 1, 0x4F, 0xC2, 0xA0, 0xB0}); }
AtaCommand ReturnStatus() { return Ata(AtaProtocol::NonData, {0xDA, 0, 0, 0x4F, 0xC2, 0xA0, 0xB0}); }
AtaCommand CheckPowerMode() { return Ata(AtaProtocol::NonData, {0, 0, 0, 0, 0, 0xA0, 0xE5}); }
AtaCommand ReadLogExt(std::uint8_t log, std::uint8_t page) {
  return Ata(AtaProtocol::PioDataIn, {0, 1, log, page, 0, 0xA0, 0x2F}, true);
}

// The registers of a completion: error, count, LBA low, mid, high, device, status.
struct Out {
  std::uint8_t error = 0, count = 0, low = 0, mid = 0, high = 0, device = 0, status = 0x50;
};
// Sense data as a translation writes it for a wrapped ATA command: descriptor format with the ATA
// Status Return descriptor after any `before` it, or fixed format with the registers in its
// information fields.
Bytes DescriptorSense(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq, Out o, Bytes before = {}) {
  Bytes sense = {0x72, key, asc, ascq, 0, 0, 0, 0};
  sense.insert(sense.end(), before.begin(), before.end());
  const Bytes ata = {0x09, 0x0C, 0, o.error, 0, o.count, 0, o.low, 0, o.mid, 0, o.high, o.device, o.status};
  sense.insert(sense.end(), ata.begin(), ata.end());
  sense[7] = static_cast<std::uint8_t>(sense.size() - 8);
  return sense;
}
Bytes FixedSense(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq, Out o) {
  return {0x70, 0, key, o.error, o.status, o.device, o.count, 10, 0, o.low, o.mid, o.high, asc, ascq, 0, 0, 0, 0};
}
// The answer CK_COND asks for: RECOVERED ERROR, ATA PASS-THROUGH INFORMATION AVAILABLE.
Bytes Registers(Out o, Bytes before = {}) { return DescriptorSense(0x01, 0x00, 0x1D, o, std::move(before)); }
// An information descriptor (type 00h), as some translations put first.
const Bytes kInformationDescriptor = {0x00, 0x0A, 0x80, 0, 0, 0, 0, 0, 0, 0, 0x12, 0x34};

// What the kernel gives back for one SG_IO request: the device's status with its sense data (cut
// to the room, as the kernel cuts it), a host status, or a failed request.
struct SgAnswer {
  std::uint8_t status = 0;
  Bytes sense;
  std::uint16_t host = 0;
  int result = 0;
  std::uint8_t fill = 0;  // every data byte
  int resid = 0;
};
std::function<int(sg_io_hdr_t&)> Answering(SgAnswer a) {
  return [a](sg_io_hdr_t& io) {
    if (io.dxferp != nullptr) std::memset(io.dxferp, a.fill, io.dxfer_len);
    io.status = a.status;
    io.host_status = a.host;
    io.driver_status = a.sense.empty() ? 0 : 0x08;
    const std::size_t written = std::min<std::size_t>(a.sense.size(), io.mx_sb_len);
    std::copy_n(a.sense.begin(), written, io.sbp);
    io.sb_len_wr = static_cast<unsigned char>(written);
    io.resid = a.resid;
    return a.result;
  };
}

// Each health command in ATA PASS-THROUGH (16) with its registers: PIO data-in of one block
// counted in the count register, or non-data with CK_COND set so that the registers come back.
TEST_F(Backend, HealthCommandsTravelAsAtaPassThroughSixteen) {
  AddSata("sda");
  machine.DeviceAt("sda").sgIo = Answering({0, {}, 0, 0, 0x11});
  struct Case {
    const char* what;
    AtaCommand command;
    std::vector<std::uint8_t> cdb;
    int direction;
    unsigned length;
    // The fields of bytes 1 and 2, spelled out.
    std::uint8_t protocol;
    bool extend, ckCond, tDir, bytBlok;
    std::uint8_t tLength;
  };
  const Case cases[] = {
      {"SMART READ DATA", SmartReadData(), {0x85, 0x08, 0x0E, 0, 0xD0, 0, 1, 0, 0, 0, 0x4F, 0, 0xC2, 0xA0, 0xB0, 0},
       SG_DXFER_FROM_DEV, 512, 4, false, false, true, true, 2},
      {"SMART READ THRESHOLDS", SmartReadThresholds(),
       {0x85, 0x08, 0x0E, 0, 0xD1, 0, 1, 0, 1, 0, 0x4F, 0, 0xC2, 0xA0, 0xB0, 0}, SG_DXFER_FROM_DEV, 512, 4, false, false,
       true, true, 2},
      {"SMART RETURN STATUS", ReturnStatus(), {0x85, 0x06, 0x20, 0, 0xDA, 0, 0, 0, 0, 0, 0x4F, 0, 0xC2, 0xA0, 0xB0, 0},
       SG_DXFER_NONE, 0, 3, false, true, false, false, 0},
      {"CHECK POWER MODE", CheckPowerMode(), {0x85, 0x06, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xA0, 0xE5, 0},
       SG_DXFER_NONE, 0, 3, false, true, false, false, 0},
      {"READ LOG EXT of the general statistics", ReadLogExt(0x04, 0x01),
       {0x85, 0x09, 0x0E, 0, 0, 0, 1, 0, 0x04, 0, 0x01, 0, 0, 0xA0, 0x2F, 0}, SG_DXFER_FROM_DEV, 512, 4, true, false,
       true, true, 2},
      {"READ LOG EXT of the log directory", ReadLogExt(0x00, 0x00),
       {0x85, 0x09, 0x0E, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0xA0, 0x2F, 0}, SG_DXFER_FROM_DEV, 512, 4, true, false, true,
       true, 2},
  };
  const DeviceHandle h = Open(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t before = machine.CallsOf(SG_IO).size();
    const AtaResult r = Storage().Ata(h, c.command);
    const auto sent = machine.CallsOf(SG_IO);
    ASSERT_EQ(sent.size(), before + 1);
    const auto& call = sent.back();
    EXPECT_EQ(call.cdb, c.cdb);
    ASSERT_EQ(call.cdb.size(), 16u);
    EXPECT_EQ((call.cdb[1] >> 1) & 0x0F, c.protocol);
    EXPECT_EQ((call.cdb[1] & 0x01) != 0, c.extend);
    EXPECT_EQ((call.cdb[2] & 0x20) != 0, c.ckCond);
    EXPECT_EQ((call.cdb[2] & 0x08) != 0, c.tDir);
    EXPECT_EQ((call.cdb[2] & 0x04) != 0, c.bytBlok);
    EXPECT_EQ(call.cdb[2] & 0x03, c.tLength);
    EXPECT_EQ(call.direction, c.direction);
    EXPECT_EQ(call.dataLength, c.length);
    EXPECT_EQ(call.timeoutMs, LinuxStorage::kDefaultTimeoutSeconds * 1000);
    EXPECT_EQ(r.category, CommandCategory::Good);
    ASSERT_EQ(r.data.size(), c.length);
    EXPECT_EQ(std::count(r.data.begin(), r.data.end(), 0x11), static_cast<std::ptrdiff_t>(c.length));
  }
}

// The answer of a non-data command is in the registers the translation hands back in the sense
// data: a check condition that carries only them is the command's completion. ERR or DF in the
// status, or a sense key that says the command failed, fails it with 1117 (the registers still
// come back where there are some).
TEST_F(Backend, NonDataAnswersAreTheRegistersOfTheSenseData) {
  AddSata("sda");
  struct Case {
    const char* what;
    AtaCommand command;
    SgAnswer answer;
    CommandCategory category;
    std::uint32_t code;  // the last error after it
    std::optional<Out> out;
  };
  constexpr std::uint32_t kBefore = ERROR_NOT_READY;
  const Out active{0, 0xFF, 0, 0, 0, 0xA0, 0x50}, standby{0, 0x00, 0, 0, 0, 0xA0, 0x50};
  const Out good{0, 0, 0, 0x4F, 0xC2, 0xA0, 0x50}, exceeded{0, 0, 0, 0xF4, 0x2C, 0xA0, 0x50};
  const Out aborted{0x04, 0, 0, 0, 0, 0xA0, 0x51}, faulted{0, 0, 0, 0x4F, 0xC2, 0xA0, 0x70};
  const Case cases[] = {
      {"active or idle", CheckPowerMode(), {0x02, Registers(active)}, CommandCategory::Good, kBefore, active},
      {"in standby", CheckPowerMode(), {0x02, Registers(standby)}, CommandCategory::Good, kBefore, standby},
      {"the registers after another descriptor", CheckPowerMode(), {0x02, Registers(standby, kInformationDescriptor)},
       CommandCategory::Good, kBefore, standby},
      {"fixed format", CheckPowerMode(), {0x02, FixedSense(0x01, 0x00, 0x1D, active)}, CommandCategory::Good, kBefore,
       active},
      {"no threshold exceeded", ReturnStatus(), {0x02, Registers(good)}, CommandCategory::Good, kBefore, good},
      {"a threshold exceeded", ReturnStatus(), {0x02, Registers(exceeded)}, CommandCategory::Good, kBefore, exceeded},
      {"NO SENSE with the registers", ReturnStatus(), {0x02, DescriptorSense(0x00, 0, 0, good)}, CommandCategory::Good,
       kBefore, good},
      {"GOOD without sense", CheckPowerMode(), {}, CommandCategory::Good, kBefore, std::nullopt},
      {"aborted, descriptor format", ReturnStatus(), {0x02, DescriptorSense(0x0B, 0, 0, aborted)},
       CommandCategory::Status, ERROR_IO_DEVICE, aborted},
      {"ERR under RECOVERED ERROR", CheckPowerMode(), {0x02, Registers(aborted)}, CommandCategory::Status,
       ERROR_IO_DEVICE, aborted},
      {"a device fault", ReturnStatus(), {0x02, Registers(faulted)}, CommandCategory::Status, ERROR_IO_DEVICE,
       faulted},
      // libata without descriptor sense: the registers stand where fixed format holds them, but
      // only the codes of an answer to CK_COND say so.
      {"aborted, fixed format", CheckPowerMode(), {0x02, FixedSense(0x0B, 0, 0, aborted)}, CommandCategory::Sense,
       ERROR_IO_DEVICE, std::nullopt},
      {"not ready", CheckPowerMode(), {0x02, FixedSense(0x02, 0x04, 0x02, {})}, CommandCategory::Sense,
       ERROR_IO_DEVICE, std::nullopt},
      {"check condition without sense", CheckPowerMode(), {0x02, {}}, CommandCategory::Sense, ERROR_IO_DEVICE,
       std::nullopt},
      {"busy", CheckPowerMode(), {0x08, {}}, CommandCategory::Status, ERROR_IO_DEVICE, std::nullopt},
      {"timed out", CheckPowerMode(), {0, {}, 0x03}, CommandCategory::TransportError, ERROR_SEM_TIMEOUT, std::nullopt},
      {"no CAP_SYS_RAWIO", CheckPowerMode(), {0, {}, 0, -EPERM}, CommandCategory::SystemError, ERROR_ACCESS_DENIED,
       std::nullopt},
  };
  const DeviceHandle h = Open(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    machine.DeviceAt("sda").sizeBytes = 0;
    ASSERT_FALSE(Storage().ReadGeometry(h));  // the last error before the command: 21
    machine.DeviceAt("sda").sgIo = Answering(c.answer);
    const AtaResult r = Storage().Ata(h, c.command);
    EXPECT_EQ(r.category, c.category);
    EXPECT_EQ(r.systemError, c.code);
    EXPECT_EQ(Storage().LastError(), c.code);
    EXPECT_TRUE(r.data.empty());
    ASSERT_EQ(r.registersOut.has_value(), c.out.has_value());
    if (c.out) {
      const AtaRegisters& got = *r.registersOut;
      EXPECT_EQ(got.features, c.out->error) << "the error register";
      EXPECT_EQ(got.count, c.out->count);
      EXPECT_EQ(got.lbaLow, c.out->low);
      EXPECT_EQ(got.lbaMid, c.out->mid);
      EXPECT_EQ(got.lbaHigh, c.out->high);
      EXPECT_EQ(got.device, c.out->device);
      EXPECT_EQ(got.command, c.out->status) << "the status register";
    }
  }
  // Each answer took one request: a 28-bit command goes again as (12) only for ILLEGAL REQUEST.
  EXPECT_EQ(machine.CallsOf(SG_IO).size(), std::size(cases));
}

// The data of the SMART reads and READ LOG EXT: what the translation moved, also under RECOVERED
// ERROR; nothing of a command that failed.
TEST_F(Backend, HealthDataComesBackAsFarAsTheDeviceSentIt) {
  AddSata("sda");
  struct Case {
    const char* what;
    AtaCommand command;
    SgAnswer answer;
    CommandCategory category;
    std::ptrdiff_t sent;  // bytes of 0x3C that come back
  };
  const Case cases[] = {
      {"whole", SmartReadData(), {0, {}, 0, 0, 0x3C}, CommandCategory::Good, 512},
      {"cut short", SmartReadThresholds(), {0, {}, 0, 0, 0x3C, 312}, CommandCategory::Good, 200},
      {"with RECOVERED ERROR", ReadLogExt(0x04, 0x05), {0x02, Registers({}), 0, 0, 0x3C}, CommandCategory::Good, 512},
      {"aborted", ReadLogExt(0x04, 0x01), {0x02, DescriptorSense(0x0B, 0, 0, {0x04, 0, 0, 0, 0, 0xA0, 0x51}), 0, 0, 0x3C},
       CommandCategory::Status, 0},
      {"medium error", SmartReadData(), {0x02, FixedSense(0x03, 0x11, 0x00, {}), 0, 0, 0x3C}, CommandCategory::Sense, 0},
  };
  const DeviceHandle h = Open(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    machine.DeviceAt("sda").sgIo = Answering(c.answer);
    const AtaResult r = Storage().Ata(h, c.command);
    EXPECT_EQ(r.category, c.category);
    ASSERT_EQ(r.data.size(), 512u);
    EXPECT_EQ(std::count(r.data.begin(), r.data.end(), 0x3C), c.sent);
    EXPECT_TRUE(std::all_of(r.data.begin() + c.sent, r.data.end(), [](std::uint8_t b) { return b == 0; }));
    if (c.category != CommandCategory::Good) {
      EXPECT_EQ(r.systemError, ERROR_IO_DEVICE);
    }
  }
}

// A translation without the 16-byte form answers it with ILLEGAL REQUEST: a 28-bit command goes
// again in 12 bytes, as IDENTIFY does; READ LOG EXT needs the 16-byte form's earlier bytes and
// is not sent again.
TEST_F(Backend, OnlyTwentyEightBitHealthCommandsFallBackToTwelve) {
  AddSata("sda");
  const Bytes illegal = FixedSense(0x05, 0x20, 0x00, {});
  struct Case {
    const char* what;
    AtaCommand command;
    std::vector<std::uint8_t> second;  // empty: no second request
  };
  const Case cases[] = {
      {"SMART READ DATA", SmartReadData(), {0xA1, 0x08, 0x0E, 0xD0, 1, 0, 0x4F, 0xC2, 0xA0, 0xB0, 0, 0}},
      {"CHECK POWER MODE", CheckPowerMode(), {0xA1, 0x06, 0x20, 0, 0, 0, 0, 0, 0xA0, 0xE5, 0, 0}},
      {"READ LOG EXT", ReadLogExt(0x04, 0x01), {}},
  };
  const DeviceHandle h = Open(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int requests = 0;
    machine.DeviceAt("sda").sgIo = [&](sg_io_hdr_t& io) {
      return ++requests == 1 ? Answering({0x02, illegal})(io) : Answering({0x02, Registers({0, 0x80})})(io);
    };
    const std::size_t before = machine.CallsOf(SG_IO).size();
    const AtaResult r = Storage().Ata(h, c.command);
    const auto sent = machine.CallsOf(SG_IO);
    ASSERT_EQ(sent.size(), before + (c.second.empty() ? 1 : 2));
    if (c.second.empty()) {
      EXPECT_EQ(r.category, CommandCategory::Sense);
      EXPECT_EQ(r.systemError, ERROR_IO_DEVICE);
    } else {
      EXPECT_EQ(sent.back().cdb, c.second);
      EXPECT_EQ(r.category, CommandCategory::Good);
    }
  }
}

// A disk behind a USB bridge takes the wrapped commands as SCSI commands, whichever translation
// answers them: each goes to SG_IO as it was sent, and the sense data comes back whole, so that
// the caller finds the registers however far in they stand.
TEST_F(Backend, WrappedHealthCommandsGoToAUsbDiskWithTheirWholeSense) {
  AddUsb("sda", false);
  const Bytes sense = Registers({0, 0xFF, 0, 0x4F, 0xC2, 0xA0, 0x50}, kInformationDescriptor);
  ASSERT_GT(sense.size(), 32u);
  machine.DeviceAt("sda").sgIo = Answering({0x02, sense, 0, 0, 0x22});
  const DeviceHandle h = Open(0);
  int wrapped = 0;
  for (const auto& c : command_tables::AdmittedScsi()) {
    if (c.cdb[0] != 0x85 && c.cdb[0] != 0xA1) continue;
    SCOPED_TRACE(c.name);
    ++wrapped;
    const ScsiResult r = Storage().Scsi(h, Command(c.cdb, c.dataInLength));
    const auto call = machine.CallsOf(SG_IO).back();
    EXPECT_EQ(call.cdb, c.cdb);
    EXPECT_EQ(call.direction, c.dataInLength == 0 ? SG_DXFER_NONE : SG_DXFER_FROM_DEV);
    EXPECT_EQ(call.dataLength, c.dataInLength);
    EXPECT_EQ(r.category, CommandCategory::Sense);
    EXPECT_EQ(r.sense, sense);
  }
  EXPECT_EQ(machine.CallsOf(SG_IO).size(), static_cast<std::size_t>(wrapped));
  // The bridge's disk is no libata disk: the ATA interface has nothing to send it through.
  for (const AtaCommand& command : {CheckPowerMode(), SmartReadData()})
    EXPECT_EQ(Storage().Ata(h, command).systemError, ERROR_INVALID_FUNCTION);
  EXPECT_EQ(machine.CallsOf(SG_IO).size(), static_cast<std::size_t>(wrapped));
}

// LOG SENSE and REQUEST SENSE go to the device, on a SCSI disk and through libata's translation
// alike: no copy of the kernel's stands in for them.
TEST_F(Backend, LogSenseAndRequestSenseGoToTheDevice) {
  AddScsi("sda");
  AddSata("sdb");
  for (const char* name : {"sda", "sdb"}) machine.DeviceAt(name).sgIo = Answering({0, {}, 0, 0, 0x70, 0});
  for (int index : {0, 1}) {
    const DeviceHandle h = Open(index);
    for (const auto& c : command_tables::AdmittedScsi()) {
      if (c.cdb[0] != 0x4D && c.cdb[0] != 0x03) continue;
      SCOPED_TRACE(c.name);
      const std::size_t before = machine.CallsOf(SG_IO).size();
      const ScsiResult r = Storage().Scsi(h, Command(c.cdb, c.dataInLength));
      ASSERT_EQ(machine.CallsOf(SG_IO).size(), before + 1);
      EXPECT_EQ(machine.CallsOf(SG_IO).back().cdb, c.cdb);
      EXPECT_EQ(r.category, CommandCategory::Good);
      EXPECT_EQ(r.transferred, c.dataInLength);
      EXPECT_EQ(r.data.front(), 0x70);
    }
  }
}

// --- allow list ----------------------------------------------------------------------------------

// SG_IO takes any command from a process with CAP_SYS_RAWIO, whatever the open mode, and the NVMe
// admin pass-through any admin command from one with CAP_SYS_ADMIN: the allow list is what keeps a
// FORMAT UNIT, a SECURITY ERASE or an NVMe Format from the drive.
TEST_F(Backend, OnlyAdmittedCommandsReachTheKernel) {
  AddNvme("nvme0n1");
  AddScsi("sda");
  AddSata("sdb");
  machine.DeviceAt("sda").sgIo = machine.DeviceAt("sdb").sgIo = [](sg_io_hdr_t&) { return 0; };  // the drives would take them
  machine.DeviceAt("nvme0n1").other = [](unsigned long, void*) { return 0; };
  const std::vector<std::vector<std::uint8_t>> scsi = {
      {0x04, 0, 0, 0, 0, 0},                                                  // FORMAT UNIT
      {0x2A, 0, 0, 0, 0, 0, 0, 0, 1, 0},                                      // WRITE (10)
      {0x48, 0x02, 0, 0, 0, 0, 0, 0, 0, 0},                                   // SANITIZE
      {0x28, 0, 0, 0, 0, 0, 0, 0, 1, 0},                                      // READ (10)
      {0x00, 0, 0, 0, 0, 0},                                                  // TEST UNIT READY
      {0x12, 0x02, 0, 0, 0xC0, 0},                                            // INQUIRY with CMDDT
      {0x12, 0, 0x80, 0, 0xC0, 0},                                            // a page code without EVPD
      {0x85, 0x0A, 0x06, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0xA0, 0xF4, 0},        // SECURITY ERASE UNIT
      {0xA1, 0x08, 0x0E, 0xD4, 1, 0, 0x4F, 0xC2, 0xA0, 0xB0, 0, 0},           // SMART EXECUTE OFF-LINE IMMEDIATE
      {0xA1, 0x08, 0x0E, 0, 1, 0, 0, 0, 0xA0, 0xEC, 0, 0, 0, 0, 0, 0},        // (12) with 16 bytes
      {0x12, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},              // 17 bytes
  };
  std::vector<AtaCommand> ata(5, IdentifyDevice());
  ata[0].registers.command = 0xB0, ata[0].registers.features = 0xD4;  // SMART EXECUTE OFF-LINE IMMEDIATE
  ata[1].registers.command = 0xF4;                                    // SECURITY ERASE UNIT
  ata[2].protocol = AtaProtocol::NonData;
  ata[3].previous = AtaRegisters{};
  ata[4].dataBlocks = 2;
  std::vector<NvmeAdminCommand> nvme(4, NvmeIdentify(1));
  nvme[0].opcode = 0x80;  // Format NVM
  nvme[1].opcode = 0x02;  // Get Log Page
  nvme[2].cdw[0] = 2;     // the active namespace list
  nvme[3].dataLength = 512;
  for (int index : {0, 1, 2}) {
    const DeviceHandle h = Open(index);
    for (const auto& cdb : scsi) {
      const ScsiResult r = Storage().Scsi(h, Command(cdb, 512));
      EXPECT_EQ(r.category, CommandCategory::SystemError) << int(cdb[0]);
      EXPECT_EQ(r.systemError, ERROR_INVALID_FUNCTION) << int(cdb[0]);
    }
    for (const AtaCommand& command : ata)
      EXPECT_EQ(Storage().Ata(h, command).systemError, ERROR_INVALID_FUNCTION) << int(command.registers.command);
    for (const NvmeAdminCommand& command : nvme)
      EXPECT_EQ(Storage().NvmeAdmin(h, command).systemError, ERROR_INVALID_FUNCTION) << int(command.opcode);
    EXPECT_EQ(Storage().LastError(), ERROR_INVALID_FUNCTION);
  }
  EXPECT_TRUE(machine.Calls().empty());

  // The reading commands do reach SG_IO, each as it was sent (without the kernel's copy of the
  // unit serial page, which would answer that INQUIRY itself).
  std::filesystem::remove(machine.Root() / "sys" / "devices" / kVirtioScsi / "vpd_pg80");
  const std::vector<std::vector<std::uint8_t>> reading = {
      Inquiry().cdb, VpdInquiry(0x00).cdb, VpdInquiry(0x80).cdb, VpdInquiry(0x83).cdb, SatIdentify().cdb,
      {0x85, 0x08, 0x0E, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0xA0, 0xEC, 0},
      {0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0},
  };
  const DeviceHandle h = Open(1);
  for (const auto& cdb : reading) EXPECT_EQ(Storage().Scsi(h, Command(cdb, 255)).category, CommandCategory::Good);
  std::vector<std::vector<std::uint8_t>> reached;
  for (const auto& call : machine.CallsOf(SG_IO)) reached.push_back(call.cdb);
  EXPECT_EQ(reached, reading);
}

// Every neighbour of the reading commands in the shared tables (a SMART function that writes, a
// power command, a log that starts work, a shape never sent) fails with 1 on every kind of disk
// without a single kernel request; every reading command of the tables reaches the kernel once.
TEST_F(Backend, TheTablesRefusedCommandsMakeNoSystemCall) {
  AddNvme("nvme0n1");
  AddScsi("sda");
  AddSata("sdb");
  AddUsb("sdc", false);
  for (const char* name : {"sda", "sdb", "sdc"}) machine.DeviceAt(name).sgIo = [](sg_io_hdr_t&) { return 0; };
  machine.DeviceAt("nvme0n1").other = [](unsigned long, void*) { return 0; };
  machine.Write("sys/block/nvme0n1/nsid", "1\n");
  for (int index = 0; index < 4; ++index) {
    const DeviceHandle h = Open(index);
    for (const auto& c : command_tables::RefusedScsi()) {
      const ScsiResult r = Storage().Scsi(h, Command(c.cdb, c.dataInLength));
      EXPECT_EQ(r.category, CommandCategory::SystemError) << c.name;
      EXPECT_EQ(r.systemError, ERROR_INVALID_FUNCTION) << c.name;
    }
    for (const auto& c : command_tables::RefusedAta())
      EXPECT_EQ(Storage().Ata(h, c.command).systemError, ERROR_INVALID_FUNCTION) << c.name;
    for (const auto& c : command_tables::RefusedNvme())
      EXPECT_EQ(Storage().NvmeAdmin(h, c.command).systemError, ERROR_INVALID_FUNCTION) << c.name;
  }
  EXPECT_TRUE(machine.Calls().empty());

  const DeviceHandle sata = Open(2);
  for (const auto& c : command_tables::AdmittedAta()) {
    const std::size_t before = machine.CallsOf(SG_IO).size();
    EXPECT_EQ(Storage().Ata(sata, c.command).category, CommandCategory::Good) << c.name;
    EXPECT_EQ(machine.CallsOf(SG_IO).size(), before + 1) << c.name;
  }
  const DeviceHandle nvme = Open(0);
  for (const auto& c : command_tables::AdmittedNvme()) {
    const std::size_t before = machine.CallsOf(NVME_IOCTL_ADMIN_CMD).size();
    EXPECT_EQ(Storage().NvmeAdmin(nvme, c.command).category, CommandCategory::Good) << c.name;
    EXPECT_EQ(machine.CallsOf(NVME_IOCTL_ADMIN_CMD).size(), before + 1) << c.name;
  }
  const DeviceHandle usb = Open(3);
  for (const auto& c : command_tables::AdmittedScsi()) {
    const std::size_t before = machine.CallsOf(SG_IO).size();
    EXPECT_EQ(Storage().Scsi(usb, Command(c.cdb, c.dataInLength)).category, CommandCategory::Good) << c.name;
    EXPECT_EQ(machine.CallsOf(SG_IO).size(), before + 1) << c.name;
  }
}

// The backend's one road to SG_IO keeps to the same list, whoever built the command.
TEST_F(Backend, SgIoItselfSendsOnlyReadingCommands) {
  AddScsi("sda");
  machine.DeviceAt("sda").sgIo = [](sg_io_hdr_t&) { return 0; };
  const SystemCalls calls = machine.Kernel();
  const int fd = calls.open((machine.Root() / "dev" / "sda").string(), O_RDONLY);
  std::uint8_t data[512] = {}, sense[32] = {};
  const std::uint8_t formatUnit[6] = {0x04, 0, 0, 0, 0, 0};
  const std::uint8_t inquiry[6] = {0x12, 0, 0, 0, 192, 0};
  sg::Result r = sg::Execute(calls, fd, {formatUnit, sg::Direction::None, {}, sense, 1000});
  EXPECT_EQ(r.category, CommandCategory::SystemError);
  EXPECT_EQ(r.error, EPERM);
  r = sg::Execute(calls, fd, {inquiry, sg::Direction::ToDevice, data, sense, 1000});
  EXPECT_EQ(r.error, EPERM) << "a reading command with data to the device";
  EXPECT_TRUE(machine.CallsOf(SG_IO).empty());
  r = sg::Execute(calls, fd, {inquiry, sg::Direction::FromDevice, std::span(data).first(192), sense, 1000});
  EXPECT_EQ(r.category, CommandCategory::Good);
  EXPECT_EQ(machine.CallsOf(SG_IO).size(), 1u);
  calls.close(fd);
}

// --- SCSI commands -------------------------------------------------------------------------------

TEST_F(Backend, ScsiCommandIsOneSgIo) {
  AddScsi("sda");
  std::string inquiry = InquiryBytes("ACME    ", "ScsiDisk Gamma  ", "G1  ");
  machine.DeviceAt("sda").sgIo = [&](sg_io_hdr_t& io) {
    EXPECT_EQ(io.interface_id, 'S');
    EXPECT_EQ(io.dxfer_direction, SG_DXFER_FROM_DEV);
    EXPECT_EQ(io.dxfer_len, 192u);
    EXPECT_EQ(io.mx_sb_len, 252u) << "room for the longest sense data";
    EXPECT_EQ(io.timeout, 2000u);
    std::memcpy(io.dxferp, inquiry.data(), inquiry.size());
    io.resid = 192 - 36;
    return 0;
  };
  const ScsiResult r = Storage().Scsi(Open(0), Inquiry());
  auto sent = machine.CallsOf(SG_IO);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].cdb, (std::vector<std::uint8_t>{0x12, 0, 0, 0, 0xC0, 0}));
  EXPECT_EQ(r.category, CommandCategory::Good);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.transferred, 36u);
  EXPECT_TRUE(r.sense.empty());
  ASSERT_EQ(r.data.size(), 192u);
  EXPECT_EQ(std::string(r.data.begin(), r.data.begin() + 36), inquiry);
}

// What the kernel says of the command sorts it: the device's status (with sense data for CHECK
// CONDITION), a host or driver error on the way, or a failed request. Only the last two set the
// last error; of the data only what the device says it sent comes back.
TEST_F(Backend, ScsiOutcomesFollowTheStatusTheHostAndTheDriver) {
  AddScsi("sda");
  struct Case {
    const char* what;
    int result;
    std::uint8_t status;
    std::uint16_t host, driver;
    CommandCategory category;
    std::uint32_t code;  // the last error after it
  };
  constexpr std::uint32_t kBefore = ERROR_NOT_READY;
  const Case cases[] = {
      {"good", 0, 0x00, 0, 0, CommandCategory::Good, kBefore},
      {"condition met", 0, 0x04, 0, 0, CommandCategory::Good, kBefore},
      {"check condition", 0, 0x02, 0, 0x08, CommandCategory::Sense, kBefore},
      {"busy", 0, 0x08, 0, 0, CommandCategory::Status, kBefore},
      {"reservation conflict", 0, 0x18, 0, 0, CommandCategory::Status, kBefore},
      {"host timed out", 0, 0, 0x03, 0, CommandCategory::TransportError, ERROR_SEM_TIMEOUT},
      {"driver timed out", 0, 0, 0, 0x06, CommandCategory::TransportError, ERROR_SEM_TIMEOUT},
      {"host error", 0, 0, 0x07, 0, CommandCategory::TransportError, ERROR_IO_DEVICE},
      {"driver error", 0, 0, 0, 0x04, CommandCategory::TransportError, ERROR_IO_DEVICE},
      {"request failed", -EIO, 0, 0, 0, CommandCategory::SystemError, ERROR_IO_DEVICE},
      {"no CAP_SYS_RAWIO", -EPERM, 0, 0, 0, CommandCategory::SystemError, ERROR_ACCESS_DENIED},
  };
  const DeviceHandle h = Open(0);
  for (const Case& c : cases) {
    machine.DeviceAt("sda").sgIo = [&c](sg_io_hdr_t& io) {
      std::memset(io.dxferp, 0x5A, io.dxfer_len);
      io.resid = 100;
      io.status = c.status;
      io.host_status = c.host;
      io.driver_status = c.driver;
      const std::uint8_t sense[18] = {0x70, 0, 0x05, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x20};
      std::memcpy(io.sbp, sense, sizeof sense);
      io.sb_len_wr = c.status == 0x02 ? sizeof sense : 0;
      return c.result;
    };
    machine.DeviceAt("sda").sizeBytes = 0;
    ASSERT_FALSE(Storage().ReadGeometry(h));  // the last error before the command: 21
    const ScsiResult r = Storage().Scsi(h, Inquiry());
    EXPECT_EQ(r.category, c.category) << c.what;
    EXPECT_EQ(r.systemError, c.code) << c.what;
    EXPECT_EQ(Storage().LastError(), c.code) << c.what;
    ASSERT_EQ(r.data.size(), 192u) << c.what;
    const bool answered = c.category != CommandCategory::TransportError && c.category != CommandCategory::SystemError;
    EXPECT_EQ(r.status, answered ? c.status : 0) << c.what;
    EXPECT_EQ(r.transferred, answered ? 92u : 0u) << c.what;
    EXPECT_EQ(std::count(r.data.begin(), r.data.end(), 0x5A), answered ? 92 : 0) << c.what;
    EXPECT_TRUE(std::all_of(r.data.begin() + 92, r.data.end(), [](std::uint8_t b) { return b == 0; })) << c.what;
    ASSERT_EQ(r.sense.size(), c.category == CommandCategory::Sense ? 18u : 0u) << c.what;
    if (!r.sense.empty()) {
      EXPECT_EQ(r.sense[2], 0x05);
    }
  }
}

TEST_F(Backend, ScsiTimeOutsAreAlwaysBounded) {
  AddScsi("sda");
  std::vector<unsigned> timeouts;
  machine.DeviceAt("sda").sgIo = [&](sg_io_hdr_t& io) {
    timeouts.push_back(io.timeout);
    return 0;
  };
  const DeviceHandle h = Open(0);
  for (std::uint32_t seconds : {0u, 1u, 100000u}) {
    ScsiCommand command = Inquiry();
    command.timeoutSeconds = seconds;
    EXPECT_EQ(Storage().Scsi(h, command).category, CommandCategory::Good);
  }
  EXPECT_EQ(timeouts, (std::vector<unsigned>{LinuxStorage::kDefaultTimeoutSeconds * 1000, 1000,
                                             LinuxStorage::kMaxTimeoutSeconds * 1000}));
}

TEST_F(Backend, DisksWithoutAScsiLayerRefuseScsiCommands) {
  machine.AddLoop("loop0", true, false);
  machine.AddDisk("vda", "pci0000:00/0000:00:08.0/virtio1");
  for (int index : {0, 1}) {
    const ScsiResult r = Storage().Scsi(Open(index), Inquiry());
    EXPECT_EQ(r.category, CommandCategory::SystemError);
    EXPECT_EQ(r.systemError, ERROR_INVALID_FUNCTION);
    EXPECT_EQ(Storage().LastError(), ERROR_INVALID_FUNCTION);
  }
  EXPECT_TRUE(machine.CallsOf(SG_IO).empty());
}

// The kernel shows the controller's model and firmware revision to everyone; the identify command
// behind them needs CAP_SYS_ADMIN. The fake kernel refuses every NVMe request, so the answer
// must come from sysfs alone.
TEST_F(Backend, NvmeInquiryIsTranslatedFromWhatTheKernelShowsOfTheController) {
  AddNvme("nvme0n1");
  const DeviceHandle h = Open(0);
  ScsiResult r = Storage().Scsi(h, Inquiry());
  EXPECT_TRUE(machine.Calls().empty()) << "no request reaches the controller";
  EXPECT_EQ(r.category, CommandCategory::Good);
  EXPECT_EQ(r.transferred, 36u);
  ASSERT_EQ(r.data.size(), 192u);
  EXPECT_EQ(std::string(r.data.begin() + 8, r.data.begin() + 36), "NVMe    Example NVMe 990JXD7");

  // The allocation length bounds the answer.
  r = Storage().Scsi(h, Inquiry(20));
  EXPECT_EQ(r.transferred, 20u);
  EXPECT_EQ(r.data[20], 0);

  // Other commands have no translation.
  for (const ScsiCommand& other : {SatIdentify(), VpdInquiry(0x80)}) {
    r = Storage().Scsi(h, other);
    EXPECT_EQ(r.category, CommandCategory::SystemError);
    EXPECT_EQ(r.systemError, ERROR_INVALID_FUNCTION);
  }
}

TEST_F(Backend, NvmeInquiryWithoutAModelInSysfsIsRefused) {
  machine.AddDisk("nvme0n1", testing::kNvmeController);
  EXPECT_EQ(Storage().Scsi(Open(0), Inquiry()).systemError, ERROR_INVALID_FUNCTION);
}

// A command without data moves none, on the device and in the translation.
TEST_F(Backend, ACommandWithoutDataMovesNone) {
  AddNvme("nvme0n1");
  AddScsi("sda");
  machine.DeviceAt("sda").sgIo = [](sg_io_hdr_t& io) {
    EXPECT_EQ(io.dxfer_direction, SG_DXFER_NONE);
    EXPECT_EQ(io.dxferp, nullptr);
    return 0;
  };
  for (int index : {0, 1}) {
    const ScsiResult r = Storage().Scsi(Open(index), Command(Inquiry().cdb, 0));
    EXPECT_EQ(r.category, CommandCategory::Good) << index;
    EXPECT_EQ(r.transferred, 0u) << index;
    EXPECT_TRUE(r.data.empty()) << index;
  }
}

TEST_F(Backend, VpdPagesTheKernelKeepsAreAnsweredFromItsCopy) {
  AddScsi("sda");
  int sgCalls = 0;
  machine.DeviceAt("sda").sgIo = [&sgCalls](sg_io_hdr_t& io) {
    ++sgCalls;
    std::memset(io.dxferp, 0xAB, io.dxfer_len);
    io.resid = 0;
    return 0;
  };
  const std::string device = "sys/devices/" + kVirtioScsi + "/";
  machine.Write(device + "vpd_pg80", std::string("\x00\x80\x00\x04SN42", 8));
  machine.Write(device + "vpd_pgb1", std::string("\x00\x83\x00\x00", 4));  // not the page it names
  const DeviceHandle h = Open(0);
  const ScsiResult serial = Storage().Scsi(h, VpdInquiry(0x80));
  EXPECT_EQ(sgCalls, 0);
  EXPECT_EQ(serial.category, CommandCategory::Good);
  EXPECT_EQ(serial.transferred, 8u);
  EXPECT_EQ(std::string(serial.data.begin() + 4, serial.data.begin() + 8), "SN42");
  // The allocation length bounds the copy as it bounds the device's answer.
  EXPECT_EQ(Storage().Scsi(h, VpdInquiry(0x80, 6)).transferred, 6u);
  EXPECT_EQ(sgCalls, 0);
  // A page the kernel has no copy of, or a copy that names another page, goes to the device.
  EXPECT_EQ(Storage().Scsi(h, VpdInquiry(0x83)).data[0], 0xAB);
  EXPECT_EQ(Storage().Scsi(h, VpdInquiry(0xB1)).data[0], 0xAB);
  EXPECT_EQ(sgCalls, 2);
}

// --- NVMe admin commands ---------------------------------------------------------------------------

class NvmeAdmin : public Backend {
 protected:
  void SetUp() override {
    AddNvme("nvme0n1");
    AddSata("sda");
  }
  // Index 0 is the namespace (nvme0n1 sorts before sda).
  NvmeResult Identify(std::uint32_t cns, int index = 0) { return Storage().NvmeAdmin(Open(index), NvmeIdentify(cns)); }
  // The admin commands the fake controller received, with the namespace id it was told.
  struct Admin {
    std::uint8_t opcode;
    std::uint32_t nsid, cdw10, dataLength;
  };
  std::vector<Admin> admins;
  void AnswerAdmin(int result = 0, int kernelsNamespace = 7) {
    machine.DeviceAt("nvme0n1").other = [this, result, kernelsNamespace](unsigned long request, void* argument) {
      if (request == NVME_IOCTL_ID) return kernelsNamespace;
      if (request != NVME_IOCTL_ADMIN_CMD) return -ENOTTY;
      auto* command = static_cast<nvme_admin_cmd*>(argument);
      admins.push_back({command->opcode, command->nsid, command->cdw10, command->data_len});
      if (result != 0) return result;
      auto* data = reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(command->addr));
      for (std::uint32_t i = 0; i < command->data_len; ++i) data[i] = static_cast<std::uint8_t>(i + command->cdw10);
      return 0;
    };
  }
};

// The namespace the drive stands for is the one sysfs names, or where it names none the one the
// kernel tells for the open node.
TEST_F(NvmeAdmin, ControllerAndNamespaceGoAsAdminIdentifyWithTheNamespacesId) {
  AnswerAdmin();
  for (const char* sysfsId : {"3\n", ""}) {
    SCOPED_TRACE(sysfsId);
    admins.clear();
    machine.Write("sys/block/nvme0n1/nsid", sysfsId);
    const std::uint32_t nsid = *sysfsId != '\0' ? 3 : 7;
    for (std::uint32_t cns : {1u, 0u}) {
      const NvmeResult r = Identify(cns);
      EXPECT_EQ(r.category, CommandCategory::Good) << r.systemError;
      EXPECT_EQ(r.completion, 0u);
      // The namespace the data describes, where the command named the drive's own.
      EXPECT_EQ(r.namespaceId, cns == 1 ? std::nullopt : std::optional<std::uint32_t>(nsid));
      ASSERT_EQ(r.data.size(), 4096u);
      EXPECT_EQ(r.data[0], static_cast<std::uint8_t>(cns));
      EXPECT_EQ(r.data[4095], static_cast<std::uint8_t>(4095 + cns));
    }
    ASSERT_EQ(admins.size(), 2u);
    EXPECT_EQ(admins[0].opcode, 0x06);
    EXPECT_EQ(admins[0].cdw10, 1u);
    EXPECT_EQ(admins[0].nsid, 0u);
    EXPECT_EQ(admins[1].cdw10, 0u);
    EXPECT_EQ(admins[1].nsid, nsid);
    EXPECT_EQ(admins[1].dataLength, 4096u);
  }
}

TEST_F(NvmeAdmin, WithoutTheRightSysfsFillsTheFieldsItShows) {
  AnswerAdmin(-EACCES);
  const std::string dev = "sys/devices/" + testing::kNvmeController + "/";
  machine.Write(dev + "cntlid", "5\n");
  machine.Write("sys/devices/pci0000:00/0000:00:05.0/nvme/vendor_missing", "");
  machine.Write("sys/block/nvme0n1/nsid", "3\n");
  machine.Write("sys/block/nvme0n1/eui", "00 11 22 33 44 55 66 77\n");
  machine.Write("sys/block/nvme0n1/nguid", "00112233-4455-6677-8899-aabbccddeeff\n");
  machine.Write("sys/block/nvme0n1/queue/logical_block_size", "4096\n");

  const NvmeResult c = Identify(1);
  ASSERT_EQ(c.category, CommandCategory::Good) << c.systemError;
  EXPECT_EQ(std::string(c.data.begin() + 4, c.data.begin() + 24), "S6Z2NJ0W123456      ");
  EXPECT_EQ(std::string(c.data.begin() + 24, c.data.begin() + 48), "Example NVMe 990 PRO 2TB");
  EXPECT_EQ(std::string(c.data.begin() + 64, c.data.begin() + 72), "4B2QJXD7");
  EXPECT_EQ(c.data[78], 5);
  EXPECT_EQ(c.data[0], 0);  // no PCI vendor shown: none made up

  const NvmeResult n = Identify(0);
  ASSERT_EQ(n.category, CommandCategory::Good);
  EXPECT_EQ(n.namespaceId, 3u);
  std::uint64_t blocks = 0;
  std::memcpy(&blocks, n.data.data(), 8);
  EXPECT_EQ(blocks, 2097152u * 512 / 4096);
  EXPECT_EQ(n.data[130], 12);  // 2^12 bytes
  EXPECT_EQ(n.data[120], 0x00);
  EXPECT_EQ(n.data[127], 0x77);
  EXPECT_EQ(n.data[104], 0x00);
  EXPECT_EQ(n.data[119], 0xFF);
}

TEST_F(NvmeAdmin, FailuresAndRefusals) {
  // A SATA disk has no NVMe controller.
  NvmeResult r = Identify(1, 1);
  EXPECT_EQ(r.category, CommandCategory::SystemError);
  EXPECT_EQ(r.systemError, ERROR_NOT_SUPPORTED);

  // The controller completed the command with an error status; the kernel refused it otherwise.
  AnswerAdmin(0x4002);
  r = Identify(1);
  EXPECT_EQ(r.category, CommandCategory::Status);
  EXPECT_EQ(r.status, 0x4002);
  EXPECT_EQ(r.systemError, ERROR_IO_DEVICE);
  EXPECT_EQ(Storage().LastError(), ERROR_IO_DEVICE);
  EXPECT_TRUE(r.data.empty());
  AnswerAdmin(-EIO);
  r = Identify(1);
  EXPECT_EQ(r.category, CommandCategory::SystemError);
  EXPECT_EQ(r.systemError, ERROR_IO_DEVICE);

  // A handle on one namespace asks of no other: not of another namespace, and the controller's
  // structure is no namespace's.
  AnswerAdmin();
  admins.clear();
  NvmeAdminCommand other = NvmeIdentify(0);
  other.namespaceId = 2;
  NvmeAdminCommand controller = NvmeIdentify(1);
  controller.namespaceId = NvmeAdminCommand::kDriveNamespace;
  for (const NvmeAdminCommand& command : {other, controller}) {
    r = Storage().NvmeAdmin(Open(0), command);
    EXPECT_EQ(r.category, CommandCategory::SystemError);
    EXPECT_EQ(r.systemError, ERROR_INVALID_PARAMETER);
  }
  EXPECT_TRUE(admins.empty());
}

// The SMART / Health log is the controller's: Get Log Page with the namespace id of the whole
// controller, sent as the allow list admitted it through the namespace's node, which reaches the
// controller's admin queue. Dword 0 of the completion comes back with the data.
TEST_F(NvmeAdmin, HealthLogIsGetLogPageOfTheController) {
  nvme_admin_cmd sent{};
  int sends = 0;
  machine.DeviceAt("nvme0n1").other = [&](unsigned long request, void* argument) {
    if (request != NVME_IOCTL_ADMIN_CMD) return -ENOTTY;
    auto* command = static_cast<nvme_admin_cmd*>(argument);
    sent = *command;
    ++sends;
    auto* data = reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(command->addr));
    for (std::uint32_t i = 0; i < command->data_len; ++i) data[i] = static_cast<std::uint8_t>(i * 3);
    command->result = 0x00C0FFEE;
    return 0;
  };
  for (OpenPurpose purpose : {OpenPurpose::Report, OpenPurpose::List}) {
    SCOPED_TRACE(purpose == OpenPurpose::List ? "list" : "report");
    sends = 0;
    const NvmeResult r = Storage().NvmeAdmin(Open(0, purpose), HealthLog());
    ASSERT_EQ(sends, 1);
    EXPECT_EQ(sent.opcode, 0x02);
    EXPECT_EQ(sent.flags, 0);
    EXPECT_EQ(sent.nsid, 0xFFFFFFFFu);
    EXPECT_EQ(sent.cdw10, 0x007F8002u);  // RAE set: a pending event stays
    for (std::uint32_t dword : {sent.cdw2, sent.cdw3, sent.cdw11, sent.cdw12, sent.cdw13, sent.cdw14, sent.cdw15})
      EXPECT_EQ(dword, 0u);
    EXPECT_EQ(sent.metadata, 0u);
    EXPECT_EQ(sent.metadata_len, 0u);
    EXPECT_EQ(sent.data_len, 512u);
    EXPECT_NE(sent.addr, 0u);
    EXPECT_EQ(sent.timeout_ms, LinuxStorage::kDefaultTimeoutSeconds * 1000);
    EXPECT_EQ(r.category, CommandCategory::Good);
    EXPECT_EQ(r.completion, 0x00C0FFEEu);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.namespaceId, std::nullopt);
    ASSERT_EQ(r.data.size(), 512u);
    EXPECT_EQ(r.data[1], 3);
    EXPECT_EQ(r.data[511], static_cast<std::uint8_t>(511 * 3));
  }
}

// Without CAP_SYS_ADMIN the kernel refuses the command, and nothing stands in for the log: no
// data, 5. A status from the controller, or another refusal, fails as Identify does.
TEST_F(NvmeAdmin, HealthLogFailures) {
  struct Case {
    const char* what;
    int result;
    CommandCategory category;
    std::uint32_t code;
    std::uint16_t status;
  };
  const Case cases[] = {
      {"EACCES", -EACCES, CommandCategory::SystemError, ERROR_ACCESS_DENIED, 0},
      {"EPERM", -EPERM, CommandCategory::SystemError, ERROR_ACCESS_DENIED, 0},
      {"EIO", -EIO, CommandCategory::SystemError, ERROR_IO_DEVICE, 0},
      {"below every error number", -5000, CommandCategory::SystemError, ERROR_IO_DEVICE, 0},
      {"invalid log page", 0x4109, CommandCategory::Status, ERROR_IO_DEVICE, 0x4109},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AnswerAdmin(c.result);
    const NvmeResult r = Storage().NvmeAdmin(Open(0), HealthLog());
    EXPECT_EQ(r.category, c.category);
    EXPECT_EQ(r.systemError, c.code);
    EXPECT_EQ(r.status, c.status);
    EXPECT_TRUE(r.data.empty());
  }
  // A SATA disk has no NVMe controller.
  admins.clear();
  EXPECT_EQ(Storage().NvmeAdmin(Open(1), HealthLog()).systemError, ERROR_NOT_SUPPORTED);
  EXPECT_TRUE(admins.empty());
}

// --- /dev/disk/by-id --------------------------------------------------------------------------

TEST_F(Backend, ByIdNamesAreTheLinksThatNameTheDrivesNode) {
  AddSata("sda");
  AddSata("sdb");
  const auto byId = machine.Root() / "dev" / "disk" / "by-id";
  std::filesystem::create_directories(byId);
  std::filesystem::create_symlink("../../sda", byId / "ata-Disk_A");
  std::filesystem::create_symlink("../../sda", byId / "wwn-0x5000c500d0d0d011");
  std::filesystem::create_symlink("../../sda1", byId / "ata-Disk_A-part1");      // a partition
  std::filesystem::create_symlink("../../sdb", byId / "ata-Disk_B");
  std::filesystem::create_symlink("/etc/passwd", byId / "planted");             // read, never followed
  std::filesystem::create_symlink("../../sda/../sdb", byId / "dotted");         // names sdb as a path
  machine.Write("dev/disk/by-id/plain-file", "");
  EXPECT_EQ(Storage().Names(0).byId, (std::vector<std::string>{"ata-Disk_A", "wwn-0x5000c500d0d0d011"}));
  EXPECT_EQ(Storage().Names(1).byId, (std::vector<std::string>{"ata-Disk_B", "dotted"}));
  EXPECT_TRUE(Storage().Names(2).byId.empty());
}

}  // namespace
}  // namespace tolvex
