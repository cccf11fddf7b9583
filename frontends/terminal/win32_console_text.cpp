// The console's layout of a text, apart from the Windows calls so that the tests run it anywhere.
#include "frontends/terminal/win32_console.h"

namespace tolvex::cli {

namespace {

constexpr std::string_view kNoBreakSpace = "\xC2\xA0";

// The characters of UTF-8 text: every byte that does not continue a sequence.
std::size_t Characters(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

std::string WithBlanks(std::string_view text) {
  std::string plain;
  for (std::size_t at = 0; at < text.size();) {
    if (text.substr(at).starts_with(kNoBreakSpace)) {
      plain += ' ';
      at += kNoBreakSpace.size();
    } else {
      plain += text[at++];
    }
  }
  return plain;
}

// One line of the text, in rows of at most `width` characters (0: one row).
std::string Rows(std::string_view line, std::size_t width) {
  if (width == 0) return std::string(line);
  std::string rows, row;
  std::size_t rowWidth = 0;
  bool first = true;
  for (std::size_t start = 0;;) {
    const std::size_t blank = line.find(' ', start);
    const std::string_view word = line.substr(start, blank == std::string_view::npos ? blank : blank - start);
    const std::size_t wordWidth = Characters(word);
    if (first) {
      row = word;
      rowWidth = wordWidth;
      first = false;
    } else if (rowWidth + 1 + wordWidth <= width) {
      row.append(" ").append(word);
      rowWidth += 1 + wordWidth;
    } else {
      rows.append(row).append("\n");
      row = word;
      rowWidth = wordWidth;
    }
    if (blank == std::string_view::npos) break;
    start = blank + 1;
  }
  return rows + row;
}

}  // namespace

std::string WrapToConsole(std::string_view text, std::size_t columns) {
  const std::size_t width = columns >= 2 ? columns - 1 : 0;
  std::string laidOut;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find('\n', start);
    laidOut += Rows(text.substr(start, end == std::string_view::npos ? end : end - start), width);
    if (end == std::string_view::npos) break;
    laidOut += '\n';
    start = end + 1;
  }
  return WithBlanks(laidOut);
}

}  // namespace tolvex::cli
