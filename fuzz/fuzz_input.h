// The fuzz targets' view of their input: fields read front to back, little-endian, each one
// zero (or empty) once the input has run out, so every byte string is a valid input. The seed
// writer (fuzz/seeds.py) writes the same fields in the same order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace tolvex::fuzz {

class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool Empty() const { return used_ >= size_; }

  std::uint8_t Byte() { return Empty() ? 0 : data_[used_++]; }
  bool Flag() { return (Byte() & 1) != 0; }
  std::uint16_t U16() { return static_cast<std::uint16_t>(Little(2)); }
  std::uint32_t U32() { return static_cast<std::uint32_t>(Little(4)); }
  std::uint64_t U64() { return Little(8); }

  // Up to `count` bytes; fewer when the input ends first.
  std::vector<std::uint8_t> Bytes(std::size_t count) {
    if (count > size_ - used_) count = size_ - used_;
    std::vector<std::uint8_t> bytes(data_ + used_, data_ + used_ + count);
    used_ += count;
    return bytes;
  }
  // A 16-bit length, then that many bytes.
  std::vector<std::uint8_t> Blob() { return Bytes(U16()); }
  std::string String() {
    const auto bytes = Blob();
    return {bytes.begin(), bytes.end()};
  }

 private:
  std::uint64_t Little(int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= std::uint64_t{Byte()} << (8 * i);
    return value;
  }

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t used_ = 0;
};

// A broken property is a finding like a sanitizer report: say which, and stop with a crash so
// that libFuzzer keeps the input.
[[noreturn]] inline void Finding(const char* what) {
  std::fprintf(stderr, "fuzz finding: %s\n", what);
  std::abort();
}

inline void Require(bool holds, const char* what) {
  if (!holds) Finding(what);
}

}  // namespace tolvex::fuzz
