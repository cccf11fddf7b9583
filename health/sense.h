// SCSI sense data decoded: the codes of either format, and the ATA registers the SCSI/ATA
// Translation returns in it for a command sent with CK_COND (RETURN STATUS, CHECK POWER MODE).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace tolvex::health {

struct SenseCodes {
  bool descriptorFormat = false;
  bool deferred = false;
  std::uint8_t senseKey = 0, asc = 0, ascq = 0;
};
// None for a response code of neither format, or sense data too short to hold its codes.
std::optional<SenseCodes> DecodeSense(std::span<const std::uint8_t> sense);

// The registers of the ATA command's completion, their later bytes (the earlier ones of a 48-bit
// command are not needed by the commands that answer in them).
struct AtaReturnedRegisters {
  std::uint8_t error = 0, count = 0, lbaLow = 0, lbaMid = 0, lbaHigh = 0, device = 0, status = 0;
  bool extended = false;
};
// From the ATA Status Return descriptor of descriptor-format sense, or from the fields of
// fixed-format sense that says ATA PASS-THROUGH INFORMATION AVAILABLE; none otherwise.
std::optional<AtaReturnedRegisters> DecodeAtaReturnedRegisters(std::span<const std::uint8_t> sense);

}  // namespace tolvex::health
