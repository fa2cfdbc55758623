// The choice of control points: directions at the knots from the mock-curvature equations of
// each stretch between breakpoints, then control points from the directions and tensions.
#include "fontengine/curve_functions.h"
#include "fontengine/elementary_functions.h"
#include "fontengine/errors.h"
#include "fontengine/input_stack.h"
#include "fontengine/internals.h"
#include "fontengine/paths.h"
#include "fontengine/strings/capacities.h"
#include "fontengine/strings/control_points.h"
#include "fontengine/print.h"

namespace vl {

namespace {

// Work arrays, indexed by the knot number along a stretch.
int32_t seg_dx[PATH_SIZE + 1];
int32_t seg_dy[PATH_SIZE + 1];
int32_t seg_len[PATH_SIZE + 1];
Angle20 turn[PATH_SIZE + 2];
Angle20 dir_angle[PATH_SIZE + 1];
Fraction28 coef_u[PATH_SIZE + 1];
Angle20 coef_v[PATH_SIZE + 1];
Fraction28 coef_w[PATH_SIZE + 1];
Fraction28 sin_start, cos_start, sin_end, cos_end;

// Sums, differences and small multiples of legal values can leave 32 bits: they are formed in
// 64 bits and saturate, setting the overflow flag that the caller reports.
int32_t sat(int64_t v) { return clamp_to_fixed(v); }
int32_t magnitude(int32_t v) { return sat(v < 0 ? -static_cast<int64_t>(v) : v); }

// Into (-180, 180] degrees (a magnitude above 180 moves by one turn).
Angle20 reduce_angle(int64_t a) {
  if (a > DEG_180) {
    a -= DEG_360;
  } else if (a < -DEG_180) {
    a += DEG_360;
  }
  return sat(a);
}

// The ratio for a curl at an open end with tensions ta (at the end) and tb.
Fraction28 curl_end_ratio(Fixed16 gamma, Fixed16 ta, Fixed16 tb) {
  const Fraction28 alpha = div_to_fraction(FIXED_ONE, ta);
  int32_t beta = div_to_fraction(FIXED_ONE, tb);
  int32_t denom;
  if (alpha <= beta) {
    Fraction28 ff = div_to_fraction(alpha, beta);
    ff = mul_fraction(ff, ff);
    gamma = mul_fraction(gamma, ff);
    beta /= 4096;   // Fraction28 to Fixed16
    denom = sat(int64_t{mul_fraction(gamma, alpha)} + 3 * FIXED_ONE - beta);
  } else {
    Fraction28 ff = div_to_fraction(beta, alpha);
    ff = mul_fraction(ff, ff);
    beta = mul_fraction(beta, ff) / 4096;
    denom = sat(int64_t{mul_fraction(gamma, alpha)} + ff / 1365 - beta);
  }
  const int32_t num = sat(int64_t{mul_fraction(gamma, F28_THREE - alpha)} + beta);
  if (int64_t{num} >= 4 * int64_t{denom}) return F28_FOUR;
  return div_to_fraction(num, denom);
}

// The ratio of a curl c at an end whose two tensions are both 1: (2c + 1) / (c + 2).
Fraction28 unit_curl_ratio(Fixed16 c) {
  return div_to_fraction(sat(2 * int64_t{c} + FIXED_ONE), sat(int64_t{c} + 2 * FIXED_ONE));
}

// Control points of the segment from p to q (the k-th of the stretch) from the sines and
// cosines of its end angles.
void place_controls(Pointer p, Pointer q, int k) {
  const Fixed16 rt = magnitude(out_tension(p));
  const Fixed16 lt = magnitude(in_tension(q));
  Fraction28 rr = curve_velocity(sin_start, cos_start, sin_end, cos_end, rt);
  Fraction28 ss = curve_velocity(sin_end, cos_end, sin_start, cos_start, lt);
  if (out_tension(p) < 0 || in_tension(q) < 0) {
    // A minimum tension keeps the control points inside the triangle of the chord and the
    // two directions, when the directions turn the same way.
    if ((sin_start >= 0 && sin_end >= 0) || (sin_start <= 0 && sin_end <= 0)) {
      const Fraction28 abs_st = magnitude(sin_start), abs_sf = magnitude(sin_end);
      Fraction28 sine = sat(int64_t{mul_fraction(abs_st, cos_end)} + mul_fraction(abs_sf, cos_start));
      if (sine > 0) {
        sine = mul_fraction(sine, F28_ONE + FIXED_ONE);
        if (out_tension(p) < 0 && compare_products(abs_sf, F28_ONE, rr, sine) < 0)
          rr = div_to_fraction(abs_sf, sine);
        if (in_tension(q) < 0 && compare_products(abs_st, F28_ONE, ss, sine) < 0)
          ss = div_to_fraction(abs_st, sine);
      }
    }
  }
  const int32_t dx = seg_dx[k], dy = seg_dy[k];
  const int32_t ox = sat(int64_t{mul_fraction(dx, cos_start)} - mul_fraction(dy, sin_start));
  const int32_t oy = sat(int64_t{mul_fraction(dy, cos_start)} + mul_fraction(dx, sin_start));
  const int32_t ix = sat(int64_t{mul_fraction(dx, cos_end)} + mul_fraction(dy, sin_end));
  const int32_t iy = sat(int64_t{mul_fraction(dy, cos_end)} - mul_fraction(dx, sin_end));
  set_out_x(p, sat(int64_t{knot_x(p)} + mul_fraction(ox, rr)));
  set_out_y(p, sat(int64_t{knot_y(p)} + mul_fraction(oy, rr)));
  set_in_x(q, sat(int64_t{knot_x(q)} - mul_fraction(ix, ss)));
  set_in_y(q, sat(int64_t{knot_y(q)} - mul_fraction(iy, ss)));
  set_out_type(p, KNOT_EXPLICIT);
  set_in_type(q, KNOT_EXPLICIT);
}

// One third of a chord coordinate, rounded away from zero, for a straight segment.
int32_t third(int32_t d) { return static_cast<int32_t>(d >= 0 ? (int64_t{d} + 1) / 3 : (int64_t{d} - 1) / 3); }

// A segment with a curl at both ends is straight.
void straight_segment(Pointer s, Pointer t) {
  set_out_type(s, KNOT_EXPLICIT);
  set_in_type(t, KNOT_EXPLICIT);
  const Fixed16 lt = magnitude(in_tension(t));
  const Fixed16 rt = magnitude(out_tension(s));
  const int32_t dx = seg_dx[0], dy = seg_dy[0];
  if (rt == FIXED_ONE) {
    set_out_x(s, sat(int64_t{knot_x(s)} + third(dx)));
    set_out_y(s, sat(int64_t{knot_y(s)} + third(dy)));
  } else {
    const Fraction28 ff = div_to_fraction(FIXED_ONE, sat(3 * int64_t{rt}));
    set_out_x(s, sat(int64_t{knot_x(s)} + mul_fraction(dx, ff)));
    set_out_y(s, sat(int64_t{knot_y(s)} + mul_fraction(dy, ff)));
  }
  if (lt == FIXED_ONE) {
    set_in_x(t, sat(int64_t{knot_x(t)} - third(dx)));
    set_in_y(t, sat(int64_t{knot_y(t)} - third(dy)));
  } else {
    const Fraction28 ff = div_to_fraction(FIXED_ONE, sat(3 * int64_t{lt}));
    set_in_x(t, sat(int64_t{knot_x(t)} - mul_fraction(dx, ff)));
    set_in_y(t, sat(int64_t{knot_y(t)} - mul_fraction(dy, ff)));
  }
}

// The coefficients a (or b) and the length factor for one side's tension t of a knot pair.
void tension_terms(Fixed16 t, int32_t len, Fraction28& coef, int32_t& length_term) {
  if (t == FIXED_ONE) {
    coef = F28_HALF;
    length_term = sat(2 * int64_t{len});
  } else {
    coef = div_to_fraction(FIXED_ONE, sat(3 * int64_t{t} - FIXED_ONE));
    length_term = mul_fraction(len, sat(int64_t{F28_THREE} - div_to_fraction(FIXED_ONE, t)));
  }
}

// Solves the stretch from p to q (n segments) for its directions and places its controls.
void solve_segment_angles(Pointer p, Pointer q, int n) {
  Pointer r = NULL_POINTER, s = p;
  int k = 0;
  for (;;) {
    const Pointer t = link(s);
    if (k == 0) {
      switch (out_type(s)) {
        case KNOT_GIVEN:
          if (in_type(t) == KNOT_GIVEN) {
            const Angle20 a = angle_of(seg_dx[0], seg_dy[0]);
            sin_cos_of(sat(int64_t{out_x(p)} - a));
            cos_start = elementary_functions.last_cos;
            sin_start = elementary_functions.last_sin;
            sin_cos_of(sat(int64_t{in_x(q)} - a));
            cos_end = elementary_functions.last_cos;
            sin_end = -elementary_functions.last_sin;
            place_controls(p, q, 0);
            return;
          }
          coef_v[0] = reduce_angle(int64_t{out_x(s)} - angle_of(seg_dx[0], seg_dy[0]));
          coef_u[0] = 0;
          coef_w[0] = 0;
          break;
        case KNOT_CURL:
          if (in_type(t) == KNOT_CURL) {
            straight_segment(s, t);
            return;
          } else {
            const Fixed16 c = out_curl(s);
            const Fixed16 rt = magnitude(out_tension(s)), lt = magnitude(in_tension(t));
            coef_u[0] = rt == FIXED_ONE && lt == FIXED_ONE ? unit_curl_ratio(c)
                                                            : curl_end_ratio(c, rt, lt);
            coef_v[0] = -mul_fraction(turn[1], coef_u[0]);
            coef_w[0] = 0;
          }
          break;
        case KNOT_OPEN:   // the artificial breakpoint of an unbroken cycle
          coef_u[0] = 0;
          coef_v[0] = 0;
          coef_w[0] = F28_ONE;
          break;
        default:
          break;
      }
    } else if (in_type(s) == KNOT_OPEN || in_type(s) == KNOT_CYCLE_MARK) {
      // Equal mock curvatures on both sides of knot k.
      Fraction28 aa, bb;
      int32_t dd, ee;
      tension_terms(magnitude(out_tension(r)), seg_len[k], aa, dd);
      tension_terms(magnitude(in_tension(t)), seg_len[k - 1], bb, ee);
      const Fraction28 cc = sat(int64_t{F28_ONE} - mul_fraction(coef_u[k - 1], aa));
      dd = mul_fraction(dd, cc);
      const Fixed16 lt = magnitude(in_tension(s)), rt = magnitude(out_tension(s));
      if (lt < rt) {
        const Fraction28 f = div_to_fraction(lt, rt);
        dd = mul_fraction(dd, mul_fraction(f, f));
      } else if (lt > rt) {
        const Fraction28 f = div_to_fraction(rt, lt);
        ee = mul_fraction(ee, mul_fraction(f, f));
      }
      Fraction28 ff = div_to_fraction(ee, sat(int64_t{ee} + dd));
      coef_u[k] = mul_fraction(ff, bb);
      int64_t acc = -int64_t{mul_fraction(turn[k + 1], coef_u[k])};
      if (out_type(r) == KNOT_CURL) {
        coef_w[k] = 0;
        coef_v[k] = sat(acc - mul_fraction(turn[1], sat(int64_t{F28_ONE} - ff)));
      } else {
        ff = div_to_fraction(sat(int64_t{F28_ONE} - ff), cc);
        acc -= mul_fraction(turn[k], ff);
        ff = mul_fraction(ff, aa);
        coef_v[k] = sat(acc - mul_fraction(coef_v[k - 1], ff));
        coef_w[k] = coef_w[k - 1] == 0 ? 0 : -mul_fraction(coef_w[k - 1], ff);
      }
      if (in_type(s) == KNOT_CYCLE_MARK) {
        // The cycle closes: theta_n = theta_0. The walk back wraps from 1 to n, never
        // using index 0, whose coefficients belong to the artificial start.
        int32_t a = 0;
        int32_t b = F28_ONE;
        do {
          --k;
          if (k == 0) k = n;
          a = sat(int64_t{coef_v[k]} - mul_fraction(a, coef_u[k]));
          b = sat(int64_t{coef_w[k]} - mul_fraction(b, coef_u[k]));
        } while (k != n);
        a = div_to_fraction(a, sat(int64_t{F28_ONE} - b));
        dir_angle[n] = a;
        coef_v[0] = a;
        for (int j = 1; j < n; ++j) coef_v[j] = sat(int64_t{coef_v[j]} + mul_fraction(a, coef_w[j]));
        break;
      }
    } else if (in_type(s) == KNOT_CURL) {
      const Fixed16 c = in_curl(s);
      const Fixed16 lt = magnitude(in_tension(s)), rt = magnitude(out_tension(r));
      const Fraction28 ff = lt == FIXED_ONE && rt == FIXED_ONE ? unit_curl_ratio(c)
                                                                : curl_end_ratio(c, lt, rt);
      dir_angle[n] = -div_to_fraction(mul_fraction(coef_v[n - 1], ff),
                                      sat(int64_t{F28_ONE} - mul_fraction(ff, coef_u[n - 1])));
      break;
    } else if (in_type(s) == KNOT_GIVEN) {
      dir_angle[n] = reduce_angle(int64_t{in_x(s)} - angle_of(seg_dx[n - 1], seg_dy[n - 1]));
      break;
    }
    r = s;
    s = t;
    ++k;
  }
  // Back substitution, then the control points of every segment of the stretch.
  for (int j = n - 1; j >= 0; --j)
    dir_angle[j] = sat(int64_t{coef_v[j]} - mul_fraction(dir_angle[j + 1], coef_u[j]));
  s = p;
  for (int j = 0; j < n; ++j) {
    const Pointer t = link(s);
    sin_cos_of(dir_angle[j]);
    sin_start = elementary_functions.last_sin;
    cos_start = elementary_functions.last_cos;
    sin_cos_of(sat(-int64_t{turn[j + 1]} - dir_angle[j + 1]));
    sin_end = elementary_functions.last_sin;
    cos_end = elementary_functions.last_cos;
    place_controls(s, t, j);
    s = t;
  }
}

// A curl of 1 or a given direction for an open side, from the vector (dx, dy).
void set_side_from_vector(Pointer p, bool in_side, int64_t dx, int64_t dy) {
  const int32_t x = sat(dx), y = sat(dy);
  if (x == 0 && y == 0) {
    if (in_side) {
      set_in_type(p, KNOT_CURL);
      set_in_curl(p, FIXED_ONE);
    } else {
      set_out_type(p, KNOT_CURL);
      set_out_curl(p, FIXED_ONE);
    }
  } else if (in_side) {
    set_in_type(p, KNOT_GIVEN);
    set_in_x(p, angle_of(x, y));
  } else {
    set_out_type(p, KNOT_GIVEN);
    set_out_x(p, angle_of(x, y));
  }
}

}  // namespace

void choose_control_points(Pointer knots) {
  if (arithmetic.arith_overflow) report_arith_overflow();
  if (internal(INT_TRACE_CHOICES) > 0) trace_path(knots, msg::BEFORE_CHOICES, true);
  // Segments between knots at the same place become explicit and degenerate. Each side is set
  // from the value it has at that moment, which matters when p and q are one knot.
  Pointer p = knots;
  do {
    const Pointer q = link(p);
    if (knot_x(p) == knot_x(q) && knot_y(p) == knot_y(q) && out_type(p) > KNOT_EXPLICIT) {
      set_out_type(p, KNOT_EXPLICIT);
      if (in_type(p) == KNOT_OPEN) {
        set_in_type(p, KNOT_CURL);
        set_in_curl(p, FIXED_ONE);
      }
      set_in_type(q, KNOT_EXPLICIT);
      if (out_type(q) == KNOT_OPEN) {
        set_out_type(q, KNOT_CURL);
        set_out_curl(q, FIXED_ONE);
      }
      set_in_x(q, knot_x(p));
      set_out_x(p, in_x(q));
      set_in_y(q, knot_y(p));
      set_out_y(p, in_y(q));
    }
    p = q;
  } while (p != knots);
  // The first breakpoint; an unbroken cycle gets an artificial one.
  Pointer h = knots;
  for (;;) {
    if (in_type(h) != KNOT_OPEN || out_type(h) != KNOT_OPEN) break;
    h = link(h);
    if (h == knots) {
      set_in_type(h, KNOT_CYCLE_MARK);
      break;
    }
  }
  p = h;
  do {
    Pointer q = link(p);
    if (out_type(p) >= KNOT_GIVEN) {
      while (in_type(q) == KNOT_OPEN && out_type(q) == KNOT_OPEN) q = link(q);
      // Chords and turning angles of the stretch p .. q.
      int k = 0, n = PATH_SIZE;
      Pointer s = p;
      for (;;) {
        const Pointer t = link(s);
        seg_dx[k] = sat(int64_t{knot_x(t)} - knot_x(s));
        seg_dy[k] = sat(int64_t{knot_y(t)} - knot_y(s));
        seg_len[k] = hypot_add(seg_dx[k], seg_dy[k]);
        if (k > 0) {
          const Fraction28 sine = div_to_fraction(seg_dy[k - 1], seg_len[k - 1]);
          const Fraction28 cosine = div_to_fraction(seg_dx[k - 1], seg_len[k - 1]);
          turn[k] = angle_of(
              sat(int64_t{mul_fraction(seg_dx[k], cosine)} + mul_fraction(seg_dy[k], sine)),
              sat(int64_t{mul_fraction(seg_dy[k], cosine)} - mul_fraction(seg_dx[k], sine)));
        }
        ++k;
        if (k == PATH_SIZE) stop_capacity(msg::CAP_PATH_SIZE, PATH_SIZE);
        s = t;
        if (s == q) n = k;
        if (k >= n && in_type(s) != KNOT_CYCLE_MARK) break;
      }
      turn[k] = k == n ? 0 : turn[1];
      // Open sides at the breakpoints take their direction from the explicit neighbour.
      if (in_type(q) == KNOT_OPEN)
        set_side_from_vector(q, true, int64_t{out_x(q)} - knot_x(q), int64_t{out_y(q)} - knot_y(q));
      if (out_type(p) == KNOT_OPEN && in_type(p) == KNOT_EXPLICIT)
        set_side_from_vector(p, false, int64_t{knot_x(p)} - in_x(p), int64_t{knot_y(p)} - in_y(p));
      solve_segment_angles(p, q, n);
    }
    p = q;
  } while (p != h);
  if (internal(INT_TRACE_CHOICES) > 0) trace_path(knots, msg::AFTER_CHOICES, true);
  if (arithmetic.arith_overflow) {
    print_error_head(msg::NUMBER_TOO_BIG);
    set_help(help::NUMBER_TOO_BIG);
    put_get_error();
    arithmetic.arith_overflow = false;
  }
}

}  // namespace vl
