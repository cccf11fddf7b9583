// A drive's strings are outside input: whatever bytes a device sends must not reach a terminal, a
// window or the clipboard as control characters that move the cursor, change colours, set a title
// or break a line in two. One rule for every front end: each control character is written out.
#pragma once

#include <string>
#include <vector>

#include "platform/text.h"

namespace tolvex {

// True for the characters that terminals act on rather than draw: U+0000-U+001F, U+007F (DEL) and
// the C1 controls U+0080-U+009F.
constexpr bool IsControl(char16_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// The text with every control character written visibly: U+0000 as "\0", every other control
// character U+00HH as "\xHH" (two upper-case hexadecimal digits). Everything else, backslashes
// included, stays as it is.
Text WithVisibleControls(const Text& text);

// The same, as UTF-8 for a terminal.
std::string VisibleText(const Text& text);

// The text of a message box as terminal lines: its line breaks (CR LF, CR or LF) separate lines,
// a trailing break ends the last line, and each line is made visible as VisibleText does.
std::vector<std::string> VisibleLines(const Text& text);

// JSON text made safe for a terminal: escapes U+007F and the C1 controls (which JSON allows raw)
// as \u00XX. `json` must be valid UTF-8, as a JSON serialiser writes it. The program's own
// documents come from JsonWriter, whose strings are escaped so already; this is for JSON text
// from elsewhere (the tests hold the writer to a library's dump passed through it).
std::string EscapeJsonControls(const std::string& json);

}  // namespace tolvex
