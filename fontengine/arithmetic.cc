#include "fontengine/arithmetic.h"

#include "fontengine/errors.h"

namespace vl {

ArithmeticState arithmetic;

void init_arithmetic() { arithmetic = ArithmeticState{}; }

void raise_arith_error(ArithError kind, std::int32_t first, std::int32_t second) {
  ++arithmetic.domain_error_count;
  arithmetic.last_domain_error = DomainError{kind, first, second};
  report_domain_error(kind, first, second);
}

namespace {

// Rounds the magnitude m / 2^shift to nearest with halves up (so halves of a signed value go
// away from zero) and gives it the sign `negative`; a magnitude above FIXED_MAX clamps with the
// overflow flag.
std::int32_t rounded_shift(std::uint64_t m, int shift, bool negative) {
  const std::uint64_t magnitude = (m + (std::uint64_t{1} << (shift - 1))) >> shift;
  if (magnitude > static_cast<std::uint64_t>(FIXED_MAX)) {
    arithmetic.arith_overflow = true;
    return negative ? -FIXED_MAX : FIXED_MAX;
  }
  const auto r = static_cast<std::int32_t>(magnitude);
  return negative ? -r : r;
}

// The common body of mul_fraction and mul_fixed: p * q / 2^shift.
std::int32_t scaled_product(std::int32_t p, std::int32_t q, int shift) {
  if (p == INT32_MIN) {  // its magnitude has no 32-bit form
    arithmetic.arith_overflow = true;
    return -FIXED_MAX;
  }
  const std::int64_t product = std::int64_t{p} * q;
  const auto magnitude = static_cast<std::uint64_t>(product < 0 ? -product : product);
  return rounded_shift(magnitude, shift, product < 0);
}

// The common body of div_to_fraction and div_to_fixed: p * 2^shift / q.
std::int32_t scaled_quotient(std::int32_t p, std::int32_t q, int shift) {
  const bool negative = (p < 0) != (q < 0);
  if (p == INT32_MIN || q == INT32_MIN || q == 0) {
    arithmetic.arith_overflow = true;
    return negative ? -FIXED_MAX : FIXED_MAX;
  }
  const std::uint64_t n = static_cast<std::uint64_t>(p < 0 ? -std::int64_t{p} : p) << shift;
  const auto d = static_cast<std::uint64_t>(q < 0 ? -std::int64_t{q} : q);
  std::uint64_t f = n / d;
  const std::uint64_t r = n % d;
  if (2 * r + 1 > d) ++f;  // exact halves round away from zero
  if (f > static_cast<std::uint64_t>(FIXED_MAX)) {
    arithmetic.arith_overflow = true;
    return negative ? -FIXED_MAX : FIXED_MAX;
  }
  const auto result = static_cast<std::int32_t>(f);
  return negative ? -result : result;
}

// Floor division by a positive power of two, for any sign of v.
std::int64_t floor_div(std::int64_t v, std::int64_t d) {
  std::int64_t q = v / d;
  if (v % d != 0 && v < 0) --q;
  return q;
}

}  // namespace

std::int32_t clamp_to_fixed(std::int64_t v) {
  if (v > FIXED_MAX) {
    arithmetic.arith_overflow = true;
    return FIXED_MAX;
  }
  if (v < -FIXED_MAX) {
    arithmetic.arith_overflow = true;
    return -FIXED_MAX;
  }
  return static_cast<std::int32_t>(v);
}

std::int32_t mul_fraction(std::int32_t p, Fraction28 q) { return scaled_product(p, q, 28); }

std::int32_t mul_fixed(std::int32_t p, Fixed16 q) { return scaled_product(p, q, 16); }

Fraction28 div_to_fraction(std::int32_t p, std::int32_t q) { return scaled_quotient(p, q, 28); }

Fixed16 div_to_fixed(std::int32_t p, std::int32_t q) { return scaled_quotient(p, q, 16); }

int compare_products(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) {
  // Each product fits in 64 bits; their difference might not, so compare instead of subtracting.
  const std::int64_t ab = std::int64_t{a} * b;
  const std::int64_t cd = std::int64_t{c} * d;
  return (ab > cd) - (ab < cd);
}

std::int32_t checked_add(std::int32_t x, std::int32_t y) {
  return clamp_to_fixed(std::int64_t{x} + y);
}

Fixed16 decimal_digits_to_fixed(std::span<const std::uint8_t> digits) {
  // Accumulate 2^17 times the fraction from the last digit up; every step truncates, which
  // amounts to one truncation of the exact value, and the final halving rounds it.
  std::int32_t a = 0;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) a = (a + *it * (1 << 17)) / 10;
  return (a + 1) / 2;
}

std::string format_fixed(Fixed16 value) {
  std::string out;
  std::int64_t s = value;  // 64 bits, so that the most negative value can be negated
  if (s < 0) {
    out += '-';
    s = -s;
  }
  out += std::to_string(s / FIXED_ONE);
  s = 10 * (s % FIXED_ONE) + 5;
  if (s != 5) {
    out += '.';
    std::int64_t delta = 10;
    do {
      if (delta > FIXED_ONE) s += 32768 - delta / 2;  // round the last digit
      out += static_cast<char>('0' + s / FIXED_ONE);
      s = 10 * (s % FIXED_ONE);
      delta *= 10;
    } while (s > delta);
  }
  return out;
}

Fixed16 fixed_from_decimal(std::string_view text, bool* enormous) {
  constexpr std::int32_t INTEGER_LIMIT = 4095;
  constexpr std::size_t FRACTION_DIGITS_KEPT = 17;
  auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t i = 0;
  std::int32_t n = 0;
  for (; i < text.size() && is_digit(text[i]); ++i) {
    if (n <= INTEGER_LIMIT) n = 10 * n + (text[i] - '0');  // later digits are read, not kept
  }
  std::int32_t f = 0;
  if (i + 1 < text.size() && text[i] == '.' && is_digit(text[i + 1])) {
    std::array<std::uint8_t, FRACTION_DIGITS_KEPT> digits{};
    std::size_t k = 0;
    for (++i; i < text.size() && is_digit(text[i]); ++i) {
      if (k < FRACTION_DIGITS_KEPT) digits[k++] = static_cast<std::uint8_t>(text[i] - '0');
    }
    f = decimal_digits_to_fixed(std::span<const std::uint8_t>(digits.data(), k));
    if (f == FIXED_ONE) {
      ++n;
      f = 0;
    }
  }
  const bool too_big = n > INTEGER_LIMIT;
  if (enormous != nullptr) *enormous = too_big;
  if (too_big) return F28_ONE - 1;
  return n * FIXED_ONE + f;
}

std::int32_t floor_fixed(Fixed16 v) {
  return static_cast<std::int32_t>(floor_div(v, FIXED_ONE));
}

std::int32_t round_fixed(Fixed16 v) {
  return static_cast<std::int32_t>(floor_div(std::int64_t{v} + 32768, FIXED_ONE));
}

Fixed16 fraction_to_fixed(Fraction28 f) {
  return static_cast<Fixed16>(floor_div(std::int64_t{f} + 2048, 4096));
}

}  // namespace vl
