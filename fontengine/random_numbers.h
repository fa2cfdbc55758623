// The font engine's random numbers: a lagged Fibonacci generator, x(n) = x(n-55) - x(n-24)
// modulo 2^28, kept in a pool of 55 values that is refilled all at once.
#ifndef VL_FONTENGINE_RANDOM_NUMBERS_H
#define VL_FONTENGINE_RANDOM_NUMBERS_H

#include <array>

#include "fontengine/arithmetic.h"

namespace vl {

inline constexpr int RANDOM_POOL_SIZE = 55;

struct RandomNumbersState {
  // Each entry is a Fraction28 in [0, 2^28); numbers are taken from index random_cursor downward.
  std::array<Fraction28, RANDOM_POOL_SIZE> random_pool{};
  int random_cursor = 0;  // the next entry to hand out
};
extern RandomNumbersState random_numbers;

void init_random_numbers();

// Replaces all 55 pool entries by the next 55 values of the sequence; random_cursor becomes 54.
void refill_randoms();
// Starts the sequence from a seed (only |seed| matters) and warms the pool up.
void seed_randoms(Fixed16 seed);
// The next number of the sequence, a Fraction28 in [0, 2^28).
Fraction28 next_random();
// A number uniformly distributed between 0 and x (excluding x), with the sign of x.
Fixed16 uniform_deviate(Fixed16 x);
// A normally distributed Fixed16 with mean 0 and standard deviation 1.
Fixed16 normal_deviate();

}  // namespace vl

#endif  // VL_FONTENGINE_RANDOM_NUMBERS_H
