// Elementary functions of the font engine in fixed point: square root, Pythagorean sum and
// difference, logarithm and exponential, the angle of a vector, and sine and cosine.
//
// Domain errors (square root of a negative number, logarithm of a non-positive number,
// Pythagorean difference with the smaller operand first, angle of the zero vector) go to
// `raise_arith_error` (see arithmetic.h) and the routine returns 0.
#ifndef VL_FONTENGINE_ELEMENTARY_FUNCTIONS_H
#define VL_FONTENGINE_ELEMENTARY_FUNCTIONS_H

#include "fontengine/arithmetic.h"

namespace vl {

// Results of sin_cos_of.
struct ElementaryFunctionsState {
  Fraction28 last_cos = 0;  // the cosine of the last angle given to sin_cos_of
  Fraction28 last_sin = 0;  // and its sine
};
extern ElementaryFunctionsState elementary_functions;

void init_elementary_functions();

// The square root of a Fixed16, as a Fixed16.
Fixed16 fixed_sqrt(Fixed16 x);
// sqrt(a^2 + b^2); clamps to FIXED_MAX with `arithmetic.arith_overflow` when it does not fit.
std::int32_t hypot_add(std::int32_t a, std::int32_t b);
// sqrt(a^2 - b^2) for |a| >= |b|.
std::int32_t hypot_sub(std::int32_t a, std::int32_t b);
// 256 * ln(x / 65536) as a Fixed16, that is 2^24 times the natural logarithm of x.
Fixed16 fixed_log(Fixed16 x);
// 65536 * exp(x / 2^24): the inverse of fixed_log.
Fixed16 fixed_exp(Fixed16 x);
// The direction of the vector (x, y), in (-180, 180] degrees.
Angle20 angle_of(std::int32_t x, std::int32_t y);
// Sets last_cos and last_sin to the cosine and sine of z.
void sin_cos_of(Angle20 z);

}  // namespace vl

#endif  // VL_FONTENGINE_ELEMENTARY_FUNCTIONS_H
