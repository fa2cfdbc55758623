/*
 * Checks the fixed-point routines against long double references and, for the square root, against
 * an exact integer condition. The fixture starts the engine and resets the global arithmetic
 * state, whose overflow flag and domain error count nearly every test reads back to see what a
 * call reported. A test that provokes an overflow must lower the flag itself before its next
 * check. Random operands come from fixed seeds, so a failing case comes up again on the next run.
 */
#include "fontengine/elementary_functions.h"

#include "fontengine/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace vl {
namespace {

// Starts each case with an engine, no overflow and no domain error noted.
class ElementaryFunctions : public ::testing::Test {
 protected:
  // The engine is started because a domain error is reported through the error routine.
  void SetUp() override {
    testing::start_engine();
    // Comes after the engine start, so that nothing noted during the start counts against the
    // test.
    init_arithmetic();
  }
  void TearDown() override { init_arithmetic(); }
  // Non-negative operands over all magnitudes.
  static std::vector<std::int32_t> magnitudes(std::uint64_t seed, int count) {
    std::mt19937_64 gen(seed);
    std::vector<std::int32_t> v;
    while (static_cast<int>(v.size()) < count) {
      // Drawing the bit width first gives small and large operands equal weight; a plain uniform
      // draw would almost always exceed 2^24. Width 3 masks with 7, width 0 yields 0, and width 31
      // reaches 2^31 - 1, so no operand is negative.
      const int bits = static_cast<int>(gen() % 32);
      v.push_back(static_cast<std::int32_t>(gen() & ((std::uint64_t{1} << bits) - 1)));
    }
    return v;
  }
};

// The L suffix matters: without it the digits would be rounded to double first.
constexpr long double PI = 3.141592653589793238462643383279502884L;

TEST_F(ElementaryFunctions, QuotedValues) {
  struct Case { const char* what; std::int32_t got; std::int32_t want; };
  const Case cases[] = {
      {"fixed_sqrt(4.0)", fixed_sqrt(262144), 131072},
      {"fixed_sqrt(0)", fixed_sqrt(0), 0},
      {"hypot_add(3.0, 4.0)", hypot_add(196608, 262144), 327680},
      {"hypot_sub(5.0, 4.0)", hypot_sub(327680, 262144), 196608},
      {"angle_of(1, 1)", angle_of(65536, 65536), 47185919},  // one unit below 45 degrees
      {"angle_of(-1, 0)", angle_of(-1, 0), DEG_180},
      {"angle_of(0, -1)", angle_of(0, -1), -DEG_90},
      {"fixed_log(2.0)", fixed_log(131072), 11629080},       // 2^24 ln 2, rounded
      {"fixed_log(1.0)", fixed_log(65536), 0},
      {"fixed_exp(0)", fixed_exp(0), 65536},
      {"fixed_exp(ln 2)", fixed_exp(11629080), 131072},
      {"fixed_exp(-ln 2)", fixed_exp(-11629080), 32768},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  EXPECT_EQ(arithmetic.domain_error_count, 0);
  EXPECT_FALSE(arithmetic.arith_overflow);
}

TEST_F(ElementaryFunctions, DomainErrorsAreNotedWithTheirOperandsAndGiveZero) {
  // The calls are stored unevaluated, so that the loop can inspect the error state around each
  // one. first and second hold the operands as the caller passed them, signs included; one-operand
  // errors leave second at 0.
  struct Case {
    const char* what;
    std::int32_t (*call)();
    ArithError kind;
    std::int32_t first, second;
  };
  const Case cases[] = {
      {"sqrt of -1", [] { return fixed_sqrt(-1); }, ArithError::SQRT_OF_NEGATIVE, -1, 0},
      {"sqrt of -2^31", [] { return fixed_sqrt(INT32_MIN); }, ArithError::SQRT_OF_NEGATIVE,
       INT32_MIN, 0},
      {"log of 0", [] { return fixed_log(0); }, ArithError::LOG_OF_NONPOSITIVE, 0, 0},
      {"log of -1.0", [] { return fixed_log(-65536); }, ArithError::LOG_OF_NONPOSITIVE, -65536,
       0},
      {"3 +-+ 4", [] { return hypot_sub(196608, 262144); }, ArithError::PYTHAGOREAN_SUBTRACTION,
       196608, 262144},
      {"-3 +-+ -2^31", [] { return hypot_sub(-196608, INT32_MIN); },
       ArithError::PYTHAGOREAN_SUBTRACTION, -196608, INT32_MIN},
      {"angle of (0,0)", [] { return angle_of(0, 0); }, ArithError::UNDEFINED_ANGLE, 0, 0},
  };
  for (const Case& c : cases) {
    const std::int32_t before = arithmetic.domain_error_count;
    // Clears the previous case's record, which could otherwise pass for this one's.
    arithmetic.last_domain_error = DomainError{};
    EXPECT_EQ(c.call(), 0) << c.what;
    ASSERT_EQ(arithmetic.domain_error_count, before + 1) << c.what;
    EXPECT_EQ(arithmetic.last_domain_error.kind, c.kind) << c.what;
    EXPECT_EQ(arithmetic.last_domain_error.first, c.first) << c.what;
    EXPECT_EQ(arithmetic.last_domain_error.second, c.second) << c.what;
  }
  // Equal operands give 0 silently.
  const std::int32_t before = arithmetic.domain_error_count;
  // Opposite signs with equal magnitudes: hypot_sub compares magnitudes before it looks for a
  // domain error.
  EXPECT_EQ(hypot_sub(-5 * 65536, 5 * 65536), 0);
  EXPECT_EQ(arithmetic.domain_error_count, before);
  EXPECT_FALSE(arithmetic.arith_overflow);
}

TEST_F(ElementaryFunctions, SquareRootIsCorrectlyRounded) {
  // r is sqrt(x * 2^16) rounded iff (2r - 1)^2 <= 2^18 x < (2r + 1)^2; no ties exist.
  auto check = [](std::int32_t x) {
    const std::int64_t r = fixed_sqrt(x);
    // For x = 262144 (4.0), r is 131072 and both (2r)^2 and scaled are 2^36, between the two odd
    // squares. The 128-bit products keep even a wildly wrong r from overflowing the check.
    const __int128 scaled = __int128{x} << 18;
    return __int128{2 * r - 1} * (2 * r - 1) <= scaled && scaled < __int128{2 * r + 1} * (2 * r + 1);
  };
  // Every argument below 16.0 is tried; larger ones are sampled.
  for (std::int32_t x = 1; x < (1 << 20); ++x) ASSERT_TRUE(check(x)) << x;
  for (std::int32_t x : magnitudes(21, 200000)) {
    // Zero must be skipped: its root 0 is right, but (2 * 0 - 1)^2 = 1 exceeds 0 and check would
    // reject it.
    if (x > 0) {
      ASSERT_TRUE(check(x)) << x;
    }
  }
  EXPECT_TRUE(check(FIXED_MAX));
}

TEST_F(ElementaryFunctions, PythagoreanSumAndDifference) {
  const auto ops = magnitudes(22, 1200);
  for (std::size_t i = 0; i + 1 < ops.size(); i += 2) {
    // Operands below 2^30 so that the sum fits.
    const std::int32_t a = ops[i] / 2;
    const std::int32_t b = ops[i + 1] / 2;
    const long double h = std::hypot(static_cast<long double>(a), static_cast<long double>(b));
    // The iteration keeps about 25 significant bits of the sum.
    EXPECT_NEAR(hypot_add(a, b), h, std::max(1.5L, h / (1 << 25))) << a << ", " << b;
    // Must match to the bit, because hypot_add drops the signs and puts the larger operand first
    // before iterating.
    EXPECT_EQ(hypot_add(-a, b), hypot_add(b, a));
    // hypot_sub reports a domain error when the smaller magnitude comes first, and the test ends
    // by requiring none.
    const std::int32_t big = std::max(a, b);
    const std::int32_t small = std::min(a, b);
    const long double d = std::sqrt(static_cast<long double>(big) * big -
                                    static_cast<long double>(small) * small);
    // Near-equal operands lose bits by cancellation: the bound is relative to the larger one.
    EXPECT_NEAR(hypot_sub(big, -small), d, std::max(2.0L, static_cast<long double>(big) / (1 << 20)))
        << big << ", " << small;
  }
  EXPECT_EQ(arithmetic.domain_error_count, 0);
  EXPECT_FALSE(arithmetic.arith_overflow);

  // A zero second operand gives the first one's magnitude exactly, at every size.
  EXPECT_EQ(hypot_add(F28_TWO + 1, 0), F28_TWO + 1);
  // 2^30 + 1 is odd and large enough to be halved before the iteration, which would lose its last
  // bit; the early return for a zero operand keeps it.
  EXPECT_EQ(hypot_sub(-(F28_FOUR + 1), 0), F28_FOUR + 1);
  EXPECT_FALSE(arithmetic.arith_overflow);

  // Results beyond FIXED_MAX clamp, including for the most negative operand.
  struct Overflow { std::int32_t a, b; bool sum; };
  // In the last row the exact result, sqrt(2^62 - 1), lies just below 2^31 but still above
  // FIXED_MAX, so it has to clamp too.
  const Overflow overflows[] = {
      {FIXED_MAX, FIXED_MAX, true}, {INT32_MIN, 0, true}, {0, INT32_MIN, true},
      {INT32_MIN, INT32_MIN, true}, {INT32_MIN, 0, false}, {INT32_MIN, 1, false},
  };
  for (const Overflow& o : overflows) {
    // Without this reset, the first row's overflow would satisfy the flag check of all later rows.
    arithmetic.arith_overflow = false;
    EXPECT_EQ(o.sum ? hypot_add(o.a, o.b) : hypot_sub(o.a, o.b), FIXED_MAX) << o.a << ", " << o.b;
    EXPECT_TRUE(arithmetic.arith_overflow) << o.a << ", " << o.b;
  }
  arithmetic.arith_overflow = false;
  const long double d = std::sqrt(4.0L * (1LL << 60) - 1.0L * (1LL << 60));  // sqrt(2^62 - 2^60)
  // The result, about 1.86 * 10^9, fits in 32 bits, so an operand of magnitude 2^31 alone must not
  // raise the flag.
  EXPECT_NEAR(hypot_sub(INT32_MIN, F28_FOUR), d, d / (1 << 20));
  EXPECT_FALSE(arithmetic.arith_overflow);
}

TEST_F(ElementaryFunctions, LogarithmAndExponential) {
  for (std::int32_t x : magnitudes(23, 100000)) {
    if (x == 0) continue;
    const long double ln = std::log(static_cast<long double>(x) / 65536) * (1 << 24);
    ASSERT_NEAR(fixed_log(x), ln, 2.0L) << x;
  }
  EXPECT_NEAR(fixed_log(FIXED_MAX), std::log(FIXED_MAX / 65536.0L) * (1 << 24), 2.0L);
  EXPECT_NEAR(fixed_log(1), std::log(1 / 65536.0L) * (1 << 24), 2.0L);

  // These repeat the limits local to fixed_exp and have to change together with them.
  constexpr std::int32_t LARGEST = 174436200;
  constexpr std::int32_t SMALLEST = -197694359;
  std::mt19937_64 gen(24);
  for (int trial = 0; trial < 100000; ++trial) {
    const auto x = static_cast<std::int32_t>(SMALLEST + static_cast<std::int64_t>(
                                                            gen() % (LARGEST - std::int64_t{SMALLEST} + 1)));
    const long double e = 65536 * std::exp(static_cast<long double>(x) / (1 << 24));
    // The floor of 2 units governs results up to 2^24; beyond that the bound is relative and grows
    // to 256 units near 2^31.
    ASSERT_NEAR(fixed_exp(x), e, std::max(2.0L, e / (1 << 23))) << x;
  }
  EXPECT_FALSE(arithmetic.arith_overflow);
  // The largest argument must still be computed without the flag; one unit more clamps and raises
  // it.
  EXPECT_NEAR(fixed_exp(LARGEST), static_cast<long double>(FIXED_MAX), FIXED_MAX / (1 << 23));
  EXPECT_FALSE(arithmetic.arith_overflow);
  EXPECT_EQ(fixed_exp(LARGEST + 1), FIXED_MAX);
  EXPECT_TRUE(arithmetic.arith_overflow);
  arithmetic.arith_overflow = false;
  EXPECT_EQ(fixed_exp(SMALLEST - 1), 0);
  EXPECT_EQ(fixed_exp(INT32_MIN), 0);
  EXPECT_FALSE(arithmetic.arith_overflow);
  EXPECT_EQ(arithmetic.domain_error_count, 0);
}

TEST_F(ElementaryFunctions, AngleOfAVector) {
  auto degrees20 = [](long double x, long double y) {
    return std::atan2(y, x) * 180 / PI * (1 << 20);
  };
  std::mt19937_64 gen(25);
  for (int trial = 0; trial < 200000; ++trial) {
    // Both operands of a pair share one width, so that they are often of similar size and the
    // angles spread over the octants instead of crowding the axes.
    const int bits = 1 + static_cast<int>(gen() % 31);
    auto operand = [&] {
      const auto m = static_cast<std::int64_t>(gen() % (std::uint64_t{1} << bits));
      return static_cast<std::int32_t>(gen() % 2 ? m : -m);
    };
    // Separate statements fix the order of the draws; as arguments of one call they could be
    // evaluated in either order.
    const std::int32_t x = operand();
    const std::int32_t y = operand();
    if (x == 0 && y == 0) continue;
    ASSERT_NEAR(angle_of(x, y), degrees20(x, y), 6.0L) << x << ", " << y;
  }
  // The most negative operands have magnitudes that need 64 bits.
  EXPECT_EQ(angle_of(INT32_MIN, 0), DEG_180);
  EXPECT_EQ(angle_of(0, INT32_MIN), -DEG_90);
  EXPECT_NEAR(angle_of(INT32_MIN, INT32_MIN), -3 * DEG_45, 2.0);
  EXPECT_NEAR(angle_of(FIXED_MAX, INT32_MIN), -DEG_45, 2.0);
  EXPECT_EQ(arithmetic.domain_error_count, 0);
}

TEST_F(ElementaryFunctions, SineAndCosine) {
  struct Axis { Angle20 z; Fraction28 cos, sin; };
  // On the axes the results must be exact. -5 * DEG_360 is -1887436800, still within 32 bits, and
  // tests the reduction over several turns.
  const Axis axes[] = {
      {0, F28_ONE, 0},           {DEG_90, 0, F28_ONE},  {DEG_180, -F28_ONE, 0},
      {-DEG_90, 0, -F28_ONE},    {DEG_360, F28_ONE, 0}, {-5 * DEG_360, F28_ONE, 0},
  };
  for (const Axis& a : axes) {
    sin_cos_of(a.z);
    EXPECT_EQ(elementary_functions.last_cos, a.cos) << a.z;
    EXPECT_EQ(elementary_functions.last_sin, a.sin) << a.z;
  }
  std::mt19937_64 gen(26);
  // The fixed entries are the range ends (-2^31 is -2048 degrees), octant borders and the
  // neighbours of 0. The random ones keep the low 32 bits of each draw and so cover both signs.
  std::vector<Angle20> angles = {INT32_MIN, FIXED_MAX, DEG_45, -DEG_45, 1, -1};
  while (angles.size() < 200000) angles.push_back(static_cast<Angle20>(gen()));
  for (Angle20 z : angles) {
    const long double rad = static_cast<long double>(z) / (1 << 20) * PI / 180;
    sin_cos_of(z);
    // The rotation table and the final normalization leave about 2^-24 of error.
    ASSERT_NEAR(elementary_functions.last_cos, std::cos(rad) * F28_ONE, 24.0L) << z;
    ASSERT_NEAR(elementary_functions.last_sin, std::sin(rad) * F28_ONE, 24.0L) << z;
  }
  EXPECT_FALSE(arithmetic.arith_overflow);
}

}  // namespace
}  // namespace vl
