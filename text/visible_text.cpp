#include "text/visible_text.h"

#include "text/utf8.h"

namespace tolvex {

namespace {
constexpr char kHex[] = "0123456789ABCDEF";
constexpr char kHexLower[] = "0123456789abcdef";

// Unicode's format characters (category Cf, Unicode 15.0, the unassigned U+2065 with its block)
// and its line and paragraph separators (Zl, Zp), as ranges of code points: each is unseen, or
// breaks the line, or changes the order in which a terminal draws the text around it (a
// right-to-left override makes "ABC" show as "CBA").
struct Range {
  char32_t first, last;
};
constexpr Range kFormat[] = {
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
    {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x2028, 0x202E},
    {0x2060, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
    {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
};

bool IsFormat(char32_t c) {
  for (const Range& r : kFormat)
    if (c >= r.first && c <= r.last) return true;
  return false;
}

constexpr bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
constexpr bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The character that starts at text[i]: its UTF-16 units, and whether it is written as escapes.
struct Character {
  std::size_t units;
  bool escaped;
};
Character At(const Text& text, std::size_t i) {
  const char16_t c = text[i];
  if (c < 0xAD) return {1, IsControl(c)};  // most text: no range to look through
  if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1]))
    return {2, IsFormat(0x10000 + ((char32_t{c} - 0xD800) << 10) + (char32_t{text[i + 1]} - 0xDC00))};
  return {1, IsControl(c) || IsHighSurrogate(c) || IsLowSurrogate(c) || IsFormat(c)};
}

void AppendEscape(Text& shown, char16_t c) {
  if (c == 0) {
    shown += u"\\0";
    return;
  }
  const bool control = IsControl(c);
  shown += control ? u"\\x" : u"\\u";
  for (int shift = control ? 4 : 12; shift >= 0; shift -= 4)
    shown.push_back(static_cast<char16_t>(kHex[(c >> shift) & 0xF]));
}
}  // namespace

Text WithVisibleControls(const Text& text) {
  Text shown;
  shown.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] >= 0x20 && text[i] < 0x7F && text[i] != u'\\') {  // most text
      shown.push_back(text[i++]);
      continue;
    }
    if (text[i] == u'\\') {
      // A run of backslashes is doubled where what follows would make its last one an escape's, so
      // an odd run before "0", "x" or "u" always starts an escape and an even one never does.
      std::size_t end = i;
      while (end < text.size() && text[end] == u'\\') ++end;
      const bool doubled = end < text.size() && (text[end] == u'0' || text[end] == u'x' || text[end] == u'u' ||
                                                 At(text, end).escaped);
      shown.append((end - i) * (doubled ? 2 : 1), u'\\');
      i = end;
      continue;
    }
    const Character c = At(text, i);
    if (c.escaped)
      for (std::size_t k = 0; k < c.units; ++k) AppendEscape(shown, text[i + k]);
    else
      shown.append(text, i, c.units);
    i += c.units;
  }
  return shown;
}

std::string VisibleText(const Text& text) { return ToUtf8(WithVisibleControls(text)); }

std::vector<std::string> VisibleLines(const Text& text) {
  std::vector<std::string> lines;
  Text line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\r' || c == u'\n') {
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      lines.push_back(VisibleText(line));
      line.clear();
    } else {
      line.push_back(c);
    }
  }
  if (!line.empty() || lines.empty()) lines.push_back(VisibleText(line));
  return lines;
}

std::string EscapeJsonControls(const std::string& json) {
  std::string out;
  out.reserve(json.size() + 1);
  std::size_t copied = 0;  // json[..copied) is in out
  for (std::size_t i = 0; i < json.size(); ++i) {
    const auto b = static_cast<unsigned char>(json[i]);
    // Most bytes are copied as they are, a run at a time.
    if (b != 0x7F && b != 0xC2) continue;
    if (b == 0x7F) {
      out.append(json, copied, i - copied);
      out += "\\u007f";
      copied = i + 1;
    } else if (i + 1 < json.size() && static_cast<unsigned char>(json[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(json[i + 1]) <= 0x9F) {
      // In UTF-8, C2 80..C2 9F is exactly U+0080..U+009F. Outside strings a JSON text holds only
      // ASCII, so every such sequence sits inside a string, where the escape means the same.
      out.append(json, copied, i - copied);
      const auto low = static_cast<unsigned char>(json[++i]);
      out += "\\u00";
      out.push_back(kHexLower[low >> 4]);
      out.push_back(kHexLower[low & 0xF]);
      copied = i + 1;
    }
  }
  out.append(json, copied, json.size() - copied);
  return out;
}

}  // namespace tolvex
