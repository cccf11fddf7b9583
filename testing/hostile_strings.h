// Drive strings made to pass for one another or to steer a terminal, and how every writer that
// shows a drive's string to a person must show each: the front ends' tests run this one table
// through the report lines, --details, the Prometheus labels, the JSON and the windows.
#pragma once

#include <string>
#include <vector>

#include "platform/text.h"
#include "text/utf8.h"

namespace tolvex {

// The ANSI code page of a Windows system set to UTF-8: it reads every character below from a
// drive's bytes, where Windows-1252 reads the multi-byte ones as two or three characters.
class Utf8Codec final : public AnsiCodec {
 public:
  Text ToText(std::span<const std::uint8_t> bytes) const override {
    return FromUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  std::string FromText(const Text& text) const override { return ToUtf8(text); }
};

struct HostileString {
  std::string bytes;       // what the drive sends; each fits a 20-byte ATA serial, no padding at its ends
  std::string shownUtf8;   // shown as read through UTF-8 (visible form, as UTF-8)
  std::string shown1252;   // shown as read through Windows-1252: Linux, and the decoded identity everywhere
};

// Each pair that differs only by a real character and its spelling (ESC and the four characters
// "\x1B", NUL and "\0", U+2028 and "\u2028") must show differently, and so must "?" and the
// characters it once stood for.
inline const std::vector<HostileString>& HostileStrings() {
  static const std::vector<HostileString> table = {
      {"Evil \"Disk\"", "Evil \"Disk\"", "Evil \"Disk\""},
      {"A\\B", "A\\B", "A\\B"},
      {"A\\\\B", "A\\\\B", "A\\\\B"},
      {"A\\", "A\\", "A\\"},
      {"\\x1B[2J", "\\\\x1B[2J", "\\\\x1B[2J"},
      {"\x1B[2J", "\\x1B[2J", "\\x1B[2J"},
      {"\\\x1B[2J", "\\\\\\x1B[2J", "\\\\\\x1B[2J"},
      {"\\\\x1B[2J", "\\\\\\\\x1B[2J", "\\\\\\\\x1B[2J"},
      {"?[2J", "?[2J", "?[2J"},
      {"BEL\a", "BEL\\x07", "BEL\\x07"},
      {"SN\rFAKE", "SN\\x0DFAKE", "SN\\x0DFAKE"},
      {std::string("A\0B", 3), "A\\0B", "A\\0B"},
      {"A\\0B", "A\\\\0B", "A\\\\0B"},
      {"\xC2\x9B" "2J", "\\x9B2J", "\xC3\x82\xE2\x80\xBA" "2J"},                      // U+009B, the 8-bit CSI
      {"\\x9B2J", "\\\\x9B2J", "\\\\x9B2J"},
      {"A\xE2\x80\xA8" "B", "A\\u2028B", "A\xC3\xA2\xE2\x82\xAC\xC2\xA8" "B"},        // LINE SEPARATOR
      {"A\\u2028B", "A\\\\u2028B", "A\\\\u2028B"},
      {"A\xE2\x80\xAE" "B", "A\\u202EB", "A\xC3\xA2\xE2\x82\xAC\xC2\xAE" "B"},        // RIGHT-TO-LEFT OVERRIDE
      {"A\xC2\xAD" "B", "A\\u00ADB", "A\xC3\x82\\u00ADB"},                             // SOFT HYPHEN, unseen
      {"A\x9D", "A\xEF\xBF\xBD", "A\\x9D"},  // not UTF-8; Windows-1252 leaves 0x9D the C1 control U+009D
      {"A\\x9D", "A\\\\x9D", "A\\\\x9D"},
  };
  return table;
}

}  // namespace tolvex
