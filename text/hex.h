// Bytes as lower-case hexadecimal, two digits a byte: how the JSON output and the capture file
// carry raw bytes; and a number in upper-case hexadecimal, as the failure words give codes.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tolvex {

std::string HexBytes(std::span<const std::uint8_t> bytes);

// "0F", "1F4": at least `digits` long, zeros in front.
std::string UpperHex(std::uint64_t value, int digits = 2);

}  // namespace tolvex
