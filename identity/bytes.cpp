/*
 * Cuts fixed-length text fields out of an answer and strips their padding, giving none where no
 * text is left.
 */
#include "identity/bytes.h"

#include <algorithm>

namespace tolvex::identity::detail {

std::string Trim(std::string text) {
  // The length is given because the zero byte would otherwise end the literal after the blank.
  constexpr std::string_view kPadding(" \0", 2);
  const std::size_t first = text.find_first_not_of(kPadding);
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(kPadding) - first + 1);
}

std::optional<std::string> PaddedString(std::span<const std::uint8_t> data, const StringField& field,
                                        bool swapped) {
  const auto bytes = wire::Cut(data, field.offset, field.length);
  if (!bytes) return std::nullopt;
  // A field of 0xFF bytes is one the device never filled.
  if (std::all_of(bytes->begin(), bytes->end(), [](std::uint8_t b) { return b == 0xFF; })) return std::nullopt;
  std::string text(bytes->begin(), bytes->end());
  // Swapped before trimming: taking an odd number of blanks off the front first would pair the
  // wrong characters.
  if (swapped) wire::SwapBytePairs(text);
  text = Trim(std::move(text));
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace tolvex::identity::detail
