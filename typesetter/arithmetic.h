// Exact integer arithmetic for dimensions: halving, decimal fractions, the printed form of
// Fixed16 values, multiply-and-add with overflow detection, division, scaling by a ratio, the
// badness function and glue ratios. No floating point anywhere, so every machine computes the
// same positions. Every intermediate that can leave 32 bits is formed in 64 bits.
#pragma once
#include <cstdint>
#include <span>
#include <string>

namespace zav {

// A dimension in units of 2^-16 point.
using Fixed16 = int32_t;

constexpr Fixed16 FIXED_ONE = 65536;       // 1.0 point
constexpr Fixed16 FIXED_TWO = 131072;      // 2.0 points
constexpr Fixed16 DIMEN_LIMIT = 1073741823;  // 2^30 - 1, the largest legal dimension
constexpr int32_t BADNESS_INFINITE = 10000;

struct ArithmeticState {
  // Set by the routines below when a result does not fit; callers clear it before a computation
  // and test it afterwards.
  bool overflow = false;
  // The remainder left by the last division routine (divide_scaled, scale_ratio).
  int32_t remainder = 0;
};
extern ArithmeticState arithmetic;

// No overflow seen, no remainder.
void init_arithmetic();

// x/2 rounded, halves upward: (x + 1) div 2 for odd x, x div 2 for even x.
Fixed16 halve(Fixed16 x);

// The Fixed16 value of the decimal fraction .d0 d1 ... d(k-1), correctly rounded (halves up).
// The scanner passes at most 17 digits; any k gives the exact rounded value.
Fixed16 decimal_fraction(const uint8_t* digits, int k);
Fixed16 decimal_fraction(std::span<const uint8_t> digits);

// The characters that put_fixed prints for s: the points value with the fewest decimal digits
// (at least one) that read back to s. -1 gives "-0.00002", the most negative value "-32768.0".
std::string format_fixed(Fixed16 s);

// n*x + y when its magnitude stays within limit (0 <= limit <= 2^31 - 1); otherwise 0 with
// arithmetic.overflow set.
int32_t scaled_mult_add(int32_t n, int32_t x, int32_t y, int32_t limit);
// n*x + y within the dimension limit 2^30 - 1.
Fixed16 add_scaled_product(int32_t n, Fixed16 x, Fixed16 y);
// n*x within 2^31 - 1.
int32_t multiply_integers(int32_t n, int32_t x);

// x/n truncated toward zero; arithmetic.remainder gets the remainder, with the sign of x.
// n = 0 sets arithmetic.overflow and gives 0 with remainder x.
int32_t divide_scaled(int32_t x, int32_t n);

// x*n/d truncated toward zero, for 0 <= n <= 65536 and 0 < d <= 65536; arithmetic.remainder gets
// the remainder with the sign of x. A quotient of magnitude 2^30 or more sets arithmetic.overflow.
Fixed16 scale_ratio(Fixed16 x, int32_t n, int32_t d);

// The badness of stretching or shrinking by t when s is available: 0..BADNESS_INFINITE, about
// 100*(t/s)^3.
int32_t compute_badness(Fixed16 t, Fixed16 s);

// The glue setting of a box: an exact fraction with a positive denominator. Every ratio is made
// by the one constructor, which normalizes the sign and maps a zero denominator to ratio 0.
class GlueRatio {
 public:
  constexpr GlueRatio(int32_t numerator, int32_t denominator) {
    int64_t n = numerator;
    int64_t d = denominator;
    if (d == 0) {
      n = 0;
      d = FIXED_ONE;
    } else if (d < 0) {
      n = -n;
      d = -d;
    }
    // Flipping the signs of INT32_MIN gives 2^31, which has no 32-bit form. When both terms
    // are even they are halved (the ratio is unchanged); otherwise the term that is 2^31
    // becomes 2^31 - 1, a relative change of 2^-31.
    constexpr int64_t two31 = int64_t{1} << 31;
    if (n == two31 || d == two31) {
      if (n % 2 == 0 && d % 2 == 0) {
        n /= 2;
        d /= 2;
      } else {
        if (n == two31) n = two31 - 1;
        if (d == two31) d = two31 - 1;
      }
    }
    num_ = static_cast<int32_t>(n);
    den_ = static_cast<int32_t>(d);
  }
  constexpr GlueRatio() : GlueRatio(0, FIXED_ONE) {}

  static constexpr GlueRatio zero() { return GlueRatio(0, FIXED_ONE); }
  static constexpr GlueRatio one() { return GlueRatio(FIXED_ONE, FIXED_ONE); }

  constexpr int32_t numerator() const { return num_; }
  constexpr int32_t denominator() const { return den_; }
  friend constexpr bool operator==(GlueRatio, GlueRatio) = default;

 private:
  int32_t num_ = 0;
  int32_t den_ = FIXED_ONE;
};

// v*num/den rounded to the nearest integer (halves away from zero), its magnitude capped at
// 2^30 - 1. With v = 1 it gives the ratio as an integer, with v = 65536 as a Fixed16 value.
int32_t glue_ratio_times(int32_t v, GlueRatio ratio);

// ((a*b - c*d) shifted right by 15, kept to its low 32 bits, + e - f + 1) shifted right by 1:
// the horizontal shift of an accent over a slanted character. All shifts are arithmetic.
int32_t slant_shift(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f);

}  // namespace zav
