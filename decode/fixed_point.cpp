#include "decode/fixed_point.h"

#include <limits>

namespace tolvex {

namespace {
// 128-bit intermediates keep every product exact before the range check.
__extension__ typedef __int128 Int128;
constexpr Int128 kMax = std::numeric_limits<std::int64_t>::max();
constexpr Int128 kMin = std::numeric_limits<std::int64_t>::min();

std::int64_t Checked(Int128 raw) {
  if (raw > kMax || raw < kMin) throw std::overflow_error("fixed-point overflow");
  return static_cast<std::int64_t>(raw);
}
}  // namespace

FixedPoint FixedPoint::FromInteger(std::int64_t n) {
  return FixedPoint(Checked(static_cast<Int128>(n) * kScale));
}

FixedPoint FixedPoint::operator*(FixedPoint other) const {
  const Int128 product = static_cast<Int128>(raw_) * other.raw_;
  Int128 quotient = product / kScale;
  const Int128 remainder = product % kScale;
  // Round half to even; the remainder carries the sign of the product.
  const Int128 twice = remainder < 0 ? -2 * remainder : 2 * remainder;
  if (twice > kScale || (twice == kScale && (quotient % 2 != 0))) quotient += product < 0 ? -1 : 1;
  return FixedPoint(Checked(quotient));
}

}  // namespace tolvex
