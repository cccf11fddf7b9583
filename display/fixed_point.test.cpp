#include "display/fixed_point.h"

#include <gtest/gtest.h>

#include <limits>

namespace tolvex {
namespace {

TEST(FixedPoint, ProductsAreExactAndChecked) {
  const auto big = FixedPoint::FromInteger(922337203685477);
  EXPECT_EQ((big * FixedPoint::FromInteger(1)).Raw(), 9223372036854770000);
  EXPECT_THROW(FixedPoint::FromInteger(922337203685478), std::overflow_error);
  EXPECT_THROW(big * FixedPoint::FromInteger(2), std::overflow_error);
  EXPECT_THROW(FixedPoint::FromInteger(-922337203685478), std::overflow_error);
  // The intermediate product exceeds 64 bits while the result fits.
  EXPECT_EQ((FixedPoint::FromInteger(3037000499) * FixedPoint::FromInteger(3037)).Raw(),
            3037000499LL * 3037 * 10000);
  // A raw value of 1 is 0.0001; times 10,000 it is 1.
  EXPECT_EQ(FixedPoint::FromRaw(1) * FixedPoint::FromInteger(10000), FixedPoint::FromInteger(1));
  EXPECT_EQ(FixedPoint::FromInteger(-7) * FixedPoint::FromInteger(3), FixedPoint::FromInteger(-21));
}

TEST(FixedPoint, RoundsHalfToEvenInTheLastPlace) {
  const auto half = FixedPoint::FromRaw(5000);  // 0.5
  EXPECT_EQ((FixedPoint::FromRaw(1) * half).Raw(), 0);   // 0.00005 -> 0.0000
  EXPECT_EQ((FixedPoint::FromRaw(3) * half).Raw(), 2);   // 0.00015 -> 0.0002
  EXPECT_EQ((FixedPoint::FromRaw(-3) * half).Raw(), -2);
}

}  // namespace
}  // namespace tolvex
