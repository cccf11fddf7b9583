// What sysfs says a whole disk is: its transport, its identity strings, whether it takes a
// removable medium, and its size.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "backends/linux/sysfs.h"

namespace tolvex::sysfs {

struct DiskIdentity {
  std::uint32_t busType = 0;  // StorageBusType
  // The descriptor's four strings as raw bytes; empty optional for a string the drive lacks.
  std::optional<std::string> vendor, product, revision, serial;
  // An NVMe controller's model and firmware revision as the kernel shows them (without the line
  // break), for the translation of INQUIRY; none when the kernel shows no model.
  struct NvmeStrings {
    std::string model, firmware;
  };
  std::optional<NvmeStrings> nvme;
};

// Whether the disk is an ATA device (serial or parallel ATA behind libata), which has the SMART
// interface and whose identity strings come from its IDENTIFY data.
bool IsAta(const DiskIdentity& identity);

// Bus type and strings, read fresh; each attribute is read once.
DiskIdentity Identify(const Tree& tree, const std::string& kernelName);

// Whether the disk takes a removable medium (a device property: it does not change with the
// medium).
bool Removable(const Tree& tree, const std::string& kernelName);

// The size in bytes (sysfs counts 512-byte units whatever the block size); none for a size file
// that is not a plain decimal count or whose byte count does not fit 64 bits.
std::optional<std::uint64_t> SizeBytes(const Tree& tree, const std::string& kernelName);

// The logical block size in bytes (queue/logical_block_size); none for a file that is not a plain
// decimal count, or a count of 0 or beyond 32 bits.
std::optional<std::uint32_t> LogicalBlockSize(const Tree& tree, const std::string& kernelName);

}  // namespace tolvex::sysfs
