// The name of a physical drive, "\\.\PHYSICALDRIVE<n>", and the one rule by which every backend
// that stands in for Windows reads it back.
//
// The rule is what Windows' object manager does with the name. "\\.\" (or "//./", which Win32
// turns into the same prefix) or "\\?\" leads to the device directory; the name
// "PHYSICALDRIVE<n>" is matched without regard to ASCII case, because the object manager looks
// names up case-insensitively; <n> is the drive number in decimal as the system writes it, so
// "PHYSICALDRIVE01" names no drive (it is not the symbolic link "PhysicalDrive1"). Nothing may
// follow the number.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text.h"

namespace tolvex {

// "\\.\PHYSICALDRIVE" followed by the index in decimal.
inline Text DevicePath(std::int32_t index) {
  const std::string digits = std::to_string(index);
  return u"\\\\.\\PHYSICALDRIVE" + Text(digits.begin(), digits.end());
}

// The drive number a narrow path names, or none when it names no physical drive.
inline std::optional<std::int32_t> ParseDevicePath(std::string_view path) {
  auto slash = [](char c) { return c == '\\' || c == '/'; };
  if (path.size() < 4) return std::nullopt;
  const bool local = slash(path[0]) && slash(path[1]) && path[2] == '.' && slash(path[3]);
  if (!local && path.substr(0, 4) != "\\\\?\\") return std::nullopt;
  path.remove_prefix(4);

  constexpr std::string_view kName = "PHYSICALDRIVE";
  if (path.size() <= kName.size()) return std::nullopt;
  for (std::size_t i = 0; i < kName.size(); ++i) {
    char c = path[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != kName[i]) return std::nullopt;
  }
  const std::string_view digits = path.substr(kName.size());
  if (digits.size() > 1 && digits[0] == '0') return std::nullopt;
  std::int64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
}

// The same for a wide path. Device names are ASCII: any other character (a digit of another
// script, a letter that folds to an ASCII one) names no drive.
inline std::optional<std::int32_t> ParseDevicePath(std::u16string_view path) {
  std::string narrow;
  for (char16_t c : path) {
    if (c >= 0x80) return std::nullopt;
    narrow += static_cast<char>(c);
  }
  return ParseDevicePath(narrow);
}

}  // namespace tolvex
