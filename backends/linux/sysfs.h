// What sysfs says about the machine's whole disks: which block devices count as physical drives,
// in which order, and the identity each one reports. Everything is read below a root directory
// (normally "/"), so tests can lay out a fake tree.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tolvex::sysfs {

// The kernel driver family a whole-disk name belongs to.
enum class Family { Scsi, Nvme, VirtioBlock, XenBlock, Mmc, Loop };

struct DiskIdentity {
  std::uint32_t busType = 0;
  bool removable = false;
  bool commandQueueing = false;
  // The descriptor's four strings as raw bytes; empty optional for a string the drive lacks.
  std::optional<std::string> vendor, product, revision, serial;
};

// The family of a kernel block device name, or none for devices that are not physical drives
// (partitions never appear here: they are not entries of /sys/block).
std::optional<Family> FamilyOf(const std::string& kernelName);

// Natural order of kernel names: by family prefix, then by the kernel's own index (sdz before
// sdaa, nvme2n1 before nvme10n1).
bool KernelNameLess(const std::string& a, const std::string& b);

class Tree {
 public:
  explicit Tree(std::filesystem::path root) : root_(std::move(root)) {}

  // The physical drives in drive-number order.
  std::vector<std::string> WholeDisks() const;

  // Bus type, removable flag and strings, read fresh.
  DiskIdentity Identify(const std::string& kernelName) const;

  bool Removable(const std::string& kernelName) const;

  // The size in bytes (sysfs counts 512-byte units whatever the block size).
  std::optional<std::uint64_t> SizeBytes(const std::string& kernelName) const;

  std::filesystem::path DeviceNode(const std::string& kernelName) const {
    return root_ / "dev" / kernelName;
  }

  // The raw 512 bytes of ATA IDENTIFY DEVICE data the kernel cached for an ATA disk.
  std::optional<std::string> AtaIdentify(const std::string& kernelName) const;

 private:
  std::filesystem::path Block(const std::string& kernelName) const {
    return root_ / "sys" / "block" / kernelName;
  }
  std::uint32_t ScsiBusType(const std::string& kernelName) const;
  std::filesystem::path root_;
};

// Reads a whole sysfs attribute as bytes; none when it cannot be read.
std::optional<std::string> ReadAttribute(const std::filesystem::path& path);
// The same without the one line break sysfs ends text attributes with.
std::optional<std::string> ReadText(const std::filesystem::path& path);

}  // namespace tolvex::sysfs
