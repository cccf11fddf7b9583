#include "text/json_writer.h"

#include <charconv>

#include "text/hex.h"

namespace tolvex {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

void AppendEscape(std::string& out, std::uint8_t code) { out += "\\u00" + HexBytes({&code, 1}); }

// The length of the valid UTF-8 sequence at `text[i]`, or 0 with `invalid` set to the length of
// the longest part of one that starts there (at least 1): the bytes one U+FFFD stands for.
std::size_t Utf8SequenceAt(std::string_view text, std::size_t i, std::size_t& invalid) {
  const auto b = static_cast<unsigned char>(text[i]);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (b >= 0xC2 && b <= 0xDF) {
    length = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3;
    if (b == 0xE0) low = 0xA0;   // no overlong form
    if (b == 0xED) high = 0x9F;  // no surrogate
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4;
    if (b == 0xF0) low = 0x90;   // no overlong form
    if (b == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    invalid = 1;
    return 0;
  }
  for (std::size_t k = 1; k < length; ++k) {
    const auto c = i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0;
    const bool fits = k == 1 ? c >= low && c <= high : c >= 0x80 && c <= 0xBF;
    if (!fits) {
      invalid = k;
      return 0;
    }
  }
  return length;
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
  out.push_back('"');
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\') {
      // Plain ASCII goes out a run at a time.
      std::size_t end = i + 1;
      while (end < text.size()) {
        const auto c = static_cast<unsigned char>(text[end]);
        if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') break;
        ++end;
      }
      out.append(text, i, end - i);
      i = end;
      continue;
    }
    if (b < 0x80) {
      switch (b) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: AppendEscape(out, b); break;  // the other C0 controls and DEL
      }
      ++i;
      continue;
    }
    std::size_t invalid = 0;
    const std::size_t length = Utf8SequenceAt(text, i, invalid);
    if (length == 0) {
      out += kReplacement;
      i += invalid;
    } else if (length == 2 && b == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      AppendEscape(out, static_cast<unsigned char>(text[i + 1]));  // a C1 control
      i += 2;
    } else {
      out.append(text, i, length);
      i += length;
    }
  }
  out.push_back('"');
}

void JsonWriter::NewLine(int depth) {
  out_.push_back('\n');
  out_.append(static_cast<std::size_t>(2 * depth), ' ');
}

// The separator and line break in front of the next member or element of the open container.
void JsonWriter::NextItem() {
  if (!empty_.back()) out_.push_back(',');
  empty_.back() = false;
  NewLine(Depth());
}

void JsonWriter::BeforeValue() {
  if (afterKey_)
    afterKey_ = false;
  else if (!empty_.empty())
    NextItem();
}

void JsonWriter::Open(char bracket) {
  BeforeValue();
  out_.push_back(bracket);
  empty_.push_back(true);
}

void JsonWriter::Close(char bracket) {
  const bool empty = empty_.back();
  empty_.pop_back();
  if (!empty) NewLine(Depth());
  out_.push_back(bracket);
}

JsonWriter& JsonWriter::BeginObject() {
  Open('{');
  return *this;
}
JsonWriter& JsonWriter::EndObject() {
  Close('}');
  return *this;
}
JsonWriter& JsonWriter::BeginArray() {
  Open('[');
  return *this;
}
JsonWriter& JsonWriter::EndArray() {
  Close(']');
  return *this;
}

JsonWriter& JsonWriter::Key(std::string_view key) {
  NextItem();
  AppendJsonString(out_, key);
  out_ += ": ";
  afterKey_ = true;
  return *this;
}

JsonWriter& JsonWriter::String(std::string_view text) {
  BeforeValue();
  AppendJsonString(out_, text);
  return *this;
}

template <typename T>
JsonWriter& JsonWriter::Digits(T value) {
  BeforeValue();
  char digits[24];
  out_.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
  return *this;
}

JsonWriter& JsonWriter::Int(std::int64_t value) { return Digits(value); }
JsonWriter& JsonWriter::Uint(std::uint64_t value) { return Digits(value); }

JsonWriter& JsonWriter::Bool(bool value) {
  BeforeValue();
  out_ += value ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::Null() {
  BeforeValue();
  out_ += "null";
  return *this;
}

JsonWriter& JsonWriter::Raw(std::string_view value) {
  BeforeValue();
  out_ += value;
  return *this;
}

}  // namespace tolvex
