// NVMe: the Identify command's controller and namespace data structures (little-endian).
#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/field.h"

namespace tolvex::nvme {

inline constexpr std::uint8_t kAdminIdentify = 0x06;
// CNS values of the Identify command.
inline constexpr std::uint32_t kCnsNamespace = 0x00, kCnsController = 0x01;
inline constexpr std::size_t kIdentifySize = 4096;

// Identify Controller.
namespace controller {
inline constexpr std::size_t kVendorId = 0;           // 2 bytes, PCI vendor
inline constexpr std::size_t kSubsystemVendorId = 2;  // 2 bytes
inline constexpr StringField kSerial{"serial number", 4, 20};
inline constexpr StringField kModel{"model number", 24, 40};
inline constexpr StringField kFirmware{"firmware revision", 64, 8};
inline constexpr std::size_t kIeeeOui = 73;           // 3 bytes, least significant first
inline constexpr std::size_t kMultiPath = 76;         // CMIC: bit 1 more than one controller in the subsystem
inline constexpr std::uint8_t kCmicMultipleControllers = 0x02;
inline constexpr std::size_t kControllerId = 78;      // 2 bytes
inline constexpr std::size_t kVersion = 80;           // 4 bytes: major 31-16, minor 15-8, tertiary 7-0
inline constexpr std::size_t kTotalCapacity = 280;    // 16 bytes, in bytes
inline constexpr std::size_t kUnallocatedCapacity = 296;  // 16 bytes
inline constexpr std::size_t kCapacitySize = 16;
inline constexpr std::size_t kNamespaceCount = 516;   // 4 bytes
}  // namespace controller

// Identify Namespace.
namespace ns {
inline constexpr std::size_t kSize = 0, kCapacity = 8, kUtilization = 16;  // 8 bytes each, in blocks
inline constexpr std::size_t kFormatCount = 25;        // number of LBA formats, zero-based
inline constexpr std::size_t kFormattedLbaSize = 26;   // bits 3-0 the format index (bits 6-5 above 16)
inline constexpr std::uint8_t kFlbasExtendedMetadata = 0x10;  // metadata at the end of each block
inline constexpr std::size_t kProtection = 29;        // DPS: bits 2-0 the type, bit 3 first in the metadata
inline constexpr std::uint8_t kProtectionTypeMask = 0x07, kProtectionFirst = 0x08;
inline constexpr std::size_t kMultiPath = 30;         // NMIC: bit 0 shared by controllers
inline constexpr std::uint8_t kNmicShared = 0x01;
inline constexpr std::size_t kNguid = 104, kNguidSize = 16;
inline constexpr std::size_t kEui64 = 120, kEui64Size = 8;
inline constexpr std::size_t kLbaFormats = 128, kLbaFormatSize = 4, kMaxLbaFormats = 64;
inline constexpr std::size_t kLbaMetadataSize = 0;     // of a format: MS, 2 bytes, metadata bytes per block
inline constexpr std::size_t kLbaDataSizeByte = 2;     // of a format: LBADS, the block size as a power of two
}  // namespace ns

}  // namespace tolvex::nvme
