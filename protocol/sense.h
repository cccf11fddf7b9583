// SCSI sense data: REQUEST SENSE, the two sense formats, the sense codes the health decoders read
// (the low power conditions, the translation layer's answer with the ATA registers), the ATA
// registers as the SCSI/ATA Translation returns them, and the decoding of both, once for every
// layer that meets sense data.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "protocol/field.h"

namespace tolvex::scsi {

// --- REQUEST SENSE -----------------------------------------------------------------------------------
// Byte 1 bit 0 (DESC) asks for descriptor format; byte 4 the allocation length. A device in a low
// power condition answers it with that condition (NO SENSE, LOW POWER CONDITION ON and its kind)
// and stays in it, so it tells a standby disk without spinning it up.
inline constexpr std::uint8_t kRequestSense = 0x03;
inline constexpr std::size_t kRequestSenseCdbSize = 6, kRequestSenseAllocation = 4;
inline constexpr std::uint8_t kDescriptorFormat = 0x01;
// At most 252 bytes of sense data exist.
inline constexpr std::uint8_t kMaximumSenseLength = 252;

constexpr std::array<std::uint8_t, kRequestSenseCdbSize> RequestSenseCdb(bool descriptor, std::uint8_t allocation) {
  return {kRequestSense, descriptor ? kDescriptorFormat : std::uint8_t{0}, 0, 0, allocation, 0};
}

// --- Sense data --------------------------------------------------------------------------------------
// Byte 0 (bits 6-0) the response code: 70h/71h fixed format (current/deferred), 72h/73h
// descriptor format.
inline constexpr std::uint8_t kResponseCodeMask = 0x7F;
inline constexpr std::uint8_t kFixedCurrent = 0x70, kFixedDeferred = 0x71, kDescriptorCurrent = 0x72,
                              kDescriptorDeferred = 0x73;
inline constexpr std::uint8_t kSenseKeyMask = 0x0F;
// Fixed format: byte 2 the sense key, byte 7 the additional length, bytes 12-13 ASC and ASCQ.
namespace fixed {
inline constexpr std::size_t kSenseKey = 2, kAdditionalLength = 7, kAsc = 12, kAscq = 13;
inline constexpr std::size_t kHeadSize = 8;
}  // namespace fixed
// Descriptor format: byte 1 the sense key, bytes 2-3 ASC and ASCQ, byte 7 the additional length,
// the descriptors from byte 8 (each: its type, the length of what follows these two bytes).
namespace descriptor {
inline constexpr std::size_t kSenseKey = 1, kAsc = 2, kAscq = 3, kAdditionalLength = 7;
inline constexpr std::size_t kHeadSize = 8, kDescriptorHeadSize = 2;
}  // namespace descriptor

namespace sense_key {
inline constexpr std::uint8_t kNoSense = 0x0, kRecoveredError = 0x1, kNotReady = 0x2, kIllegalRequest = 0x5;
}  // namespace sense_key

// Additional sense code 5Eh: a low power condition, the qualifier saying which and why.
inline constexpr std::uint8_t kAscLowPowerCondition = 0x5E;
namespace low_power {
inline constexpr std::uint8_t kOn = 0x00;  // the kind not said
inline constexpr std::uint8_t kIdleByTimer = 0x01, kStandbyByTimer = 0x02, kIdleByCommand = 0x03,
                              kStandbyByCommand = 0x04, kIdleBByTimer = 0x05, kIdleBByCommand = 0x06,
                              kIdleCByTimer = 0x07, kIdleCByCommand = 0x08, kStandbyYByTimer = 0x09,
                              kStandbyYByCommand = 0x0A;
}  // namespace low_power

// FAILURE PREDICTION THRESHOLD EXCEEDED (5Dh, any qualifier) and WARNING (0Bh): what the
// informational exceptions page and a failing drive's sense data report.
inline constexpr std::uint8_t kAscFailurePredicted = 0x5D, kAscWarning = 0x0B;

// MEDIUM NOT PRESENT (3Ah, with NOT READY): a drive without its medium.
inline constexpr std::uint8_t kAscMediumNotPresent = 0x3A;

// ATA PASS-THROUGH INFORMATION AVAILABLE (00h/1Dh, with RECOVERED ERROR): the answer of an ATA
// command sent with CK_COND, its registers in the sense data.
inline constexpr std::uint8_t kAscNone = 0x00, kAscqAtaInformationAvailable = 0x1D;

// --- The ATA registers in the sense data -----------------------------------------------------------
// Descriptor format: the ATA Status Return descriptor (type 09h, 12 bytes after its head): byte 2
// bit 0 EXTEND, then error, count (earlier, later), LBA low, mid and high (earlier, later each),
// device and status.
namespace ata_return {
inline constexpr std::uint8_t kType = 0x09, kLength = 0x0C;
inline constexpr std::size_t kExtend = 2, kError = 3, kCount = 5, kLbaLow = 7, kLbaMid = 9, kLbaHigh = 11,
                             kDevice = 12, kStatus = 13;
inline constexpr std::size_t kEarlier = 1;  // an earlier byte stands just before its register
}  // namespace ata_return
// Fixed format: bytes 3-6 (the information field) error, status, device and count; bytes 9-11
// (the command-specific information) LBA low, mid and high; byte 8 bit 7 EXTEND.
namespace ata_return_fixed {
inline constexpr std::size_t kError = 3, kStatus = 4, kDevice = 5, kCount = 6, kFlags = 8, kLbaLow = 9,
                             kLbaMid = 10, kLbaHigh = 11;
inline constexpr std::uint8_t kExtend = 0x80;
}  // namespace ata_return_fixed

// --- The words of the codes ------------------------------------------------------------------------
// The sixteen sense keys by their standard names; "RESERVED" for 0Fh, the one the standard leaves.
constexpr std::string_view SenseKeyName(std::uint8_t key) {
  constexpr std::array<std::string_view, 16> kNames = {
      "NO SENSE",       "RECOVERED ERROR", "NOT READY",       "MEDIUM ERROR",    "HARDWARE ERROR", "ILLEGAL REQUEST",
      "UNIT ATTENTION", "DATA PROTECT",    "BLANK CHECK",     "VENDOR SPECIFIC", "COPY ABORTED",   "ABORTED COMMAND",
      "EQUAL",          "VOLUME OVERFLOW", "MISCOMPARE",      "RESERVED"};
  return kNames[key & kSenseKeyMask];
}

// The additional sense codes a drive answers the project's reading commands with, and those the
// health decoders read; empty for a pair not in the list (the caller shows its numbers alone).
struct AdditionalSense {
  std::uint8_t asc, ascq;
  std::string_view name;
};
inline constexpr AdditionalSense kAdditionalSenseNames[] = {
    {0x00, 0x00, "NO ADDITIONAL SENSE INFORMATION"},
    {kAscNone, kAscqAtaInformationAvailable, "ATA PASS-THROUGH INFORMATION AVAILABLE"},
    {0x04, 0x00, "LOGICAL UNIT NOT READY, CAUSE NOT REPORTABLE"},
    {0x04, 0x01, "LOGICAL UNIT IS IN PROCESS OF BECOMING READY"},
    {0x04, 0x02, "LOGICAL UNIT NOT READY, INITIALIZING COMMAND REQUIRED"},
    {0x04, 0x03, "LOGICAL UNIT NOT READY, MANUAL INTERVENTION REQUIRED"},
    {kAscWarning, 0x00, "WARNING"},
    {0x11, 0x00, "UNRECOVERED READ ERROR"},
    {0x1A, 0x00, "PARAMETER LIST LENGTH ERROR"},
    {0x20, 0x00, "INVALID COMMAND OPERATION CODE"},
    {0x21, 0x00, "LOGICAL BLOCK ADDRESS OUT OF RANGE"},
    {0x24, 0x00, "INVALID FIELD IN CDB"},
    {0x25, 0x00, "LOGICAL UNIT NOT SUPPORTED"},
    {0x26, 0x00, "INVALID FIELD IN PARAMETER LIST"},
    {0x28, 0x00, "NOT READY TO READY CHANGE, MEDIUM MAY HAVE CHANGED"},
    {0x29, 0x00, "POWER ON, RESET, OR BUS DEVICE RESET OCCURRED"},
    {0x2A, 0x01, "MODE PARAMETERS CHANGED"},
    {kAscMediumNotPresent, 0x00, "MEDIUM NOT PRESENT"},
    {kAscMediumNotPresent, 0x01, "MEDIUM NOT PRESENT - TRAY CLOSED"},
    {kAscMediumNotPresent, 0x02, "MEDIUM NOT PRESENT - TRAY OPEN"},
    {0x44, 0x00, "INTERNAL TARGET FAILURE"},
    {0x47, 0x00, "SCSI PARITY ERROR"},
    {0x4E, 0x00, "OVERLAPPED COMMANDS ATTEMPTED"},
    {kAscFailurePredicted, 0x00, "FAILURE PREDICTION THRESHOLD EXCEEDED"},
    {kAscLowPowerCondition, low_power::kOn, "LOW POWER CONDITION ON"},
};
constexpr std::string_view AdditionalSenseName(std::uint8_t asc, std::uint8_t ascq) {
  for (const AdditionalSense& s : kAdditionalSenseNames)
    if (s.asc == asc && s.ascq == ascq) return s.name;
  return {};
}

// --- Decoding ----------------------------------------------------------------------------------------
struct SenseCodes {
  bool descriptorFormat = false;
  bool deferred = false;
  std::uint8_t senseKey = 0, asc = 0, ascq = 0;
};

// None for a response code of neither format, or sense data too short to hold its codes.
inline std::optional<SenseCodes> DecodeSense(std::span<const std::uint8_t> sense) {
  if (sense.empty()) return std::nullopt;
  SenseCodes codes;
  switch (sense[0] & kResponseCodeMask) {
    case kFixedDeferred:
      codes.deferred = true;
      [[fallthrough]];
    case kFixedCurrent:
      // ASC and ASCQ stand past the head; a device may stop after the sense key.
      if (!wire::Holds(sense, fixed::kSenseKey, 1)) return std::nullopt;
      codes.senseKey = sense[fixed::kSenseKey] & kSenseKeyMask;
      if (wire::Holds(sense, fixed::kAsc, 2) && sense[fixed::kAdditionalLength] >= 6) {
        codes.asc = sense[fixed::kAsc];
        codes.ascq = sense[fixed::kAscq];
      }
      return codes;
    case kDescriptorDeferred:
      codes.deferred = true;
      [[fallthrough]];
    case kDescriptorCurrent:
      if (!wire::Holds(sense, descriptor::kAscq, 1)) return std::nullopt;
      codes.descriptorFormat = true;
      codes.senseKey = sense[descriptor::kSenseKey] & kSenseKeyMask;
      codes.asc = sense[descriptor::kAsc];
      codes.ascq = sense[descriptor::kAscq];
      return codes;
    default:
      return std::nullopt;
  }
}

// The descriptor of `type` among those of descriptor-format sense, within both the additional
// length and the data.
inline std::optional<std::span<const std::uint8_t>> FindDescriptor(std::span<const std::uint8_t> sense,
                                                                   std::uint8_t type) {
  namespace d = descriptor;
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

// The registers of the ATA command's completion, their later bytes (the earlier ones of a 48-bit
// command are not needed by the commands that answer in them).
struct AtaReturnedRegisters {
  std::uint8_t error = 0, count = 0, lbaLow = 0, lbaMid = 0, lbaHigh = 0, device = 0, status = 0;
  bool extended = false;
};

// From the ATA Status Return descriptor of descriptor-format sense, or from the fields of
// fixed-format sense that says ATA PASS-THROUGH INFORMATION AVAILABLE; none otherwise.
inline std::optional<AtaReturnedRegisters> DecodeAtaReturnedRegisters(std::span<const std::uint8_t> sense) {
  const auto codes = DecodeSense(sense);
  if (!codes) return std::nullopt;
  if (codes->descriptorFormat) {
    namespace r = ata_return;
    const auto d = FindDescriptor(sense, r::kType);
    if (!d || d->size() < r::kStatus + 1) return std::nullopt;
    const auto b = *d;
    return AtaReturnedRegisters{b[r::kError],  b[r::kCount],  b[r::kLbaLow], b[r::kLbaMid],
                                b[r::kLbaHigh], b[r::kDevice], b[r::kStatus], (b[r::kExtend] & 0x01) != 0};
  }
  // Fixed format holds the registers only in answer to CK_COND, saying so with its codes:
  // elsewhere these bytes are an address and the command-specific information of another answer.
  namespace f = ata_return_fixed;
  if (codes->asc != kAscNone || codes->ascq != kAscqAtaInformationAvailable || !wire::Holds(sense, f::kLbaHigh, 1))
    return std::nullopt;
  return AtaReturnedRegisters{sense[f::kError],  sense[f::kCount],  sense[f::kLbaLow], sense[f::kLbaMid],
                              sense[f::kLbaHigh], sense[f::kDevice], sense[f::kStatus],
                              (sense[f::kFlags] & f::kExtend) != 0};
}

}  // namespace tolvex::scsi
