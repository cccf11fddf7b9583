// ATA IDENTIFY DEVICE data: its size, the string fields and the word numbers the decoders read,
// and the integrity word; the status register's error bits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "protocol/field.h"

namespace tolvex::ata {

inline constexpr std::uint8_t kIdentifyDevice = 0xEC;
inline constexpr std::uint8_t kIdentifyPacketDevice = 0xA1;
inline constexpr std::size_t kIdentifySize = 512;

// The status register a command leaves: ERR, the command failed or was aborted (the error register
// says why), and DF, a device fault.
inline constexpr std::uint8_t kStatusError = 0x01, kStatusDeviceFault = 0x20;

// The strings, each character pair stored the other way round, blank padded.
inline constexpr StringField kModel{"model number", 54, 40};
inline constexpr StringField kSerial{"serial number", 20, 20};
inline constexpr StringField kFirmware{"firmware revision", 46, 8};
// Model number, serial number and firmware revision, in report order.
inline constexpr std::array<StringField, 3> kIdentifyStrings{{kModel, kSerial, kFirmware}};

// Word numbers (a word is two bytes, least significant first).
namespace word {
inline constexpr std::size_t kCapabilities = 49;           // bit 9: LBA supported
inline constexpr std::size_t kLba28Sectors = 60;           // 60-61
inline constexpr std::size_t kAdditionalSupported = 69;    // bit 14 deterministic, bit 5 zeroed read after TRIM
inline constexpr std::size_t kSataCapabilities = 76;       // bits 1-3: Gen1-Gen3 supported
inline constexpr std::size_t kSataAdditionalCapabilities = 77;  // bits 1-3: current speed
inline constexpr std::size_t kMajorVersion = 80;
inline constexpr std::size_t kMinorVersion = 81;
inline constexpr std::size_t kCommandSetSupported1 = 82;   // bit 0: SMART
inline constexpr std::size_t kCommandSetSupported2 = 83;   // bit 10: 48-bit addresses
inline constexpr std::size_t kCommandSetSupportedExt = 84; // bit 8: world wide name
inline constexpr std::size_t kCommandSetEnabled1 = 85;     // bit 0: SMART enabled
inline constexpr std::size_t kCommandSetEnabledExt = 87;   // bit 8: world wide name
inline constexpr std::size_t kLba48Sectors = 100;          // 100-103
inline constexpr std::size_t kSectorSizes = 106;
inline constexpr std::size_t kWorldWideName = 108;         // 108-111
inline constexpr std::size_t kLogicalSectorWords = 117;    // 117-118
inline constexpr std::size_t kSecurityStatus = 128;
inline constexpr std::size_t kFormFactor = 168;            // bits 0-3
inline constexpr std::size_t kDataSetManagement = 169;     // bit 0: TRIM
inline constexpr std::size_t kAlignment = 209;
inline constexpr std::size_t kRotationRate = 217;
inline constexpr std::size_t kTransportMajor = 222;
inline constexpr std::size_t kIntegrity = 255;
}  // namespace word

// Words 83, 84, 87, 106 and 209 carry their content only when bits 15:14 read 01.
constexpr bool WordValid(std::uint16_t value) { return (value & 0xC000) == 0x4000; }

// Word 106.
inline constexpr std::uint16_t kMultipleLogicalPerPhysical = 1 << 13;
inline constexpr std::uint16_t kLogicalLongerThan256Words = 1 << 12;
inline constexpr std::uint16_t kLogicalPerPhysicalExponent = 0x000F;
// Word 128.
inline constexpr std::uint16_t kSecuritySupported = 1 << 0, kSecurityEnabled = 1 << 1, kSecurityLocked = 1 << 2,
                               kSecurityFrozen = 1 << 3, kSecurityMaximumLevel = 1 << 8;

// Word 255: the signature in the low byte, then the byte that makes all 512 bytes sum to zero.
inline constexpr std::uint8_t kIntegritySignature = 0xA5;
inline constexpr std::size_t kSignatureByte = 510, kChecksumByte = 511;

// The checksum byte for the first 511 bytes of `identify` (which must hold them).
constexpr std::uint8_t IntegrityChecksum(std::span<const std::uint8_t> identify) {
  unsigned sum = 0;
  for (std::size_t i = 0; i < kChecksumByte && i < identify.size(); ++i) sum += identify[i];
  return static_cast<std::uint8_t>((256 - sum % 256) % 256);
}

}  // namespace tolvex::ata
