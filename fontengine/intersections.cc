#include "fontengine/intersections.h"

#include <cstdlib>

#include "fontengine/curve_functions.h"
#include "fontengine/elementary_functions.h"
#include "fontengine/errors.h"
#include "fontengine/paths.h"
#include "fontengine/strings/capacities.h"

namespace vl {

IntersectionsState intersections;

void init_intersections() { intersections = IntersectionsState{}; }

namespace {

int64_t abs64(int64_t v) { return v < 0 ? -v : v; }

// Doubles the three coefficients until the largest reaches 2^27 (they start below 2^31 in
// magnitude and may need halving to fit the crossing search).
void normalize3(int64_t c[6]) {
  int64_t big = 0;
  for (int k = 0; k < 6; ++k) big = abs64(c[k]) > big ? abs64(c[k]) : big;
  if (big == 0) return;
  while (big >= F28_TWO) {
    big /= 2;
    for (int k = 0; k < 6; ++k) c[k] /= 2;
  }
  while (big < F28_HALF) {
    big *= 2;
    for (int k = 0; k < 6; ++k) c[k] *= 2;
  }
}

int32_t n32(int64_t v) { return static_cast<int32_t>(v); }

// a + t(b - a), as a - t(a - b).
int32_t toward(int32_t a, int32_t b, Fraction28 t) {
  return n32(int64_t{a} - mul_fraction(n32(int64_t{a} - b), t));
}

// The quadratic derivative x1, x2, x3 at t.
int32_t derivative_at(int32_t x1, int32_t x2, int32_t x3, Fraction28 t) {
  const int32_t a = toward(x1, x2, t);
  const int32_t b = toward(x2, x3, t);
  return toward(a, b, t);
}

}  // namespace

Fixed16 direction_time(Fixed16 x, Fixed16 y, Pointer h) {
  // Normalize the direction to a Fraction28 vector whose larger coordinate is +-1.
  if (std::abs(int64_t{x}) < std::abs(int64_t{y})) {
    x = div_to_fraction(x, y < 0 ? -y : y);
    y = y > 0 ? F28_ONE : -F28_ONE;
  } else if (x == 0) {
    return 0;
  } else {
    y = div_to_fraction(y, x < 0 ? -x : x);
    x = x > 0 ? F28_ONE : -F28_ONE;
  }
  int64_t n = 0;
  Angle20 phi = 0;
  Pointer p = h;
  int32_t segments = 0;
  for (;;) {
    if (out_type(p) == KNOT_ENDPOINT) return NO_TIME;
    const Pointer q = link(p);
    if (++segments > MAX_TIMED_SEGMENTS) stop_capacity(msg::CAP_PATH_SIZE, MAX_TIMED_SEGMENTS);
    int64_t c[6] = {int64_t{out_x(p)} - knot_x(p), int64_t{in_x(q)} - out_x(p), int64_t{knot_x(q)} - in_x(q),
                    int64_t{out_y(p)} - knot_y(p), int64_t{in_y(q)} - out_y(p), int64_t{knot_y(q)} - in_y(q)};
    if (c[0] == 0 && c[1] == 0 && c[2] == 0 && c[3] == 0 && c[4] == 0 && c[5] == 0) return n32(n);
    normalize3(c);
    // Rotate so that the wanted direction is due east.
    int32_t xs[3], ys[3];
    for (int i = 0; i < 3; ++i) {
      const int32_t xi = n32(c[i]), yi = n32(c[i + 3]);
      xs[i] = n32(int64_t{mul_fraction(xi, x)} + mul_fraction(yi, y));
      ys[i] = n32(int64_t{mul_fraction(yi, x)} - mul_fraction(xi, y));
    }
    int32_t x1 = xs[0], x2 = xs[1], x3 = xs[2], y1 = ys[0], y2 = ys[1], y3 = ys[2];
    if (y1 == 0 && x1 >= 0) return n32(n);
    if (n > 0) {
      // At a knot: the direction may be passed at the corner.
      const Angle20 theta = angle_of(x1, y1);
      if (theta >= 0 && phi <= 0 && int64_t{phi} >= int64_t{theta} - DEG_180) return n32(n);
      if (theta <= 0 && phi >= 0 && int64_t{phi} <= int64_t{theta} + DEG_180) return n32(n);
      if (p == h) return NO_TIME;
    }
    if (x3 != 0 || y3 != 0) phi = angle_of(x3, y3);
    Fraction28 t = NO_CROSSING;
    bool found = false;
    if (!(x1 < 0 && x2 < 0 && x3 < 0)) {
      if (compare_products(y1, y3, y2, y2) == 0) {
        // The y derivative is a perfect square: it touches zero without crossing.
        if (compare_products(y1, y2, 0, 0) < 0) {
          t = div_to_fraction(y1, n32(int64_t{y1} - y2));
          found = derivative_at(x1, x2, x3, t) >= 0;
        } else if (y3 == 0) {
          if (y1 == 0) {
            t = first_crossing(n32(-int64_t{x1}), n32(-int64_t{x2}), n32(-int64_t{x3}));
            found = t <= F28_ONE;
          } else if (x3 >= 0) {
            t = F28_ONE;
            found = true;
          }
        }
      } else {
        if (y1 <= 0) {
          if (y1 < 0) {
            y1 = -y1;
            y2 = -y2;
            y3 = -y3;
          } else if (y2 > 0) {
            y2 = -y2;
            y3 = -y3;
          }
        }
        t = first_crossing(y1, y2, y3);
        if (t <= F28_ONE) {
          if (derivative_at(x1, x2, x3, t) >= 0) {
            found = true;
          } else {
            // The part after t may cross back.
            const int32_t y2t = toward(y2, y3, t);
            const int32_t yy2 = y2t < 0 ? y2t : 0;
            const Fraction28 tt = first_crossing(0, n32(-int64_t{yy2}), n32(-int64_t{y3}));
            if (tt <= F28_ONE) {
              const int32_t xa = toward(x1, x2, t), xb = toward(x2, x3, t);
              const int32_t xx1 = toward(xa, xb, t);
              if (derivative_at(xx1, xb, x3, tt) >= 0) {
                t = n32(int64_t{t} - mul_fraction(n32(int64_t{t} - F28_ONE), tt));
                found = true;
              }
            }
          }
        }
      }
    }
    if (found) return n32(n + (int64_t{t} + 2048) / 4096);
    n += FIXED_ONE;
    p = q;
  }
}

namespace {

// The bounds of a part with differences d1, d2, d3.
AxisBounds bounds_of(int64_t d1, int64_t d2, int64_t d3) {
  AxisBounds b{d1, d2, d3, 0, 0};
  const int64_t sums[3] = {d1, d1 + d2, d1 + d2 + d3};
  for (int64_t s : sums) {
    if (s < b.lo) b.lo = s;
    if (s > b.hi) b.hi = s;
  }
  return b;
}

int64_t half_sum(int64_t a, int64_t b) { return (a + b) / 2; }

// Halves a part (de Casteljau on the differences, at double scale) into its two halves.
void halve(const AxisBounds& a, AxisBounds& first, AxisBounds& second) {
  const int64_t l1 = a.d1;
  const int64_t r3 = a.d3;
  const int64_t l2 = half_sum(a.d1, a.d2);
  const int64_t r2 = half_sum(a.d2, a.d3);
  const int64_t l3 = half_sum(l2, r2);
  first = bounds_of(l1, l2, l3);
  second = bounds_of(l3, r2, r3);
}

// The current part of each segment: at the top of the stack, the half the paths choose.
const AxisBounds& part(int seg, int axis) {
  IntersectionsState& s = intersections;
  const int32_t path = seg == 0 ? s.path_t : s.path_tt;
  return s.stack[s.depth].half[seg][path & 1][axis];
}

// Finds the first meeting of segments p -> link(p) and pp -> link(pp); path_t = 0 when there
// is none, else hit_t and hit_tt are the times in [1.0, 2.0).
void segment_intersection(Pointer p, Pointer pp) {
  IntersectionsState& s = intersections;
  const Pointer q = link(p);
  const Pointer qq = link(pp);
  int64_t d[2][2][3] = {
      {{int64_t{out_x(p)} - knot_x(p), int64_t{in_x(q)} - out_x(p), int64_t{knot_x(q)} - in_x(q)},
       {int64_t{out_y(p)} - knot_y(p), int64_t{in_y(q)} - out_y(p), int64_t{knot_y(q)} - in_y(q)}},
      {{int64_t{out_x(pp)} - knot_x(pp), int64_t{in_x(qq)} - out_x(pp), int64_t{knot_x(qq)} - in_x(qq)},
       {int64_t{out_y(pp)} - knot_y(pp), int64_t{in_y(qq)} - out_y(pp), int64_t{knot_y(qq)} - in_y(qq)}}};
  int64_t dx = int64_t{knot_x(p)} - knot_x(pp);
  int64_t dy = int64_t{knot_y(p)} - knot_y(pp);
  // The whole problem is scaled down together until every difference and sum is small.
  auto too_big = [&] {
    for (auto& seg : d)
      for (auto& ax : seg) {
        if (abs64(ax[0]) + abs64(ax[1]) + abs64(ax[2]) >= F28_ONE) return true;
      }
    return abs64(dx) >= F28_ONE || abs64(dy) >= F28_ONE;
  };
  while (too_big()) {
    for (auto& seg : d)
      for (auto& ax : seg)
        for (int64_t& v : ax) v /= 2;
    dx /= 2;
    dy /= 2;
  }
  s.patience = INTERSECTION_PATIENCE;
  s.level_mask = 2;
  s.depth = 0;
  // Level 0 holds the whole segments as the "first half" of each.
  for (int seg = 0; seg < 2; ++seg)
    for (int ax = 0; ax < 2; ++ax) {
      s.stack[0].half[seg][1][ax] = bounds_of(d[seg][ax][0], d[seg][ax][1], d[seg][ax][2]);
      s.stack[0].half[seg][0][ax] = s.stack[0].half[seg][1][ax];
    }
  s.start_dx = dx;
  s.start_dy = dy;
  s.tolerance = 0;
  s.tol_accum = 0;
  s.path_t = 1;
  s.path_tt = 1;
  for (;;) {
    const AxisBounds& px = part(0, 0);
    const AxisBounds& py = part(0, 1);
    const AxisBounds& qx = part(1, 0);
    const AxisBounds& qy = part(1, 1);
    const bool overlap = s.start_dx - s.tolerance <= qx.hi - px.lo && s.start_dx + s.tolerance >= qx.lo - px.hi &&
                         s.start_dy - s.tolerance <= qy.hi - py.lo && s.start_dy + s.tolerance >= qy.lo - py.hi;
    if (overlap) {
      if (s.path_t >= s.level_mask) {
        if (s.level_mask == (int32_t{1} << INTERSECTION_LEVELS)) {
          s.hit_t = (s.path_t + 1) / 2;
          s.hit_tt = (s.path_tt + 1) / 2;
          return;
        }
        s.level_mask *= 2;
        s.best_t = s.path_t;
        s.best_tt = s.path_tt;
      }
      // Halve both current parts onto a new level, and go on with the first halves.
      IntersectionLevel& up = s.stack[s.depth + 1];
      for (int ax = 0; ax < 2; ++ax) {
        halve(part(0, ax), up.half[0][0][ax], up.half[0][1][ax]);
        halve(part(1, ax), up.half[1][0][ax], up.half[1][1][ax]);
      }
      IntersectionLevel& here = s.stack[s.depth];
      here.start_dx = s.start_dx;
      here.start_dy = s.start_dy;
      here.tolerance = s.tolerance;
      ++s.depth;
      s.path_t *= 2;
      s.path_tt *= 2;
      s.start_dx *= 2;
      s.start_dy *= 2;
      s.tolerance = 2 * (s.tolerance - s.tol_accum + s.tol_increment);
      s.tol_accum += s.tol_increment;
      continue;
    }
    if (s.patience == 0) {
      int64_t t = s.best_t, tt = s.best_tt;
      while (t < FIXED_ONE) {
        t *= 2;
        tt *= 2;
      }
      s.hit_t = n32(t);
      s.hit_tt = n32(tt);
      s.path_t = 1;
      return;
    }
    --s.patience;
    // The next pair of halves: first/first, first/second, second/first, second/second.
    for (;;) {
      if (s.depth == 0) {
        s.path_t = 0;
        return;
      }
      const IntersectionLevel& lv = s.stack[s.depth];
      if ((s.path_tt & 1) == 0) {
        // Second half of the second segment: its start moves by the first half's span.
        const AxisBounds& fx = lv.half[1][0][0];
        const AxisBounds& fy = lv.half[1][0][1];
        s.path_tt += 1;
        s.start_dx -= fx.d1 + fx.d2 + fx.d3;
        s.start_dy -= fy.d1 + fy.d2 + fy.d3;
        break;
      }
      if ((s.path_t & 1) == 0) {
        const AxisBounds& fx = lv.half[0][0][0];
        const AxisBounds& fy = lv.half[0][0][1];
        const AxisBounds& gx = lv.half[1][0][0];
        const AxisBounds& gy = lv.half[1][0][1];
        s.path_t += 1;
        s.path_tt -= 1;
        s.start_dx += fx.d1 + fx.d2 + fx.d3 + gx.d1 + gx.d2 + gx.d3;
        s.start_dy += fy.d1 + fy.d2 + fy.d3 + gy.d1 + gy.d2 + gy.d3;
        break;
      }
      // Both second halves tried: back to the level above.
      --s.depth;
      s.path_t /= 2;
      s.path_tt /= 2;
      s.tol_accum -= s.tol_increment;
      s.start_dx = s.stack[s.depth].start_dx;
      s.start_dy = s.stack[s.depth].start_dy;
      s.tolerance = s.stack[s.depth].tolerance;
    }
  }
}

}  // namespace

void intersection_times(Pointer h, Pointer hh) {
  IntersectionsState& s = intersections;
  for (Pointer k : {h, hh}) {
    if (out_type(k) == KNOT_ENDPOINT && link(k) == k) {
      set_out_x(k, knot_x(k));
      set_out_y(k, knot_y(k));
      set_in_x(k, knot_x(k));
      set_in_y(k, knot_y(k));
      set_out_type(k, KNOT_EXPLICIT);
      set_in_type(k, KNOT_EXPLICIT);
    }
  }
  for (int64_t inc : {int64_t{0}, int64_t{3}}) {
    s.tol_increment = inc;
    int64_t n = -FIXED_ONE;
    int32_t segs = 0;
    Pointer p = h;
    do {
      if (out_type(p) == KNOT_ENDPOINT) break;
      if (++segs > MAX_TIMED_SEGMENTS) stop_capacity(msg::CAP_PATH_SIZE, MAX_TIMED_SEGMENTS);
      int64_t nn = -FIXED_ONE;
      int32_t segs2 = 0;
      Pointer pp = hh;
      do {
        if (out_type(pp) == KNOT_ENDPOINT) break;
        if (++segs2 > MAX_TIMED_SEGMENTS) stop_capacity(msg::CAP_PATH_SIZE, MAX_TIMED_SEGMENTS);
        segment_intersection(p, pp);
        if (s.path_t > 0) {
          s.hit_t = n32(s.hit_t + n);
          s.hit_tt = n32(s.hit_tt + nn);
          return;
        }
        nn += FIXED_ONE;
        pp = link(pp);
      } while (pp != hh);
      n += FIXED_ONE;
      p = link(p);
    } while (p != h);
  }
  s.hit_t = NO_TIME;
  s.hit_tt = NO_TIME;
}

}  // namespace vl
