// The two text pieces on Windows' own services: the system ANSI code page and the user's regional
// number settings.
#pragma once

#include "platform/text.h"

namespace tolvex {

// MultiByteToWideChar / WideCharToMultiByte with the system's ANSI code page, or with the code page
// given. Zero bytes stay U+0000 characters.
class Win32AnsiCodec final : public AnsiCodec {
 public:
  // 0 is CP_ACP, the system's ANSI code page, which may be UTF-8 (65001).
  explicit Win32AnsiCodec(unsigned codePage = 0) : codePage_(codePage) {}
  Text ToText(std::span<const std::uint8_t> bytes) const override;
  std::string FromText(const Text& text) const override;

 private:
  unsigned codePage_;
};

// The flags for WideCharToMultiByte into `codePage` (CP_ACP resolved to the system's code page):
// WC_NO_BEST_FIT_CHARS, except for the code pages that refuse every such flag with
// ERROR_INVALID_FLAGS (UTF-8, GB18030, UTF-7, Symbol, the ISO-2022 and ISCII pages).
unsigned long NarrowingFlags(unsigned codePage);

// GetNumberFormatW with the user's default locale, forced to two decimal places.
class Win32NumberFormat final : public NumberFormat {
 public:
  Text FormatTwoDecimals(double value) const override;
};

}  // namespace tolvex
