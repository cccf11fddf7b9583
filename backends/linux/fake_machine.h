// A machine for the backend's unit tests: a sysfs and /dev tree in a temporary folder and a
// kernel that answers block and SG_IO requests from scripts (and refuses any other request).
#pragma once

#include <linux/fs.h>
#include <scsi/sg.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "backends/linux/system_calls.h"

namespace tolvex::testing {

namespace fs = std::filesystem;

class FakeMachine {
 public:
  struct Device {
    std::uint64_t sizeBytes = 1073741824;
    int blockSize = 512;
    int openError = 0;  // errno of every open
    int sizeError = 0;  // errno of BLKGETSIZE64
    // SG_IO: the request as the backend built it; returns 0 or -errno and fills the answer.
    std::function<int(sg_io_hdr_t&)> sgIo;
    // Any other request (the NVMe ones): returns the ioctl's result or -errno.
    std::function<int(unsigned long request, void* argument)> other;
  };

  struct Call {
    std::string device;
    unsigned long request;
    // For SG_IO: the CDB, the transfer's direction and length, the sense room and the time-out.
    std::vector<std::uint8_t> cdb;
    int direction = 0;
    unsigned dataLength = 0, senseRoom = 0, timeoutMs = 0;
  };

  FakeMachine() {
    root_ = fs::temp_directory_path() /
            ("tolvex-fake-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
    fs::remove_all(root_);
    fs::create_directories(root_ / "sys" / "block");
    fs::create_directories(root_ / "dev");
  }
  ~FakeMachine() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  FakeMachine(const FakeMachine&) = delete;
  FakeMachine& operator=(const FakeMachine&) = delete;

  const fs::path& Root() const { return root_; }

  void Write(const fs::path& relative, const std::string& content) {
    fs::path path = root_ / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
  }

  // A block device at sys/devices/<devicePath>/block/<name>, linked from sys/block, with its
  // "device" link to sys/devices/<devicePath> and a node under dev.
  fs::path AddDisk(const std::string& name, const std::string& devicePath, bool removable = false,
                   std::uint64_t sectors = 2097152) {
    fs::path device = root_ / "sys" / "devices" / devicePath;
    fs::path block = device / "block" / name;
    fs::create_directories(block);
    fs::create_symlink(block, root_ / "sys" / "block" / name);
    fs::create_symlink(device, block / "device");
    Write(fs::relative(block / "size", root_), std::to_string(sectors) + "\n");
    Write(fs::relative(block / "removable", root_), removable ? "1\n" : "0\n");
    Write(fs::relative(block / "ro", root_), "0\n");
    Write(fs::relative(block / "queue" / "logical_block_size", root_), "512\n");
    Write(fs::path("dev") / name, "");
    devices_.emplace(name, Device{});
    return fs::relative(device, root_);
  }

  // A block device with no device behind it (loop, ram, dm, md, zram).
  fs::path AddVirtual(const std::string& name) {
    fs::path block = root_ / "sys" / "devices" / "virtual" / "block" / name;
    fs::create_directories(block);
    fs::create_symlink(block, root_ / "sys" / "block" / name);
    Write(fs::relative(block / "size", root_), "0\n");
    Write(fs::relative(block / "removable", root_), "0\n");
    Write(fs::relative(block / "ro", root_), "0\n");
    Write(fs::path("dev") / name, "");
    devices_.emplace(name, Device{});
    return fs::relative(block, root_);
  }

  fs::path AddLoop(const std::string& name, bool attached, bool readOnly) {
    fs::path block = AddVirtual(name);
    if (attached) {
      Write(block / "loop" / "backing_file", "/images/" + name + ".img\n");
      Write(block / "size", "204800\n");
    }
    Write(block / "ro", readOnly ? "1\n" : "0\n");
    return block;
  }

  Device& DeviceAt(const std::string& name) { return devices_.at(name); }
  const std::vector<Call>& Calls() const { return calls_; }
  std::vector<Call> CallsOf(unsigned long request) const {
    std::vector<Call> found;
    for (const auto& c : calls_)
      if (c.request == request) found.push_back(c);
    return found;
  }
  const std::vector<int>& OpenFlags() const { return openFlags_; }
  int OpenDescriptors() const { return static_cast<int>(fds_.size()); }

  SystemCalls Kernel() {
    SystemCalls calls;
    calls.open = [this](const std::string& path, int flags) {
      openFlags_.push_back(flags);
      fs::path p(path);
      if (p.parent_path() != root_ / "dev") return -ENOENT;
      auto it = devices_.find(p.filename().string());
      if (it == devices_.end()) return -ENOENT;
      if (it->second.openError != 0) return -it->second.openError;
      int fd = nextFd_++;
      fds_[fd] = it->first;
      return fd;
    };
    calls.ioctl = [this](int fd, unsigned long request, void* argument) {
      auto it = fds_.find(fd);
      if (it == fds_.end()) return -EBADF;
      Device& device = devices_.at(it->second);
      Call call{it->second, request, {}};
      if (request == SG_IO) {
        auto* io = static_cast<sg_io_hdr_t*>(argument);
        call.cdb.assign(io->cmdp, io->cmdp + io->cmd_len);
        call.direction = io->dxfer_direction;
        call.dataLength = io->dxfer_len;
        call.senseRoom = io->mx_sb_len;
        call.timeoutMs = io->timeout;
      }
      calls_.push_back(call);
      switch (request) {
        case BLKGETSIZE64:
          if (device.sizeError != 0) return -device.sizeError;
          *static_cast<std::uint64_t*>(argument) = device.sizeBytes;
          return 0;
        case BLKSSZGET:
          *static_cast<int*>(argument) = device.blockSize;
          return 0;
        case SG_IO:
          return device.sgIo ? device.sgIo(*static_cast<sg_io_hdr_t*>(argument)) : -EINVAL;
        default:
          return device.other ? device.other(request, argument) : -ENOTTY;
      }
    };
    calls.close = [this](int fd) { return fds_.erase(fd) == 1 ? 0 : -EBADF; };
    return calls;
  }

 private:
  static inline int counter_ = 0;
  fs::path root_;
  std::map<std::string, Device> devices_;
  std::map<int, std::string> fds_;
  int nextFd_ = 3;
  std::vector<Call> calls_;
  std::vector<int> openFlags_;
};

// Where the kernel puts the SCSI device of a disk on each transport, below sys/devices.
inline const std::string kSataDevice = "pci0000:00/0000:00:1f.2/ata1/host0/target0:0:0/0:0:0:0";
inline const std::string kVirtioScsiDevice = "pci0000:00/0000:00:07.0/virtio0/host6/target6:0:0/6:0:0:0";
inline const std::string kNvmeController = "pci0000:00/0000:00:05.0/nvme/nvme0";
// The USB device on root-hub port `port`, and the SCSI device of its mass-storage interface.
inline std::string UsbDevice(int port) {
  return "pci0000:00/0000:00:14.0/usb2/2-" + std::to_string(port);
}
inline std::string UsbScsiDevice(int port) {
  const std::string host = std::to_string(6 + port);
  return UsbDevice(port) + "/2-" + std::to_string(port) + ":1.0/host" + host + "/target" + host +
         ":0:0/" + host + ":0:0:0";
}

// IDENTIFY DEVICE data with the three strings stored as ATA stores them.
inline std::string AtaIdentifyBytes(const std::string& model, const std::string& serial,
                                    const std::string& firmware) {
  std::string data(512, '\0');
  auto put = [&data](std::size_t offset, std::size_t length, std::string text) {
    text.resize(length, ' ');
    for (std::size_t i = 0; i + 1 < length; i += 2) std::swap(text[i], text[i + 1]);
    data.replace(offset, length, text);
  };
  put(20, 20, serial);
  put(46, 8, firmware);
  put(54, 40, model);
  return data;
}

// 36 bytes of standard INQUIRY data.
inline std::string InquiryBytes(const std::string& vendor, const std::string& product,
                                const std::string& revision) {
  std::string data(36, '\0');
  data[4] = 31;
  data.replace(8, 8, vendor);
  data.replace(16, 16, product);
  data.replace(32, 4, revision);
  return data;
}

// The Unit Serial Number VPD page.
inline std::string SerialPage(const std::string& serial) {
  return std::string{'\0', '\x80', '\0', static_cast<char>(serial.size())} + serial;
}

// Disks as the kernel shows them on each transport.
inline void AddSata(FakeMachine& machine, const std::string& name, const std::string& speed = "6.0 Gbps") {
  machine.AddDisk(name, kSataDevice);
  machine.Write("sys/devices/pci0000:00/0000:00:1f.2/ata1/link1/ata_link/link1/sata_spd", speed + "\n");
  std::string page(60, '\0');
  page[1] = '\x89';
  machine.Write("sys/devices/" + kSataDevice + "/vpd_pg89",
                page + AtaIdentifyBytes("Example SSD 870 QVO 1TB with a long name", "  S5VSNG0N123",
                                        "SVQ02B6Q"));
  machine.Write("sys/devices/" + kSataDevice + "/inquiry", InquiryBytes("ATA     ", "Example SSD 870 ", "2B6Q"));
}

inline void AddUsb(FakeMachine& machine, const std::string& name, bool removable, int port = 1,
                   const std::string& serial = "4C530001230") {
  machine.AddDisk(name, UsbScsiDevice(port), removable);
  machine.Write("sys/devices/" + UsbDevice(port) + "/idVendor", "0781\n");
  machine.Write("sys/devices/" + UsbDevice(port) + "/serial", serial + "\n");
  machine.Write("sys/devices/" + UsbScsiDevice(port) + "/inquiry",
                InquiryBytes("SanDisk ", "Cruzer Blade    ", "1.00"));
}

inline void AddScsi(FakeMachine& machine, const std::string& name) {
  machine.AddDisk(name, kVirtioScsiDevice);
  machine.Write("sys/devices/" + kVirtioScsiDevice + "/inquiry", InquiryBytes("ACME    ", "ScsiDisk Gamma  ", "G1  "));
  machine.Write("sys/devices/" + kVirtioScsiDevice + "/vpd_pg80", SerialPage("SCSI-GAMMA-05"));
}

// The controller's attributes as the kernel shows them: model and serial blank padded.
inline void AddNvme(FakeMachine& machine, const std::string& name) {
  machine.AddDisk(name, kNvmeController);
  const std::string dev = "sys/devices/" + kNvmeController + "/";
  machine.Write(dev + "model", "Example NVMe 990 PRO 2TB                \n");
  machine.Write(dev + "serial", "S6Z2NJ0W123456      \n");
  machine.Write(dev + "firmware_rev", "4B2QJXD7\n");
}

}  // namespace tolvex::testing
