// A signed 64-bit fixed-point number with four decimal places (raw value = number x 10,000).
// Every result outside the range is an overflow error, never a wrapped value.
#pragma once

#include <cstdint>
#include <stdexcept>

namespace tolvex {

class FixedPoint {
 public:
  static constexpr std::int64_t kScale = 10000;

  constexpr FixedPoint() = default;
  static constexpr FixedPoint FromRaw(std::int64_t raw) { return FixedPoint(raw); }
  // The whole number n; throws std::overflow_error when n x 10,000 does not fit.
  static FixedPoint FromInteger(std::int64_t n);

  constexpr std::int64_t Raw() const { return raw_; }
  double ToDouble() const { return static_cast<double>(raw_) / static_cast<double>(kScale); }

  // Exact product, rounded half to even in the last place; throws std::overflow_error.
  FixedPoint operator*(FixedPoint other) const;

  friend constexpr bool operator==(FixedPoint, FixedPoint) = default;
  friend constexpr auto operator<=>(FixedPoint a, FixedPoint b) { return a.raw_ <=> b.raw_; }

 private:
  constexpr explicit FixedPoint(std::int64_t raw) : raw_(raw) {}
  std::int64_t raw_ = 0;
};

}  // namespace tolvex
