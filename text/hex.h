// Bytes as lower-case hexadecimal, two digits a byte: how the JSON output and the capture file
// carry raw bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tolvex {

std::string HexBytes(std::span<const std::uint8_t> bytes);

}  // namespace tolvex
