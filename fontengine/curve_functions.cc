#include "fontengine/curve_functions.h"

namespace vl {

Fraction28 curve_velocity(Fraction28 st, Fraction28 ct, Fraction28 sf, Fraction28 cf, Fixed16 t) {
  constexpr Fraction28 SQRT_TWO = 379625062;              // 2^28 * sqrt(2)
  constexpr Fraction28 SQRT_FIVE_MINUS_ONE = 497706707;   // 3 * 2^27 * (sqrt(5) - 1)
  constexpr Fraction28 THREE_MINUS_SQRT_FIVE = 307599661; // 3 * 2^27 * (3 - sqrt(5))
  // Sums are formed in 64 bits and clamped, so that no operand can make them wrap.
  const std::int32_t acc = mul_fraction(
      mul_fraction(clamp_to_fixed(std::int64_t{st} - sf / 16),
                   clamp_to_fixed(std::int64_t{sf} - st / 16)),
      clamp_to_fixed(std::int64_t{ct} - cf));
  std::int32_t num = clamp_to_fixed(std::int64_t{F28_TWO} + mul_fraction(acc, SQRT_TWO));
  const std::int32_t denom =
      clamp_to_fixed(std::int64_t{F28_THREE} + mul_fraction(ct, SQRT_FIVE_MINUS_ONE) +
                     mul_fraction(cf, THREE_MINUS_SQRT_FIVE));
  if (t != FIXED_ONE) num = div_to_fixed(num, t);
  if (num / 4 >= denom) return F28_FOUR;
  return div_to_fraction(num, denom);
}

Fraction28 first_crossing(std::int32_t a, std::int32_t b, std::int32_t c) {
  if (a < 0) return 0;
  if (c >= 0) {
    if (b >= 0) {
      if (c > 0 || (a == 0 && b == 0)) return NO_CROSSING;
      return F28_ONE;
    }
    if (a == 0) return 0;
  } else if (a == 0 && b <= 0) {
    return 0;
  }
  // Bisection on the differences: d collects the bits of t, most significant first; x0 is the
  // value at the left end of the current interval (scaled by the halvings so far) and x1, x2 the
  // scaled differences of the control values. Formed in 64 bits so that no input can wrap.
  std::int64_t d = 1;
  std::int64_t x0 = a;
  std::int64_t x1 = std::int64_t{a} - b;
  std::int64_t x2 = std::int64_t{b} - c;
  do {
    const std::int64_t x = (x1 + x2) / 2;
    const std::int64_t xx = x1 + x - x0;
    if (x1 - x0 > x0 || xx > x0) {  // the crossing lies in the left half
      x2 = x;
      x0 *= 2;
      d *= 2;
    } else {  // move to the right half
      x0 -= xx;
      if (x <= x0 && x + x2 <= x0) return NO_CROSSING;
      x1 = x;
      d = 2 * d + 1;
    }
  } while (d < F28_ONE);
  return static_cast<Fraction28>(d - F28_ONE);
}

}  // namespace vl
