// SCSI: the INQUIRY command and its answers (the standard data and the vital product data pages
// the decoders read), and READ CAPACITY (10) and (16).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "protocol/field.h"

namespace tolvex::scsi {

// --- INQUIRY ---------------------------------------------------------------------------------------
inline constexpr std::uint8_t kInquiry = 0x12;
inline constexpr std::size_t kInquiryCdbSize = 6;
// CDB byte 1 bit 0 asks for the vital product data page in byte 2; bytes 3-4: allocation length.
inline constexpr std::uint8_t kEvpd = 0x01;
inline constexpr std::size_t kCdbPageCode = 2, kCdbAllocationLength = 3;

constexpr std::array<std::uint8_t, kInquiryCdbSize> StandardInquiryCdb(std::uint16_t allocation) {
  return {kInquiry, 0, 0, static_cast<std::uint8_t>(allocation >> 8), static_cast<std::uint8_t>(allocation), 0};
}
constexpr std::array<std::uint8_t, kInquiryCdbSize> VpdInquiryCdb(std::uint8_t page, std::uint16_t allocation) {
  return {kInquiry, kEvpd, page, static_cast<std::uint8_t>(allocation >> 8), static_cast<std::uint8_t>(allocation), 0};
}

// Standard INQUIRY data: the first 36 bytes every device returns.
inline constexpr std::size_t kStandardInquirySize = 36;
inline constexpr std::size_t kPeripheral = 0;  // qualifier in bits 7-5, device type in bits 4-0
inline constexpr std::uint8_t kDeviceTypeMask = 0x1F;
inline constexpr int kQualifierShift = 5;
inline constexpr std::size_t kRemovable = 1;  // bit 7
inline constexpr std::size_t kVersion = 2;
inline constexpr std::size_t kResponseFormat = 3;  // bits 3-0; bit 4 HISUP
inline constexpr std::size_t kAdditionalLength = 4;  // bytes after this one
inline constexpr std::size_t kFlags7 = 7;  // bit 1 CMDQUE
inline constexpr StringField kVendor{"vendor identification", 8, 8};
inline constexpr StringField kProduct{"product identification", 16, 16};
inline constexpr StringField kRevision{"product revision level", 32, 4};
// Vendor, product and revision, in report order.
inline constexpr std::array<StringField, 3> kInquiryStrings{{kVendor, kProduct, kRevision}};

// --- Vital product data pages ----------------------------------------------------------------------
// Each page: byte 0 as the standard data's, byte 1 the page code, bytes 2-3 the length of what
// follows the 4-byte head.
inline constexpr std::size_t kVpdHeadSize = 4, kVpdPageCode = 1, kVpdPageLength = 2;
namespace page {
inline constexpr std::uint8_t kSupportedPages = 0x00;      // one page code a byte
inline constexpr std::uint8_t kUnitSerialNumber = 0x80;    // the serial, ASCII
inline constexpr std::uint8_t kDeviceIdentification = 0x83;
inline constexpr std::uint8_t kAtaInformation = 0x89;      // SAT: the IDENTIFY data from byte 60
inline constexpr std::uint8_t kBlockDeviceCharacteristics = 0xB1;
inline constexpr std::uint8_t kLogicalBlockProvisioning = 0xB2;
}  // namespace page
inline constexpr std::size_t kAtaInformationIdentify = 60;

// Device identification: designators from byte 4, each with a 4-byte head.
inline constexpr std::size_t kDesignatorHeadSize = 4;
inline constexpr std::size_t kDesignatorCodeSet = 0;  // bits 3-0 (1 binary, 2 ASCII, 3 UTF-8)
inline constexpr std::size_t kDesignatorKind = 1;     // bit 7 PIV, bits 5-4 association, bits 3-0 type
inline constexpr std::size_t kDesignatorLength = 3;
inline constexpr std::uint8_t kCodeSetBinary = 1, kCodeSetAscii = 2, kCodeSetUtf8 = 3;
inline constexpr std::uint8_t kDesignatorT10VendorId = 1, kDesignatorEui64 = 2, kDesignatorNaa = 3;
inline constexpr std::uint8_t kAssociationLogicalUnit = 0, kAssociationTargetPort = 1,
                              kAssociationTargetDevice = 2;
// An NAA designator's first byte: the NAA field in bits 7-4. NAA 2 (IEEE extended), 3 (locally
// assigned) and 5 (IEEE registered) take 8 bytes, NAA 6 (IEEE registered extended) 16; the other
// values are reserved.
inline constexpr int kNaaShift = 4;
inline constexpr std::uint8_t kNaaIeeeExtended = 2, kNaaLocal = 3, kNaaIeeeRegistered = 5,
                              kNaaIeeeRegisteredExtended = 6;

// Block device characteristics: medium rotation rate (0 not reported, 1 non-rotating, else rpm)
// and the nominal form factor in bits 3-0.
inline constexpr std::size_t kRotationRate = 4, kFormFactor = 7;
// Logical block provisioning: byte 5 bit 7 LBPU, 6 LBPWS, 5 LBPWS10, 4-2 LBPRZ, 1 ANC_SUP, 0 DP;
// byte 6 bits 2-0 the provisioning type.
inline constexpr std::size_t kProvisioningFlags = 5, kProvisioningType = 6;

// --- READ CAPACITY (10) ----------------------------------------------------------------------------
// The ten-byte form every direct-access device takes, and the one a controller that cannot carry a
// sixteen-byte command still passes. Its answer: bytes 0-3 the last logical block address (all
// ones: the disk is too large for it, ask READ CAPACITY (16)), bytes 4-7 the block length.
inline constexpr std::uint8_t kReadCapacity10 = 0x25;
inline constexpr std::size_t kReadCapacity10CdbSize = 10, kReadCapacity10Size = 8;
inline constexpr std::size_t kLastLba10 = 0, kBlockLength10 = 4;
inline constexpr std::uint32_t kLastLba10TooLarge = 0xFFFFFFFF;

constexpr std::array<std::uint8_t, kReadCapacity10CdbSize> ReadCapacity10Cdb() {
  return {kReadCapacity10, 0, 0, 0, 0, 0, 0, 0, 0, 0};
}

// --- READ CAPACITY (16) ----------------------------------------------------------------------------
inline constexpr std::uint8_t kServiceActionIn16 = 0x9E, kReadCapacity16 = 0x10;
inline constexpr std::size_t kReadCapacity16CdbSize = 16, kReadCapacity16Size = 32;

constexpr std::array<std::uint8_t, kReadCapacity16CdbSize> ReadCapacity16Cdb(std::uint32_t allocation) {
  return {kServiceActionIn16, kReadCapacity16, 0, 0, 0, 0, 0, 0, 0, 0,
          static_cast<std::uint8_t>(allocation >> 24), static_cast<std::uint8_t>(allocation >> 16),
          static_cast<std::uint8_t>(allocation >> 8), static_cast<std::uint8_t>(allocation), 0, 0};
}

// The answer: bytes 0-7 the last logical block address, 8-11 the block length in bytes, byte 13
// bits 3-0 the logical blocks per physical block exponent, byte 14 bit 7 LBPME and bit 6 LBPRZ with
// bits 5-0 and byte 15 the lowest aligned block address.
inline constexpr std::size_t kLastLba = 0, kBlockLength = 8, kPhysicalExponent = 13, kProvisioning = 14;
inline constexpr std::uint8_t kLbpme = 0x80, kLbprz = 0x40;

}  // namespace tolvex::scsi
