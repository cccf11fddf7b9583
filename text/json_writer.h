// JSON text written as it is produced, with no document tree in between: the program's documents
// are written once, front to back, and building a tree of them cost more than everything else the
// program does for a drive. The layout is that of a two-space indented dump: every member and
// element on a line of its own, `"key": value`, an empty object or array as {} or [].
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace tolvex {

class JsonWriter {
 public:
  // Appends to `out`. `depth` is the count of containers around the first value, for a value
  // written apart and put into a document later with Raw.
  explicit JsonWriter(std::string& out, int depth = 0) : out_(out), base_(depth) {}

  JsonWriter& BeginObject();
  JsonWriter& EndObject();
  JsonWriter& BeginArray();
  JsonWriter& EndArray();
  // The name of the next value, in an object.
  JsonWriter& Key(std::string_view key);

  // UTF-8 text; a sequence that is not UTF-8 becomes U+FFFD, one for each longest invalid part.
  JsonWriter& String(std::string_view text);
  JsonWriter& Int(std::int64_t value);
  JsonWriter& Uint(std::uint64_t value);
  // Any integer, by its own signedness.
  template <typename T>
    requires std::is_integral_v<T> && (!std::is_same_v<T, bool>)
  JsonWriter& Number(T value) {
    if constexpr (std::is_signed_v<T>)
      return Int(value);
    else
      return Uint(value);
  }
  JsonWriter& Bool(bool value);
  JsonWriter& Null();
  // The value, or null where there is none.
  JsonWriter& StringOrNull(const std::optional<std::string>& text) { return text ? String(*text) : Null(); }
  template <typename T>
  JsonWriter& NumberOrNull(const std::optional<T>& value) {
    return value ? Number(*value) : Null();
  }
  // A value another JsonWriter wrote, at the depth this one is at now.
  JsonWriter& Raw(std::string_view value);

  // The count of containers around the next value.
  int Depth() const { return base_ + static_cast<int>(empty_.size()); }

 private:
  void NextItem();
  void BeforeValue();
  void Open(char bracket);
  void Close(char bracket);
  void NewLine(int depth);
  template <typename T>
  JsonWriter& Digits(T value);

  std::string& out_;
  int base_;
  std::vector<bool> empty_;  // for each open container, whether it has no item yet
  bool afterKey_ = false;
};

// A JSON string: the text between quotes, escaped as JsonWriter::String escapes it. Besides what
// JSON must escape, U+007F and the C1 controls (U+0080..U+009F), which JSON allows raw but a
// terminal obeys, are written as \u00XX, so that the text is safe to show.
void AppendJsonString(std::string& out, std::string_view text);

}  // namespace tolvex
