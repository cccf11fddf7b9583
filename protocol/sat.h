// ATA commands wrapped in the SCSI/ATA Translation command ATA PASS-THROUGH, in its 12- and
// 16-byte forms: the one place either CDB is composed, for the core's probe and for the backends
// that send ATA commands through a SCSI layer themselves.
#pragma once

#include <array>
#include <cstdint>

#include "protocol/ata.h"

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

// IDENTIFY DEVICE for device 0: one 512-byte block of data.
constexpr TaskFile IdentifyDevice() { return {0, 1, 0, 0, 0, 0xA0, ata::kIdentifyDevice}; }

inline constexpr std::uint8_t kAtaPassThrough12 = 0xA1;
inline constexpr std::uint8_t kAtaPassThrough16 = 0x85;

namespace detail {
constexpr std::uint8_t kProtocolPioDataIn = 4;
// T_DIR 1 (from the device), BYT_BLOK 1 (counted in 512-byte blocks), T_LENGTH 2 (the count
// stands in SECTOR_COUNT); OFF_LINE, CK_COND and T_TYPE 0.
constexpr std::uint8_t kTDirFromDevice = 1, kBytBlokBlocks = 1, kTLengthSectorCount = 2;
constexpr std::uint8_t kProtocolByte = kProtocolPioDataIn << 1;
constexpr std::uint8_t kTransferByte = kTDirFromDevice * 8 | kBytBlokBlocks * 4 | kTLengthSectorCount;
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

}  // namespace tolvex::sat
