#include "text/visible_text.h"

#include "text/utf8.h"

namespace tolvex {

namespace {
constexpr char kHex[] = "0123456789ABCDEF";
constexpr char kHexLower[] = "0123456789abcdef";
}  // namespace

Text WithVisibleControls(const Text& text) {
  Text shown;
  shown.reserve(text.size());
  for (char16_t c : text) {
    if (!IsControl(c)) {
      shown.push_back(c);
    } else if (c == 0) {
      shown += u"\\0";
    } else {
      shown += u"\\x";
      shown.push_back(static_cast<char16_t>(kHex[(c >> 4) & 0xF]));
      shown.push_back(static_cast<char16_t>(kHex[c & 0xF]));
    }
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
