// A machine for the backend's unit tests: a sysfs and /dev tree in a temporary folder and a
// kernel that answers block, SG_IO and NVMe requests from scripts.
#pragma once

#include <linux/fs.h>
#include <linux/nvme_ioctl.h>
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
    std::function<int(nvme_admin_cmd&)> nvmeAdmin;
  };

  struct Call {
    std::string device;
    unsigned long request;
    std::vector<std::uint8_t> cdb;  // for SG_IO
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
        case NVME_IOCTL_ADMIN_CMD:
          return device.nvmeAdmin ? device.nvmeAdmin(*static_cast<nvme_admin_cmd*>(argument))
                                  : -ENOTTY;
        default:
          return -ENOTTY;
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

}  // namespace tolvex::testing
