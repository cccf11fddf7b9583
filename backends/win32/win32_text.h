// The two text pieces on Windows' own services: the system ANSI code page and the user's regional
// number settings.
#pragma once

#include "platform/text.h"

namespace tolvex {

// MultiByteToWideChar / WideCharToMultiByte with CP_ACP. Zero bytes stay U+0000 characters.
class Win32AnsiCodec final : public AnsiCodec {
 public:
  Text ToText(std::span<const std::uint8_t> bytes) const override;
  std::string FromText(const Text& text) const override;
};

// GetNumberFormatW with the user's default locale, forced to two decimal places.
class Win32NumberFormat final : public NumberFormat {
 public:
  Text FormatTwoDecimals(double value) const override;
};

}  // namespace tolvex
