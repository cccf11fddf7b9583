// A drive's strings are outside input: whatever bytes a device sends must not reach a terminal, a
// window or the clipboard as characters that move the cursor, change colours, set a title, break
// a line in two, hide themselves or turn the text around them, and no string may show as another
// does. One rule for every place that shows such text to a person: each of those characters is
// written out as an escape, and a backslash that could be read as the start of one is doubled.
#pragma once

#include <string>
#include <vector>

#include "platform/text.h"

namespace tolvex {

// True for the characters that terminals act on rather than draw: U+0000-U+001F, U+007F (DEL) and
// the C1 controls U+0080-U+009F.
constexpr bool IsControl(char16_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// The text with every character a reader could not see for what it is written visibly:
//   - U+0000 as "\0";
//   - another control character U+00HH as "\xHH" (two upper-case hexadecimal digits);
//   - a format character (Unicode's category Cf: the soft hyphen, the zero-width characters, the
//     bidirectional marks, embeddings, overrides and isolates, the tags), the line and paragraph
//     separators U+2028 and U+2029, and an unpaired surrogate as "\uHHHH" (four upper-case
//     digits; a character beyond U+FFFF as its two UTF-16 units, each so).
// A run of backslashes right before an escape, or before a "0", "x" or "u" of the text, is written
// doubled, so that the text can never spell an escape: "\x1B" shows as "\\x1B", ESC as "\x1B".
// Any other backslash stays as it is ("\\.\PHYSICALDRIVE0" is unchanged), and so does everything
// else. Two different texts never give the same visible text.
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
