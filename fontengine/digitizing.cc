#include "fontengine/digitizing.h"

#include <cassert>
#include <cstdint>
#include <cstdlib>

#include "fontengine/curve_functions.h"
#include "fontengine/edges.h"
#include "fontengine/elementary_functions.h"
#include "fontengine/errors.h"
#include "fontengine/input_stack.h"
#include "fontengine/internals.h"
#include "fontengine/paths.h"
#include "fontengine/print.h"
#include "fontengine/strings/digitizing.h"
#include "fontengine/strings/edges.h"

namespace vl {

DigitizingState digitizing;

void init_digitizing() { digitizing = DigitizingState{}; }

void to_octant_frame(int code, int32_t& x, int32_t& y) {
  const int32_t a = negates_x(code) ? -x : x;
  const int32_t b = negates_y(code) ? -y : y;
  if (exchanges(code)) {
    x = b - a;
    y = a;
  } else {
    x = a - b;
    y = b;
  }
}

void from_octant_frame(int code, int32_t& x, int32_t& y) {
  int32_t a, b;
  if (exchanges(code)) {
    a = y;
    b = x + y;
  } else {
    a = x + y;
    b = y;
  }
  x = negates_x(code) ? -a : a;
  y = negates_y(code) ? -b : b;
}

void change_octant(int32_t& x, int32_t& y, int from, int to) {
  if (negates_x(from) != negates_x(to)) x = -x;
  if (negates_y(from) != negates_y(to)) y = -y;
}

namespace {

int64_t abs64(int64_t v) { return v < 0 ? -v : v; }

// The working form while cutting: a ring of knots in the curve's own coordinates, each knot's
// out_type holding the octant code of the cubic that leaves it (bits added as the cuts find
// them) and its in_type the serial number of the source segment that arrives at it.

struct Axis {
  int32_t (*get)(Pointer);
  void (*set)(Pointer, int32_t);
  int32_t (*get_in)(Pointer);
  void (*set_in)(Pointer, int32_t);
  int32_t (*get_out)(Pointer);
  void (*set_out)(Pointer, int32_t);
};
constexpr Axis X_AXIS{knot_x, set_knot_x, in_x, set_in_x, out_x, set_out_x};
constexpr Axis Y_AXIS{knot_y, set_knot_y, in_y, set_in_y, out_y, set_out_y};

int32_t clamp_coord(int32_t v, int32_t limit, bool& clamped) {
  if (v > limit) {
    clamped = true;
    return limit;
  }
  if (v < -limit) {
    clamped = true;
    return -limit;
  }
  return v;
}

// a + t(b - a), computed as a - t(a - b).
int32_t toward(int32_t a, int32_t b, Fraction28 t) {
  return static_cast<int32_t>(int64_t{a} - mul_fraction(static_cast<int32_t>(int64_t{a} - b), t));
}

// Splits the cubic p -> link(p) at t by de Casteljau; returns the new knot.
Pointer split_segment(Pointer p, Fraction28 t) {
  const Pointer q = link(p);
  const Pointer r = new_knot();
  set_link(r, q);
  set_link(p, r);
  set_in_type(r, in_type(q));
  set_out_type(r, out_type(p));
  for (const Axis* a : {&X_AXIS, &Y_AXIS}) {
    const int32_t x1 = toward(a->get_out(p), a->get_in(q), t);
    a->set_out(p, toward(a->get(p), a->get_out(p), t));
    a->set_in(q, toward(a->get_in(q), a->get(q), t));
    a->set_in(r, toward(a->get_out(p), x1, t));
    a->set_out(r, toward(x1, a->get_in(q), t));
    a->set(r, toward(a->get_in(r), a->get_out(r), t));
  }
  return r;
}

// The three velocity coefficients of cubic p -> q along an axis, in 64 bits.
void coefficients(const Axis& a, Pointer p, Pointer q, int64_t c[3]) {
  c[0] = int64_t{a.get_out(p)} - a.get(p);
  c[1] = int64_t{a.get_in(q)} - a.get_out(p);
  c[2] = int64_t{a.get(q)} - a.get_in(q);
}

// Scales coefficients (below 2^31 in magnitude) so that the largest is at least 2^27 and they
// stay below 2^31, for the crossing search.
void normalize(int64_t c[3]) {
  int64_t big = 0;
  for (int k = 0; k < 3; ++k) {
    const int64_t m = c[k] < 0 ? -c[k] : c[k];
    if (m > big) big = m;
  }
  if (big == 0) return;
  while (big < (int64_t{1} << 27)) {
    big *= 2;
    for (int k = 0; k < 3; ++k) c[k] *= 2;
  }
  while (big >= (int64_t{1} << 30)) {
    big /= 2;
    for (int k = 0; k < 3; ++k) c[k] /= 2;
  }
}

int first_sign(const int64_t c[3]) {
  for (int k = 0; k < 3; ++k) {
    if (c[k] > 0) return 1;
    if (c[k] < 0) return -1;
  }
  return 0;
}

// Cuts every cubic of the ring where its velocity along `axis` changes sign, and sets the bit
// of each piece from the direction it travels. `diagonal` cuts by the velocity of the
// frame's x minus y instead (for the octant cut), with `bit` the exchange bit.
void cut_ring(Pointer h, const Axis* axis, int bit) {
  const bool diagonal = axis == nullptr;
  int running = 0;  // the bit of the last piece with a direction, for pieces without one
  Pointer p = h;
  do {
    const Pointer end = link(p);  // the cubic p -> end, perhaps cut into pieces
    int cuts = 0;
    while (true) {
      const Pointer q = link(p);
      int64_t c[3];
      if (diagonal) {
        // In the frame where both coordinates rise: the velocity of x minus that of y.
        int64_t cx[3], cy[3];
        coefficients(X_AXIS, p, q, cx);
        coefficients(Y_AXIS, p, q, cy);
        const int code = out_type(p);
        for (int k = 0; k < 3; ++k)
          c[k] = (negates_x(code) ? -cx[k] : cx[k]) - (negates_y(code) ? -cy[k] : cy[k]);
      } else {
        coefficients(*axis, p, q, c);
      }
      // A piece that starts at a cut starts with no velocity across it: rounding must not
      // make it seem to travel the way of the piece before, or it would be cut again into
      // a sliver and the rest would keep the wrong bit.
      if (cuts > 0) c[0] = 0;
      normalize(c);
      const int sign = first_sign(c);
      if (sign == 0) {
        set_out_type(p, ((out_type(p) - 1) & ~bit) + 1 + running);
        break;
      }
      if (sign < 0)
        for (int k = 0; k < 3; ++k) c[k] = -c[k];
      const int piece_bit = sign < 0 ? bit : 0;
      set_out_type(p, ((out_type(p) - 1) & ~bit) + 1 + piece_bit);
      running = piece_bit;
      const Fraction28 t = cuts < 2 ? first_crossing(static_cast<int32_t>(c[0]), static_cast<int32_t>(c[1]),
                                                     static_cast<int32_t>(c[2]))
                                    : NO_CROSSING;
      if (t > F28_ONE || t <= 0) break;
      const Pointer r = split_segment(p, t);
      ++cuts;
      set_out_type(r, ((out_type(p) - 1) & ~bit) + 1 + (bit - piece_bit));
      if (!diagonal) {
        // The cut point is an extreme of this coordinate: both pieces meet it flat, and their
        // control points stay on their own side of it.
        const Axis& a = *axis;
        const int32_t s = sign;
        auto f = [s](int32_t v) { return s * v; };
        int32_t xr = f(a.get(r));
        if (xr < f(a.get(p))) xr = f(a.get(p));
        if (f(a.get_out(p)) > xr) a.set_out(p, f(xr));
        if (f(a.get_in(q)) > xr) a.set_in(q, f(xr));
        a.set(r, f(xr));
        a.set_in(r, f(xr));
        a.set_out(r, f(xr));
      } else {
        // The same across the diagonal: with u = x - y in the quadrant's signs, the cut point is
        // an extreme of u and both pieces meet it along the diagonal. Only x values move.
        const int code = out_type(p);
        const int64_t sx = negates_x(code) ? -1 : 1, sy = negates_y(code) ? -1 : 1, s = sign;
        auto u = [&](int32_t x, int32_t y) { return s * (sx * x - sy * y); };
        auto x_for = [&](int64_t target, int32_t y) {
          const int64_t x = sx * (s * target + sy * y);
          return static_cast<int32_t>(x > INT32_MAX ? INT32_MAX : x < INT32_MIN ? INT32_MIN : x);
        };
        int64_t ur = u(knot_x(r), knot_y(r));
        if (ur < u(knot_x(p), knot_y(p))) ur = u(knot_x(p), knot_y(p));
        if (u(out_x(p), out_y(p)) > ur) set_out_x(p, x_for(ur, out_y(p)));
        if (u(in_x(q), in_y(q)) > ur) set_in_x(q, x_for(ur, in_y(q)));
        set_knot_x(r, x_for(ur, knot_y(r)));
        set_in_x(r, x_for(ur, in_y(r)));
        set_out_x(r, x_for(ur, out_y(r)));
      }
      p = r;
    }
    p = end;
  } while (p != h);
}

// Removes cubics whose four points coincide; returns the new ring start, or null when nothing
// is left.
Pointer remove_dead_cubics(Pointer h) {
  Pointer p = h;
  int32_t remaining = 0;
  do {
    ++remaining;
    p = link(p);
  } while (p != h);
  p = h;
  int32_t unchanged = 0;
  while (remaining > 1 && unchanged < remaining) {
    const Pointer q = link(p);
    const bool dead = knot_x(p) == out_x(p) && out_x(p) == in_x(q) && in_x(q) == knot_x(q) &&
                      knot_y(p) == out_y(p) && out_y(p) == in_y(q) && in_y(q) == knot_y(q);
    if (dead) {
      // q's outgoing cubic now leaves from p, which lies at the same point.
      set_out_x(p, out_x(q));
      set_out_y(p, out_y(q));
      set_out_type(p, out_type(q));
      set_link(p, link(q));
      if (q == h) h = p;
      release_node(q, KNOT_SIZE);
      --remaining;
      unchanged = 0;
    } else {
      p = q;
      ++unchanged;
    }
  }
  if (remaining == 1) {
    const bool dead = knot_x(p) == out_x(p) && out_x(p) == in_x(p) && knot_y(p) == out_y(p) &&
                      out_y(p) == in_y(p);
    if (dead) {
      release_node(p, KNOT_SIZE);
      return NULL_POINTER;
    }
  }
  return h;
}

// Grid rounding of the points where the curve turns back along one axis.
void round_transitions(Pointer h, const Axis& a, int bit, Fixed16 low_edge, Fixed16 high_edge) {
  DigitizingState& d = digitizing;
  d.round_count = 0;
  Pointer prev = h;
  while (link(prev) != h) prev = link(prev);
  Pointer q = h;
  do {
    const int before = (out_type(prev) - 1) & bit;
    const int after = (out_type(q) - 1) & bit;
    if (before != after) {
      const int32_t sign = after != 0 ? -1 : 1;
      const int32_t b = sign * a.get(q);
      int32_t v = b;
      const int32_t x = a.get(q);
      if (std::abs(int64_t{x} - a.get_out(q)) < 655 || std::abs(int64_t{x} - a.get_in(q)) < 655) {
        int32_t edge = 0;
        if (d.double_path) {
          edge = grid_compromise(high_edge, low_edge);
        } else {
          edge = after == 0 ? low_edge : high_edge;
        }
        v = nearest_grid_value(b, edge);
      }
      if (v > d.coord_limit) v = d.coord_limit;
      if (v < -d.coord_limit) v = -d.coord_limit;
      if (d.round_count == ROUNDING_TABLE_SIZE) stop_capacity(msg::CAP_ROUNDING_TABLE, ROUNDING_TABLE_SIZE);
      // Kept in the curve's own coordinates.
      d.round_before[d.round_count] = sign * b;
      d.round_after[d.round_count] = sign * v;
      d.round_node[d.round_count] = q;
      ++d.round_count;
    }
    prev = q;
    q = link(q);
  } while (q != h);
  if (d.round_count > d.round_high_water) d.round_high_water = d.round_count;
  const int32_t n = d.round_count;
  if (n < 2) return;
  // Keep the order of the points: a rounding that reverses a stretch or stretches it more
  // than twice is undone at both of its ends.
  d.round_before[n] = d.round_before[0];
  d.round_after[n] = d.round_after[0];
  bool changed = true;
  while (changed) {
    changed = false;
    for (int32_t k = 0; k < n; ++k) {
      const int64_t db = int64_t{d.round_before[k + 1]} - d.round_before[k];
      const int64_t da = int64_t{d.round_after[k + 1]} - d.round_after[k];
      const bool bad = (db >= 0 ? da < 0 : da > 0) || std::abs(da) > 2 * std::abs(db);
      if (bad && (d.round_after[k] != d.round_before[k] || d.round_after[k + 1] != d.round_before[k + 1])) {
        d.round_after[k] = d.round_before[k];
        d.round_after[k + 1] = d.round_before[k + 1];
        if (k + 1 == n) d.round_after[0] = d.round_before[0];
        if (k == 0) d.round_after[n] = d.round_before[n];
        changed = true;
      }
    }
  }
  // Map every stretch linearly onto its rounded ends.
  for (int32_t k = 0; k < n; ++k) {
    const int32_t b0 = d.round_before[k];
    const int32_t a0 = d.round_after[k];
    const int32_t b1 = d.round_before[k + 1];
    const int32_t a1 = d.round_after[k + 1];
    if (a0 == b0 && a1 == b1) continue;
    const Fraction28 alpha = b1 == b0 ? F28_ONE : div_to_fraction(a1 - a0, b1 - b0);
    auto map = [=](int32_t v) { return static_cast<int32_t>(int64_t{mul_fraction(alpha, v - b0)} + a0); };
    const Pointer stop = d.round_node[(k + 1) % n];
    Pointer u = d.round_node[k];
    do {
      a.set(u, map(a.get(u)));
      a.set_out(u, map(a.get_out(u)));
      u = link(u);
      a.set_in(u, map(a.get_in(u)));
    } while (u != stop);
  }
}

// Grid rounding where the curve runs diagonally. At a knot where the curve passes from one
// octant to the other of its quadrant, and it runs nearly parallel to the diagonal there, the
// knot's coordinate across the diagonal (x in the frame of the octant it enters) is moved so
// that the stroke's edge there lies half a grain off the grid, between pixel centres; the
// pieces between such a knot and its neighbouring octant changes are mapped linearly, in both
// frame coordinates, onto the moved ends. A move that would reverse a piece or stretch it
// more than twice is undone.

void frame_point(int code, int64_t x, int64_t y, int64_t& fx, int64_t& fy) {
  const int64_t a = negates_x(code) ? -x : x, b = negates_y(code) ? -y : y;
  fx = exchanges(code) ? b - a : a - b;
  fy = exchanges(code) ? a : b;
}

void real_point(int code, int64_t fx, int64_t fy, int64_t& x, int64_t& y) {
  const int64_t a = exchanges(code) ? fy : fx + fy, b = exchanges(code) ? fx + fy : fy;
  x = negates_x(code) ? -a : a;
  y = negates_y(code) ? -b : b;
}

// The entry of the rounding table for knot q, or -1.
int32_t rounding_entry(Pointer q) {
  const DigitizingState& d = digitizing;
  for (int32_t k = 0; k < d.round_count; ++k)
    if (d.round_node[k] == q) return k;
  return -1;
}

// Where knot q lies after rounding (its own position when it is not rounded).
void rounded_position(Pointer q, int64_t& x, int64_t& y) {
  const DigitizingState& d = digitizing;
  const int32_t k = rounding_entry(q);
  x = knot_x(q);
  y = knot_y(q);
  if (k < 0 || d.round_after[k] == d.round_before[k]) return;
  int64_t fx, fy;
  frame_point(out_type(q), x, y, fx, fy);
  real_point(out_type(q), d.round_after[k], fy, x, y);
}

// The knot after s where the octant changes next.
Pointer next_change(Pointer s) {
  Pointer e = link(s);
  while (out_type(e) == out_type(s) && e != s) e = link(e);
  return e;
}

// The first knot of the ring h whose octant differs from that of the knot before it, or null
// when the whole ring lies in one octant.
Pointer first_octant_change(Pointer h) {
  Pointer prev = h;
  while (link(prev) != h) prev = link(prev);
  Pointer q = h;
  do {
    if (out_type(prev) != out_type(q)) return q;
    prev = q;
    q = link(q);
  } while (q != h);
  return NULL_POINTER;
}

// The ends of the stretch from s to e in the frame of s's octant: before rounding (b) and
// after (a).
struct StretchEnds {
  int64_t bx0, by0, bx1, by1, ax0, ay0, ax1, ay1;
};
StretchEnds stretch_ends(Pointer s, Pointer e) {
  const int code = out_type(s);
  StretchEnds t{};
  int64_t x, y;
  frame_point(code, knot_x(s), knot_y(s), t.bx0, t.by0);
  frame_point(code, knot_x(e), knot_y(e), t.bx1, t.by1);
  rounded_position(s, x, y);
  frame_point(code, x, y, t.ax0, t.ay0);
  rounded_position(e, x, y);
  frame_point(code, x, y, t.ax1, t.ay1);
  return t;
}

// Whether the stretch from s to the next change e, mapped onto the rounded ends, keeps its
// order in both frame coordinates and grows at most twice.
bool stretch_is_safe(Pointer s, Pointer e) {
  const auto [bx0, by0, bx1, by1, ax0, ay0, ax1, ay1] = stretch_ends(s, e);
  auto safe = [](int64_t b0, int64_t b1, int64_t a0, int64_t a1) {
    const int64_t db = b1 - b0, da = a1 - a0;
    if (db == 0) return da == 0;
    if (db < 0) return da <= 0 && da >= 2 * db;
    return da >= 0 && da <= 2 * db;
  };
  return safe(bx0, bx1, ax0, ax1) && safe(by0, by1, ay0, ay1);
}

// Maps every point of the stretch from s to e (both frame coordinates) onto the rounded ends.
void map_stretch(Pointer s, Pointer e) {
  const int code = out_type(s);
  const StretchEnds t = stretch_ends(s, e);
  auto factor = [](int64_t b0, int64_t b1, int64_t a0, int64_t a1) {
    return b1 == b0 ? F28_ONE : div_to_fraction(static_cast<int32_t>(a1 - a0), static_cast<int32_t>(b1 - b0));
  };
  const Fraction28 alpha = factor(t.bx0, t.bx1, t.ax0, t.ax1), beta = factor(t.by0, t.by1, t.ay0, t.ay1);
  auto map = [&](int32_t& px, int32_t& py) {
    int64_t fx, fy, rx, ry;
    frame_point(code, px, py, fx, fy);
    fx = t.ax0 + mul_fraction(alpha, static_cast<int32_t>(fx - t.bx0));
    fy = t.ay0 + mul_fraction(beta, static_cast<int32_t>(fy - t.by0));
    real_point(code, fx, fy, rx, ry);
    px = static_cast<int32_t>(rx);
    py = static_cast<int32_t>(ry);
  };
  Pointer p = s;
  do {
    int32_t ox = out_x(p), oy = out_y(p);
    map(ox, oy);
    set_out_x(p, ox);
    set_out_y(p, oy);
    const Pointer q = link(p);
    int32_t ix = in_x(q), iy = in_y(q);
    map(ix, iy);
    set_in_x(q, ix);
    set_in_y(q, iy);
    if (q != e) {
      int32_t kx = knot_x(q), ky = knot_y(q);
      map(kx, ky);
      set_knot_x(q, kx);
      set_knot_y(q, ky);
    }
    p = q;
  } while (p != e);
}

void round_diagonal_transitions(Pointer h) {
  DigitizingState& d = digitizing;
  d.round_count = 0;
  const int64_t half = d.round_grain / 2;
  Pointer prev = h;
  while (link(prev) != h) prev = link(prev);
  Pointer q = h;
  do {
    const int before = out_type(prev), code = out_type(q);
    if (before != code && ((before - 1) ^ (code - 1)) == OCTANT_EXCHANGE) {
      int64_t fx, fy, cx, cy, bx, by, bix, biy;
      frame_point(code, knot_x(q), knot_y(q), fx, fy);
      frame_point(code, out_x(q), out_y(q), cx, cy);
      frame_point(before, knot_x(q), knot_y(q), bx, by);
      frame_point(before, in_x(q), in_y(q), bix, biy);
      int64_t a = fx;
      if (abs64(fx - cx) < 655 || abs64(bx - bix) < 655) {
        // The pen's vertex to the right of the diagonal direction (and, for a curve drawn on
        // both sides, the one to the left), as frame x.
        const int nx = negates_x(code) ? -1 : 1, ny = negates_y(code) ? -1 : 1;
        const int64_t c = (exchanges(code) ? -1 : 1) * (nx == ny ? 1 : -1);
        // Extremes of ny x - nx y: x - y for nx = ny = 1, and so on.
        int64_t high, low;
        if (ny == 1 && nx == 1) {
          high = d.pen_max_diff, low = d.pen_min_diff;
        } else if (ny == -1 && nx == -1) {
          high = -int64_t{d.pen_min_diff}, low = -int64_t{d.pen_max_diff};
        } else if (ny == 1) {
          high = d.pen_max_sum, low = d.pen_min_sum;
        } else {
          high = -int64_t{d.pen_min_sum}, low = -int64_t{d.pen_max_sum};
        }
        int64_t edge = c * high;
        if (d.double_path) edge = grid_compromise(static_cast<int32_t>(c * high), static_cast<int32_t>(c * low));
        const int64_t b = fx - ((code - 1) % 2 == 1 ? 1 : 0);
        a = nearest_grid_value(static_cast<int32_t>(b), static_cast<int32_t>(edge + half));
        if (a > d.coord_limit) a = d.coord_limit;
        if (a < -d.coord_limit) a = -d.coord_limit;
      }
      if (d.round_count == ROUNDING_TABLE_SIZE) stop_capacity(msg::CAP_ROUNDING_TABLE, ROUNDING_TABLE_SIZE);
      d.round_before[d.round_count] = static_cast<int32_t>(fx);
      d.round_after[d.round_count] = static_cast<int32_t>(a);
      d.round_node[d.round_count] = q;
      ++d.round_count;
    }
    prev = q;
    q = link(q);
  } while (q != h);
  if (d.round_count > d.round_high_water) d.round_high_water = d.round_count;
  if (d.round_count == 0) return;
  // The stretches between octant changes start at a change; a ring without one is left alone.
  const Pointer start = first_octant_change(h);
  if (start == NULL_POINTER) return;
  auto moved = [&](Pointer k) {
    const int32_t i = rounding_entry(k);
    return i >= 0 && d.round_after[i] != d.round_before[i];
  };
  auto restore = [&](Pointer k) {
    const int32_t i = rounding_entry(k);
    if (i >= 0) d.round_after[i] = d.round_before[i];
  };
  for (bool changed = true; changed;) {
    changed = false;
    Pointer s = start;
    do {
      const Pointer e = next_change(s);
      if ((moved(s) || moved(e)) && !stretch_is_safe(s, e)) {
        restore(s);
        restore(e);
        changed = true;
      }
      s = e;
    } while (s != start);
  }
  // Map the stretches, then move the rounded knots themselves.
  Pointer s = start;
  do {
    const Pointer e = next_change(s);
    if (moved(s) || moved(e)) map_stretch(s, e);
    s = e;
  } while (s != start);
  for (int32_t k = 0; k < d.round_count; ++k) {
    if (d.round_after[k] == d.round_before[k]) continue;
    int64_t x, y;
    rounded_position(d.round_node[k], x, y);
    set_knot_x(d.round_node[k], static_cast<int32_t>(x));
    set_knot_y(d.round_node[k], static_cast<int32_t>(y));
  }
}

// The unit direction test at a corner: the sign of the turn from direction (x1, y1) to
// (x2, y2), 0 when it is within one degree of straight on or straight back.
int corner_turn(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
  auto shrink = [](int64_t& x, int64_t& y) {
    while (x >= (int64_t{1} << 30) || x <= -(int64_t{1} << 30) || y >= (int64_t{1} << 30) ||
           y <= -(int64_t{1} << 30)) {
      x /= 2;
      y /= 2;
    }
  };
  shrink(x1, y1);
  shrink(x2, y2);
  if ((x1 == 0 && y1 == 0) || (x2 == 0 && y2 == 0)) return 0;
  int64_t turn = int64_t{angle_of(static_cast<int32_t>(x2), static_cast<int32_t>(y2))} -
                 angle_of(static_cast<int32_t>(x1), static_cast<int32_t>(y1));
  if (turn > DEG_180) turn -= DEG_360;
  if (turn <= -DEG_180) turn += DEG_360;
  const int64_t one_degree = int64_t{1} << 20;
  if (turn > one_degree && turn < DEG_180 - one_degree) return 1;
  if (turn < -one_degree && turn > -DEG_180 + one_degree) return -1;
  return 0;
}

// The direction arriving at q (from the nearest distinct point before it) and leaving it.
void arrival(Pointer p, Pointer q, int64_t& dx, int64_t& dy) {
  const int32_t xs[3] = {in_x(q), out_x(p), knot_x(p)};
  const int32_t ys[3] = {in_y(q), out_y(p), knot_y(p)};
  dx = dy = 0;
  for (int k = 0; k < 3; ++k) {
    if (xs[k] != knot_x(q) || ys[k] != knot_y(q)) {
      dx = int64_t{knot_x(q)} - xs[k];
      dy = int64_t{knot_y(q)} - ys[k];
      return;
    }
  }
}
void departure(Pointer q, int64_t& dx, int64_t& dy) {
  const Pointer s = link(q);
  const int32_t xs[3] = {out_x(q), in_x(s), knot_x(s)};
  const int32_t ys[3] = {out_y(q), in_y(s), knot_y(s)};
  dx = dy = 0;
  for (int k = 0; k < 3; ++k) {
    if (xs[k] != knot_x(q) || ys[k] != knot_y(q)) {
      dx = int64_t{xs[k]} - knot_x(q);
      dy = int64_t{ys[k]} - knot_y(q);
      return;
    }
  }
}

// A knot of the cycle spec: point (x, y) and the two control points, all carried into the frame of
// the given codes (the incoming control into `in_code`'s, the rest into `code`'s).
Pointer spec_knot(int32_t x, int32_t y, int32_t ix, int32_t iy, int in_code, int32_t ox, int32_t oy, int code) {
  const Pointer k = new_knot();
  to_octant_frame(code, x, y);
  to_octant_frame(in_code, ix, iy);
  to_octant_frame(code, ox, oy);
  set_knot_x(k, x);
  set_knot_y(k, y);
  set_in_x(k, ix);
  set_in_y(k, iy);
  set_out_x(k, ox);
  set_out_y(k, oy);
  return k;
}

}  // namespace

Pointer split_cubic(Pointer p, Fraction28 t) { return split_segment(p, t); }

int32_t nearest_grid_value(int32_t b, int32_t o) {
  const int64_t g = digitizing.round_grain;
  // a = -o + g*k nearest to b; halves go to the larger.
  const int64_t base = int64_t{b} + o;
  int64_t k = base >= 0 ? base / g : -((-base + g - 1) / g);  // floor
  int64_t a = k * g - o;
  if (2 * (int64_t{b} - a) >= g) a += g;
  return static_cast<int32_t>(a);
}

int32_t grid_compromise(int32_t u, int32_t v) {
  return static_cast<int32_t>(int64_t{nearest_grid_value(static_cast<int32_t>(2 * int64_t{u}),
                                                         static_cast<int32_t>(-int64_t{u} - v))} / 2);
}

Pointer make_cycle_spec(Pointer h, int32_t safety_margin, int32_t tracing) {
  DigitizingState& d = digitizing;
  if (tracing > 0) trace_path(h, msg::BEFORE_SUBDIVISION, true);
  d.coord_limit = F28_ONE - 32768 - 1 - safety_margin;
  const int32_t limit = d.coord_limit;
  bool clamped = false;
  int serial = 0;
  Pointer p = h;
  do {
    const Pointer q = link(p);
    set_knot_x(p, clamp_coord(knot_x(p), limit, clamped));
    set_knot_y(p, clamp_coord(knot_y(p), limit, clamped));
    set_out_x(p, clamp_coord(out_x(p), limit, clamped));
    set_out_y(p, clamp_coord(out_y(p), limit, clamped));
    set_in_x(q, clamp_coord(in_x(q), limit, clamped));
    set_in_y(q, clamp_coord(in_y(q), limit, clamped));
    serial = serial == 255 ? 1 : serial + 1;
    set_in_type(q, serial);
    set_out_type(p, OCTANT_FIRST);
    p = q;
  } while (p != h);
  if (clamped) {
    print_error_head(msg::CURVE_OUT_OF_RANGE);
    set_help(help::CURVE_OUT_OF_RANGE);
    put_get_error();
  }
  // The quadrant cuts, then grid rounding of the points where x or y turns back.
  cut_ring(h, &X_AXIS, OCTANT_NEGATE_X);
  cut_ring(h, &Y_AXIS, OCTANT_NEGATE_Y);
  if (internal(INT_ROUND_TO_GRID) > 0) {
    d.round_grain = internal(INT_GRANULARITY) < 0 ? -internal(INT_GRANULARITY) : internal(INT_GRANULARITY);
    if (d.round_grain == 0) d.round_grain = FIXED_ONE;
    round_transitions(h, X_AXIS, OCTANT_NEGATE_X, d.pen_west, d.pen_east);
    round_transitions(h, Y_AXIS, OCTANT_NEGATE_Y, d.pen_south, d.pen_north);
  }
  // The octant cuts: where the rise of y overtakes that of x, or falls back below it.
  cut_ring(h, nullptr, OCTANT_EXCHANGE);
  if (internal(INT_ROUND_TO_GRID) > FIXED_ONE) round_diagonal_transitions(h);
  h = remove_dead_cubics(h);
  if (h == NULL_POINTER) {
    d.turn_count = 0;
    return NULL_POINTER;
  }
  // Start at a code change if there is one.
  Pointer start = first_octant_change(h);
  if (start == NULL_POINTER) start = h;
  // Build the cycle spec in octant-frame coordinates, with boundaries and turns.
  d.turn_count = 0;
  Pointer prev = start;
  while (link(prev) != start) prev = link(prev);
  Pointer spec_first = NULL_POINTER;
  Pointer spec_last = NULL_POINTER;
  auto append = [&](Pointer k) {
    if (spec_first == NULL_POINTER) {
      spec_first = k;
    } else {
      set_link(spec_last, k);
    }
    spec_last = k;
  };
  Pointer u = start;
  bool first = true;
  bool first_diagonal = false;  // the mark of the first boundary, for the run ending there
  do {
    const int code_in = out_type(prev);
    const int code_out = out_type(u);
    const bool single = link(start) == start;
    if (code_in != code_out || single) {
      // The end of the run arriving at u, the octants turned past, the start of the next.
      if (!first) {
        const Pointer e = spec_knot(knot_x(u), knot_y(u), in_x(u), in_y(u), code_in, 0, 0, code_in);
        set_in_type(e, in_type(u));
        set_out_type(e, KNOT_ENDPOINT);
        append(e);
      }
      const int o1 = OCTANT_POSITION[code_in];
      const int o2 = OCTANT_POSITION[code_out];
      int diff = o2 - o1;
      int dir = 0;  // +1 counter-clockwise, -1 clockwise, through the octants in between
      if (diff == 1 || diff == -1 || diff == 7 || diff == -7) {
        dir = diff == 1 || diff == -7 ? 1 : -1;
      } else if (diff == 2 || diff == -6) {
        dir = 1;
      } else if (diff == -2 || diff == 6) {
        dir = -1;
      } else {
        int turn = 0;
        if (diff != 0) {
          int64_t ax, ay, bx, by;
          arrival(prev, u, ax, ay);
          departure(u, bx, by);
          turn = corner_turn(ax, ay, bx, by);
        }
        dir = turn != 0 ? turn : d.reverse_turns ? -1 : 1;
      }
      int pos = o1;
      do {
        const int next = dir > 0 ? (pos == 8 ? 1 : pos + 1) : (pos == 1 ? 8 : pos - 1);
        if (pos == 8 && next == 1) ++d.turn_count;
        if (pos == 1 && next == 8) --d.turn_count;
        const int between = pos > next ? pos - next : next - pos;
        const bool diagonal = between == 1 && (pos > next ? pos : next) % 2 == 0;
        if (first && pos == o1) first_diagonal = diagonal;
        pos = next;
        const int code = OCTANT_AT_POSITION[pos];
        if (pos != o2) {
          // A run of no length through an octant passed at the corner.
          const Pointer k = spec_knot(knot_x(u), knot_y(u), knot_x(u), knot_y(u), code, knot_x(u), knot_y(u), code);
          set_in_type(k, KNOT_ENDPOINT);
          set_out_type(k, KNOT_ENDPOINT);
          set_in_x(k, code);
          set_in_y(k, diagonal ? 1 : 0);
          set_out_y(k, 0);
          if (spec_last != NULL_POINTER && out_type(spec_last) == KNOT_ENDPOINT) set_out_y(spec_last, diagonal ? 1 : 0);
          append(k);
        } else {
          if (spec_last != NULL_POINTER && out_type(spec_last) == KNOT_ENDPOINT) set_out_y(spec_last, diagonal ? 1 : 0);
          const Pointer s = spec_knot(knot_x(u), knot_y(u), 0, 0, code_out, out_x(u), out_y(u), code_out);
          set_in_type(s, KNOT_ENDPOINT);
          set_in_x(s, code_out);
          set_in_y(s, diagonal ? 1 : 0);
          set_out_type(s, code_out);
          append(s);
        }
      } while (pos != o2);
    } else {
      const Pointer k = spec_knot(knot_x(u), knot_y(u), in_x(u), in_y(u), code_in, out_x(u), out_y(u), code_out);
      set_in_type(k, in_type(u));
      set_out_type(k, code_out);
      append(k);
    }
    first = false;
    prev = u;
    u = link(u);
  } while (u != start);
  // The run arriving back at the start ends there.
  {
    const int code_in = out_type(prev);
    const Pointer e = spec_knot(knot_x(start), knot_y(start), in_x(start), in_y(start), code_in, 0, 0, code_in);
    set_in_type(e, in_type(start));
    set_out_type(e, KNOT_ENDPOINT);
    set_out_y(e, first_diagonal ? 1 : 0);
    append(e);
  }
  set_link(spec_last, spec_first);
  // The working ring goes.
  Pointer w = start;
  do {
    const Pointer next = link(w);
    release_node(w, KNOT_SIZE);
    w = next;
  } while (w != start);
  if (tracing > 0)
    trace_cycle_spec(spec_first, internal(INT_ROUND_TO_GRID) > FIXED_ONE ? msg::AFTER_DIAGONAL_ROUNDING
                                 : internal(INT_ROUND_TO_GRID) > 0      ? msg::AFTER_ROUNDING
                                                                        : msg::AFTER_SUBDIVISION);
  return spec_first;
}

void digitize_cubic(int32_t x0, int32_t x1, int32_t x2, int32_t x3, int32_t y0, int32_t y1,
                    int32_t y2, int32_t y3, int32_t xi, int32_t eta) {
  if (x3 < x0 || y3 < y0) stop_internal(msg::WHERE_DIGITIZE);
  EdgesState& e = edges;
  auto floor_div = [](int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
  auto floor_mod = [&](int64_t a, int64_t b) { return a - floor_div(a, b) * b; };
  auto half = [&](int64_t a, int32_t c) { return floor_div(a + c, 2); };
  // Bisects one coordinate of a problem: the first half stays in (a1, a2, a3, rest, count), the
  // second goes to (b1, b2, b3, b_rest, b_count); l is the new level, delta the rounding offset.
  auto bisect = [&](int64_t& a1, int64_t& a2, int64_t& a3, int64_t& rest, int64_t& count, int64_t& b1,
                    int64_t& b2, int64_t& b3, int64_t& b_rest, int64_t& b_count, int32_t delta, int l) {
    b3 = a3;
    b2 = half(a2 + a3, delta);
    a2 = half(a1 + a2, delta);
    a3 = half(a2 + b2, delta);
    b1 = a3;
    rest = 2 * rest + delta;
    const int64_t total = a1 + a2 + a3 + rest;
    const int64_t moves = total >> l;
    b_rest = total & ((int64_t{1} << l) - 1);
    b_count = count - moves;
    count = moves;
  };
  struct Problem {
    int64_t x1, x2, x3, r, m, y1, y2, y3, s, n;
    int l;
  };
  Problem stack[64];
  int depth = 0;
  Problem c;
  c.l = 16;
  c.x1 = int64_t{x1} - x0;
  c.x2 = int64_t{x2} - x1;
  c.x3 = int64_t{x3} - x2;
  c.r = x0 >= xi ? floor_mod(int64_t{x0} - xi, 65536) : 65535 - floor_mod(int64_t{xi} - x0 - 1, 65536);
  c.m = floor_div(int64_t{x3} - x0 + c.r, 65536);
  c.y1 = int64_t{y1} - y0;
  c.y2 = int64_t{y2} - y1;
  c.y3 = int64_t{y3} - y2;
  c.s = y0 >= eta ? floor_mod(int64_t{y0} - eta, 65536) : 65535 - floor_mod(int64_t{eta} - y0 - 1, 65536);
  c.n = floor_div(int64_t{y3} - y0 + c.s, 65536);
  if (int64_t{x3} - x0 >= F28_ONE || int64_t{y3} - y0 >= F28_ONE) {
    c.x1 = half(c.x1, xi);
    c.x2 = half(c.x2, xi);
    c.x3 = half(c.x3, xi);
    c.r = half(c.r, xi);
    c.y1 = half(c.y1, eta);
    c.y2 = half(c.y2, eta);
    c.y3 = half(c.y3, eta);
    c.s = half(c.s, eta);
    c.l = 15;
  }
  auto new_entry = [&](int32_t v) {
    if (e.move_count >= MOVE_TABLE_SIZE) stop_capacity(msg::CAP_MOVE_TABLE, MOVE_TABLE_SIZE);
    e.moves[++e.move_count] = v;
  };
  for (;;) {
    if (c.m == 0) {
      for (int64_t k = 0; k < c.n; ++k) new_entry(1);
    } else if (c.n == 0) {
      e.moves[e.move_count] += static_cast<int32_t>(c.m);
    } else if (c.m + c.n == 2) {
      c.r = (int64_t{1} << c.l) - c.r;
      c.s = (int64_t{1} << c.l) - c.s;
      bool done = false;
      while (c.l < 30) {
        const int64_t x3a = c.x3;
        const int64_t x2a = half(c.x2 + c.x3, xi);
        c.x2 = half(c.x1 + c.x2, xi);
        c.x3 = half(c.x2 + x2a, xi);
        const int64_t t = c.x1 + c.x2 + c.x3;
        c.r = 2 * c.r - xi;
        const int64_t y3a = c.y3;
        const int64_t y2a = half(c.y2 + c.y3, eta);
        c.y2 = half(c.y1 + c.y2, eta);
        c.y3 = half(c.y2 + y2a, eta);
        const int64_t u = c.y1 + c.y2 + c.y3;
        c.s = 2 * c.s - eta;
        if (t < c.r && u < c.s) {
          c.x1 = c.x3;
          c.x2 = x2a;
          c.x3 = x3a;
          c.r -= t;
          c.y1 = c.y3;
          c.y2 = y2a;
          c.y3 = y3a;
          c.s -= u;
        } else if (t < c.r) {
          new_entry(2);  // up, then right
          done = true;
          break;
        } else if (u < c.s) {
          e.moves[e.move_count] += 1;  // right, then up
          new_entry(1);
          done = true;
          break;
        }
        ++c.l;
      }
      if (!done) {
        // At the finest level the two crossings are compared exactly.
        const int64_t lhs = (c.x1 + c.x2 + c.x3) * (c.s - eta);
        const int64_t rhs = (c.y1 + c.y2 + c.y3) * (c.r - xi);
        const int sign = lhs > rhs ? 1 : lhs < rhs ? -1 : 0;
        if (sign - xi >= 0) {
          e.moves[e.move_count] += 1;
          new_entry(1);
        } else {
          new_entry(2);
        }
      }
    } else {
      ++c.l;
      Problem second;
      second.l = c.l;
      bisect(c.x1, c.x2, c.x3, c.r, c.m, second.x1, second.x2, second.x3, second.r, second.m, xi, c.l);
      bisect(c.y1, c.y2, c.y3, c.s, c.n, second.y1, second.y2, second.y3, second.s, second.n, eta, c.l);
      assert(depth < 64);
      stack[depth++] = second;
      continue;
    }
    if (depth == 0) break;
    c = stack[--depth];
  }
}

void smooth_move_table(int32_t b, int32_t t) {
  if (t - b < 3) return;
  int32_t* moves = edges.moves;
  int32_t aaa = moves[b];
  int32_t aa = moves[b + 1];
  for (int32_t k = b + 2; k < t; ++k) {
    const int32_t a = moves[k];
    if (a - aa > 1 || aa - a > 1) {
      if (a > aa) {
        if (aaa >= aa && a >= moves[k + 1]) {
          ++moves[k - 1];
          moves[k] = a - 1;
        }
      } else if (aaa <= aa && a <= moves[k + 1]) {
        --moves[k - 1];
        moves[k] = a + 1;
      }
    }
    aaa = aa;
    aa = a;
  }
}

namespace {

void lattice_end_point(Pointer p, int code, int32_t& m, int32_t& n, int32_t& dd) {
  const int64_t y = int64_t{knot_y(p)} + 32768 - CORR_Y[code];
  const int64_t x = int64_t{knot_x(p)} + y - CORR_X[code];
  auto floor_div = [](int64_t a) { return a >= 0 ? a / 65536 : -((-a + 65535) / 65536); };
  m = static_cast<int32_t>(floor_div(x));
  n = static_cast<int32_t>(floor_div(y));
  dd = (x - int64_t{65536} * m) >= (y - int64_t{65536} * n) + (CORR_XY[code] - CORR_X[code]) ? 1 : 0;
}

}  // namespace

void fill_cycle_spec(Pointer h) {
  if (h == NULL_POINTER) return;
  EdgesState& e = edges;
  const bool tracing = internal(INT_TRACE_EDGES) > 0;
  if (tracing) begin_edge_trace();
  Pointer p = h;
  do {
    const int code = in_x(p);
    Pointer q = p;
    while (out_type(q) != KNOT_ENDPOINT) q = link(q);
    if (q != p) {
      int32_t ma, na, da, mb, nb, db;
      lattice_end_point(p, code, ma, na, da);
      lattice_end_point(q, code, mb, nb, db);
      if (int64_t{nb} - na > MOVE_TABLE_SIZE - 1) stop_capacity(msg::CAP_MOVE_TABLE, MOVE_TABLE_SIZE);
      e.moves[0] = da;
      e.move_count = 0;
      for (Pointer r = p; r != q; r = link(r)) {
        const Pointer s = link(r);
        digitize_cubic(knot_x(r), out_x(r), in_x(s), knot_x(s), knot_y(r) + 32768, out_y(r) + 32768,
                       in_y(s) + 32768, knot_y(s) + 32768, CORR_XY[code], CORR_Y[code]);
      }
      e.moves[e.move_count] -= db;
      if (internal(INT_SMOOTH_EDGES) > 0) smooth_move_table(0, e.move_count);
      e.cur_octant = code;
      add_move_edges(ma, na, mb, nb);
    }
    p = link(q);
  } while (p != h);
  // The cycle spec's knots go.
  p = h;
  do {
    const Pointer next = link(p);
    release_node(p, KNOT_SIZE);
    p = next;
  } while (p != h);
  if (tracing) end_edge_trace();
}

void fill_cycle(Pointer h, int32_t w) {
  edges.cur_weight = w;
  fill_cycle_spec(make_cycle_spec(clone_path(h), 0, internal(INT_TRACE_SPECS)));
}

int32_t turning_number(Pointer h) {
  const Pointer c = clone_path(h);
  Pointer p = c;
  auto eighth = [](int32_t v) { return v / 8; };
  do {
    set_knot_x(p, eighth(knot_x(p)));
    set_knot_y(p, eighth(knot_y(p)));
    set_in_x(p, eighth(in_x(p)));
    set_in_y(p, eighth(in_y(p)));
    set_out_x(p, eighth(out_x(p)));
    set_out_y(p, eighth(out_y(p)));
    p = link(p);
  } while (p != c);
  const Pointer spec = make_cycle_spec(c, 0, 0);
  const int32_t turns = digitizing.turn_count;
  if (spec != NULL_POINTER) {
    p = spec;
    do {
      const Pointer next = link(p);
      release_node(p, KNOT_SIZE);
      p = next;
    } while (p != spec);
  }
  return turns;
}

void put_octant_name(int code) {
  static const int32_t* const names[9] = {nullptr, &msg::OCTANT_1, &msg::OCTANT_2, &msg::OCTANT_3, &msg::OCTANT_4,
                                          &msg::OCTANT_5, &msg::OCTANT_6, &msg::OCTANT_7, &msg::OCTANT_8};
  put_string(*names[code]);
}

namespace {

void put_frame_point(int code, int32_t x, int32_t y) {
  from_octant_frame(code, x, y);
  put_pair(x, y);
}

}  // namespace

void trace_cycle_spec(Pointer h, StrNumber s) {
  open_trace_headed(msg::SPEC_HEADING, s, true);
  end_line();
  Pointer p = h;
  int code = in_x(p);
  put_frame_point(code, knot_x(p), knot_y(p));
  put_string(msg::SPEC_BEGINS);
  put_octant_name(code);
  do {
    const Pointer q = link(p);
    if (out_type(p) == KNOT_ENDPOINT) {
      if (q != h) {
        code = in_x(q);
        put_new_line();
        put_string(msg::SPEC_ENTERS);
        put_octant_name(code);
      }
    } else {
      put_new_line();
      put_string(msg::SPEC_CONTROLS);
      put_frame_point(code, out_x(p), out_y(p));
      put_string(msg::SPEC_AND);
      put_frame_point(code, in_x(q), in_y(q));
      put_new_line();
      put_string(msg::SPEC_TO);
      put_frame_point(code, knot_x(q), knot_y(q));
      put_string(msg::SPEC_SEGMENT);
      put_integer(in_type(q) - 1);
    }
    p = q;
  } while (p != h);
  put_new_line();
  put_string(msg::SPEC_CYCLE);
  close_trace(true);
}

void print_odd_cycle(Pointer h, StrNumber s) {
  put_new_line();
  put_char('>');
  int32_t segment = -1;
  Pointer p = h;
  do {
    const Pointer q = link(p);
    if (out_type(p) != KNOT_ENDPOINT && in_type(q) != segment) {
      segment = in_type(q);
      put_char(' ');
      put_integer(segment - 1);
    }
    if (in_type(p) == KNOT_ENDPOINT && p != h) {
      put_string(msg::SPEC_OCTANT_OPEN);
      put_octant_name(in_x(p));
      put_char(')');
    }
    p = q;
  } while (p != h);
  print_error_head(s);
  set_help(help::ODD_CYCLE);
  put_get_error();
}

}  // namespace vl
