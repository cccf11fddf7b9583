#include "health/sense.h"

#include "protocol/field.h"
#include "protocol/sense.h"

namespace tolvex::health {

namespace {

// The descriptor of `type` among those of descriptor-format sense, within both the additional
// length and the data.
std::optional<std::span<const std::uint8_t>> Descriptor(std::span<const std::uint8_t> sense, std::uint8_t type) {
  namespace d = scsi::descriptor;
  if (!wire::Holds(sense, d::kAdditionalLength, 1)) return std::nullopt;
  const std::size_t end = std::min(sense.size(), d::kHeadSize + sense[d::kAdditionalLength]);
  for (std::size_t at = d::kHeadSize; at + d::kDescriptorHeadSize <= end;) {
    const std::size_t length = d::kDescriptorHeadSize + sense[at + 1];
    if (length > end - at) return std::nullopt;
    if (sense[at] == type) return sense.subspan(at, length);
    at += length;
  }
  return std::nullopt;
}

}  // namespace

std::optional<SenseCodes> DecodeSense(std::span<const std::uint8_t> sense) {
  if (sense.empty()) return std::nullopt;
  SenseCodes codes;
  switch (sense[0] & scsi::kResponseCodeMask) {
    case scsi::kFixedDeferred:
      codes.deferred = true;
      [[fallthrough]];
    case scsi::kFixedCurrent:
      // ASC and ASCQ stand past the head; a device may stop after the sense key.
      if (!wire::Holds(sense, scsi::fixed::kSenseKey, 1)) return std::nullopt;
      codes.senseKey = sense[scsi::fixed::kSenseKey] & scsi::kSenseKeyMask;
      if (wire::Holds(sense, scsi::fixed::kAsc, 2) && sense[scsi::fixed::kAdditionalLength] >= 6) {
        codes.asc = sense[scsi::fixed::kAsc];
        codes.ascq = sense[scsi::fixed::kAscq];
      }
      return codes;
    case scsi::kDescriptorDeferred:
      codes.deferred = true;
      [[fallthrough]];
    case scsi::kDescriptorCurrent:
      if (!wire::Holds(sense, scsi::descriptor::kAscq, 1)) return std::nullopt;
      codes.descriptorFormat = true;
      codes.senseKey = sense[scsi::descriptor::kSenseKey] & scsi::kSenseKeyMask;
      codes.asc = sense[scsi::descriptor::kAsc];
      codes.ascq = sense[scsi::descriptor::kAscq];
      return codes;
    default:
      return std::nullopt;
  }
}

std::optional<AtaReturnedRegisters> DecodeAtaReturnedRegisters(std::span<const std::uint8_t> sense) {
  const auto codes = DecodeSense(sense);
  if (!codes) return std::nullopt;
  if (codes->descriptorFormat) {
    namespace r = scsi::ata_return;
    const auto d = Descriptor(sense, r::kType);
    if (!d || d->size() < r::kStatus + 1) return std::nullopt;
    const auto b = *d;
    return AtaReturnedRegisters{b[r::kError], b[r::kCount],  b[r::kLbaLow], b[r::kLbaMid],
                                b[r::kLbaHigh], b[r::kDevice], b[r::kStatus], (b[r::kExtend] & 0x01) != 0};
  }
  // Fixed format holds the registers only in answer to CK_COND, saying so with its codes.
  namespace f = scsi::ata_return_fixed;
  if (codes->asc != scsi::kAscNone || codes->ascq != scsi::kAscqAtaInformationAvailable ||
      !wire::Holds(sense, f::kLbaHigh, 1))
    return std::nullopt;
  return AtaReturnedRegisters{sense[f::kError],  sense[f::kCount],  sense[f::kLbaLow], sense[f::kLbaMid],
                              sense[f::kLbaHigh], sense[f::kDevice], sense[f::kStatus],
                              (sense[f::kFlags] & f::kExtend) != 0};
}

}  // namespace tolvex::health
