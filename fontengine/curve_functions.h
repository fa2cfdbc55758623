// Fixed-point helpers of the curve code: the velocity used when choosing control points and the
// search for the first sign change of a quadratic Bernstein polynomial.
#ifndef VL_FONTENGINE_CURVE_FUNCTIONS_H
#define VL_FONTENGINE_CURVE_FUNCTIONS_H

#include "fontengine/arithmetic.h"

namespace vl {

// What first_crossing answers when the polynomial does not go negative on [0, 1].
inline constexpr Fraction28 NO_CROSSING = F28_ONE + 1;

// The velocity (a Fraction28, at most F28_FOUR) of a curve leaving at angle theta and arriving
// at angle phi: st, ct are the sine and cosine of theta, sf, cf those of phi, t is the tension.
Fraction28 curve_velocity(Fraction28 st, Fraction28 ct, Fraction28 sf, Fraction28 cf, Fixed16 t);

// The first t in [0, 1], to within 2^-28, at which a(1-t)^2 + 2b(1-t)t + ct^2 passes from
// positive to negative values: 0 when it starts negative or starts at 0 and falls, F28_ONE when
// it falls to exactly 0 at t = 1, and NO_CROSSING when it has no such point.
Fraction28 first_crossing(std::int32_t a, std::int32_t b, std::int32_t c);

}  // namespace vl

#endif  // VL_FONTENGINE_CURVE_FUNCTIONS_H
