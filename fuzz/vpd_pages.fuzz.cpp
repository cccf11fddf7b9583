// A vital product data page of any length and content, given to every page decoder (each takes
// only its own page), decoded and shown.
#include <cstdint>
#include <span>

#include "fuzz/identity_checks.h"
#include "identity/scsi_identity.h"
#include "protocol/scsi.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using tolvex::fuzz::Require;
  namespace id = tolvex::identity;
  const std::span<const std::uint8_t> page(data, size);
  const std::size_t payload = size < tolvex::scsi::kVpdHeadSize ? 0 : size - tolvex::scsi::kVpdHeadSize;
  id::ScsiIdentity scsi;
  scsi.supportedPages = id::DecodeSupportedPages(page);
  scsi.unitSerial = id::DecodeUnitSerialNumber(page);
  scsi.deviceIdentification = id::DecodeDeviceIdentification(page);
  scsi.characteristics = id::DecodeBlockCharacteristics(page);
  scsi.provisioning = id::DecodeProvisioning(page);
  const int decoded = scsi.supportedPages.has_value() + scsi.unitSerial.has_value() +
                      scsi.deviceIdentification.has_value() + scsi.characteristics.has_value() +
                      scsi.provisioning.has_value();
  Require(decoded <= 1, "one page taken for two");
  if (scsi.supportedPages) Require(scsi.supportedPages->size() <= payload, "more page codes than the page holds");
  tolvex::fuzz::CheckString(scsi.unitSerial, payload);
  if (scsi.deviceIdentification) {
    std::size_t used = 0;
    for (const auto* list : {&scsi.deviceIdentification->logicalUnit, &scsi.deviceIdentification->targetPort,
                             &scsi.deviceIdentification->targetDevice})
      for (const id::Designator& d : *list) used += tolvex::scsi::kDesignatorHeadSize + d.value.size();
    Require(used <= payload, "designators beyond the page");
  }
  if (scsi.provisioning) Require(scsi.provisioning->lbprz < 8 && scsi.provisioning->provisioningType < 8, "a field past its bits");
  tolvex::fuzz::CheckScsi(scsi, "INQUIRY", false);
  return 0;
}
