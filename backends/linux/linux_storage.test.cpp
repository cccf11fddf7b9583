// The translation of the five control codes onto a fake machine: sysfs and /dev in a temporary
// folder, and a kernel that answers from scripts.
#include "backends/linux/linux_storage.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include <linux/nvme_ioctl.h>

#include "backends/win32/records/pass_through.h"
#include "backends/win32/records/protocol_query.h"
#include "backends/linux/fake_machine.h"
#include "backends/linux/sg_io.h"
#include "testing/request_tables.h"

namespace tolvex {
namespace {

using testing::AtaIdentifyBytes;
using testing::FakeMachine;

const std::string kSata = testing::kSataDevice;
const std::string kUsb = testing::UsbScsiDevice(1);
const std::string kVirtioScsi = testing::kVirtioScsiDevice;

using testing::InquiryBytes;

struct SmartRequest {
  SENDCMDINPARAMS in{};
  std::uint8_t out[528];
  explicit SmartRequest(std::uint8_t command = ID_CMD) {
    in.cBufferSize = 512;
    in.irDriveRegs.bSectorCountReg = 1;
    in.irDriveRegs.bSectorNumberReg = 1;
    in.irDriveRegs.bDriveHeadReg = 0xA0;
    in.irDriveRegs.bCommandReg = command;
    std::memset(out, 0xEE, sizeof out);
  }
};

std::string Path(int index) { return "\\\\.\\PHYSICALDRIVE" + std::to_string(index); }

class Backend : public ::testing::Test {
 protected:
  FakeMachine machine;
  std::unique_ptr<LinuxStorage> storage_;

  LinuxStorage& Storage() {
    if (!storage_) storage_ = std::make_unique<LinuxStorage>(machine.Root(), machine.Kernel());
    return *storage_;
  }

  DeviceHandle Open(int index) {
    return Storage().CreateFileA(Path(index), GENERIC_READ | GENERIC_WRITE, 3, OPEN_EXISTING, 0);
  }

  void AddSata(const std::string& name) { testing::AddSata(machine, name); }
  void AddUsb(const std::string& name, bool removable) { testing::AddUsb(machine, name, removable); }
  void AddScsi(const std::string& name) { testing::AddScsi(machine, name); }
  void AddNvme(const std::string& name) { testing::AddNvme(machine, name); }

  // The descriptor for `outLength` bytes of output.
  std::vector<std::uint8_t> Descriptor(DeviceHandle handle, std::uint32_t outLength,
                                       std::uint32_t* returned, bool* ok = nullptr) {
    STORAGE_PROPERTY_QUERY query{};
    std::vector<std::uint8_t> out(outLength + 16, 0xEE);
    bool result = Storage().DeviceIoControl(handle, IOCTL_STORAGE_QUERY_PROPERTY, &query,
                                            sizeof query, out.data(), outLength, returned);
    if (ok != nullptr) *ok = result;
    return out;
  }

  STORAGE_DEVICE_DESCRIPTOR Head(const std::vector<std::uint8_t>& bytes) {
    STORAGE_DEVICE_DESCRIPTOR d{};
    std::memcpy(&d, bytes.data(), 36);
    return d;
  }

  static std::optional<std::string> StringAt(const std::vector<std::uint8_t>& bytes,
                                             std::uint32_t offset) {
    if (offset == 0) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(bytes.data() + offset));
  }
};

// --- numbering ---------------------------------------------------------------------------------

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
  for (int i = 0; i < Storage().DriveCount(); ++i) names.push_back(*Storage().KernelName(i));
  EXPECT_EQ(names, (std::vector<std::string>{"loop0", "mmcblk0", "nvme0n1", "nvme2n1", "nvme10n1",
                                             "sda", "sdb", "sdz", "sdaa", "vda"}));
  EXPECT_EQ(Storage().TrueSizeBytes(0), 204800u * 512u);
  EXPECT_EQ(Storage().TrueSizeBytes(5), 2097152u * 512u);
  EXPECT_EQ(Storage().KernelName(10), std::nullopt);
  EXPECT_EQ(Storage().KernelName(-1), std::nullopt);
  EXPECT_EQ(Storage().TrueSizeBytes(10), std::nullopt);

  // The index past the last disk does not exist.
  EXPECT_EQ(Open(10), kInvalidHandle);
  EXPECT_EQ(Storage().GetLastError(), ERROR_FILE_NOT_FOUND);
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
  const auto geometry = [&] {
    DISK_GEOMETRY g{};
    std::uint32_t returned = 0;
    const DeviceHandle h = Open(0);
    const bool ok = Storage().DeviceIoControl(h, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &g, 24, &returned);
    Storage().CloseHandle(h);
    return ok;
  };
  ASSERT_TRUE(geometry());
  EXPECT_EQ(Storage().TrueSizeBytes(0), 4096u * 512u);
  machine.DeviceAt("sda").sizeBytes = 0;  // the medium taken out
  EXPECT_FALSE(geometry());
  EXPECT_EQ(Storage().TrueSizeBytes(0), 51200u);
}

TEST_F(Backend, OpensOnlyWellFormedDevicePathsAndAlwaysReadOnly) {
  machine.AddDisk("sda", kVirtioScsi);
  struct Case {
    std::string path;
    bool opens;
  };
  const Case cases[] = {
      {"\\\\.\\PHYSICALDRIVE0", true},  {"\\\\.\\PhysicalDrive0", true},
      {"\\\\.\\PHYSICALDRIVE00", false}, {"\\\\.\\PHYSICALDRIVE", false},
      {"\\\\.\\PHYSICALDRIVE-0", false}, {"\\\\.\\PHYSICALDRIVE0 ", false},
      {"PHYSICALDRIVE0", false},         {"/dev/sda", false},
      {"\\\\.\\PHYSICALDRIVE99999999999", false},
  };
  for (const auto& c : cases) {
    DeviceHandle h = Storage().CreateFileA(c.path, GENERIC_READ | GENERIC_WRITE, 3, OPEN_EXISTING, 0);
    EXPECT_EQ(h != kInvalidHandle, c.opens) << c.path;
    if (h == kInvalidHandle) {
      EXPECT_EQ(Storage().GetLastError(), ERROR_FILE_NOT_FOUND) << c.path;
    } else {
      EXPECT_TRUE(Storage().CloseHandle(h));
    }
  }
  EXPECT_NE(Storage().CreateFileW(u"\\\\.\\PHYSICALDRIVE0", 0, 3, OPEN_EXISTING, 0), kInvalidHandle);
  EXPECT_EQ(Storage().CreateFileW(u"\\\\.\\PHYSICALDRIVE\u0660", 0, 3, OPEN_EXISTING, 0), kInvalidHandle);
  EXPECT_EQ(Storage().CreateFileW(std::u16string(u"\\\\.\\PHYSICALDRIVE0\0", 19), 0, 3, OPEN_EXISTING, 0),
            kInvalidHandle);
  for (int flags : machine.OpenFlags()) {
    EXPECT_EQ(flags & O_ACCMODE, O_RDONLY);
    EXPECT_TRUE(flags & O_NONBLOCK);
  }
}

TEST_F(Backend, MapsOpenAndRequestFailuresToWindowsCodes) {
  machine.AddDisk("sda", kVirtioScsi);
  struct Case {
    int error;
    std::uint32_t code;
  };
  for (Case c : {Case{EACCES, ERROR_ACCESS_DENIED}, Case{EPERM, ERROR_ACCESS_DENIED},
                 Case{ENOMEDIUM, ERROR_NOT_READY}, Case{ENXIO, ERROR_FILE_NOT_FOUND},
                 Case{EBUSY, 170}, Case{EHWPOISON, ERROR_GEN_FAILURE}}) {
    machine.DeviceAt("sda").openError = c.error;
    EXPECT_EQ(Open(0), kInvalidHandle);
    EXPECT_EQ(Storage().GetLastError(), c.code) << c.error;
  }
  machine.DeviceAt("sda").openError = 0;
  DeviceHandle h = Open(0);
  machine.DeviceAt("sda").sizeError = EIO;
  DISK_GEOMETRY g{};
  std::uint32_t returned = 99;
  EXPECT_FALSE(Storage().DeviceIoControl(h, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &g, 24, &returned));
  EXPECT_EQ(Storage().GetLastError(), ERROR_IO_DEVICE);
  EXPECT_EQ(returned, 0u);
  // Requests the layer does not know, and handles it did not give out.
  EXPECT_FALSE(Storage().DeviceIoControl(h, 0x00090000, nullptr, 0, nullptr, 0, &returned));
  EXPECT_EQ(Storage().GetLastError(), ERROR_INVALID_FUNCTION);
  EXPECT_TRUE(Storage().CloseHandle(h));
  EXPECT_FALSE(Storage().CloseHandle(h));
  EXPECT_EQ(Storage().GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(Storage().DeviceIoControl(h, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &g, 24, &returned));
  EXPECT_EQ(Storage().GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(machine.OpenDescriptors(), 0);
}

// As CreateFile does: a successful open sets the last error to 0, whatever failed before it;
// successful requests leave it as it is.
TEST_F(Backend, ASuccessfulOpenClearsTheLastError) {
  machine.AddDisk("sda", kUsb, /*removable=*/true);
  machine.DeviceAt("sda").sizeBytes = 0;  // no medium
  DeviceHandle h = Open(0);
  DISK_GEOMETRY g{};
  std::uint32_t returned = 0;
  EXPECT_FALSE(Storage().DeviceIoControl(h, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &g, 24, &returned));
  ASSERT_EQ(Storage().GetLastError(), ERROR_NOT_READY);
  STORAGE_DEVICE_NUMBER n{};
  EXPECT_TRUE(Storage().DeviceIoControl(h, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &n, 12, &returned));
  EXPECT_TRUE(Storage().CloseHandle(h));
  EXPECT_EQ(Storage().GetLastError(), ERROR_NOT_READY);
  EXPECT_NE(Open(0), kInvalidHandle);
  EXPECT_EQ(Storage().GetLastError(), ERROR_SUCCESS);
}

TEST_F(Backend, RawCommandsNeedAHandleOpenedForReadingAndWriting) {
  AddSata("sda");
  machine.DeviceAt("sda").sgIo = [](sg_io_hdr_t&) { return 0; };
  struct Case {
    std::uint32_t access;
    bool raw;
  };
  for (Case c : {Case{0, false}, Case{GENERIC_READ, false}, Case{GENERIC_WRITE, false},
                 Case{GENERIC_READ | GENERIC_WRITE, true}, Case{0x10000000 /* GENERIC_ALL */, true}}) {
    DeviceHandle h = Storage().CreateFileA(Path(0), c.access, 3, OPEN_EXISTING, 0);
    std::uint32_t returned = 0;
    DISK_GEOMETRY g{};
    EXPECT_TRUE(Storage().DeviceIoControl(h, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &g, 24, &returned));
    STORAGE_DEVICE_NUMBER n{};
    EXPECT_TRUE(Storage().DeviceIoControl(h, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &n, 12, &returned));
    auto b = MakeInquiryRequest<PassThroughBuffers32>();
    EXPECT_EQ(Storage().DeviceIoControl(h, IOCTL_SCSI_PASS_THROUGH, &b, 44, &b, 588, &returned), c.raw) << c.access;
    SmartRequest r;
    EXPECT_EQ(Storage().DeviceIoControl(h, SMART_RCV_DRIVE_DATA, &r.in, 32, r.out, 528, &returned), c.raw) << c.access;
    if (!c.raw) {
      EXPECT_EQ(Storage().GetLastError(), ERROR_ACCESS_DENIED);
    }
    Storage().CloseHandle(h);
  }
}

TEST_F(Backend, MessageTextsForItsOwnCodesOnly) {
  char buffer[256];
  for (std::uint32_t code : {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_NOT_READY,
                             ERROR_INVALID_PARAMETER, ERROR_INVALID_FUNCTION, ERROR_SEM_TIMEOUT,
                             ERROR_IO_DEVICE, ERROR_GEN_FAILURE, 170u}) {
    std::uint32_t n = Storage().FormatMessageA(0x1200, code, 0, buffer, sizeof buffer);
    ASSERT_GT(n, 2u) << code;
    EXPECT_EQ(std::strlen(buffer), n);
    EXPECT_EQ(std::string(buffer + n - 2), "\r\n") << "a system text ends in a line break";
  }
  EXPECT_EQ(Storage().FormatMessageA(0x1200, 1460, 0, buffer, sizeof buffer), 0u);
  // A text that does not fit with its zero is not given at all.
  std::uint32_t n = Storage().FormatMessageA(0x1200, ERROR_FILE_NOT_FOUND, 0, buffer, sizeof buffer);
  EXPECT_EQ(Storage().FormatMessageA(0x1200, ERROR_FILE_NOT_FOUND, 0, buffer, n), 0u);
  EXPECT_EQ(Storage().FormatMessageA(0x1200, ERROR_FILE_NOT_FOUND, 0, buffer, n + 1), n);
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
  for (Case c : {Case{"sda", 1073741824, 512, 130, FixedMedia},
                 Case{"sda", 2000398934016, 512, 243201, FixedMedia},
                 Case{"sda", 16065ull * 4096 * 3 - 1, 4096, 2, FixedMedia},
                 Case{"sdb", 16008609792, 512, 1946, RemovableMedia},
                 Case{"sda", 16065ull * 512, 512, 1, FixedMedia}}) {
    machine.DeviceAt(c.name).sizeBytes = c.bytes;
    machine.DeviceAt(c.name).blockSize = c.blockSize;
    DeviceHandle h = Open(c.name == std::string("sda") ? 0 : 1);
    DISK_GEOMETRY g{};
    std::uint32_t returned = 0;
    ASSERT_TRUE(Storage().DeviceIoControl(h, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &g, 24, &returned));
    EXPECT_EQ(returned, 24u);
    EXPECT_EQ(g.Cylinders, c.cylinders) << c.bytes;
    EXPECT_EQ(g.TracksPerCylinder, 255);
    EXPECT_EQ(g.SectorsPerTrack, 63);
    EXPECT_EQ(g.BytesPerSector, c.blockSize);
    EXPECT_EQ(g.MediaType, c.media);
    Storage().CloseHandle(h);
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
    DeviceHandle h = Open(0);
    DISK_GEOMETRY g{};
    std::uint32_t returned = 0;
    ASSERT_TRUE(Storage().DeviceIoControl(h, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &g, 24, &returned));
    EXPECT_EQ(g.Cylinders, c.cylinders) << c.bytes;
    EXPECT_EQ(g.TracksPerCylinder, 1);
    EXPECT_EQ(g.SectorsPerTrack, 1);
    EXPECT_EQ(g.BytesPerSector, c.blockSize);
    Storage().CloseHandle(h);
  }
}

TEST_F(Backend, GeometryFailsWithoutMediumOrRoom) {
  machine.AddDisk("sda", kUsb, /*removable=*/true);
  DeviceHandle h = Open(0);
  DISK_GEOMETRY g{};
  std::uint32_t returned = 7;
  EXPECT_FALSE(Storage().DeviceIoControl(h, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &g, 23, &returned));
  EXPECT_EQ(Storage().GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  machine.DeviceAt("sda").sizeBytes = 0;  // card reader without a card
  EXPECT_FALSE(Storage().DeviceIoControl(h, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &g, 24, &returned));
  EXPECT_EQ(Storage().GetLastError(), ERROR_NOT_READY);
  EXPECT_EQ(returned, 0u);
}

TEST_F(Backend, DeviceNumberIsTheDriveIndex) {
  machine.AddDisk("sda", kVirtioScsi);
  machine.AddDisk("sdb", kVirtioScsi + "b");
  DeviceHandle h = Open(1);
  STORAGE_DEVICE_NUMBER n{};
  std::uint32_t returned = 0;
  ASSERT_TRUE(Storage().DeviceIoControl(h, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &n, 12, &returned));
  EXPECT_EQ(returned, 12u);
  EXPECT_EQ(n.DeviceType, FILE_DEVICE_DISK);
  EXPECT_EQ(n.DeviceNumber, 1u);
  EXPECT_EQ(n.PartitionNumber, 0u);
  EXPECT_FALSE(Storage().DeviceIoControl(h, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &n, 11, &returned));
  EXPECT_EQ(Storage().GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

// --- descriptor ----------------------------------------------------------------------------------

TEST_F(Backend, DescriptorOfAScsiDiskCarriesItsInquiryStringsAndUnitSerial) {
  AddScsi("sda");
  DeviceHandle h = Open(0);
  std::uint32_t returned = 0;
  bool ok = false;
  auto bytes = Descriptor(h, 512, &returned, &ok);
  ASSERT_TRUE(ok);
  STORAGE_DEVICE_DESCRIPTOR d = Head(bytes);
  EXPECT_EQ(d.Version, 40u);
  EXPECT_EQ(d.Size, returned);
  EXPECT_EQ(d.BusType, BusTypeScsi);
  EXPECT_EQ(d.RemovableMedia, 0);
  EXPECT_EQ(d.RawPropertiesLength, 0u);
  // The strings follow the head in order, each with its zero.
  EXPECT_EQ(d.VendorIdOffset, 40u);
  EXPECT_EQ(d.ProductIdOffset, 49u);
  EXPECT_EQ(d.ProductRevisionOffset, 66u);
  EXPECT_EQ(d.SerialNumberOffset, 71u);
  EXPECT_EQ(returned, 71u + 14u);
  EXPECT_EQ(StringAt(bytes, d.VendorIdOffset), "ACME    ");
  EXPECT_EQ(StringAt(bytes, d.ProductIdOffset), "ScsiDisk Gamma  ");
  EXPECT_EQ(StringAt(bytes, d.ProductRevisionOffset), "G1  ");
  EXPECT_EQ(StringAt(bytes, d.SerialNumberOffset), "SCSI-GAMMA-05");
  EXPECT_EQ(bytes[returned], 0xEE) << "nothing written past the answer";
}

TEST_F(Backend, DescriptorIsCutToTheOutputLength) {
  AddScsi("sda");
  DeviceHandle h = Open(0);
  std::uint32_t full = 0;
  auto whole = Descriptor(h, 512, &full);
  for (std::uint32_t length : {8u, 12u, 40u, 50u, full - 1}) {
    std::uint32_t returned = 0;
    bool ok = false;
    auto bytes = Descriptor(h, length, &returned, &ok);
    ASSERT_TRUE(ok) << length;
    EXPECT_EQ(returned, length);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + length, whole.begin())) << length;
    EXPECT_EQ(bytes[length], 0xEE) << length;
  }
  std::uint32_t returned = 5;
  bool ok = true;
  Descriptor(h, 7, &returned, &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(Storage().GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(returned, 0u);
}

// A USB disk swapped for another between two opens, as in a window left open: the second open
// describes the second disk only, not the first disk's strings with the second one's answers.
TEST_F(Backend, EachOpenReadsTheDrivesIdentityAfresh) {
  AddUsb("sda", false);
  const std::string device = "sys/devices/" + testing::UsbDevice(1) + "/";
  std::uint32_t returned = 0;
  DeviceHandle h = Open(0);
  auto first = Descriptor(h, 512, &returned);
  EXPECT_EQ(StringAt(first, Head(first).SerialNumberOffset), "4C530001230");
  EXPECT_EQ(StringAt(first, Head(first).ProductIdOffset), "Cruzer Blade    ");
  ASSERT_TRUE(Storage().CloseHandle(h));

  machine.Write(device + "serial", "AA0002\n");
  machine.Write("sys/devices/" + kUsb + "/inquiry", InquiryBytes("Kingston", "DataTraveler 3.0", "PMAP"));
  h = Open(0);
  auto second = Descriptor(h, 512, &returned);
  EXPECT_EQ(StringAt(second, Head(second).SerialNumberOffset), "AA0002");
  EXPECT_EQ(StringAt(second, Head(second).VendorIdOffset), "Kingston");
  EXPECT_EQ(StringAt(second, Head(second).ProductIdOffset), "DataTraveler 3.0");
  // Within one handle the strings stay those of the disk it opened.
  machine.Write(device + "serial", "BB0003\n");
  auto again = Descriptor(h, 512, &returned);
  EXPECT_EQ(StringAt(again, Head(again).SerialNumberOffset), "AA0002");
}

TEST_F(Backend, DescriptorQueriesOtherThanTheStandardDevicePropertyAreRefused) {
  AddScsi("sda");
  DeviceHandle h = Open(0);
  std::uint8_t out[512];
  std::uint32_t returned = 0;
  STORAGE_PROPERTY_QUERY query{};
  // A reading query the allow list admits but this backend does not answer.
  query.PropertyId = StorageDeviceSeekPenaltyProperty;
  EXPECT_FALSE(Storage().DeviceIoControl(h, IOCTL_STORAGE_QUERY_PROPERTY, &query, 16, out, 512, &returned));
  EXPECT_EQ(Storage().GetLastError(), ERROR_NOT_SUPPORTED);
  // Queries the allow list does not admit: another property, another query type, a cut query.
  query.PropertyId = 1;  // adapter property
  EXPECT_FALSE(Storage().DeviceIoControl(h, IOCTL_STORAGE_QUERY_PROPERTY, &query, 16, out, 512, &returned));
  EXPECT_EQ(Storage().GetLastError(), ERROR_INVALID_FUNCTION);
  query = {};
  query.QueryType = 2;
  EXPECT_FALSE(Storage().DeviceIoControl(h, IOCTL_STORAGE_QUERY_PROPERTY, &query, 16, out, 512, &returned));
  EXPECT_EQ(Storage().GetLastError(), ERROR_INVALID_FUNCTION);
  query = {};
  EXPECT_FALSE(Storage().DeviceIoControl(h, IOCTL_STORAGE_QUERY_PROPERTY, &query, 7, out, 512, &returned));
  EXPECT_EQ(Storage().GetLastError(), ERROR_INVALID_FUNCTION);
  query.QueryType = 1;  // does the property exist
  EXPECT_TRUE(Storage().DeviceIoControl(h, IOCTL_STORAGE_QUERY_PROPERTY, &query, 16, out, 512, &returned));
  EXPECT_EQ(returned, 0u);
}

TEST_F(Backend, ResolvesALinkAsTheFileSystemDoes) {
  machine.AddDisk("sda", kVirtioScsi);
  const auto link = machine.Root() / "sys/block/sda/device";
  EXPECT_EQ(sysfs::Files::Real().resolve(link), std::filesystem::canonical(link));
  EXPECT_EQ(sysfs::Files::Real().resolve(machine.Root() / "sys/block/sdz/device"), std::nullopt);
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

  std::uint32_t returned = 0;
  bool ok = false;
  auto bytes = Descriptor(Open(0), 512, &returned, &ok);
  ASSERT_TRUE(ok);
  STORAGE_DEVICE_DESCRIPTOR d = Head(bytes);
  EXPECT_EQ(StringAt(bytes, d.VendorIdOffset), "ACME    ");
  EXPECT_EQ(StringAt(bytes, d.ProductIdOffset), "ScsiDisk Gamma  ");
  EXPECT_EQ(StringAt(bytes, d.ProductRevisionOffset), "G1  ");
  EXPECT_EQ(d.SerialNumberOffset, 0u);
}

TEST_F(Backend, AtaDisksReportTheirFullModelAndNoVendor) {
  AddSata("sda");
  std::uint32_t returned = 0;
  auto bytes = Descriptor(Open(0), 512, &returned);
  STORAGE_DEVICE_DESCRIPTOR d = Head(bytes);
  EXPECT_EQ(d.BusType, BusTypeSata);
  EXPECT_EQ(d.VendorIdOffset, 0u);
  EXPECT_EQ(StringAt(bytes, d.ProductIdOffset), "Example SSD 870 QVO 1TB with a long name");
  EXPECT_EQ(StringAt(bytes, d.ProductRevisionOffset), "SVQ02B6Q");
  EXPECT_EQ(StringAt(bytes, d.SerialNumberOffset), "S5VSNG0N123");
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
  std::uint32_t returned = 0;
  auto bytes = Descriptor(Open(0), 512, &returned);
  STORAGE_DEVICE_DESCRIPTOR d = Head(bytes);
  EXPECT_EQ(d.BusType, BusTypeAta);
  EXPECT_EQ(StringAt(bytes, d.ProductIdOffset), "Old PATA Disk");
  EXPECT_EQ(StringAt(bytes, d.SerialNumberOffset), "WD-123");
  EXPECT_EQ(StringAt(bytes, d.ProductRevisionOffset), "01.02");
}

TEST_F(Backend, UsbDisksReportTheInquiryStringsAndTheUsbSerial) {
  AddUsb("sda", /*removable=*/true);
  std::uint32_t returned = 0;
  auto bytes = Descriptor(Open(0), 512, &returned);
  STORAGE_DEVICE_DESCRIPTOR d = Head(bytes);
  EXPECT_EQ(d.BusType, BusTypeUsb);
  EXPECT_EQ(d.RemovableMedia, 1);
  EXPECT_EQ(StringAt(bytes, d.VendorIdOffset), "SanDisk ");
  EXPECT_EQ(StringAt(bytes, d.ProductIdOffset), "Cruzer Blade    ");
  EXPECT_EQ(StringAt(bytes, d.SerialNumberOffset), "4C530001230");
}

TEST_F(Backend, NvmeAndLoopDescriptors) {
  AddNvme("nvme0n1");
  machine.AddLoop("loop0", true, false);
  std::uint32_t returned = 0;
  auto loop = Descriptor(Open(0), 512, &returned);
  STORAGE_DEVICE_DESCRIPTOR d = Head(loop);
  EXPECT_EQ(d.BusType, BusTypeFileBackedVirtual);
  EXPECT_EQ(d.VendorIdOffset | d.ProductIdOffset | d.ProductRevisionOffset | d.SerialNumberOffset, 0u);
  EXPECT_EQ(returned, 40u);

  auto nvme = Descriptor(Open(1), 512, &returned);
  d = Head(nvme);
  EXPECT_EQ(d.BusType, BusTypeNvme);
  EXPECT_EQ(StringAt(nvme, d.VendorIdOffset), "NVMe");
  EXPECT_EQ(StringAt(nvme, d.ProductIdOffset), "Example NVMe 990 PRO 2TB");
  EXPECT_EQ(StringAt(nvme, d.ProductRevisionOffset), "4B2QJXD7");
  EXPECT_EQ(StringAt(nvme, d.SerialNumberOffset), "S6Z2NJ0W123456");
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
    std::uint32_t returned = 0;
    auto bytes = Descriptor(Open(i), 512, &returned);
    std::string name = *Storage().KernelName(i);
    for (const auto& c : cases)
      if (name == c.name) {
        EXPECT_EQ(Head(bytes).BusType, c.busType) << name;
      }
  }
}

// --- SMART ---------------------------------------------------------------------------------------

TEST_F(Backend, SmartIdentifyTravelsAsAtaPassThroughSixteen) {
  AddSata("sda");
  std::string identify = AtaIdentifyBytes("Example SSD", "SER1", "FW1");
  machine.DeviceAt("sda").sgIo = [&](sg_io_hdr_t& io) {
    EXPECT_EQ(io.dxfer_direction, SG_DXFER_FROM_DEV);
    EXPECT_EQ(io.dxfer_len, 512u);
    EXPECT_GT(io.timeout, 0u);
    std::memcpy(io.dxferp, identify.data(), 512);
    return 0;
  };
  SmartRequest r;
  std::uint32_t returned = 0;
  ASSERT_TRUE(Storage().DeviceIoControl(Open(0), SMART_RCV_DRIVE_DATA, &r.in, 32, r.out, 528, &returned));
  EXPECT_EQ(returned, 528u);
  auto calls = machine.CallsOf(SG_IO);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].cdb, (std::vector<std::uint8_t>{0x85, 0x08, 0x0E, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0,
                                                     0xA0, 0xEC, 0}));
  std::uint32_t size = 0;
  std::memcpy(&size, r.out, 4);
  EXPECT_EQ(size, 512u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(r.out) + 16, 512), identify);
}

TEST_F(Backend, SmartFallsBackToTwelveWhenSixteenIsUnknown) {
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
  SmartRequest r;
  std::uint32_t returned = 0;
  ASSERT_TRUE(Storage().DeviceIoControl(Open(0), SMART_RCV_DRIVE_DATA, &r.in, 32, r.out, 528, &returned));
  auto sent = machine.CallsOf(SG_IO);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].cdb, (std::vector<std::uint8_t>{0xA1, 0x08, 0x0E, 0, 1, 1, 0, 0, 0xA0, 0xEC, 0, 0}));
  EXPECT_EQ(r.out[16], 0x40);
}

TEST_F(Backend, SmartFailuresAndRefusals) {
  AddSata("sda");
  AddUsb("sdb", false);
  AddNvme("nvme0n1");
  std::uint32_t returned = 0;
  // Not ATA: no SMART interface, and nothing is sent.
  for (int index : {0, 2}) {
    SmartRequest r;
    EXPECT_FALSE(Storage().DeviceIoControl(Open(index), SMART_RCV_DRIVE_DATA, &r.in, 32, r.out, 528, &returned));
    EXPECT_EQ(Storage().GetLastError(), ERROR_INVALID_FUNCTION) << index;
  }
  EXPECT_TRUE(machine.CallsOf(SG_IO).empty());

  DeviceHandle sata = Open(1);
  struct Case {
    std::uint8_t command;
    std::uint32_t inLength, outLength;
    int sgError;
    std::uint8_t status;
    std::uint16_t host;
    std::uint32_t code;
  };
  // SMART READ DATA and a cut request are not on the allow list.
  for (Case c : {Case{0xB0, 32, 528, 0, 0, 0, ERROR_INVALID_FUNCTION},
                 Case{ID_CMD, 31, 528, 0, 0, 0, ERROR_INVALID_FUNCTION},
                 Case{ID_CMD, 32, 527, 0, 0, 0, ERROR_INSUFFICIENT_BUFFER},
                 Case{ID_CMD, 32, 528, EPERM, 0, 0, ERROR_ACCESS_DENIED},  // no CAP_SYS_RAWIO
                 Case{ID_CMD, 32, 528, 0, 0x02, 0, ERROR_IO_DEVICE},        // the drive aborted
                 Case{ID_CMD, 32, 528, 0, 0, 0x03, ERROR_SEM_TIMEOUT}}) {
    machine.DeviceAt("sda").sgIo = [c](sg_io_hdr_t& io) {
      io.status = c.status;
      io.host_status = c.host;
      if (c.status != 0) io.sbp[0] = 0x72, io.sbp[1] = 0x0B, io.sb_len_wr = 8;  // ABORTED COMMAND
      return -c.sgError;
    };
    SmartRequest r(c.command);
    EXPECT_FALSE(Storage().DeviceIoControl(sata, SMART_RCV_DRIVE_DATA, &r.in, c.inLength, r.out,
                                           c.outLength, &returned));
    EXPECT_EQ(Storage().GetLastError(), c.code) << int(c.command) << " " << c.sgError;
    EXPECT_EQ(returned, 0u);
    EXPECT_EQ(r.out[0], 0xEE) << "a failed request writes no answer";
  }
}

// --- allow list ----------------------------------------------------------------------------------

// SG_IO takes any command from a process with CAP_SYS_RAWIO, whatever the open mode: the
// allow list is what keeps a FORMAT UNIT record from the drive.
TEST_F(Backend, AFormatUnitRecordNeverReachesSgIo) {
  AddScsi("sda");
  machine.DeviceAt("sda").sgIo = [](sg_io_hdr_t&) { return 0; };  // the drive would take it
  const auto format = request_tables::Refused("FORMAT UNIT");
  std::vector<std::uint8_t> record = format.input;
  std::uint32_t returned = 99;
  EXPECT_FALSE(Storage().DeviceIoControl(Open(0), IOCTL_SCSI_PASS_THROUGH, record.data(),
                                         static_cast<std::uint32_t>(record.size()), record.data(),
                                         format.outLength, &returned));
  EXPECT_EQ(Storage().GetLastError(), ERROR_INVALID_FUNCTION);
  EXPECT_EQ(returned, 0u);
  EXPECT_TRUE(machine.CallsOf(SG_IO).empty());
}

TEST_F(Backend, OnlyAdmittedRequestsReachTheKernel) {
  AddScsi("sda");
  AddSata("sdb");
  machine.DeviceAt("sda").sgIo = machine.DeviceAt("sdb").sgIo = [](sg_io_hdr_t&) { return 0; };
  for (int index : {0, 1}) {
    const DeviceHandle h = Open(index);
    for (auto r : request_tables::RefusedRequests()) {
      std::vector<std::uint8_t> out(std::max<std::size_t>(r.outLength, r.input.size()), 0xEE);
      if (!r.input.empty()) std::copy(r.input.begin(), r.input.end(), out.begin());
      const auto before = out;
      std::uint32_t returned = 99;
      EXPECT_FALSE(Storage().DeviceIoControl(h, r.controlCode, r.input.empty() ? nullptr : out.data(),
                                             static_cast<std::uint32_t>(r.input.size()),
                                             r.outLength == 0 ? nullptr : out.data(), r.outLength, &returned))
          << r.name;
      EXPECT_EQ(Storage().GetLastError(), ERROR_INVALID_FUNCTION) << r.name;
      EXPECT_EQ(returned, 0u) << r.name;
      EXPECT_EQ(out, before) << r.name;
    }
    EXPECT_TRUE(machine.Calls().empty()) << index;
  }
  // The pass-through commands of the reading requests do reach SG_IO, each as it was sent (without
  // the kernel's copy of the unit serial page, which would answer that INQUIRY itself).
  std::filesystem::remove(machine.Root() / "sys" / "devices" / kVirtioScsi / "vpd_pg80");
  const DeviceHandle h = Open(0);
  std::vector<std::vector<std::uint8_t>> sent;
  for (auto r : request_tables::AdmittedRequests()) {
    if (r.controlCode != IOCTL_SCSI_PASS_THROUGH) continue;
    std::vector<std::uint8_t> record(r.outLength, 0);
    std::copy(r.input.begin(), r.input.end(), record.begin());
    SCSI_PASS_THROUGH head{};
    std::memcpy(&head, record.data(), sizeof head);
    sent.emplace_back(head.Cdb, head.Cdb + head.CdbLength);
    std::uint32_t returned = 0;
    EXPECT_TRUE(Storage().DeviceIoControl(h, r.controlCode, record.data(), static_cast<std::uint32_t>(r.input.size()),
                                          record.data(), r.outLength, &returned))
        << r.name << " " << Storage().GetLastError();
  }
  std::vector<std::vector<std::uint8_t>> reached;
  for (const auto& call : machine.CallsOf(SG_IO)) reached.push_back(call.cdb);
  EXPECT_EQ(reached, sent);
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
  EXPECT_EQ(r.category, sg::Result::Category::OsError);
  EXPECT_EQ(r.error, EPERM);
  r = sg::Execute(calls, fd, {inquiry, sg::Direction::ToDevice, data, sense, 1000});
  EXPECT_EQ(r.error, EPERM) << "a reading command with data to the device";
  EXPECT_TRUE(machine.CallsOf(SG_IO).empty());
  r = sg::Execute(calls, fd, {inquiry, sg::Direction::FromDevice, std::span(data).first(192), sense, 1000});
  EXPECT_EQ(r.category, sg::Result::Category::Good);
  EXPECT_EQ(machine.CallsOf(SG_IO).size(), 1u);
  calls.close(fd);
}

TEST_F(Backend, ANullCountIsRefused) {
  AddScsi("sda");
  DISK_GEOMETRY g{};
  EXPECT_FALSE(Storage().DeviceIoControl(Open(0), IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &g, sizeof g, nullptr));
  EXPECT_EQ(Storage().GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(machine.Calls().empty());
}

// --- SCSI pass-through ---------------------------------------------------------------------------

TEST_F(Backend, PassThroughIsOneSgIoWithTheRecordsCommand) {
  AddScsi("sda");
  std::string inquiry = InquiryBytes("ACME    ", "ScsiDisk Gamma  ", "G1  ");
  machine.DeviceAt("sda").sgIo = [&](sg_io_hdr_t& io) {
    EXPECT_EQ(io.interface_id, 'S');
    EXPECT_EQ(io.dxfer_direction, SG_DXFER_FROM_DEV);
    EXPECT_EQ(io.dxfer_len, 192u);
    EXPECT_EQ(io.mx_sb_len, 32u);
    EXPECT_EQ(io.timeout, 2000u);
    std::memcpy(io.dxferp, inquiry.data(), inquiry.size());
    io.resid = 192 - 36;
    return 0;
  };
  auto b = MakeInquiryRequest<PassThroughBuffers32>();
  std::uint32_t returned = 0;
  ASSERT_TRUE(Storage().DeviceIoControl(Open(0), IOCTL_SCSI_PASS_THROUGH, &b, 44, &b, 588, &returned));
  auto sent = machine.CallsOf(SG_IO);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].cdb, (std::vector<std::uint8_t>{0x12, 0, 0, 0, 0xC0, 0}));
  EXPECT_EQ(b.spt.ScsiStatus, 0);
  EXPECT_EQ(b.spt.DataTransferLength, 36u);
  EXPECT_EQ(b.spt.SenseInfoLength, 0);
  EXPECT_EQ(returned, 76u + 36u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b.DataBuffer), 36), inquiry);
}

TEST_F(Backend, PassThroughReturnsTheDevicesCheckConditionInTheRecord) {
  AddScsi("sda");
  machine.DeviceAt("sda").sgIo = [](sg_io_hdr_t& io) {
    io.status = 0x02;
    io.driver_status = 0x08;
    std::uint8_t sense[18] = {0x70, 0, 0x05, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x20};
    std::memcpy(io.sbp, sense, sizeof sense);
    io.sb_len_wr = sizeof sense;
    io.resid = static_cast<int>(io.dxfer_len);
    return 0;
  };
  auto b = MakeAtaIdentifyRequest<PassThroughBuffers32>();
  std::uint32_t returned = 0;
  ASSERT_TRUE(Storage().DeviceIoControl(Open(0), IOCTL_SCSI_PASS_THROUGH, &b, 44, &b, 588, &returned));
  EXPECT_EQ(machine.CallsOf(SG_IO)[0].cdb,
            (std::vector<std::uint8_t>{0xA1, 0x08, 0x0E, 0, 1, 0, 0, 0, 0xA0, 0xEC, 0, 0}));
  EXPECT_EQ(b.spt.ScsiStatus, 0x02);
  EXPECT_EQ(b.spt.SenseInfoLength, 18);
  EXPECT_EQ(b.spt.DataTransferLength, 0u);
  EXPECT_EQ(b.SenseBuffer[2], 0x05);
  EXPECT_EQ(returned, 44u + 18u);
  for (std::uint8_t byte : b.DataBuffer) ASSERT_EQ(byte, 0);
}

TEST_F(Backend, PassThroughTimeOutsAreAlwaysBounded) {
  AddScsi("sda");
  std::vector<unsigned> timeouts;
  bool timeOut = false;
  machine.DeviceAt("sda").sgIo = [&](sg_io_hdr_t& io) {
    timeouts.push_back(io.timeout);
    if (timeOut) io.host_status = 0x03;  // the path timed out
    return 0;
  };
  DeviceHandle h = Open(0);
  std::uint32_t returned = 0;
  for (std::uint32_t seconds : {0u, 1u, 100000u}) {
    auto b = MakeInquiryRequest<PassThroughBuffers32>();
    b.spt.TimeOutValue = seconds;
    ASSERT_TRUE(Storage().DeviceIoControl(h, IOCTL_SCSI_PASS_THROUGH, &b, 44, &b, 588, &returned));
  }
  EXPECT_EQ(timeouts, (std::vector<unsigned>{LinuxStorage::kDefaultTimeoutSeconds * 1000, 1000,
                                             LinuxStorage::kMaxTimeoutSeconds * 1000}));
  auto b = MakeInquiryRequest<PassThroughBuffers32>();
  timeOut = true;
  EXPECT_FALSE(Storage().DeviceIoControl(h, IOCTL_SCSI_PASS_THROUGH, &b, 44, &b, 588, &returned));
  EXPECT_EQ(Storage().GetLastError(), ERROR_SEM_TIMEOUT);
}

TEST_F(Backend, PassThroughRecordsWithABadFieldAreRejectedBeforeAnythingIsSent) {
  AddScsi("sda");
  machine.DeviceAt("sda").sgIo = [](sg_io_hdr_t&) { return 0; };
  DeviceHandle h = Open(0);
  struct Case {
    const char* what;
    void (*spoil)(PassThroughBuffers32&);
    std::uint32_t inLength = 44, outLength = 588;
    // The allow list refuses a record it cannot read as a reading request; the backend checks
    // the areas of one it admits.
    std::uint32_t code = ERROR_INVALID_PARAMETER;
  };
  constexpr std::uint32_t kRefused = ERROR_INVALID_FUNCTION;
  const Case cases[] = {
      {"64-bit head length", [](PassThroughBuffers32& b) { b.spt.Length = 56; }, 44, 588, kRefused},
      {"zero head length", [](PassThroughBuffers32& b) { b.spt.Length = 0; }, 44, 588, kRefused},
      {"CDB longer than 16", [](PassThroughBuffers32& b) { b.spt.CdbLength = 17; }, 44, 588, kRefused},
      {"empty CDB", [](PassThroughBuffers32& b) { b.spt.CdbLength = 0; }, 44, 588, kRefused},
      {"unknown direction", [](PassThroughBuffers32& b) { b.spt.DataIn = 3; }, 44, 588, kRefused},
      {"unspecified direction with data", [](PassThroughBuffers32& b) { b.spt.DataIn = 2; }, 44, 588, kRefused},
      {"data past the output", [](PassThroughBuffers32& b) { b.spt.DataTransferLength = 513; }},
      {"data offset wraps", [](PassThroughBuffers32& b) { b.spt.DataBufferOffset = 0xFFFFFF00u; }},
      {"data over the head", [](PassThroughBuffers32& b) { b.spt.DataBufferOffset = 40; }},
      {"sense past the output", [](PassThroughBuffers32& b) { b.spt.SenseInfoOffset = 580; }},
      {"sense over the head", [](PassThroughBuffers32& b) { b.spt.SenseInfoOffset = 12; }},
      {"sense inside the data", [](PassThroughBuffers32& b) { b.spt.SenseInfoOffset = 100; }},
      {"data out", [](PassThroughBuffers32& b) { b.spt.DataIn = SCSI_IOCTL_DATA_OUT; }, 44, 588, kRefused},
      {"input shorter than the head", [](PassThroughBuffers32&) {}, 43, 588, kRefused},
      {"output shorter than the head", [](PassThroughBuffers32& b) {
         b.spt.DataTransferLength = 0;
         b.spt.SenseInfoLength = 0;
       }, 44, 43},
  };
  for (const auto& c : cases) {
    auto b = MakeAtaIdentifyRequest<PassThroughBuffers32>();
    c.spoil(b);
    auto before = b;
    std::uint32_t returned = 99;
    EXPECT_FALSE(Storage().DeviceIoControl(h, IOCTL_SCSI_PASS_THROUGH, &b, c.inLength, &b,
                                           c.outLength, &returned)) << c.what;
    EXPECT_EQ(Storage().GetLastError(), c.code) << c.what;
    EXPECT_EQ(returned, 0u) << c.what;
    EXPECT_EQ(std::memcmp(&b, &before, sizeof b), 0) << c.what;
  }
  EXPECT_TRUE(machine.CallsOf(SG_IO).empty());
}

TEST_F(Backend, PassThroughWritesNothingPastTheOutputLength) {
  AddScsi("sda");
  machine.DeviceAt("sda").sgIo = [](sg_io_hdr_t& io) {
    std::memset(io.dxferp, 0x5A, io.dxfer_len);
    return 0;
  };
  // A record with a small data area, in a buffer that is larger than the lengths say.
  std::vector<std::uint8_t> buffer(200, 0xEE);
  auto b = MakeInquiryRequest<PassThroughBuffers32>();
  b.spt.SenseInfoLength = 0;
  b.spt.DataBufferOffset = 44;
  b.spt.DataTransferLength = 36;
  std::memcpy(buffer.data(), &b.spt, 44);
  std::uint32_t returned = 0;
  ASSERT_TRUE(Storage().DeviceIoControl(Open(0), IOCTL_SCSI_PASS_THROUGH, buffer.data(), 44,
                                        buffer.data(), 80, &returned));
  EXPECT_EQ(returned, 80u);
  EXPECT_EQ(buffer[79], 0x5A);
  EXPECT_EQ(buffer[80], 0xEE);
}

TEST_F(Backend, DisksWithoutAScsiLayerRefuseThePassThrough) {
  machine.AddLoop("loop0", true, false);
  machine.AddDisk("vda", "pci0000:00/0000:00:08.0/virtio1");
  for (int index : {0, 1}) {
    auto b = MakeInquiryRequest<PassThroughBuffers32>();
    std::uint32_t returned = 0;
    EXPECT_FALSE(Storage().DeviceIoControl(Open(index), IOCTL_SCSI_PASS_THROUGH, &b, 44, &b, 588, &returned));
    EXPECT_EQ(Storage().GetLastError(), ERROR_INVALID_FUNCTION);
  }
  EXPECT_TRUE(machine.CallsOf(SG_IO).empty());
}

// The kernel shows the controller's model and firmware revision to everyone; the identify command
// behind them needs CAP_SYS_ADMIN. The fake kernel refuses every NVMe request, so the answer
// must come from sysfs alone.
TEST_F(Backend, NvmeInquiryIsTranslatedFromWhatTheKernelShowsOfTheController) {
  AddNvme("nvme0n1");
  DeviceHandle h = Open(0);
  auto b = MakeInquiryRequest<PassThroughBuffers32>();
  std::uint32_t returned = 0;
  ASSERT_TRUE(Storage().DeviceIoControl(h, IOCTL_SCSI_PASS_THROUGH, &b, 44, &b, 588, &returned))
      << Storage().GetLastError();
  EXPECT_TRUE(machine.Calls().empty()) << "no request reaches the controller";
  EXPECT_EQ(b.spt.DataTransferLength, 36u);
  EXPECT_EQ(b.spt.ScsiStatus, 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b.DataBuffer) + 8, 28),
            "NVMe    Example NVMe 990JXD7");
  EXPECT_EQ(returned, 76u + 36u);

  // The allocation length and the transfer length both bound the answer.
  b = MakeInquiryRequest<PassThroughBuffers32>();
  b.spt.Cdb[4] = 20;
  ASSERT_TRUE(Storage().DeviceIoControl(h, IOCTL_SCSI_PASS_THROUGH, &b, 44, &b, 588, &returned));
  EXPECT_EQ(b.spt.DataTransferLength, 20u);
  EXPECT_EQ(b.DataBuffer[20], 0);

  // Other commands have no translation.
  auto ata = MakeAtaIdentifyRequest<PassThroughBuffers32>();
  EXPECT_FALSE(Storage().DeviceIoControl(h, IOCTL_SCSI_PASS_THROUGH, &ata, 44, &ata, 588, &returned));
  EXPECT_EQ(Storage().GetLastError(), ERROR_INVALID_FUNCTION);
  auto page = MakeInquiryRequest<PassThroughBuffers32>();
  page.spt.Cdb[1] = 1, page.spt.Cdb[2] = 0x80;  // unit serial number page
  EXPECT_FALSE(Storage().DeviceIoControl(h, IOCTL_SCSI_PASS_THROUGH, &page, 44, &page, 588, &returned));
  EXPECT_EQ(Storage().GetLastError(), ERROR_INVALID_FUNCTION);
}

TEST_F(Backend, NvmeInquiryWithoutAModelInSysfsIsRefused) {
  machine.AddDisk("nvme0n1", testing::kNvmeController);
  auto b = MakeInquiryRequest<PassThroughBuffers32>();
  std::uint32_t returned = 0;
  EXPECT_FALSE(Storage().DeviceIoControl(Open(0), IOCTL_SCSI_PASS_THROUGH, &b, 44, &b, 588, &returned));
  EXPECT_EQ(Storage().GetLastError(), ERROR_INVALID_FUNCTION);
}

// A record without a data area may carry any offset for it: the offset is never used.
TEST_F(Backend, AnEmptyDataAreaMayHaveAnyOffset) {
  AddNvme("nvme0n1");
  AddScsi("sda");
  machine.DeviceAt("sda").sgIo = [](sg_io_hdr_t& io) {
    EXPECT_EQ(io.dxfer_direction, SG_DXFER_NONE);
    EXPECT_EQ(io.dxferp, nullptr);
    return 0;
  };
  for (int index : {0, 1}) {
    for (std::uint32_t offset : {0u, 43u, 589u, 0xFFFFFFFFu}) {
      auto b = MakeInquiryRequest<PassThroughBuffers32>();
      b.spt.DataTransferLength = 0;
      b.spt.DataBufferOffset = offset;
      auto before = b;
      std::uint32_t returned = 0;
      ASSERT_TRUE(Storage().DeviceIoControl(Open(index), IOCTL_SCSI_PASS_THROUGH, &b, 44, &b, 588, &returned))
          << index << " " << offset;
      EXPECT_EQ(returned, 44u);
      EXPECT_EQ(b.spt.DataTransferLength, 0u);
      EXPECT_EQ(std::memcmp(b.DataBuffer, before.DataBuffer, sizeof b.DataBuffer), 0);
    }
  }
}

}  // namespace
}  // namespace tolvex

// --- NVMe Identify through the protocol-specific properties --------------------------------------

namespace tolvex {
namespace {

class NvmeIdentify : public Backend {
 protected:
  void SetUp() override {
    AddNvme("nvme0n1");
    AddSata("sda");
  }
  // Index 0 is the namespace (nvme0n1 sorts before sda).
  bool Query(int index, ProtocolQueryBuffer& b, std::uint32_t* returned, std::uint32_t outLength = sizeof(ProtocolQueryBuffer)) {
    return Storage().DeviceIoControl(Open(index), IOCTL_STORAGE_QUERY_PROPERTY, &b, sizeof b, &b, outLength, returned);
  }
  // The admin commands the fake controller received, with the namespace id it was told.
  struct Admin {
    std::uint8_t opcode;
    std::uint32_t nsid, cdw10, dataLength;
  };
  std::vector<Admin> admins;
  void AnswerAdmin(int result = 0, std::uint32_t nsid = 3) {
    machine.DeviceAt("nvme0n1").other = [this, result, nsid](unsigned long request, void* argument) {
      if (request == NVME_IOCTL_ID) return static_cast<int>(nsid);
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

TEST_F(NvmeIdentify, ControllerAndNamespaceGoAsAdminIdentifyWithTheNamespacesId) {
  AnswerAdmin();
  for (std::uint32_t cns : {NVME_IDENTIFY_CNS_CONTROLLER, NVME_IDENTIFY_CNS_SPECIFIC_NAMESPACE}) {
    ProtocolQueryBuffer b = MakeNvmeIdentifyQuery(cns);
    std::memset(b.Data, 0xEE, sizeof b.Data);
    std::uint32_t returned = 0;
    ASSERT_TRUE(Query(0, b, &returned)) << Storage().GetLastError();
    EXPECT_EQ(returned, sizeof b);
    STORAGE_PROTOCOL_DATA_DESCRIPTOR head{};
    std::memcpy(&head, &b, sizeof head);
    EXPECT_EQ(head.Version, 48u);
    EXPECT_EQ(head.Size, 48u);
    EXPECT_EQ(head.ProtocolSpecificData.ProtocolType, ProtocolTypeNvme);
    EXPECT_EQ(head.ProtocolSpecificData.ProtocolDataRequestValue, cns);
    // The namespace the data describes, where the request named the disk's own.
    EXPECT_EQ(head.ProtocolSpecificData.ProtocolDataRequestSubValue, cns == NVME_IDENTIFY_CNS_CONTROLLER ? 0u : 3u);
    EXPECT_EQ(head.ProtocolSpecificData.ProtocolDataOffset, 40u);
    EXPECT_EQ(head.ProtocolSpecificData.ProtocolDataLength, 4096u);
    EXPECT_EQ(b.Data[0], static_cast<std::uint8_t>(cns));
    EXPECT_EQ(b.Data[4095], static_cast<std::uint8_t>(4095 + cns));
  }
  ASSERT_EQ(admins.size(), 2u);
  EXPECT_EQ(admins[0].opcode, 0x06);
  EXPECT_EQ(admins[0].cdw10, 1u);
  EXPECT_EQ(admins[0].nsid, 0u);
  EXPECT_EQ(admins[1].cdw10, 0u);
  EXPECT_EQ(admins[1].nsid, 3u);  // the namespace the kernel named
  EXPECT_EQ(admins[1].dataLength, 4096u);
}

TEST_F(NvmeIdentify, WithoutTheRightSysfsFillsTheFieldsItShows) {
  AnswerAdmin(-EACCES);
  const std::string dev = "sys/devices/" + testing::kNvmeController + "/";
  machine.Write(dev + "cntlid", "5\n");
  machine.Write("sys/devices/pci0000:00/0000:00:05.0/nvme/vendor_missing", "");
  machine.Write("sys/block/nvme0n1/eui", "00 11 22 33 44 55 66 77\n");
  machine.Write("sys/block/nvme0n1/nguid", "00112233-4455-6677-8899-aabbccddeeff\n");
  machine.Write("sys/block/nvme0n1/queue/logical_block_size", "4096\n");

  ProtocolQueryBuffer c = MakeNvmeIdentifyQuery(NVME_IDENTIFY_CNS_CONTROLLER);
  std::uint32_t returned = 0;
  ASSERT_TRUE(Query(0, c, &returned)) << Storage().GetLastError();
  EXPECT_EQ(std::string(reinterpret_cast<char*>(c.Data) + 4, 20), "S6Z2NJ0W123456      ");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(c.Data) + 24, 24), "Example NVMe 990 PRO 2TB");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(c.Data) + 64, 8), "4B2QJXD7");
  EXPECT_EQ(c.Data[78], 5);
  EXPECT_EQ(c.Data[0], 0);  // no PCI vendor shown: none made up

  ProtocolQueryBuffer n = MakeNvmeIdentifyQuery(NVME_IDENTIFY_CNS_SPECIFIC_NAMESPACE);
  ASSERT_TRUE(Query(0, n, &returned));
  std::uint64_t blocks = 0;
  std::memcpy(&blocks, n.Data, 8);
  EXPECT_EQ(blocks, 2097152u * 512 / 4096);
  EXPECT_EQ(n.Data[130], 12);  // 2^12 bytes
  EXPECT_EQ(n.Data[120], 0x00);
  EXPECT_EQ(n.Data[127], 0x77);
  EXPECT_EQ(n.Data[104], 0x00);
  EXPECT_EQ(n.Data[119], 0xFF);
}

TEST_F(NvmeIdentify, FailuresAndRefusals) {
  std::uint32_t returned = 0;
  // A SATA disk has no NVMe controller.
  ProtocolQueryBuffer b = MakeNvmeIdentifyQuery(NVME_IDENTIFY_CNS_CONTROLLER);
  EXPECT_FALSE(Query(1, b, &returned));
  EXPECT_EQ(Storage().GetLastError(), ERROR_NOT_SUPPORTED);

  // The controller completed the command with an error status; the kernel refused it otherwise.
  AnswerAdmin(0x4002);
  b = MakeNvmeIdentifyQuery(NVME_IDENTIFY_CNS_CONTROLLER);
  EXPECT_FALSE(Query(0, b, &returned));
  EXPECT_EQ(Storage().GetLastError(), ERROR_IO_DEVICE);
  AnswerAdmin(-EIO);
  EXPECT_FALSE(Query(0, b, &returned));
  EXPECT_EQ(Storage().GetLastError(), ERROR_IO_DEVICE);

  // Records that ask for anything but the two Identify structures, or lie about their areas, are
  // refused before anything reaches the controller: by the allow list (1) or by the translation.
  AnswerAdmin();
  admins.clear();
  struct Case {
    const char* what;
    void (*change)(ProtocolQueryBuffer&);
    std::uint32_t outLength;
    std::uint32_t error;
  };
  const Case cases[] = {
      {"log page", [](ProtocolQueryBuffer& q) { q.ProtocolSpecific.DataType = 2; }, 4144, ERROR_INVALID_FUNCTION},
      {"ATA protocol", [](ProtocolQueryBuffer& q) { q.ProtocolSpecific.ProtocolType = 2; }, 4144, ERROR_INVALID_FUNCTION},
      {"namespace list", [](ProtocolQueryBuffer& q) { q.ProtocolSpecific.ProtocolDataRequestValue = 2; }, 4144,
       ERROR_INVALID_FUNCTION},
      {"controller through the device", [](ProtocolQueryBuffer& q) { q.PropertyId = StorageDeviceProtocolSpecificProperty; },
       4144, ERROR_NOT_SUPPORTED},
      {"another namespace", [](ProtocolQueryBuffer& q) { q.ProtocolSpecific.ProtocolDataRequestSubValue = 2; }, 4144,
       ERROR_INVALID_PARAMETER},
      {"data over the record", [](ProtocolQueryBuffer& q) { q.ProtocolSpecific.ProtocolDataOffset = 8; }, 4144,
       ERROR_INVALID_PARAMETER},
      {"short data", [](ProtocolQueryBuffer& q) { q.ProtocolSpecific.ProtocolDataLength = 512; }, 4144,
       ERROR_INVALID_PARAMETER},
      {"data past the output", [](ProtocolQueryBuffer& q) { q.ProtocolSpecific.ProtocolDataOffset = 0xFFFFFFF0u; }, 4144,
       ERROR_INSUFFICIENT_BUFFER},
      {"small output", [](ProtocolQueryBuffer&) {}, 4143, ERROR_INSUFFICIENT_BUFFER},
  };
  for (const Case& c : cases) {
    b = MakeNvmeIdentifyQuery(NVME_IDENTIFY_CNS_CONTROLLER);
    c.change(b);
    EXPECT_FALSE(Query(0, b, &returned, c.outLength)) << c.what;
    EXPECT_EQ(Storage().GetLastError(), c.error) << c.what;
  }
  EXPECT_TRUE(admins.empty());
}

}  // namespace
}  // namespace tolvex

// --- /dev/disk/by-id --------------------------------------------------------------------------

namespace tolvex {
namespace {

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
  EXPECT_EQ(Storage().ByIdNames(0), (std::vector<std::string>{"ata-Disk_A", "wwn-0x5000c500d0d0d011"}));
  EXPECT_EQ(Storage().ByIdNames(1), (std::vector<std::string>{"ata-Disk_B", "dotted"}));
  EXPECT_TRUE(Storage().ByIdNames(2).empty());
}

}  // namespace
}  // namespace tolvex

// --- vital product data pages the kernel keeps ---------------------------------------------------

namespace tolvex {
namespace {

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
  auto page = [&](std::uint8_t code, std::uint8_t allocation) {
    auto b = MakeVpdInquiryRequest<PassThroughBuffers32>(code);
    b.spt.Cdb[4] = allocation;
    std::uint32_t returned = 0;
    EXPECT_TRUE(Storage().DeviceIoControl(Open(0), IOCTL_SCSI_PASS_THROUGH, &b, 44, &b, 588, &returned));
    return b;
  };
  auto serial = page(0x80, 255);
  EXPECT_EQ(sgCalls, 0);
  EXPECT_EQ(serial.spt.ScsiStatus, 0);
  EXPECT_EQ(serial.spt.DataTransferLength, 8u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(serial.DataBuffer) + 4, 4), "SN42");
  // The allocation length bounds the copy as it bounds the device's answer.
  EXPECT_EQ(page(0x80, 6).spt.DataTransferLength, 6u);
  EXPECT_EQ(sgCalls, 0);
  // A page the kernel has no copy of, or a copy that names another page, goes to the device.
  EXPECT_EQ(page(0x83, 255).DataBuffer[0], 0xAB);
  EXPECT_EQ(page(0xB1, 255).DataBuffer[0], 0xAB);
  EXPECT_EQ(sgCalls, 2);
}

}  // namespace
}  // namespace tolvex
