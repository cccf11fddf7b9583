// What the Linux backend reads from sysfs, over attribute files whose contents the input chooses:
// any bytes (not UTF-8, zero bytes, no line break), very long, missing, or a directory where a
// file should be; and disk names of its choosing beside the fixed ones. Read through the sysfs
// functions (drive names and order, sizes) and through the backend's descriptor and INQUIRY,
// which carry the identity strings. What must hold besides no sanitizer report and no exception:
// a size is a plain decimal count of 512-byte units that fits 64 bits, the drive order is a strict
// weak order, and the descriptor's strings hold no zero byte and fit its answer together.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "backends/linux/disk_identity.h"
#include "backends/linux/disk_names.h"
#include "backends/linux/fake_machine.h"
#include "backends/linux/linux_storage.h"
#include "backends/linux/sysfs.h"
#include "fuzz/fuzz_input.h"

namespace {

namespace fs = std::filesystem;
using tolvex::fuzz::FuzzInput;
using tolvex::fuzz::Require;

const std::string kSata = "sys/devices/" + tolvex::testing::kSataDevice;
const std::string kAtaPort = "sys/devices/pci0000:00/0000:00:1f.2/ata1";
const std::string kUsbDevice = "sys/devices/" + tolvex::testing::UsbDevice(1);
const std::string kUsb = "sys/devices/" + tolvex::testing::UsbScsiDevice(1);
const std::string kScsi = "sys/devices/" + tolvex::testing::kVirtioScsiDevice;
const std::string kNvme = "sys/devices/" + tolvex::testing::kNvmeController;
const std::string kMmc = "sys/devices/platform/mmc0/mmc0:0001";

// Every attribute the backend reads, with what the machine holds when no input has touched it
// (none: the file is missing).
struct Attribute {
  std::string path;
  std::optional<std::string> base;
};

std::vector<Attribute> Attributes() {
  std::vector<Attribute> a;
  for (const char* disk : {"sda", "sdb", "sdc", "nvme0n1", "vda", "mmcblk0", "loop0"}) {
    const std::string block = std::string("sys/block/") + disk;
    a.push_back({block + "/size", "2097152\n"});
    a.push_back({block + "/removable", "0\n"});
    a.push_back({block + "/ro", "0\n"});
  }
  for (const std::string& device : {kSata, kUsb, kScsi})
    for (const char* name : {"inquiry", "vendor", "model", "rev", "vpd_pg80", "vpd_pg89"})
      a.push_back({device + "/" + name, std::nullopt});
  a.push_back({kAtaPort + "/link1/ata_link/link1/sata_spd", "6.0 Gbps\n"});
  a.push_back({kAtaPort + "/link1/dev1.0/ata_device/dev1.0/id", std::nullopt});
  a.push_back({kUsbDevice + "/idVendor", "0781\n"});
  a.push_back({kUsbDevice + "/serial", std::nullopt});
  for (const char* name : {"model", "serial", "firmware_rev"}) a.push_back({kNvme + "/" + name, std::nullopt});
  a.push_back({"sys/block/vda/serial", std::nullopt});
  for (const char* name : {"type", "name", "serial"}) a.push_back({kMmc + "/" + name, std::nullopt});
  a.push_back({"sys/block/loop0/loop/backing_file", "/images/disk.img\n"});
  return a;
}

struct Machine {
  tolvex::testing::FakeMachine fake;
  std::vector<Attribute> attributes = Attributes();

  Machine() {
    fake.AddDisk("sda", kSata.substr(12));
    fake.AddDisk("sdb", kUsb.substr(12));
    fake.AddDisk("sdc", kScsi.substr(12));
    fake.AddDisk("nvme0n1", kNvme.substr(12));
    fake.AddDisk("vda", "pci0000:00/0000:00:08.0/virtio1");
    fake.AddDisk("mmcblk0", kMmc.substr(12));
    fake.AddVirtual("loop0");
    for (const Attribute& a : attributes) Set(a.path, a.base);
  }

  // A disk of sysfs alone, with no device node behind it: its name is listed and ordered, and an
  // open of it fails. (The fake's own disks stay registered with its kernel for good.)
  void AddBareDisk(const std::string& name) {
    const fs::path block = fs::path("sys/devices/fuzz") / name / "block" / name;
    fake.Write(block / "size", "2097152\n");
    fake.Write(block / "ro", "0\n");
    fs::create_symlink(fake.Root() / block, fake.Root() / "sys/block" / name);
  }

  void Set(const fs::path& relative, const std::optional<std::string>& content) {
    const fs::path path = fake.Root() / relative;
    fs::remove_all(path);
    if (content) fake.Write(relative, *content);
  }
};

// The contents of one attribute: as given, repeated into a long text, missing, or a directory.
void Edit(Machine& machine, const Attribute& attribute, FuzzInput& in) {
  const std::uint8_t mode = in.Byte();
  switch (mode % 4) {
    case 0:
      machine.Set(attribute.path, in.String());
      break;
    case 1: {
      const std::string unit = in.String();
      std::string text;
      const std::size_t count = 1 + in.U16() % 4096;
      for (std::size_t i = 0; i < count && text.size() < (std::size_t{1} << 18); ++i) text += unit;
      machine.Set(attribute.path, text);
      break;
    }
    case 2:
      machine.Set(attribute.path, std::nullopt);
      break;
    case 3:
      machine.Set(attribute.path, std::nullopt);
      fs::create_directories(machine.fake.Root() / attribute.path);
      break;
  }
}

// A disk name from the input's letters and digits (a valid file name, which may name no family).
std::string DiskName(FuzzInput& in) {
  std::string name;
  for (char c : in.String())
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) name += c;
  return name.substr(0, 40);
}

// A size the tree gives must be what the file says: an unsigned decimal count (blanks before it
// and a plus sign are the reader's choice) whose 512-byte units fit 64 bits.
void CheckSize(const std::optional<std::string>& text, std::optional<std::uint64_t> size) {
  if (!size) return;
  Require(text.has_value(), "a size without a size file");
  std::string_view digits = *text;
  if (!digits.empty() && digits.back() == '\n') digits.remove_suffix(1);
  while (!digits.empty() && std::strchr(" \t\n\v\f\r", digits.front()) != nullptr) digits.remove_prefix(1);
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  Require(!digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos,
          "a size from a file that holds no unsigned decimal number");
  std::uint64_t sectors = 0;
  const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), sectors);
  Require(parsed.ec == std::errc{} && sectors <= UINT64_MAX / 512, "a size whose byte count wraps");
  Require(*size == sectors * 512, "a size other than the file's count of 512-byte units");
}

void CheckOrder(const std::vector<std::string>& names) {
  using tolvex::sysfs::KernelNameLess;
  for (const auto& a : names) {
    Require(!KernelNameLess(a, a), "a drive name ordered before itself");
    for (const auto& b : names) {
      if (KernelNameLess(a, b)) Require(!KernelNameLess(b, a), "two drive names each before the other");
      for (const auto& c : names)
        if (KernelNameLess(a, b) && KernelNameLess(b, c))
          Require(KernelNameLess(a, c), "the drive order is not transitive");
    }
  }
}

// The descriptor: each string up to its first zero byte, all of them with the head inside the
// 512 bytes of the answer they are cut from.
void CheckDescriptor(tolvex::LinuxStorage& storage, tolvex::DeviceHandle handle) {
  const auto descriptor = storage.ReadDescriptor(handle);
  if (!descriptor) return;
  std::size_t total = 0;
  for (const auto& s : descriptor->strings) {
    if (!s) continue;
    Require(std::find(s->begin(), s->end(), 0) == s->end(), "a descriptor string with a zero byte");
    total += s->size();
  }
  Require(total <= 512 - 40, "descriptor strings beyond the answer");
}

// A standard INQUIRY, which an NVMe disk answers from its controller's strings.
void CheckNvmeInquiry(tolvex::LinuxStorage& storage, tolvex::DeviceHandle handle) {
  const tolvex::ScsiResult r = storage.Scsi(handle, {{0x12, 0, 0, 0, 96, 0}, 96});
  Require(r.data.size() == 96, "INQUIRY data of another length than asked for");
  Require(r.transferred <= 36, "an INQUIRY answer longer than the standard data");
}

void CheckIdentity(tolvex::LinuxStorage& storage, int index) {
  const tolvex::DeviceHandle handle = storage.Open(index, tolvex::OpenPurpose::Report);
  if (handle == tolvex::kInvalidHandle) return;
  CheckDescriptor(storage, handle);
  // (A SCSI disk would send INQUIRY to the kernel, which is not what this target reads.)
  if (tolvex::sysfs::FamilyOf(storage.KernelName(index).value_or("")) == tolvex::sysfs::Family::Nvme)
    CheckNvmeInquiry(storage, handle);
  Require(storage.Close(handle), "closing a handle failed");
}

// One machine for every input (laying out sysfs costs far more than reading it); each input
// undoes its edits.
Machine& TheMachine() {
  static Machine machine;
  return machine;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Machine& machine = TheMachine();
  FuzzInput in(data, size);

  std::vector<std::size_t> touched;
  for (int edits = in.Byte() % 16; edits > 0; --edits) {
    const std::size_t which = in.Byte() % machine.attributes.size();
    Edit(machine, machine.attributes[which], in);
    touched.push_back(which);
  }
  std::vector<std::string> added;
  for (int extra = in.Byte() % 3; extra > 0; --extra) {
    const std::string name = DiskName(in);
    if (name.empty() || fs::exists(machine.fake.Root() / "sys" / "block" / name)) continue;
    machine.AddBareDisk(name);
    added.push_back(name);
  }

  const tolvex::sysfs::Tree tree(machine.fake.Root());
  const std::vector<std::string> disks = tolvex::sysfs::WholeDisks(tree);
  Require(std::is_sorted(disks.begin(), disks.end(), tolvex::sysfs::KernelNameLess), "drives out of order");
  if (!added.empty()) CheckOrder(disks);  // the fixed names alone are ordered by the unit tests
  for (const std::string& name : disks) {
    CheckSize(tree.Read(tree.Block(name) / "size"), tolvex::sysfs::SizeBytes(tree, name));
  }

  // The identity of every drive, as the descriptor request reads it.
  tolvex::LinuxStorage storage(machine.fake.Root(), machine.fake.Kernel());
  for (int index = 0; index < storage.DriveCount(); ++index) CheckIdentity(storage, index);
  Require(machine.fake.OpenDescriptors() == 0, "a device descriptor stayed open");

  // Back to the machine every input starts from.
  for (std::size_t which : touched) machine.Set(machine.attributes[which].path, machine.attributes[which].base);
  for (const std::string& name : added) {
    fs::remove(machine.fake.Root() / "sys/block" / name);
    fs::remove_all(machine.fake.Root() / "sys/devices/fuzz" / name);
  }
  return 0;
}
