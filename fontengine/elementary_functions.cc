#include "fontengine/elementary_functions.h"

#include <utility>

namespace vl {

ElementaryFunctionsState elementary_functions;

void init_elementary_functions() { elementary_functions = ElementaryFunctionsState{}; }

namespace {

std::int64_t magnitude(std::int32_t v) { return v < 0 ? -std::int64_t{v} : v; }

}  // namespace

Fixed16 fixed_sqrt(Fixed16 x) {
  if (x == 0) return 0;
  if (x < 0) {
    raise_arith_error(ArithError::SQRT_OF_NEGATIVE, x);
    return 0;
  }
  // Normalize x into [2^29, 2^31) by factors of 4, then develop the root two bits of x per
  // round, keeping q = 2 * (the root so far) and y the scaled remainder.
  int k = 23;
  std::int32_t q = 2;
  while (x < F28_TWO) {
    --k;
    x *= 4;
  }
  std::int32_t y = 0;
  if (x >= F28_FOUR) {
    x -= F28_FOUR;
    y = 1;
  }
  do {
    x *= 2;
    y *= 2;
    if (x >= F28_FOUR) {
      x -= F28_FOUR;
      ++y;
    }
    x *= 2;
    y = 2 * y - q;
    q *= 2;
    if (x >= F28_FOUR) {
      x -= F28_FOUR;
      ++y;
    }
    if (y > q) {
      y -= q;
      q += 2;
    } else if (y <= 0) {
      q -= 2;
      y += q;
    }
    --k;
  } while (k != 0);
  return q / 2;
}

std::int32_t hypot_add(std::int32_t a0, std::int32_t b0) {
  std::int64_t a = magnitude(a0);
  std::int64_t b = magnitude(b0);
  if (a < b) std::swap(a, b);
  if (b == 0) return clamp_to_fixed(a);  // exact; only the magnitude 2^31 does not fit
  const bool big = a >= F28_TWO;
  if (big) {  // keep 2a within 32 bits
    a /= 4;
    b /= 4;
  }
  auto s = static_cast<std::int32_t>(a);
  auto t = static_cast<std::int32_t>(b);
  // Each round multiplies s by 1 + 2r and t by r with r = (t/s)^2 / (4 + (t/s)^2), which keeps
  // s^2 + t^2 unchanged while t shrinks cubically.
  for (;;) {
    Fraction28 r = div_to_fraction(t, s);
    r = mul_fraction(r, r);
    if (r == 0) break;
    r = div_to_fraction(r, F28_FOUR + r);
    s += mul_fraction(2 * s, r);
    t = mul_fraction(t, r);
  }
  if (big) {
    if (s < F28_TWO) return 4 * s;
    arithmetic.arith_overflow = true;
    return FIXED_MAX;
  }
  return s;
}

std::int32_t hypot_sub(std::int32_t a0, std::int32_t b0) {
  std::int64_t a = magnitude(a0);
  std::int64_t b = magnitude(b0);
  if (a == b) return 0;
  if (a < b) {
    raise_arith_error(ArithError::PYTHAGOREAN_SUBTRACTION, a0, b0);
    return 0;
  }
  if (b == 0) return clamp_to_fixed(a);  // exact; only the magnitude 2^31 does not fit
  // Keep 2a within 32 bits; the magnitude 2^31 of the most negative operand takes two halvings.
  int halvings = 0;
  while (a >= F28_FOUR) {
    a /= 2;
    b /= 2;
    ++halvings;
  }
  auto s = static_cast<std::int32_t>(a);
  auto t = static_cast<std::int32_t>(b);
  // As in hypot_add, with the factors 1 - 2r and r, r = (t/s)^2 / (4 - (t/s)^2).
  for (;;) {
    Fraction28 r = div_to_fraction(t, s);
    r = mul_fraction(r, r);
    if (r == 0) break;
    r = div_to_fraction(r, F28_FOUR - r);
    s -= mul_fraction(2 * s, r);
    t = mul_fraction(t, r);
  }
  return clamp_to_fixed(std::int64_t{s} << halvings);
}

Fixed16 fixed_log(Fixed16 x) {
  if (x <= 0) {
    raise_arith_error(ArithError::LOG_OF_NONPOSITIVE, x);
    return 0;
  }
  // Scale x up into [2^30, 2^31): y accumulates 2^27 * ln(x / 2^16), starting from
  // 14 * 2^27 * ln 2, and z (in units of 2^-16) the fractions the integer steps leave out.
  std::int32_t y = 1302456860;
  std::int32_t z = 6581195;
  while (x < F28_FOUR) {
    x *= 2;
    y -= 93032639;
    z -= 48782;
  }
  y += z / 65536;
  // Now x is 2^30 times a number in [1, 2); divide it down to 1 by factors 1 - 2^-k.
  int k = 2;
  while (x > F28_FOUR + 4) {
    z = (x - 1) / POW2[k] + 1;  // the ceiling of x / 2^k
    while (x < F28_FOUR + z) {
      z = (z + 1) / 2;
      ++k;
    }
    y += LOG_TABLE[k];
    x -= z;
  }
  return y / 8;
}

Fixed16 fixed_exp(Fixed16 x) {
  constexpr std::int32_t LARGEST_ARGUMENT = 174436200;   // 2^24 * ln((2^31 - 1) / 2^16)
  constexpr std::int32_t SMALLEST_ARGUMENT = -197694359;  // 2^24 * ln(2^-17), rounded up
  constexpr std::int32_t SCALED_ARGUMENT_LIMIT = 127919879;
  if (x > LARGEST_ARGUMENT) {
    arithmetic.arith_overflow = true;
    return FIXED_MAX;
  }
  if (x < SMALLEST_ARGUMENT) return 0;
  // y starts at a known value and is multiplied by exp(-z / 2^27) through factors 1 - 2^-k.
  std::int32_t y;
  std::int32_t z;
  if (x <= 0) {
    z = -8 * x;
    y = 1 << 20;
  } else {
    y = FIXED_MAX;
    z = x <= SCALED_ARGUMENT_LIMIT ? 1023359037 - 8 * x : 8 * (LARGEST_ARGUMENT - x);
  }
  for (int k = 1; z > 0; ++k) {
    while (z >= LOG_TABLE[k]) {
      z -= LOG_TABLE[k];
      y = y - 1 - (y - POW2[k - 1]) / POW2[k];
    }
  }
  if (x <= SCALED_ARGUMENT_LIMIT) return static_cast<Fixed16>((std::int64_t{y} + 8) / 16);
  return y;
}

Angle20 angle_of(std::int32_t x0, std::int32_t y0) {
  // Reduce to the first octant (0 <= y <= x), remembering the reflections in the octant code.
  std::int64_t x = x0;
  std::int64_t y = y0;
  int octant = 1;
  if (x < 0) {
    x = -x;
    octant += 1;
  }
  if (y < 0) {
    y = -y;
    octant += 2;
  }
  if (x < y) {
    std::swap(x, y);
    octant += 4;
  }
  if (x == 0) {
    raise_arith_error(ArithError::UNDEFINED_ANGLE, x0, y0);
    return 0;
  }
  while (x >= F28_TWO) {
    x /= 2;
    y /= 2;
  }
  // Rotate (x, y) clockwise by arctan(2^-k) whenever y is still above the axis, summing the
  // angles; the rotations stretch x, which the first 15 rounds account for in x itself.
  std::int64_t z = 0;
  if (y > 0) {
    while (x < F28_ONE) {
      x *= 2;
      y *= 2;
    }
    int k = 0;
    do {
      y *= 2;
      ++k;
      if (y > x) {
        z += ATAN_TABLE[k];
        const std::int64_t t = x;
        x += y / POW2[2 * k];
        y -= t;
      }
    } while (k != 15);
    do {
      y *= 2;
      ++k;
      if (y > x) {
        z += ATAN_TABLE[k];
        y -= x;
      }
    } while (k != 26);
  }
  const auto a = static_cast<Angle20>(z);
  switch (octant) {
    case 1: return a;
    case 2: return DEG_180 - a;
    case 3: return -a;
    case 4: return a - DEG_180;
    case 5: return DEG_90 - a;
    case 6: return DEG_90 + a;
    case 7: return a - DEG_90;
    default: return -a - DEG_90;  // octant 8
  }
}

void sin_cos_of(Angle20 z) {
  z %= DEG_360;
  if (z < 0) z += DEG_360;
  const int q = z / DEG_45;
  z %= DEG_45;
  if (q % 2 == 0) z = DEG_45 - z;
  // Rotate (1, 1) clockwise by the angle z (in [0, 45] degrees) with the arctangent table.
  std::int32_t x = F28_ONE;
  std::int32_t y = F28_ONE;
  for (int k = 1; z > 0 && k < static_cast<int>(ATAN_TABLE.size()); ++k) {
    if (z >= ATAN_TABLE[k]) {
      z -= ATAN_TABLE[k];
      const std::int32_t t = x;
      x = t + y / POW2[k];
      y = y - t / POW2[k];
    }
  }
  if (y < 0) y = 0;
  switch (q) {
    case 0: break;
    case 1: std::swap(x, y); break;
    case 2: { const std::int32_t t = x; x = -y; y = t; } break;
    case 3: x = -x; break;
    case 4: x = -x; y = -y; break;
    case 5: { const std::int32_t t = x; x = -y; y = -t; } break;
    case 6: { const std::int32_t t = x; x = y; y = -t; } break;
    default: y = -y; break;  // q = 7
  }
  const std::int32_t r = hypot_add(x, y);
  elementary_functions.last_cos = div_to_fraction(x, r);
  elementary_functions.last_sin = div_to_fraction(y, r);
}

}  // namespace vl
