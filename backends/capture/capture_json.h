// What the readers of both capture formats share on the JSON tree the capture file's reader parsed
// within its limits (capture_file.h): the refusal and its words, the reading of one value where it
// stands, and the sections both formats hold alike (the ANSI conversions, the formatted numbers and
// the facts), read and written once. Only the capture library's sources include this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "backends/capture/capture.h"
#include "text/utf8.h"

namespace tolvex::capture {

// Writes the shared sections into `root`.
void WriteSharedSections(nlohmann::ordered_json& root, const std::vector<Conversion>& toText,
                         const std::vector<Conversion>& fromText, const std::vector<FormattedNumber>& numbers,
                         const std::vector<Fact>& facts);

}  // namespace tolvex::capture

namespace tolvex::capture::reading {

using json = nlohmann::ordered_json;

// Thrown by the reading below; a reader catches it and returns its message, Cut.
struct Refused {
  std::string message;
};

// A refusal quotes the start of a value, and is one short line whatever the file put into it.
inline constexpr std::size_t kExcerpt = 40;
inline constexpr std::size_t kMaxMessage = 200;
inline std::string Excerpt(std::string_view text) {
  return text.size() <= kExcerpt ? std::string(text) : std::string(text.substr(0, kExcerpt)) + "...";
}
inline std::string Cut(std::string message) {
  if (message.size() > kMaxMessage) message = message.substr(0, kMaxMessage) + "...";
  return message;
}

// A value of an enumeration and its name in the file.
template <typename Value>
struct Named {
  Value value;
  const char* name;
};

int HexDigit(char c);

// Where a value stands in the file ("calls[4].result.data"), and the reading of one member of an
// object standing there.
class At {
 public:
  At(const json& value, std::string where) : value_(value), where_(std::move(where)) {}

  const std::string& where() const { return where_; }
  [[noreturn]] void Refuse(const std::string& problem) const { throw Refused{where_ + ": " + problem}; }

  At Member(const char* key) const {
    if (!value_.is_object()) Refuse("expected an object");
    const auto it = value_.find(key);
    if (it == value_.end()) throw Refused{Path(key) + ": missing"};
    return At(*it, Path(key));
  }
  // A member a later writer added: none where the file was written without it.
  std::optional<At> MemberIfThere(const char* key) const {
    if (!value_.is_object()) Refuse("expected an object");
    const auto it = value_.find(key);
    if (it == value_.end()) return std::nullopt;
    return At(*it, Path(key));
  }
  At Object(const char* key) const {
    At member = Member(key);
    if (!member.value_.is_object()) member.Refuse("expected an object");
    return member;
  }
  bool IsNull() const { return value_.is_null(); }
  const json& value() const { return value_; }

  std::uint64_t Unsigned(std::uint64_t max, const char* what) const {
    if (!value_.is_number_unsigned() || value_.get<std::uint64_t>() > max) Refuse(std::string("expected ") + what);
    return value_.get<std::uint64_t>();
  }
  std::int64_t Signed(std::int64_t min, std::int64_t max, const char* what) const {
    const bool fits = value_.is_number_integer() &&
                      !(value_.is_number_unsigned() && value_.get<std::uint64_t>() > std::uint64_t{INT64_MAX}) &&
                      value_.get<std::int64_t>() >= min && value_.get<std::int64_t>() <= max;
    if (!fits) Refuse(std::string("expected ") + what);
    return value_.get<std::int64_t>();
  }
  std::uint32_t U32() const {
    return static_cast<std::uint32_t>(Unsigned(std::numeric_limits<std::uint32_t>::max(), "an unsigned 32-bit number"));
  }
  std::uint16_t U16() const { return static_cast<std::uint16_t>(Unsigned(0xFFFF, "an unsigned 16-bit number")); }
  std::uint8_t Byte() const { return static_cast<std::uint8_t>(Unsigned(0xFF, "a byte (0 to 255)")); }
  std::uint32_t Length(std::uint32_t max) const {
    if (!value_.is_number_unsigned() || value_.get<std::uint64_t>() > max)
      Refuse("expected a length of at most " + std::to_string(max));
    return static_cast<std::uint32_t>(value_.get<std::uint64_t>());
  }
  std::int32_t I32() const {
    return static_cast<std::int32_t>(Signed(INT32_MIN, INT32_MAX, "a signed 32-bit number"));
  }
  std::int32_t Drive() const { return static_cast<std::int32_t>(Signed(0, INT32_MAX, "a drive index")); }
  std::int64_t HandleValue() const { return Signed(INT64_MIN, INT64_MAX, "a handle number"); }
  bool Bool() const {
    if (!value_.is_boolean()) Refuse("expected true or false");
    return value_.get<bool>();
  }
  const std::string& String() const {
    if (!value_.is_string()) Refuse("expected a string");
    return value_.get_ref<const std::string&>();
  }
  // UTF-8 of the file back to text; the parser already refused ill-formed UTF-8.
  Text TextValue() const { return FromUtf8(String()); }
  // Text whose every character stands for one byte.
  std::string NarrowString() const;
  Bytes HexBytes(std::size_t maxBytes = SIZE_MAX) const;
  template <typename Value, std::size_t N>
  Value OneOf(const Named<Value> (&names)[N], const char* what) const {
    for (const auto& n : names)
      if (value_.is_string() && value_.get_ref<const std::string&>() == n.name) return n.value;
    Refuse(std::string("unknown ") + what + " " + Excerpt(value_.dump()));
  }
  template <typename Read>
  auto OrNone(Read read) const -> std::optional<decltype(read(*this))> {
    if (value_.is_null()) return std::nullopt;
    return read(*this);
  }

 private:
  std::string Path(const char* key) const { return where_.empty() ? std::string(key) : where_ + "." + key; }

  const json& value_;
  std::string where_;
};

// The array under `key`, each element an object read by `readOne`, which is told where it stands.
template <typename ReadOne>
auto ListAt(const At& root, const char* key, ReadOne readOne) {
  const At array = root.Member(key);
  if (!array.value().is_array()) array.Refuse("expected an array");
  std::vector<decltype(readOne(array))> list;
  list.reserve(array.value().size());
  for (std::size_t i = 0; i < array.value().size(); ++i) {
    const At element(array.value()[i], array.where() + "[" + std::to_string(i) + "]");
    if (!element.value().is_object()) element.Refuse("expected an object");
    list.push_back(readOne(element));
  }
  return list;
}

// Reads the shared sections of `root`, in the order the writer puts them.
void ReadSharedSections(const At& root, std::vector<Conversion>& toText, std::vector<Conversion>& fromText,
                        std::vector<FormattedNumber>& numbers, std::vector<Fact>& facts);

}  // namespace tolvex::capture::reading
