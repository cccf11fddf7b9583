// Shared by the decoders: strings cut from an answer, and words read from it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "protocol/field.h"

namespace tolvex::identity::detail {

// The field's bytes with blanks and zero bytes taken off both ends; none when nothing is left or
// the answer ends inside the field. `swapped`: an ATA string, each pair of characters stored the
// other way round.
std::optional<std::string> PaddedString(std::span<const std::uint8_t> data, const StringField& field,
                                        bool swapped = false);

// Takes blanks and zero bytes off both ends.
std::string Trim(std::string text);

}  // namespace tolvex::identity::detail
