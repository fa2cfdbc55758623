#include "fontengine/curve_functions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

#include "fontengine/elementary_functions.h"

namespace vl {
namespace {

// The Bernstein polynomial a(1-t)^2 + 2b(1-t)t + ct^2, evaluated in long double (exact enough
// here: the terms stay below 2^33 and carry 64-bit mantissas).
long double bernstein(std::int32_t a, std::int32_t b, std::int32_t c, long double t) {
  const long double m = 1 - t;
  return a * m * m + 2.0L * b * m * t + static_cast<long double>(c) * t * t;
}

// The least value of the polynomial on [0, t_end].
long double least_value(std::int32_t a, std::int32_t b, std::int32_t c, long double t_end) {
  long double least = std::min(bernstein(a, b, c, 0), bernstein(a, b, c, t_end));
  const long double q2 = static_cast<long double>(a) - 2.0L * b + c;
  if (q2 > 0) {
    const long double vertex = (static_cast<long double>(a) - b) / q2;
    if (vertex > 0 && vertex < t_end) least = std::min(least, bernstein(a, b, c, vertex));
  }
  return least;
}

TEST(FirstCrossing, QuotedAndEarlyAnswers) {
  struct Case { std::int32_t a, b, c; Fraction28 t; };
  const Case cases[] = {
      {1, 1, 1, F28_ONE + 1},   // positive throughout: no crossing
      {1, 0, -1, F28_HALF},     // (1-t)^2 - t^2 = 1 - 2t
      {-1, 5, 5, 0},            // negative at the start
      {0, 0, 0, NO_CROSSING},
      {0, 0, 7, NO_CROSSING},
      {5, 3, 0, F28_ONE},       // falls to zero at the end
      {0, -1, 5, 0},            // starts at zero and falls
      {0, 0, -1, 0},
      {1 << 20, 0, -(1 << 20), F28_HALF},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(first_crossing(k.a, k.b, k.c), k.t) << k.a << " " << k.b << " " << k.c;
  }
  EXPECT_EQ(NO_CROSSING, 268435457);
}

// Where a crossing is reported the polynomial is within one unit of zero there (plus what the
// 2^-28 resolution of t allows) and was not negative before it; where none is reported it
// never goes below -1 on [0, 1].
TEST(FirstCrossing, FindsTheFirstSignChange) {
  std::mt19937_64 gen(31);
  int crossings = 0;
  int none = 0;
  for (int trial = 0; trial < 300000; ++trial) {
    const int bits = 1 + static_cast<int>(gen() % 29);
    auto coefficient = [&] {
      return static_cast<std::int32_t>(static_cast<std::int64_t>(gen() % (2ULL << bits)) -
                                       (std::int64_t{1} << bits));
    };
    const std::int32_t a = std::abs(coefficient());
    const std::int32_t b = coefficient();
    const std::int32_t c = coefficient();
    const Fraction28 t = first_crossing(a, b, c);
    const long double largest = std::max({std::abs(static_cast<long double>(a)),
                                          std::abs(static_cast<long double>(b)),
                                          std::abs(static_cast<long double>(c))});
    const long double tolerance = 1 + 4 * largest / F28_ONE;
    SCOPED_TRACE(testing::Message() << a << " " << b << " " << c << " -> " << t);
    if (t == NO_CROSSING) {
      ++none;
      ASSERT_GE(least_value(a, b, c, 1), -tolerance);
    } else {
      ++crossings;
      ASSERT_GE(t, 0);
      ASSERT_LE(t, F28_ONE);
      const long double at = static_cast<long double>(t) / F28_ONE;
      ASSERT_LE(std::abs(bernstein(a, b, c, at)), tolerance);
      ASSERT_GE(least_value(a, b, c, at), -tolerance);
    }
  }
  // Both outcomes were exercised often.
  EXPECT_GT(crossings, 50000);
  EXPECT_GT(none, 50000);
}

TEST(FirstCrossing, ExtremeCoefficientsDoNotWrap) {
  // a - b and b - c leave 32 bits here; c < 0 makes a crossing certain.
  struct Case { std::int32_t a, b, c; };
  const Case cases[] = {{FIXED_MAX, INT32_MIN, INT32_MIN}, {FIXED_MAX, FIXED_MAX, INT32_MIN},
                        {1, INT32_MIN, -1}};
  for (const Case& k : cases) {
    const Fraction28 t = first_crossing(k.a, k.b, k.c);
    ASSERT_LE(t, F28_ONE) << k.a << " " << k.b << " " << k.c;
    ASSERT_GE(t, 0);
    EXPECT_LE(std::abs(bernstein(k.a, k.b, k.c, static_cast<long double>(t) / F28_ONE)),
              1 + 4.0L * 2147483648.0L / F28_ONE)
        << k.a << " " << k.b << " " << k.c << " -> " << t;
  }
}

TEST(CurveVelocity, StraightLinesAndTension) {
  arithmetic.arith_overflow = false;
  // Both angles zero: (2 + 0) / (3 + 1.5 (sqrt 5 - 1) + 1.5 (3 - sqrt 5)) = 1/3, over the tension.
  EXPECT_EQ(curve_velocity(0, F28_ONE, 0, F28_ONE, FIXED_ONE), 89478485);   // 2^28 / 3
  EXPECT_EQ(curve_velocity(0, F28_ONE, 0, F28_ONE, 2 * FIXED_ONE), 44739243);  // 2^28 / 6
  // Both directions reversed: the denominator vanishes and the velocity is capped at 4.
  EXPECT_EQ(curve_velocity(0, -F28_ONE, 0, -F28_ONE, FIXED_ONE), F28_FOUR);
  EXPECT_FALSE(arithmetic.arith_overflow);
}

TEST(CurveVelocity, MatchesTheRealFormula) {
  std::mt19937_64 gen(32);
  const long double sqrt5 = std::sqrt(5.0L);
  arithmetic.arith_overflow = false;
  for (int trial = 0; trial < 100000; ++trial) {
    const auto theta = static_cast<Angle20>(gen() % DEG_360) - DEG_180;
    const auto phi = static_cast<Angle20>(gen() % DEG_360) - DEG_180;
    const auto tension = static_cast<Fixed16>(49152 + gen() % (4 * 65536 - 49152));  // 0.75 .. 4
    sin_cos_of(theta);
    const Fraction28 st = elementary_functions.last_sin, ct = elementary_functions.last_cos;
    sin_cos_of(phi);
    const Fraction28 sf = elementary_functions.last_sin, cf = elementary_functions.last_cos;
    const long double s0 = st / 268435456.0L, c0 = ct / 268435456.0L;
    const long double s1 = sf / 268435456.0L, c1 = cf / 268435456.0L;
    const long double tau = tension / 65536.0L;
    const long double num = 2 + std::sqrt(2.0L) * (s0 - s1 / 16) * (s1 - s0 / 16) * (c0 - c1);
    const long double den = 3 + 1.5L * (sqrt5 - 1) * c0 + 1.5L * (3 - sqrt5) * c1;
    if (den < 0.01L) continue;  // the cap decides there
    const long double v = std::min(4.0L, num / (tau * den));
    // The rounded terms of the numerator are divided by the denominator.
    ASSERT_NEAR(curve_velocity(st, ct, sf, cf, tension), v * F28_ONE, 1 + 8 / den)
        << theta << " " << phi << " " << tension;
  }
  EXPECT_FALSE(arithmetic.arith_overflow);
}

}  // namespace
}  // namespace vl
