// UTF-16 to UTF-8 and back, for terminals, toolkits and test messages. U+0000 stays a zero byte;
// an unpaired surrogate becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>

#include "platform/text.h"

namespace tolvex {

std::string ToUtf8(const Text& text);
Text FromUtf8(std::string_view utf8);

}  // namespace tolvex
