// NVMe Identify Controller data of any length and content, decoded and shown.
#include <cstdint>
#include <span>

#include "fuzz/identity_checks.h"
#include "identity/nvme_identity.h"
#include "protocol/nvme.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using tolvex::fuzz::Require;
  namespace id = tolvex::identity;
  namespace c = tolvex::nvme::controller;
  id::DriveIdentity drive;
  drive.nvme = id::DecodeNvmeController(std::span<const std::uint8_t>(data, size));
  if (drive.nvme) {
    tolvex::fuzz::CheckString(drive.nvme->serial, c::kSerial.length);
    tolvex::fuzz::CheckString(drive.nvme->model, c::kModel.length);
    tolvex::fuzz::CheckString(drive.nvme->firmware, c::kFirmware.length);
    Require(!drive.nvme->ieeeOui || *drive.nvme->ieeeOui < (1u << 24), "an OUI past 24 bits");
    Require(!drive.nvme->unallocatedCapacity || drive.nvme->totalCapacity, "unallocated capacity without a total");
    Require(!drive.nvme->namespaceCount || size >= c::kNamespaceCount + 4, "a namespace count past the data");
    tolvex::fuzz::CheckSelfAgreement(id::NvmeLayer("NVMe", *drive.nvme, {}));
  }
  tolvex::fuzz::CheckShown(drive);
  return 0;
}
