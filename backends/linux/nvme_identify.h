// The NVMe admin commands Identify and Get Log Page on an open namespace, through the kernel's
// admin pass-through (which needs CAP_SYS_ADMIN; the admin queue of the namespace's controller
// takes them), and the Identify structures made from what sysfs shows of the namespace and its
// controller, for a caller without that right.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "backends/linux/sysfs.h"
#include "backends/linux/system_calls.h"
#include "protocol/nvme.h"

namespace tolvex::nvme {

// What became of one admin command.
struct Outcome {
  int error = 0;              // errno of a request the kernel refused; 0 when the device answered
  std::uint16_t status = 0;   // the command's status field when the device answered (0: success)
  std::uint32_t namespaceId = 0;  // for CNS 0: the namespace the kernel named
  std::uint32_t completion = 0;   // dword 0 of the completion, when the device answered
  bool Succeeded() const { return error == 0 && status == 0; }
};

// Identify with `cns` (0: the namespace `nsid`, or with 0 the one the kernel tells `fd` is; 1: the
// controller).
Outcome Identify(const SystemCalls& calls, int fd, std::uint32_t cns, std::uint32_t nsid,
                 std::span<std::uint8_t, kIdentifySize> data, std::uint32_t timeoutMs);

// Get Log Page for namespace `nsid` with command dwords 10 to 15 `cdw`, into `data` (the length
// the dwords ask for).
Outcome GetLogPage(const SystemCalls& calls, int fd, std::uint32_t nsid, const std::array<std::uint32_t, 6>& cdw,
                   std::span<std::uint8_t> data, std::uint32_t timeoutMs);

// The fields sysfs shows, at their places in the data structure; every other byte zero (which the
// structures read as "not reported"). Identify Controller: PCI vendor and subsystem vendor,
// serial number, model number, firmware revision, controller id. Identify Namespace: size and
// capacity in blocks, the one LBA format in use, NGUID and EUI-64.
void ControllerFromSysfs(const sysfs::Tree& tree, const std::string& kernelName,
                         std::span<std::uint8_t, kIdentifySize> data);
void NamespaceFromSysfs(const sysfs::Tree& tree, const std::string& kernelName,
                        std::span<std::uint8_t, kIdentifySize> data);
// The namespace's id as sysfs shows it (`nsid`); 0 when it shows none.
std::uint32_t NamespaceIdFromSysfs(const sysfs::Tree& tree, const std::string& kernelName);

}  // namespace tolvex::nvme
