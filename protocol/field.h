// Where a value stands in a drive's answer, and the bounded reads of it: every read names the span
// the request returned and yields nothing past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>

namespace tolvex {

// A string field of identity data.
struct StringField {
  std::string_view name;
  std::size_t offset;
  std::size_t length;
};

// The field's bytes cut from `data`; throws std::out_of_range when the data is too short.
inline std::span<const std::uint8_t> FieldBytes(std::span<const std::uint8_t> data, const StringField& field) {
  if (field.offset > data.size() || field.length > data.size() - field.offset)
    throw std::out_of_range("field beyond the data");
  return data.subspan(field.offset, field.length);
}

namespace wire {

// Whether bytes [offset, offset + count) lie inside `data`.
constexpr bool Holds(std::span<const std::uint8_t> data, std::size_t offset, std::size_t count) {
  return offset <= data.size() && count <= data.size() - offset;
}

// The field's bytes, or none when the data ends inside it.
inline std::optional<std::span<const std::uint8_t>> Cut(std::span<const std::uint8_t> data, std::size_t offset,
                                                        std::size_t count) {
  if (!Holds(data, offset, count)) return std::nullopt;
  return data.subspan(offset, count);
}

// Unsigned integers of `count` bytes (at most 8), least significant byte first (ATA, NVMe) or
// most significant first (SCSI).
inline std::optional<std::uint64_t> Little(std::span<const std::uint8_t> data, std::size_t offset, std::size_t count) {
  if (count > 8 || !Holds(data, offset, count)) return std::nullopt;
  std::uint64_t value = 0;
  for (std::size_t i = count; i-- > 0;) value = value << 8 | data[offset + i];
  return value;
}
inline std::optional<std::uint64_t> Big(std::span<const std::uint8_t> data, std::size_t offset, std::size_t count) {
  if (count > 8 || !Holds(data, offset, count)) return std::nullopt;
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < count; ++i) value = value << 8 | data[offset + i];
  return value;
}

// Exchanges the bytes of each 16-bit word from `from` on (ATA strings store the first character
// of each pair in the high byte). A last byte without a partner stays.
template <typename Bytes>
constexpr void SwapBytePairs(Bytes& bytes, std::size_t from = 0) {
  for (std::size_t i = from; i + 1 < bytes.size(); i += 2) {
    auto first = bytes[i];
    bytes[i] = bytes[i + 1];
    bytes[i + 1] = first;
  }
}

}  // namespace wire
}  // namespace tolvex
