// ATA health: the SMART command (its functions, its signature and the two 512-byte structures it
// reads), CHECK POWER MODE, and the logs read with READ LOG EXT: the General Purpose Log
// directory and the Device Statistics log. All little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tolvex::ata {

// --- SMART -----------------------------------------------------------------------------------------
inline constexpr std::uint8_t kSmart = 0xB0;

namespace smart {

// The FEATURE register names the function. Only the three reads are ever sent; the others change
// the drive's settings or its saved values, or start work on the medium.
inline constexpr std::uint8_t kReadData = 0xD0, kReadThresholds = 0xD1, kReturnStatus = 0xDA;
inline constexpr std::uint8_t kAttributeAutosave = 0xD2, kSaveAttributeValues = 0xD3,
                              kExecuteOfflineImmediate = 0xD4, kReadLog = 0xD5, kWriteLog = 0xD6,
                              kEnableOperations = 0xD8, kDisableOperations = 0xD9;

// Every SMART command carries this signature in LBA mid and high. RETURN STATUS hands it back
// while no threshold is exceeded, and the exceeded pair once one is.
inline constexpr std::uint8_t kSignatureMid = 0x4F, kSignatureHigh = 0xC2;
inline constexpr std::uint8_t kExceededMid = 0xF4, kExceededHigh = 0x2C;

// The SMART data structure (READ DATA) and the threshold structure (READ THRESHOLDS): 512 bytes
// each, the revision in bytes 0-1, 30 entries of 12 bytes from byte 2, and a last byte that makes
// all 512 sum to zero.
inline constexpr std::size_t kDataSize = 512;
inline constexpr std::size_t kRevision = 0;
inline constexpr std::size_t kEntries = 2, kEntryCount = 30, kEntrySize = 12;
inline constexpr std::size_t kChecksum = 511;

// An attribute entry: id (0: unused), flags (2 bytes), normalized value, worst value, raw value
// (6 bytes), a vendor byte.
namespace attribute {
inline constexpr std::size_t kId = 0, kFlags = 1, kValue = 3, kWorst = 4, kRaw = 5, kRawSize = 6;
// The flags' bits.
inline constexpr std::uint16_t kPrefailure = 1 << 0;      // else advisory (old age)
inline constexpr std::uint16_t kOnline = 1 << 1;          // updated while the drive works, else off-line only
inline constexpr std::uint16_t kPerformance = 1 << 2;
inline constexpr std::uint16_t kErrorRate = 1 << 3;
inline constexpr std::uint16_t kEventCount = 1 << 4;
inline constexpr std::uint16_t kSelfPreserving = 1 << 5;  // saved even with SMART disabled
}  // namespace attribute

// A threshold entry: the attribute id and its threshold; the rest is reserved.
namespace threshold {
inline constexpr std::size_t kId = 0, kValue = 1;
}  // namespace threshold

// The fields after the attributes.
inline constexpr std::size_t kOfflineCollectionStatus = 362;
inline constexpr std::size_t kSelfTestStatus = 363;          // bits 7-4 the result, 3-0 tenths remaining
inline constexpr std::size_t kOfflineCollectionSeconds = 364;  // 2 bytes
inline constexpr std::size_t kOfflineCapability = 367;
inline constexpr std::size_t kCapability = 368;              // 2 bytes
inline constexpr std::size_t kErrorLoggingCapability = 370;
inline constexpr std::size_t kShortTestMinutes = 372;
inline constexpr std::size_t kExtendedTestMinutes = 373;     // 0xFF: see the word at 375
inline constexpr std::size_t kConveyanceTestMinutes = 374;
inline constexpr std::size_t kExtendedTestMinutesWord = 375;  // 2 bytes
inline constexpr std::uint8_t kExtendedInWord = 0xFF;

}  // namespace smart

// --- CHECK POWER MODE --------------------------------------------------------------------------------
// A non-data command that answers in the count register and leaves a drive in standby spun down.
inline constexpr std::uint8_t kCheckPowerMode = 0xE5;

namespace power {
inline constexpr std::uint8_t kStandby = 0x00;          // standby (standby_z with the power conditions feature)
inline constexpr std::uint8_t kStandbyY = 0x01;
inline constexpr std::uint8_t kNvCacheSpunDown = 0x40;  // obsolete: the non-volatile cache feature's
inline constexpr std::uint8_t kNvCacheSpunUp = 0x41;
inline constexpr std::uint8_t kIdle = 0x80;
inline constexpr std::uint8_t kIdleA = 0x81, kIdleB = 0x82, kIdleC = 0x83;
inline constexpr std::uint8_t kActiveOrIdle = 0xFF;
}  // namespace power

// --- Logs --------------------------------------------------------------------------------------------
// READ LOG EXT: LBA low the log address, LBA mid (and the earlier LBA mid) the page number, the
// count the pages. The DMA form and the writes are never sent.
inline constexpr std::uint8_t kReadLogExt = 0x2F, kReadLogDmaExt = 0x47;
inline constexpr std::uint8_t kWriteLogExt = 0x3F, kWriteLogDmaExt = 0x57;

namespace log {
inline constexpr std::size_t kPageSize = 512;
inline constexpr std::uint8_t kDirectory = 0x00;         // the General Purpose Log directory
inline constexpr std::uint8_t kDeviceStatistics = 0x04;
// The SCT command transport: writing the first starts an SCT command, so neither is read or written.
inline constexpr std::uint8_t kSctCommandStatus = 0xE0, kSctDataTransfer = 0xE1;

// The directory: word 0 the version, word N the number of pages log N holds.
inline constexpr std::size_t kDirectoryVersion = 0;
}  // namespace log

// The Device Statistics log: 512-byte pages, each opened by a header (bytes 0-1 the revision, 0
// for a page the device does not support; byte 2 the page number) and then one 8-byte statistic
// per field, its flags in the top byte.
namespace devstat {
inline constexpr std::uint8_t kSupportedPages = 0x00, kGeneral = 0x01, kTemperature = 0x05;
inline constexpr std::size_t kRevision = 0, kPageNumber = 2, kStatisticSize = 8;
// The list of supported pages: their number, then one page number a byte.
inline constexpr std::size_t kPageCount = 8, kPageList = 9;

// General statistics.
inline constexpr std::size_t kPowerOnResets = 8;          // 32 bits
inline constexpr std::size_t kPowerOnHours = 16;          // 32 bits
inline constexpr std::size_t kLogicalSectorsWritten = 24;  // 48 bits
inline constexpr std::size_t kWriteCommands = 32;         // 48 bits
inline constexpr std::size_t kLogicalSectorsRead = 40;    // 48 bits
inline constexpr std::size_t kReadCommands = 48;          // 48 bits

// Temperature statistics: signed 8-bit degrees Celsius.
inline constexpr std::size_t kCurrentTemperature = 8;
inline constexpr std::size_t kHighestTemperature = 32, kLowestTemperature = 40;
inline constexpr std::size_t kMaximumOperatingTemperature = 88, kMinimumOperatingTemperature = 104;

// The flags (bits 63-56 of a statistic).
inline constexpr std::uint8_t kSupported = 0x80, kValid = 0x40, kNormalized = 0x20,
                              kNotificationSupported = 0x10, kConditionMet = 0x08;
}  // namespace devstat

}  // namespace tolvex::ata
