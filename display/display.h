// Turns what a drive returns into the report's display text.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "display/fixed_point.h"
#include "protocol/ata.h"
#include "protocol/field.h"
#include "protocol/scsi.h"
#include "platform/text.h"
#include "platform/drives.h"

namespace tolvex {

// The size in bytes of a geometry record: Cylinders x TracksPerCylinder x SectorsPerTrack x
// BytesPerSector in the fixed-point number. Throws std::overflow_error above
// 922,337,203,685,477 bytes.
FixedPoint DriveCapacity(const Geometry& geometry);

// The capacity with a binary unit (" KB", " MB", " GB", " TB"); throws std::overflow_error.
Text FormatCapacity(const Geometry& geometry, const NumberFormat& numbers);

// The STORAGE_BUS_TYPE name, or the empty text outside the named values (0 to 20).
Text BusTypeName(std::int32_t value);

// Bytes start..end (inclusive) of `bytes` as text. An end of -1 or past the buffer is clamped to
// the last index and written back to the caller; a start below 0 is clamped inside only. With
// stopAtZero the text ends before the first zero byte. Returns nothing for an empty range.
std::optional<Text> BytesToText(std::span<const std::uint8_t> bytes, std::int32_t start,
                                std::int32_t& end, bool stopAtZero, const AnsiCodec& ansi);

// Exchanges each pair of adjacent characters (undoes the byte order of ATA strings). Texts of
// 32,768 characters or more throw std::overflow_error.
Text SwapCharPairs(const Text& text);

// The string fields the report prints: model, serial and firmware of ATA IDENTIFY DEVICE data;
// vendor, product and revision of standard SCSI INQUIRY data.
using ata::kIdentifyStrings;
using scsi::kInquiryStrings;

// Converted, pair-swapped, and trimmed of leading and trailing U+0020 only.
Text DecodeIdentifyString(std::span<const std::uint8_t> data, const StringField& field,
                          const AnsiCodec& ansi);
// Converted and nothing else: padding blanks and zero bytes stay.
Text DecodeInquiryString(std::span<const std::uint8_t> data, const StringField& field,
                         const AnsiCodec& ansi);

// A system error code as upper-case hexadecimal digits without leading zeros or prefix.
Text HexCode(std::uint32_t code);

}  // namespace tolvex
