// Exact integer arithmetic for dimensions. The steps follow the 32-bit forms, but every value
// that can leave 32 bits (a magnitude or negation of INT32_MIN, a product, a sum near the
// limits) is held in 64 bits, so the results agree with the 32-bit forms wherever those are
// exact and stay defined everywhere else.
#include "typesetter/arithmetic.h"

#include <algorithm>
#include <cstdlib>

namespace zav {

ArithmeticState arithmetic;

void init_arithmetic() { arithmetic = ArithmeticState{}; }

namespace {

constexpr int64_t INT32_LOW = INT32_MIN;
constexpr int64_t INT32_HIGH = INT32_MAX;

bool fits_int32(int64_t v) { return v >= INT32_LOW && v <= INT32_HIGH; }

}  // namespace

Fixed16 halve(Fixed16 x) {
  // x + 1 is formed in 64 bits: halve(2^31 - 1) is exactly 2^30.
  const int64_t w = x;
  if (w % 2 != 0) return static_cast<Fixed16>((w + 1) / 2);
  return static_cast<Fixed16>(w / 2);
}

Fixed16 decimal_fraction(const uint8_t* digits, int k) {
  // From the last digit to the first, a stays below 2^17 * (largest digit) / 9; the result is
  // floor(2^17 * fraction) halved with rounding, which is the fraction correctly rounded.
  int64_t a = 0;
  for (int i = k - 1; i >= 0; --i) a = (a + int64_t{digits[i]} * FIXED_TWO) / 10;
  return static_cast<Fixed16>((a + 1) / 2);
}

Fixed16 decimal_fraction(std::span<const uint8_t> digits) {
  return decimal_fraction(digits.data(), static_cast<int>(digits.size()));
}

std::string format_fixed(Fixed16 value) {
  std::string out;
  // The magnitude is taken in 64 bits, so the most negative value prints as -32768.0.
  int64_t s = value;
  if (s < 0) {
    out += '-';
    s = -s;
  }
  out += std::to_string(s / FIXED_ONE);
  out += '.';
  s = 10 * (s % FIXED_ONE) + 5;
  int64_t delta = 10;
  do {
    // Once a digit no longer matters to the value, the last one is rounded.
    if (delta > FIXED_ONE) s += 32768 - 50000;
    out += static_cast<char>('0' + s / FIXED_ONE);
    s = 10 * (s % FIXED_ONE);
    delta *= 10;
  } while (s > delta);
  return out;
}

int32_t scaled_mult_add(int32_t n, int32_t x, int32_t y, int32_t limit) {
  int64_t nn = n;
  int64_t xx = x;
  if (nn < 0) {
    nn = -nn;
    xx = -xx;
  }
  if (nn == 0) return y;
  // limit - y and limit + y are formed in 64 bits; with them the two tests are those of the
  // 32-bit form and guarantee that n*x + y fits in 32 bits.
  const int64_t lim = limit;
  if (xx <= (lim - y) / nn && -xx <= (lim + y) / nn) {
    const int64_t result = nn * xx + y;
    if (fits_int32(result)) return static_cast<int32_t>(result);
  }
  arithmetic.overflow = true;
  return 0;
}

Fixed16 add_scaled_product(int32_t n, Fixed16 x, Fixed16 y) {
  return scaled_mult_add(n, x, y, DIMEN_LIMIT);
}

int32_t multiply_integers(int32_t n, int32_t x) { return scaled_mult_add(n, x, 0, INT32_MAX); }

int32_t divide_scaled(int32_t x, int32_t n) {
  if (n == 0) {
    arithmetic.overflow = true;
    arithmetic.remainder = x;
    return 0;
  }
  int64_t xx = x;
  int64_t nn = n;
  const bool negative_divisor = nn < 0;
  if (negative_divisor) {
    xx = -xx;
    nn = -nn;
  }
  int64_t quotient;
  int64_t remainder;
  if (xx >= 0) {
    quotient = xx / nn;
    remainder = xx % nn;
  } else {
    quotient = -((-xx) / nn);
    remainder = -((-xx) % nn);
  }
  if (negative_divisor) remainder = -remainder;
  // Only INT32_MIN / -1 has a quotient (2^31) without a 32-bit form: it overflows like a
  // division by zero, giving 0 with remainder 0.
  if (!fits_int32(quotient)) {
    arithmetic.overflow = true;
    arithmetic.remainder = 0;
    return 0;
  }
  arithmetic.remainder = static_cast<int32_t>(remainder);
  return static_cast<int32_t>(quotient);
}

Fixed16 scale_ratio(Fixed16 x, int32_t n, int32_t d) {
  // |x| is split at 2^15 so that each partial product is exact; in 64 bits neither the
  // magnitude of INT32_MIN nor (|x| div 2^15) * n can overflow.
  if (d == 0) {
    // Outside the domain: treated as an overflow rather than a division by zero.
    arithmetic.overflow = true;
    arithmetic.remainder = 0;
    return 0;
  }
  const bool positive = x >= 0;
  const int64_t magnitude = std::abs(int64_t{x});
  const int64_t t = (magnitude % 32768) * n;
  int64_t u = (magnitude / 32768) * n + t / 32768;
  const int64_t v = (u % d) * 32768 + t % 32768;
  if (u / d >= 32768) {
    // The quotient reaches 2^30: like the other overflowing routines, give 0 with remainder 0.
    arithmetic.overflow = true;
    arithmetic.remainder = 0;
    return 0;
  }
  u = 32768 * (u / d) + v / d;
  const int64_t remainder = v % d;
  arithmetic.remainder = static_cast<int32_t>(positive ? remainder : -remainder);
  return static_cast<Fixed16>(positive ? u : -u);
}

int32_t compute_badness(Fixed16 t, Fixed16 s) {
  // A negative amount is measured by its magnitude, so the result always lies in
  // 0..BADNESS_INFINITE (the 32-bit form would give a negative badness or overflow).
  const int64_t need = std::abs(int64_t{t});
  if (need == 0) return 0;
  if (s <= 0) return BADNESS_INFINITE;
  int64_t r;
  if (need <= 7230584) {
    r = need * 297 / s;  // need * 297 stays below 2^31
  } else if (s > 1663496) {
    r = need / (s / 297);
  } else {
    r = need;
  }
  if (r > 1290) return BADNESS_INFINITE;  // 1290^3 is the largest cube below 2^31
  return static_cast<int32_t>((r * r * r + 131072) / 262144);
}

int32_t glue_ratio_times(int32_t v, GlueRatio ratio) {
  const int64_t product = int64_t{ratio.numerator()} * v;  // |product| <= 2^62
  const uint64_t magnitude = product < 0 ? 0 - static_cast<uint64_t>(product)
                                         : static_cast<uint64_t>(product);
  const uint64_t den = static_cast<uint64_t>(ratio.denominator());
  uint64_t q;
  if ((magnitude >> 32) >= den) {
    q = static_cast<uint64_t>(DIMEN_LIMIT);  // the quotient would not fit in 32 bits
  } else {
    q = magnitude / den;
    const uint64_t r = magnitude % den;
    if (2 * r >= den) ++q;  // halves round away from zero
    q = std::min(q, static_cast<uint64_t>(DIMEN_LIMIT));
  }
  const int32_t result = static_cast<int32_t>(q);
  return product < 0 ? -result : result;
}

int32_t slant_shift(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f) {
  // Each product is at most 2^62 in magnitude, so the difference fits in 64 bits.
  const int64_t difference = int64_t{a} * b - int64_t{c} * d;
  const int32_t correction = static_cast<int32_t>(static_cast<uint32_t>(difference >> 15));
  // The sum can pass 32 bits; it is formed in 64 bits and the halved result, which can then
  // exceed 32 bits only for widths far beyond the dimension limit, is saturated.
  const int64_t shift = (int64_t{correction} + e - f + 1) >> 1;
  return static_cast<int32_t>(std::clamp(shift, INT32_LOW, INT32_HIGH));
}

}  // namespace zav
