// How the identity's numbers and names are written for a reader.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "identity/model.h"

namespace tolvex::identity {

// "500,107,862,016": digits in groups of three.
std::string GroupedDigits(std::uint64_t value);
// "[500 GB]", "[1.07 GB]": the first three digits in decimal units (B to PB), cut, not rounded.
std::string DecimalSize(std::uint64_t bytes);
// "5 000c50 0a1b2c3d4".
std::string WwnText(const WorldWideName& wwn);
// "Solid State Device", "7200 rpm", "not reported (reserved value 0x0300)" for a rotation rate
// word (RotationRateReported).
std::string RotationRateText(std::uint16_t rate);
// The drive's bytes as UTF-8 text, each byte the character Windows-1252 makes of it, as the Linux
// report lines read it (the five bytes that code page leaves undefined as the C1 controls of the
// same value): one character a byte, so the same code page gives the bytes back on any system.
// The text is the data, not made safe: whatever shows it to a person shows it through the
// visible-text rule (text/visible_text.h), and a JSON writer escapes it by the JSON rules.
std::string DriveText(const std::string& bytes);
// Two lower-case hexadecimal digits a byte, no prefix.
std::string HexDigits(std::span<const std::uint8_t> bytes);
// "0x" and lower-case hexadecimal digits, `digits` at least.
std::string Hex(std::uint64_t value, int digits);

}  // namespace tolvex::identity
