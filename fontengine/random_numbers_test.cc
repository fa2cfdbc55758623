#include "fontengine/random_numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace vl {
namespace {

std::vector<Fraction28> sequence(Fixed16 seed, int count) {
  seed_randoms(seed);
  std::vector<Fraction28> out;
  for (int i = 0; i < count; ++i) out.push_back(next_random());
  return out;
}

TEST(RandomNumbers, SameSeedSameSequence) {
  const auto first = sequence(12345, 500);
  EXPECT_EQ(sequence(12345, 500), first);
  EXPECT_NE(sequence(12346, 500), first);
  // Only the magnitude of the seed counts, and the most negative seed is 2^31, halved to 2^27.
  EXPECT_EQ(sequence(-12345, 500), first);
  EXPECT_EQ(sequence(INT32_MIN, 500), sequence(1 << 27, 500));
  EXPECT_EQ(sequence(FIXED_MAX, 500), sequence(F28_ONE - 1, 500));
}

// Numbers come out from the top of each filling down (after seeding, from one below the top);
// in generation order they satisfy x(n) = x(n-55) - x(n-24) modulo 2^28.
TEST(RandomNumbers, LaggedFibonacciRecurrence) {
  constexpr int FIRST = RANDOM_POOL_SIZE - 1;  // what is left of the seeded filling
  const auto drawn = sequence(271828, FIRST + 5 * RANDOM_POOL_SIZE);
  std::vector<Fraction28> generated;
  for (std::size_t fill = FIRST; fill < drawn.size(); fill += RANDOM_POOL_SIZE) {
    for (int k = RANDOM_POOL_SIZE - 1; k >= 0; --k) generated.push_back(drawn[fill + k]);
  }
  for (Fraction28 x : generated) {
    ASSERT_GE(x, 0);
    ASSERT_LT(x, F28_ONE);
  }
  for (std::size_t n = 55; n < generated.size(); ++n) {
    std::int64_t expected = std::int64_t{generated[n - 55]} - generated[n - 24];
    if (expected < 0) expected += F28_ONE;
    ASSERT_EQ(generated[n], expected) << n;
  }
}

TEST(RandomNumbers, UniformDeviateStaysBetweenZeroAndItsArgument) {
  arithmetic.arith_overflow = false;
  seed_randoms(99);
  for (Fixed16 x : {FIXED_ONE, -FIXED_ONE, 10 * FIXED_ONE, FIXED_MAX, INT32_MIN, 3, -3}) {
    long double sum = 0;
    constexpr int DRAWS = 20000;
    for (int i = 0; i < DRAWS; ++i) {
      // The deviate is |x| times the next number, rounded, with the sign of x (0 at |x|).
      const auto saved_pool = random_numbers.random_pool;
      const int saved_cursor = random_numbers.random_cursor;
      const std::int64_t r = next_random();
      random_numbers.random_pool = saved_pool;
      random_numbers.random_cursor = saved_cursor;
      const std::int64_t m = std::abs(std::int64_t{x});
      std::int64_t expected = (m * r + F28_HALF) / F28_ONE;
      if (expected == m) expected = 0;
      const Fixed16 u = uniform_deviate(x);
      ASSERT_EQ(u, x < 0 ? -expected : expected) << x;
      ASSERT_LT(std::abs(std::int64_t{u}), m) << x;
      sum += u;
    }
    // Large ranges are covered evenly (small ones are lumpy from the rounding).
    if (std::abs(std::int64_t{x}) >= FIXED_ONE) {
      EXPECT_NEAR(sum / DRAWS / x, 0.5L, 0.02L) << x;
    }
  }
  EXPECT_EQ(uniform_deviate(0), 0);
  EXPECT_FALSE(arithmetic.arith_overflow);
}

TEST(RandomNumbers, NormalDeviateHasMeanZeroAndUnitSpread) {
  arithmetic.arith_overflow = false;
  seed_randoms(2024);
  constexpr int DRAWS = 40000;
  long double sum = 0;
  long double squares = 0;
  int within_one = 0;
  for (int i = 0; i < DRAWS; ++i) {
    const long double x = normal_deviate() / 65536.0L;
    sum += x;
    squares += x * x;
    if (std::abs(x) < 1) ++within_one;
  }
  const long double mean = sum / DRAWS;
  EXPECT_NEAR(mean, 0, 0.03L);
  EXPECT_NEAR(squares / DRAWS - mean * mean, 1, 0.05L);
  EXPECT_NEAR(static_cast<long double>(within_one) / DRAWS, 0.6827L, 0.01L);
  EXPECT_FALSE(arithmetic.arith_overflow);
}

}  // namespace
}  // namespace vl
