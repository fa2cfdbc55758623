// The font engine's fixed-point kernel: the three number kinds, products and quotients with
// their rounding, overflow-safe addition, and the conversions between Fixed16 and decimal text.
//
// Every routine is deterministic and works in integers only, so that every installation gets
// bit-identical results. Products and quotients are formed exactly in 64 bits. A result that
// does not fit is clamped to +-FIXED_MAX and sets `arith_overflow`; no routine ever returns the
// most negative 32-bit integer as a result of its own computation.
#ifndef VL_FONTENGINE_ARITHMETIC_H
#define VL_FONTENGINE_ARITHMETIC_H

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vl {

// Fixed16: value n / 2^16. Fraction28: value n / 2^28. Angle20: n / 2^20 degrees.
using Fixed16 = std::int32_t;
using Fraction28 = std::int32_t;
using Angle20 = std::int32_t;

inline constexpr Fixed16 FIXED_ONE = 65536;
inline constexpr std::int32_t FIXED_MAX = 2147483647;  // the largest value; overflows clamp to +-this

inline constexpr Fraction28 F28_HALF = 134217728;     // 2^27
inline constexpr Fraction28 F28_ONE = 268435456;      // 2^28
inline constexpr Fraction28 F28_TWO = 536870912;      // 2^29
inline constexpr Fraction28 F28_THREE = 805306368;    // 3 * 2^28
inline constexpr Fraction28 F28_FOUR = 1073741824;    // 2^30

inline constexpr Angle20 DEG_45 = 47185920;
inline constexpr Angle20 DEG_90 = 94371840;
inline constexpr Angle20 DEG_180 = 188743680;
inline constexpr Angle20 DEG_360 = 377487360;

// POW2[k] = 2^k for k = 0 .. 30.
inline constexpr std::array<std::int32_t, 31> POW2 = [] {
  std::array<std::int32_t, 31> t{};
  for (int k = 0; k <= 30; ++k) t[k] = std::int32_t{1} << k;
  return t;
}();

// LOG_TABLE[k] ~ 2^27 * ln(2^k / (2^k - 1)) for k = 1 .. 28, as the logarithm and exponential
// use it; entry 0 is unused.
inline constexpr std::array<std::int32_t, 29> LOG_TABLE = [] {
  std::array<std::int32_t, 29> t{0,      93032640, 38612034, 17922280, 8662214, 4261238,
                                 2113709, 1052693, 525315,   262400,   131136,  65552,
                                 32772,  16385};
  for (int k = 14; k <= 27; ++k) t[k] = std::int32_t{1} << (27 - k);
  t[28] = 1;
  return t;
}();

// ATAN_TABLE[k] = 2^20 * arctan(2^-k) in degrees, rounded, for k = 1 .. 26; entry 0 is unused.
inline constexpr std::array<std::int32_t, 27> ATAN_TABLE = {
    0,      27855475, 14718068, 7471121, 3750058, 1876857, 938658, 469357, 234682,
    117342, 58671,    29335,    14668,   7334,    3667,    1833,   917,    458,
    229,    115,      57,       29,      14,      7,       4,      2,      1};

// Domain errors: the kind of error and the offending operands exactly as the caller passed
// them (for UNDEFINED_ANGLE both are 0; for the one-operand errors `second` is 0). The routine
// that meets one gives 0 and carries on.
enum class ArithError {
  SQRT_OF_NEGATIVE,         // fixed_sqrt(x) with x < 0
  LOG_OF_NONPOSITIVE,       // fixed_log(x) with x <= 0
  PYTHAGOREAN_SUBTRACTION,  // hypot_sub(a, b) with |a| < |b|
  UNDEFINED_ANGLE,          // angle_of(0, 0)
};
struct DomainError {
  ArithError kind = ArithError::SQRT_OF_NEGATIVE;
  std::int32_t first = 0;
  std::int32_t second = 0;
};

struct ArithmeticState {
  // Set by any routine whose exact result does not fit; never cleared here. The language
  // reports it (and clears it) after each operation.
  bool arith_overflow = false;
  std::int32_t domain_error_count = 0;  // domain errors met so far
  DomainError last_domain_error;        // the latest of them
};
extern ArithmeticState arithmetic;

void init_arithmetic();

// Notes a domain error and passes it to the error layer's report.
void raise_arith_error(ArithError kind, std::int32_t first, std::int32_t second = 0);

// Clamps an exact 64-bit result to +-FIXED_MAX, setting `arith_overflow` when it did not fit.
std::int32_t clamp_to_fixed(std::int64_t v);

// p * q / 2^28, rounded to nearest with halves away from zero (q a Fraction28, p any kind).
std::int32_t mul_fraction(std::int32_t p, Fraction28 q);
// p * q / 2^16, rounded the same way (q a Fixed16).
std::int32_t mul_fixed(std::int32_t p, Fixed16 q);
// p * 2^28 / q, rounded to nearest with halves away from zero: a Fraction28.
Fraction28 div_to_fraction(std::int32_t p, std::int32_t q);
// p * 2^16 / q, rounded the same way: a Fixed16.
Fixed16 div_to_fixed(std::int32_t p, std::int32_t q);
// The sign (1, 0 or -1) of a*b - c*d, exactly.
int compare_products(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d);
// x + y, clamped to +-FIXED_MAX with `arith_overflow` set when it does not fit.
std::int32_t checked_add(std::int32_t x, std::int32_t y);

// The Fixed16 nearest to 0.d0 d1 ... d(k-1) (halves up), for the k = digits.size() decimal
// digits (each 0..9) of a fraction; the result is 65536 when the digits round up to 1.
Fixed16 decimal_digits_to_fixed(std::span<const std::uint8_t> digits);

// The characters the printing layer shows for a Fixed16: a "-" for a negative value, the integer
// part, and, unless the value is an integer, a "." and the shortest digit string that reads back
// to the same value.
std::string format_fixed(Fixed16 s);

// Reads the numeric token at the start of `text` as the tokenizer does: decimal digits,
// optionally followed by a period and further digits (of which the first 17 count), or a period
// and digits alone. The fraction is rounded to the nearest Fixed16, carrying into the integer
// part when it rounds to 1. An integer part above 4095 is an enormous number: the value is then
// 2^28 - 1 (4095.99998) and `*enormous`, when given, is set true (else it is set false).
// Reading stops at the first character that does not belong to the token.
Fixed16 fixed_from_decimal(std::string_view text, bool* enormous = nullptr);

// The largest integer not above v / 65536.
std::int32_t floor_fixed(Fixed16 v);
// The integer nearest to v / 65536, halves up: floor((v + 32768) / 65536).
std::int32_t round_fixed(Fixed16 v);
// A Fraction28 rounded to a Fixed16 (division by 4096, halves up).
Fixed16 fraction_to_fixed(Fraction28 f);

}  // namespace vl

#endif  // VL_FONTENGINE_ARITHMETIC_H
