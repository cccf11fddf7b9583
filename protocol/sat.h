// ATA commands wrapped in the SCSI/ATA Translation command ATA PASS-THROUGH, in its 12- and
// 16-byte forms: the one place either CDB is composed, for the core's probe and for the backends
// that send ATA commands through a SCSI layer themselves, and where the allow list reads them.
#pragma once

#include <array>
#include <cstdint>

#include "protocol/ata.h"
#include "protocol/ata_smart.h"

namespace tolvex::sat {

// The ATA registers of a 28-bit command.
struct TaskFile {
  std::uint8_t features = 0;
  std::uint8_t sectorCount = 0;
  std::uint8_t lbaLow = 0;   // sector number
  std::uint8_t lbaMid = 0;   // cylinder low
  std::uint8_t lbaHigh = 0;  // cylinder high
  std::uint8_t device = 0;   // device/head
  std::uint8_t command = 0;
};

// The earlier byte of each register of a 48-bit command (bits 15:8 of the feature and the count,
// bits 47:24 of the address).
struct PreviousRegisters {
  std::uint8_t features = 0;
  std::uint8_t sectorCount = 0;
  std::uint8_t lbaLow = 0;   // LBA 31:24
  std::uint8_t lbaMid = 0;   // LBA 39:32
  std::uint8_t lbaHigh = 0;  // LBA 47:40
};

// IDENTIFY DEVICE for device 0: one 512-byte block of data.
constexpr TaskFile IdentifyDevice() { return {0, 1, 0, 0, 0, 0xA0, ata::kIdentifyDevice}; }

// SMART READ DATA and READ THRESHOLDS: one 512-byte block each. The device reads only the feature
// and the signature; the count says one block to the translation layer.
constexpr TaskFile SmartReadData() {
  return {ata::smart::kReadData, 1, 0, ata::smart::kSignatureMid, ata::smart::kSignatureHigh, 0xA0, ata::kSmart};
}
constexpr TaskFile SmartReadThresholds() {
  return {ata::smart::kReadThresholds, 1, 0, ata::smart::kSignatureMid, ata::smart::kSignatureHigh, 0xA0,
          ata::kSmart};
}
// SMART RETURN STATUS, without data: the answer is in LBA mid and high.
constexpr TaskFile SmartReturnStatus() {
  return {ata::smart::kReturnStatus, 0, 0, ata::smart::kSignatureMid, ata::smart::kSignatureHigh, 0xA0,
          ata::kSmart};
}
// CHECK POWER MODE, without data: the answer is in the count register. It leaves a drive in
// standby spun down.
constexpr TaskFile CheckPowerMode() { return {0, 0, 0, 0, 0, 0xA0, ata::kCheckPowerMode}; }
// READ LOG EXT of one 512-byte page of `log` (a 48-bit command: the page number's high byte is
// in the earlier LBA mid, zero for the pages read here).
constexpr TaskFile ReadLogExt(std::uint8_t log, std::uint8_t page) {
  return {0, 1, log, page, 0, 0xA0, ata::kReadLogExt};
}

inline constexpr std::uint8_t kAtaPassThrough12 = 0xA1;
inline constexpr std::uint8_t kAtaPassThrough16 = 0x85;
inline constexpr std::size_t kAtaPassThrough12Size = 12, kAtaPassThrough16Size = 16;

// Byte 1: MULTIPLE_COUNT (bits 7-5), PROTOCOL (bits 4-1) and, in the 16-byte form, EXTEND (bit 0:
// the earlier register bytes are valid).
inline constexpr std::uint8_t kProtocolNonData = 3, kProtocolPioDataIn = 4, kProtocolPioDataOut = 5,
                              kProtocolDma = 6;
inline constexpr std::uint8_t kExtend = 0x01;
constexpr std::uint8_t ProtocolOf(std::uint8_t byte1) { return static_cast<std::uint8_t>(byte1 >> 1 & 0x0F); }
// Byte 2: OFF_LINE (bits 7-6), CK_COND (bit 5: return the registers in the sense data), T_TYPE
// (bit 4), T_DIR (bit 3: from the device), BYT_BLOK (bit 2: counted in blocks) and T_LENGTH
// (bits 1-0: where the transfer length stands; 0 no data, 2 the count register).
inline constexpr std::uint8_t kCkCond = 0x20, kTType = 0x10, kTDirFromDevice = 0x08, kBytBlok = 0x04,
                              kTLengthMask = 0x03, kTLengthInCount = 2;
// Where each register stands in the two forms.
namespace cdb12 {
inline constexpr std::size_t kFeatures = 3, kCount = 4, kLbaLow = 5, kLbaMid = 6, kLbaHigh = 7, kDevice = 8,
                             kCommand = 9;
}  // namespace cdb12
namespace cdb16 {
// Each register's later byte; its earlier byte (48-bit) stands just before it.
inline constexpr std::size_t kFeatures = 4, kCount = 6, kLbaLow = 8, kLbaMid = 10, kLbaHigh = 12, kDevice = 13,
                             kCommand = 14;
}  // namespace cdb16

namespace detail {
// PIO data-in: T_DIR from the device, BYT_BLOK in 512-byte blocks, T_LENGTH in the count; OFF_LINE,
// CK_COND and T_TYPE 0.
constexpr std::uint8_t kProtocolByte = kProtocolPioDataIn << 1;
constexpr std::uint8_t kTransferByte = kTDirFromDevice | kBytBlok | kTLengthInCount;
// Non-data: no transfer, and CK_COND so that the registers the answer is in come back.
constexpr std::uint8_t kNonDataProtocolByte = kProtocolNonData << 1;
constexpr std::uint8_t kNonDataTransferByte = kCkCond;
}  // namespace detail

// ATA PASS-THROUGH (12), PIO data-in.
constexpr std::array<std::uint8_t, 12> PioDataIn12(const TaskFile& r) {
  return {kAtaPassThrough12, detail::kProtocolByte, detail::kTransferByte, r.features, r.sectorCount,
          r.lbaLow, r.lbaMid, r.lbaHigh, r.device, r.command, 0, 0};
}

// ATA PASS-THROUGH (16), PIO data-in, without the 48-bit extension: each register in the low byte
// of its pair.
constexpr std::array<std::uint8_t, 16> PioDataIn16(const TaskFile& r) {
  return {kAtaPassThrough16, detail::kProtocolByte, detail::kTransferByte, 0, r.features, 0,
          r.sectorCount, 0, r.lbaLow, 0, r.lbaMid, 0, r.lbaHigh, r.device, r.command, 0};
}

// ATA PASS-THROUGH (16), PIO data-in, a 48-bit command: EXTEND set, the earlier bytes before the
// later ones.
constexpr std::array<std::uint8_t, 16> PioDataIn16Extended(const TaskFile& r, const PreviousRegisters& p) {
  return {kAtaPassThrough16, detail::kProtocolByte | kExtend, detail::kTransferByte, p.features, r.features,
          p.sectorCount, r.sectorCount, p.lbaLow, r.lbaLow, p.lbaMid, r.lbaMid, p.lbaHigh, r.lbaHigh,
          r.device, r.command, 0};
}

// ATA PASS-THROUGH (12) and (16), non-data, with the registers returned (CK_COND).
constexpr std::array<std::uint8_t, 12> NonData12(const TaskFile& r) {
  return {kAtaPassThrough12, detail::kNonDataProtocolByte, detail::kNonDataTransferByte, r.features,
          r.sectorCount, r.lbaLow, r.lbaMid, r.lbaHigh, r.device, r.command, 0, 0};
}
constexpr std::array<std::uint8_t, 16> NonData16(const TaskFile& r) {
  return {kAtaPassThrough16, detail::kNonDataProtocolByte, detail::kNonDataTransferByte, 0, r.features, 0,
          r.sectorCount, 0, r.lbaLow, 0, r.lbaMid, 0, r.lbaHigh, r.device, r.command, 0};
}

}  // namespace tolvex::sat
