// NVMe Identify Namespace data of any length and content, decoded and shown.
#include <bit>
#include <cstdint>
#include <span>

#include "fuzz/identity_checks.h"
#include "identity/nvme_identity.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using tolvex::fuzz::Require;
  namespace id = tolvex::identity;
  id::DriveIdentity drive;
  if (auto ns = id::DecodeNvmeNamespace(std::span<const std::uint8_t>(data, size), 1)) {
    Require(ns->size && *ns->size != 0, "an inactive namespace decoded");
    Require(!ns->formattedLbaSize || (std::has_single_bit(*ns->formattedLbaSize) && *ns->formattedLbaSize >= 512),
            "a formatted block size that is no power of two from 512 bytes");
    drive.namespaces.push_back(*ns);
    tolvex::fuzz::CheckSelfAgreement(id::NvmeLayer("NVMe", id::NvmeController{}, drive.namespaces));
  }
  tolvex::fuzz::CheckShown(drive);
  return 0;
}
