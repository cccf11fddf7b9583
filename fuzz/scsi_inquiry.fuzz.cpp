// Standard INQUIRY data of any length and content, decoded and shown.
#include <cstdint>
#include <span>

#include "fuzz/identity_checks.h"
#include "identity/scsi_identity.h"
#include "protocol/scsi.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using tolvex::fuzz::Require;
  namespace id = tolvex::identity;
  id::ScsiIdentity scsi;
  scsi.inquiry = id::DecodeStandardInquiry(std::span<const std::uint8_t>(data, size));
  if (scsi.inquiry) {
    Require(size > tolvex::scsi::kAdditionalLength, "standard data from an answer shorter than its head");
    tolvex::fuzz::CheckString(scsi.inquiry->vendor, tolvex::scsi::kVendor.length);
    tolvex::fuzz::CheckString(scsi.inquiry->product, tolvex::scsi::kProduct.length);
    tolvex::fuzz::CheckString(scsi.inquiry->revision, tolvex::scsi::kRevision.length);
    Require(scsi.inquiry->deviceType < 32, "a device type past five bits");
  }
  tolvex::fuzz::CheckScsi(scsi, "INQUIRY", true);
  return 0;
}
