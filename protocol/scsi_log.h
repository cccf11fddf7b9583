// SCSI LOG SENSE: the command and the log pages the health decoders read (big-endian).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tolvex::scsi {

// --- LOG SENSE ---------------------------------------------------------------------------------------
// Byte 1: SP (bit 0, save the parameters: a write to the medium) and PPC (bit 1); byte 2: PC
// (bits 7-6) and the page code (bits 5-0); byte 3 the subpage; bytes 5-6 the parameter pointer;
// bytes 7-8 the allocation length. LOG SELECT sets or resets the counters and is never sent.
inline constexpr std::uint8_t kLogSense = 0x4D, kLogSelect = 0x4C;
inline constexpr std::size_t kLogSenseCdbSize = 10;
inline constexpr std::uint8_t kSaveParameters = 0x01, kParameterPointerControl = 0x02;
inline constexpr std::size_t kLogCdbPage = 2, kLogCdbSubpage = 3, kLogCdbPointer = 5, kLogCdbAllocation = 7;
inline constexpr std::uint8_t kPageCodeMask = 0x3F;
// PC 01b: the cumulative values (00b the thresholds, 10b and 11b their defaults).
inline constexpr std::uint8_t kPageControlCumulative = 0x40, kPageControlMask = 0xC0;

constexpr std::array<std::uint8_t, kLogSenseCdbSize> LogSenseCdb(std::uint8_t page, std::uint16_t allocation) {
  return {kLogSense, 0, static_cast<std::uint8_t>(kPageControlCumulative | (page & kPageCodeMask)), 0, 0, 0, 0,
          static_cast<std::uint8_t>(allocation >> 8), static_cast<std::uint8_t>(allocation), 0};
}

// --- Log pages ---------------------------------------------------------------------------------------
// Each page: byte 0 DS (bit 7), SPF (bit 6: a subpage format) and the page code; byte 1 the
// subpage; bytes 2-3 the length of what follows the 4-byte head, a list of parameters.
inline constexpr std::size_t kLogHeadSize = 4, kLogPageCode = 0, kLogSubpage = 1, kLogPageLength = 2;
inline constexpr std::uint8_t kSubpageFormat = 0x40;
// Each parameter: bytes 0-1 its code, byte 2 its control byte, byte 3 the length of the value
// that follows its 4-byte head.
inline constexpr std::size_t kParameterHeadSize = 4, kParameterCode = 0, kParameterControl = 2,
                             kParameterLength = 3;

namespace log_page {
inline constexpr std::uint8_t kSupportedPages = 0x00;        // one page code a byte, no parameters
inline constexpr std::uint8_t kTemperature = 0x0D;
inline constexpr std::uint8_t kStartStopCycles = 0x0E;
inline constexpr std::uint8_t kInformationalExceptions = 0x2F;
}  // namespace log_page

// Temperature: parameter 0 the current temperature, 1 the reference (the highest the maker
// specifies for continuous work), each in byte 1 of its value in degrees Celsius, 0xFF when the
// device cannot tell.
namespace temperature {
inline constexpr std::uint16_t kCurrent = 0x0000, kReference = 0x0001;
inline constexpr std::size_t kDegrees = 1;
inline constexpr std::uint8_t kUnknown = 0xFF;
}  // namespace temperature

// Start-stop cycle counter: the dates as ASCII (year 4 digits, week 2), the counts as 4-byte
// numbers.
namespace start_stop {
inline constexpr std::uint16_t kManufactureDate = 0x0001, kAccountingDate = 0x0002,
                               kSpecifiedStartStopCycles = 0x0003, kStartStopCycles = 0x0004,
                               kSpecifiedLoadUnloadCycles = 0x0005, kLoadUnloadCycles = 0x0006;
inline constexpr std::size_t kDateSize = 6, kCountSize = 4;
}  // namespace start_stop

// Informational exceptions: parameter 0's value holds the additional sense code and its
// qualifier of the latest exception (0/0 when there is none) and the latest temperature.
namespace exceptions {
inline constexpr std::uint16_t kGeneral = 0x0000;
inline constexpr std::size_t kAsc = 0, kAscq = 1, kTemperature = 2;
}  // namespace exceptions

}  // namespace tolvex::scsi
