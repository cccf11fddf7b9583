// READ CAPACITY (16) parameter data of any length and content, decoded and shown.
#include <cstdint>
#include <span>

#include "fuzz/identity_checks.h"
#include "identity/scsi_identity.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using tolvex::fuzz::Require;
  namespace id = tolvex::identity;
  id::ScsiIdentity scsi;
  scsi.capacity = id::DecodeReadCapacity16(std::span<const std::uint8_t>(data, size));
  if (const auto& c = scsi.capacity) {
    Require(size >= 12, "a capacity from an answer without one");
    Require(!c->physicalBlockSize || *c->physicalBlockSize >= *c->logicalBlockSize, "a physical block smaller than the logical one");
    Require(!c->lbpme || size >= 16, "provisioning bits past the answer");
    if (auto bytes = c->Bytes()) Require(*bytes / *c->logicalBlockSize == *c->blocks, "a capacity that is not blocks times size");
  }
  tolvex::fuzz::CheckScsi(scsi, "READ CAPACITY", false);
  return 0;
}
