#include "display/fixed_point.h"

#include <cstdint>
#include <limits>

// Products are formed in 128 bits from two 64-bit halves, so every build (the 32-bit Windows one
// has no 128-bit integer) runs the same exact arithmetic.

namespace tolvex {

namespace {
struct U128 {
  std::uint64_t hi = 0, lo = 0;
};

U128 Multiply(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t aLo = a & 0xFFFFFFFFu, aHi = a >> 32, bLo = b & 0xFFFFFFFFu, bHi = b >> 32;
  const std::uint64_t ll = aLo * bLo, lh = aLo * bHi, hl = aHi * bLo, hh = aHi * bHi;
  const std::uint64_t middle = (ll >> 32) + (lh & 0xFFFFFFFFu) + (hl & 0xFFFFFFFFu);
  return {hh + (lh >> 32) + (hl >> 32) + (middle >> 32), (middle << 32) | (ll & 0xFFFFFFFFu)};
}

// Long division by a divisor below 2^32, 32 bits at a time.
U128 Divide(U128 n, std::uint32_t d, std::uint64_t& remainder) {
  std::uint64_t r = 0;
  std::uint32_t parts[4] = {static_cast<std::uint32_t>(n.hi >> 32), static_cast<std::uint32_t>(n.hi),
                            static_cast<std::uint32_t>(n.lo >> 32), static_cast<std::uint32_t>(n.lo)};
  for (std::uint32_t& part : parts) {
    const std::uint64_t current = (r << 32) | part;
    part = static_cast<std::uint32_t>(current / d);
    r = current % d;
  }
  remainder = r;
  return {(static_cast<std::uint64_t>(parts[0]) << 32) | parts[1],
          (static_cast<std::uint64_t>(parts[2]) << 32) | parts[3]};
}

std::uint64_t Magnitude(std::int64_t v) {
  return v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
}

// The signed value of a magnitude, or an overflow error when it does not fit.
std::int64_t Checked(U128 magnitude, bool negative) {
  constexpr std::uint64_t kMaxMagnitude = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (magnitude.hi != 0 || magnitude.lo > kMaxMagnitude + (negative ? 1 : 0))
    throw std::overflow_error("fixed-point overflow");
  if (!negative) return static_cast<std::int64_t>(magnitude.lo);
  if (magnitude.lo == kMaxMagnitude + 1) return std::numeric_limits<std::int64_t>::min();
  return -static_cast<std::int64_t>(magnitude.lo);
}
}  // namespace

FixedPoint FixedPoint::FromInteger(std::int64_t n) {
  return FixedPoint(Checked(Multiply(Magnitude(n), kScale), n < 0));
}

FixedPoint FixedPoint::operator*(FixedPoint other) const {
  const bool negative = (raw_ < 0) != (other.raw_ < 0);
  std::uint64_t remainder = 0;
  U128 quotient = Divide(Multiply(Magnitude(raw_), Magnitude(other.raw_)), kScale, remainder);
  // Round half to even on the magnitude, which rounds a negative product the same way.
  if (2 * remainder > kScale || (2 * remainder == kScale && (quotient.lo & 1) != 0)) {
    if (++quotient.lo == 0) ++quotient.hi;
  }
  // A zero magnitude has no sign.
  return FixedPoint(Checked(quotient, negative && (quotient.hi != 0 || quotient.lo != 0)));
}

}  // namespace tolvex

