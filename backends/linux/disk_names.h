// Which block devices of /sys/block count as physical drives, and in which order they are
// numbered.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "backends/linux/sysfs.h"

namespace tolvex::sysfs {

// The kernel driver family a whole-disk name belongs to.
enum class Family { Scsi, Nvme, VirtioBlock, XenBlock, Mmc, Loop };

// The family of a kernel block device name, or none for devices that are not physical drives
// (partitions never appear here: they are not entries of /sys/block).
std::optional<Family> FamilyOf(const std::string& kernelName);

// Natural order of kernel names: by family prefix, then by the kernel's own index (sdz before
// sdaa, nvme2n1 before nvme10n1).
bool KernelNameLess(const std::string& a, const std::string& b);

// The physical drives in drive-number order.
std::vector<std::string> WholeDisks(const Tree& tree);

}  // namespace tolvex::sysfs
