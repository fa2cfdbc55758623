#include "fontengine/random_numbers.h"

#include "fontengine/elementary_functions.h"

namespace vl {

RandomNumbersState random_numbers;

void init_random_numbers() { random_numbers = RandomNumbersState{}; }

void refill_randoms() {
  constexpr int LONG_LAG = 55;
  constexpr int SHORT_LAG = 24;
  for (int k = 0; k < RANDOM_POOL_SIZE; ++k) {
    // Entries below SHORT_LAG pair with values of the previous filling, the rest with new ones.
    const int partner = k < SHORT_LAG ? k + (LONG_LAG - SHORT_LAG) : k - SHORT_LAG;
    Fraction28 x = random_numbers.random_pool[k] - random_numbers.random_pool[partner];
    if (x < 0) x += F28_ONE;
    random_numbers.random_pool[k] = x;
  }
  random_numbers.random_cursor = RANDOM_POOL_SIZE - 1;
}

void seed_randoms(Fixed16 seed) {
  std::int64_t j = seed < 0 ? -std::int64_t{seed} : seed;  // 64 bits: the seed may be -2^31
  while (j >= F28_ONE) j /= 2;
  std::int64_t k = 1;
  for (int i = 0; i < RANDOM_POOL_SIZE; ++i) {
    const std::int64_t previous = k;
    k = j - k;
    if (k < 0) k += F28_ONE;
    j = previous;
    random_numbers.random_pool[(21 * i) % RANDOM_POOL_SIZE] = static_cast<Fraction28>(j);
  }
  for (int warm_up = 0; warm_up < 3; ++warm_up) refill_randoms();
}

Fraction28 next_random() {
  if (random_numbers.random_cursor == 0) {
    refill_randoms();
  } else {
    --random_numbers.random_cursor;
  }
  return random_numbers.random_pool[random_numbers.random_cursor];
}

Fixed16 uniform_deviate(Fixed16 x) {
  // |x| * r / 2^28, rounded; with r below 2^28 it stays below 2^31 even for |x| = 2^31.
  const std::int64_t m = x < 0 ? -std::int64_t{x} : x;
  const std::int64_t y = (m * next_random() + F28_HALF) >> 28;
  if (y == m) return 0;
  return static_cast<Fixed16>(x < 0 ? -y : y);
}

Fixed16 normal_deviate() {
  // The ratio method: x = sqrt(8/e) (r - 1/2) / u is accepted when x^2 <= -4 ln u, that is
  // 1024 * (12 ln 2 - ln u) >= x^2 in the units of fixed_log.
  constexpr std::int32_t SQRT_EIGHT_OVER_E = 112429;   // 2^16 * sqrt(8/e)
  constexpr std::int32_t TWELVE_LN_TWO = 139548960;    // 2^24 * 12 * ln 2
  std::int32_t x;
  std::int32_t l;
  do {
    Fraction28 u;
    do {
      x = mul_fraction(SQRT_EIGHT_OVER_E, next_random() - F28_HALF);
      u = next_random();
    } while ((x < 0 ? -x : x) >= u);
    x = div_to_fraction(x, u);
    l = TWELVE_LN_TWO - fixed_log(u);
  } while (compare_products(1024, l, x, x) < 0);
  return x;
}

}  // namespace vl
