#include "fontengine/pens.h"

#include <cstdlib>

#include "fontengine/curve_functions.h"
#include "fontengine/digitizing.h"
#include "fontengine/edges.h"
#include "fontengine/elementary_functions.h"
#include "fontengine/errors.h"
#include "fontengine/input_stack.h"
#include "fontengine/internals.h"
#include "fontengine/paths.h"
#include "fontengine/print.h"
#include "fontengine/strings/pens.h"

namespace vl {

PensState pens;

void init_pens() { pens = PensState{}; }

namespace {

int64_t abs64(int64_t v) { return v < 0 ? -v : v; }
int32_t n32(int64_t v) { return static_cast<int32_t>(v); }

// The octant code of the pen edge (dx, dy), not both 0.
int edge_octant(int64_t dx, int64_t dy) {
  int code;
  if (dx > 0) {
    code = 1;
  } else if (dx == 0) {
    code = dy > 0 ? 1 : 2;
  } else {
    code = 2;
    dx = -dx;
  }
  if (dy < 0) {
    code += 2;
    dy = -dy;
  } else if (dy == 0 && code > 1) {
    code = 4;
  }
  if (dx < dy) code += 4;
  return code;
}

Pointer new_offset(int code, int32_t x, int32_t y) {
  const Pointer w = alloc_node(COORDINATE_NODE_SIZE);
  to_octant_frame(code, x, y);
  set_offset_x(w, x);
  set_offset_y(w, y);
  return w;
}

void pen_error(StrNumber head, const auto& help) {
  print_error_head(head);
  set_help(help);
  put_get_error();
}

// Calls f(x, y) for each vertex of the pen in counter-clockwise order, real coordinates,
// skipping repeats; returns the count.
template <typename F>
int32_t for_each_vertex(Pointer p, F f) {
  int32_t count = 0;
  bool have = false;
  int32_t lx = 0, ly = 0, fx = 0, fy = 0;
  for (int pos = 1; pos <= 8; ++pos) {
    const int code = OCTANT_AT_POSITION[pos];
    const int32_t n = pen_offset_count(p, code);
    // Odd positions are linked counter-clockwise from the first offset; even ones clockwise,
    // so their counter-clockwise walk starts at the first offset's predecessor.
    const bool odd = pos % 2 == 1;
    Pointer w = odd ? pen_first_offset(p, code) : offset_prev(pen_first_offset(p, code));
    for (int32_t k = 0; k <= n; ++k) {
      int32_t x = offset_x(w), y = offset_y(w);
      from_octant_frame(code, x, y);
      // A convex polygon never comes back to a vertex, except to its first at the end.
      if (!have || ((x != lx || y != ly) && (x != fx || y != fy))) {
        if (!have) {
          fx = x;
          fy = y;
        }
        f(x, y);
        ++count;
        have = true;
        lx = x;
        ly = y;
      }
      w = odd ? offset_next(w) : offset_prev(w);
    }
  }
  return count;
}

}  // namespace

Pointer point_knot(Fixed16 x, Fixed16 y) {
  const Pointer k = new_knot();
  set_knot_x(k, x);
  set_knot_y(k, y);
  set_in_x(k, x);
  set_in_y(k, y);
  set_out_x(k, x);
  set_out_y(k, y);
  set_in_type(k, KNOT_EXPLICIT);
  set_out_type(k, KNOT_EXPLICIT);
  return k;
}

// The offsets of each octant are the vertices, in counter-clockwise order, from the one that
// ends the edges of the octants before it to the one that ends its own edges; the ring is
// linked so that following `offset_next` goes counter-clockwise for odd positions and
// clockwise for even ones (always towards rising slope in the octant's frame), and the
// octant's first offset is the start of that walk.
Pointer pen_from_cycle(Pointer h) {
  int64_t mc = abs64(knot_x(h));
  Pointer q = h;
  do {
    mc = abs64(knot_x(q)) > mc ? abs64(knot_x(q)) : mc;
    mc = abs64(knot_y(q)) > mc ? abs64(knot_y(q)) : mc;
    q = link(q);
  } while (q != h);
  if (mc >= PEN_COORD_LIMIT) {
    pen_error(msg::PEN_TOO_LARGE, help::PEN_TOO_LARGE);
    return LOC_POINT_PEN;
  }
  // The vertices, with repeated ones dropped, and the octant of the edge leaving each.
  constexpr int32_t LIMIT = 8 * MAX_PEN_OFFSETS;
  static int32_t vx[LIMIT + 1], vy[LIMIT + 1], vcode[LIMIT + 1];
  int32_t m = 0;
  q = h;
  do {
    const int32_t x = knot_x(q), y = knot_y(q);
    if (m == 0 || x != vx[m - 1] || y != vy[m - 1]) {
      if (m == LIMIT) stop_capacity(msg::CAP_PEN_OFFSETS, MAX_PEN_OFFSETS);
      vx[m] = x;
      vy[m] = y;
      ++m;
    }
    q = link(q);
  } while (q != h);
  while (m > 1 && vx[m - 1] == vx[0] && vy[m - 1] == vy[0]) --m;
  bool convex = true;
  int32_t start = 0;
  if (m > 1) {
    for (int32_t i = 0; i < m; ++i) {
      const int32_t j = (i + 1) % m, k = (i + 2) % m;
      vcode[i] = edge_octant(int64_t{vx[j]} - vx[i], int64_t{vy[j]} - vy[i]);
      // Each edge turns left or goes straight on into the next.
      if (compare_products(vx[j] - vx[i], vy[k] - vy[j], vy[j] - vy[i], vx[k] - vx[j]) < 0) convex = false;
    }
    int decreases = 0;
    for (int32_t i = 0; i < m; ++i) {
      const int32_t j = (i + 1) % m;
      if (OCTANT_POSITION[vcode[j]] < OCTANT_POSITION[vcode[i]]) {
        ++decreases;
        start = j;
      }
    }
    if (decreases != 1) convex = false;
  }
  if (!convex) {
    pen_error(msg::PEN_NOT_CONVEX, help::PEN_NOT_CONVEX);
    return LOC_POINT_PEN;
  }
  const Pointer p = alloc_node(PEN_NODE_SIZE);
  set_pen_references(p, NULL_POINTER);
  set_link(p, m > 1 ? 1 : 0);
  set_pen_max_coord(p, n32(mc));
  int32_t i = start;  // the vertex that the next octant starts at
  int32_t seen = 0;   // edges used so far
  for (int pos = 1; pos <= 8; ++pos) {
    const int code = OCTANT_AT_POSITION[pos];
    // The vertices of this octant in counter-clockwise order.
    Pointer first = new_offset(code, vx[i], vy[i]);
    set_offset_next(first, first);
    set_offset_prev(first, first);
    Pointer last = first;
    int32_t n = 0;
    while (m > 1 && seen < m && vcode[i] == code) {
      i = (i + 1) % m;
      ++seen;
      if (n + 1 >= MAX_PEN_OFFSETS) stop_capacity(msg::CAP_PEN_OFFSETS, MAX_PEN_OFFSETS);
      const Pointer w = new_offset(code, vx[i], vy[i]);
      // Insert after `last` in counter-clockwise order.
      set_offset_next(w, offset_next(last));
      set_offset_prev(offset_next(last), w);
      set_offset_prev(w, last);
      set_offset_next(last, w);
      last = w;
      ++n;
    }
    if (pos % 2 == 0) {
      // Reverse the ring so that it runs clockwise, starting at the last vertex.
      Pointer w = first;
      do {
        const Pointer nx = offset_next(w);
        set_offset_next(w, offset_prev(w));
        set_offset_prev(w, nx);
        w = nx;
      } while (w != first);
      first = last;
    }
    set_pen_offset_count(p, code, n);
    set_pen_first_offset(p, code, first);
  }
  if (internal(INT_TRACE_PENS) > 0) trace_pen(p, msg::PEN_NEW_HEADING, true);
  return p;
}

Pointer pen_to_path(Pointer p) {
  Pointer first = NULL_POINTER, last = NULL_POINTER;
  for_each_vertex(p, [&](int32_t x, int32_t y) {
    const Pointer k = point_knot(x, y);
    if (first == NULL_POINTER) {
      first = k;
    } else {
      set_link(last, k);
    }
    last = k;
  });
  set_link(last, first);
  return first;
}

void find_pen_offset(Fixed16 x, Fixed16 y, Pointer p) {
  pens.found_x = pens.found_y = 0;
  if (x == 0 && y == 0) return;
  static int32_t vx[8 * MAX_PEN_OFFSETS], vy[8 * MAX_PEN_OFFSETS];
  int32_t m = 0;
  for_each_vertex(p, [&](int32_t a, int32_t b) {
    vx[m] = a;
    vy[m] = b;
    ++m;
  });
  // Along a counter-clockwise polygon the distance to the right of (x, y) grows on an edge
  // e exactly when e x (x, y) > 0; the farthest vertex ends the last such edge.
  auto grows = [&](int32_t i) {
    const int32_t j = (i + 1) % m;
    const int64_t ex = int64_t{vx[j]} - vx[i], ey = int64_t{vy[j]} - vy[i];
    return ex * y - ey * x > 0;
  };
  int32_t best = 0;
  for (int32_t i = 0; i < m; ++i) {
    const int32_t before = (i + m - 1) % m;
    if (m == 1 || (grows(before) && !grows(i))) {
      best = i;
      break;
    }
  }
  pens.found_x = vx[best];
  pens.found_y = vy[best];
}

Pointer ellipse_polygon(Fixed16 major, Fixed16 minor, Angle20 theta) {
  // The polygon is the convex hull of the points of the half-pixel lattice inside the ellipse.
  // A lattice point (x, y) is inside when, with (u, v) its coordinates along the axes (the
  // cosine and sine taken with 14 fraction bits), 16(u^2 minor^2 + v^2 major^2) <=
  // major^2 minor^2; the test is the same for (x, y) and (-x, -y), so the polygon is centrally
  // symmetric, and at 45 degrees the sine and cosine are taken exactly equal, so that the
  // polygon is symmetric about y = x.
  if (major < 0) major = -major;
  if (minor < 0) minor = -minor;
  if (major == 0) major = 1;
  if (minor == 0) minor = 1;
  int64_t t = theta % DEG_360;
  if (t < 0) t += DEG_360;
  int64_t c, s;
  if (t % DEG_90 == 0) {
    const int64_t quarter = t / DEG_90;
    c = quarter == 0 ? 16384 : quarter == 2 ? -16384 : 0;
    s = quarter == 1 ? 16384 : quarter == 3 ? -16384 : 0;
  } else if (t % DEG_90 == DEG_45) {
    const int64_t quarter = t / DEG_90;  // 45, 135, 225, 315 degrees
    c = quarter == 0 || quarter == 3 ? 11585 : -11585;
    s = quarter <= 1 ? 11585 : -11585;
  } else {
    sin_cos_of(n32(t > DEG_180 ? t - DEG_360 : t));
    c = (int64_t{elementary_functions.last_cos} + 8192) >> 14;
    s = (int64_t{elementary_functions.last_sin} + 8192) >> 14;
  }
  using Wide = __int128;
  const Wide mm = Wide{major} * major, nn = Wide{minor} * minor;
  const Wide bound = mm * nn;
  auto inside = [&](int64_t x, int64_t y) {
    const Wide u = Wide{x * c + y * s}, v = Wide{y * c - x * s};
    return 16 * (u * u * nn + v * v * mm) <= bound;
  };
  const int64_t big = major > minor ? major : minor;
  int64_t r = big / FIXED_ONE + 2;  // no inside point lies farther out in half pixels
  if (r > 8192) r = 8192;
  // The two ends of each row's run of inside points.
  static int64_t hx[2 * 16388], hy[2 * 16388];
  int32_t count = 0;
  static int64_t lx[16388], rx[16388], ry[16388];
  int32_t rows = 0;
  for (int64_t y = -r; y <= r; ++y) {
    // The row's quadratic in x is least at -y(cs(minor^2 - major^2)) / (c^2 minor^2 + s^2 major^2).
    const Wide a2 = Wide{c * c} * nn + Wide{s * s} * mm;
    const Wide b1 = Wide{c * s} * (nn - mm) * y;
    int64_t x0 = static_cast<int64_t>(-b1 / a2);
    if (!inside(x0, y)) {
      if (inside(x0 + 1, y)) {
        ++x0;
      } else if (inside(x0 - 1, y)) {
        --x0;
      } else {
        continue;
      }
    }
    int64_t lo = x0, hi = r + 1;  // inside(lo), not inside(hi)
    while (hi - lo > 1) {
      const int64_t mid = lo + (hi - lo) / 2;
      (inside(mid, y) ? lo : hi) = mid;
    }
    const int64_t right = lo;
    lo = -r - 1;
    hi = x0;  // not inside(lo), inside(hi)
    while (hi - lo > 1) {
      const int64_t mid = lo + (hi - lo) / 2;
      (inside(mid, y) ? hi : lo) = mid;
    }
    lx[rows] = hi;
    rx[rows] = right;
    ry[rows] = y;
    ++rows;
  }
  // The hull, counter-clockwise: up the right ends, then down the left ends, keeping only
  // strict left turns.
  auto push = [&](int64_t x, int64_t y) {
    if (count > 0 && hx[count - 1] == x && hy[count - 1] == y) return;
    while (count >= 2) {
      const int64_t ax = hx[count - 1] - hx[count - 2], ay = hy[count - 1] - hy[count - 2];
      const int64_t bx = x - hx[count - 1], by = y - hy[count - 1];
      if (ax * by - ay * bx > 0) break;
      --count;
    }
    hx[count] = x;
    hy[count] = y;
    ++count;
  };
  for (int32_t k = 0; k < rows; ++k) push(rx[k], ry[k]);
  for (int32_t k = rows - 1; k >= 0; --k) push(lx[k], ry[k]);
  // Close: the last points may turn wrongly into the first.
  while (count >= 3) {
    const int64_t ax = hx[count - 1] - hx[count - 2], ay = hy[count - 1] - hy[count - 2];
    const int64_t bx = hx[0] - hx[count - 1], by = hy[0] - hy[count - 1];
    if (ax * by - ay * bx > 0 && !(hx[0] == hx[count - 1] && hy[0] == hy[count - 1])) break;
    --count;
  }
  Pointer first = NULL_POINTER, last = NULL_POINTER;
  for (int32_t k = 0; k < count; ++k) {
    const Pointer q = point_knot(n32(hx[k] * 32768), n32(hy[k] * 32768));
    if (first == NULL_POINTER) {
      first = q;
    } else {
      set_link(last, q);
    }
    last = q;
  }
  set_link(last, first);
  return first;
}

void add_pen_reference(Pointer p) {
  if (p != LOC_POINT_PEN) set_pen_references(p, pen_references(p) + 1);
}

void drop_pen_reference(Pointer p) {
  if (p == LOC_POINT_PEN) return;
  if (pen_references(p) == NULL_POINTER) {
    release_pen(p);
  } else {
    set_pen_references(p, pen_references(p) - 1);
  }
}

void release_pen(Pointer p) {
  if (p == LOC_POINT_PEN) return;
  for (int code = 1; code <= 8; ++code) {
    const Pointer first = pen_first_offset(p, code);
    Pointer w = first;
    do {
      const Pointer nx = offset_next(w);
      release_node(w, COORDINATE_NODE_SIZE);
      w = nx;
    } while (w != first);
  }
  release_node(p, PEN_NODE_SIZE);
}

void set_current_pen(Pointer p, bool double_path) {
  pens.cur_pen = p;
  int32_t west = 0, east = 0, south = 0, north = 0;
  bool first = true;
  for_each_vertex(p, [&](int32_t x, int32_t y) {
    if (first || x < west) west = x;
    if (first || x > east) east = x;
    if (first || y < south) south = y;
    if (first || y > north) north = y;
    first = false;
  });
  digitizing.pen_west = west;
  digitizing.pen_east = east;
  digitizing.pen_south = south;
  digitizing.pen_north = north;
  digitizing.double_path = double_path;
}

void trace_pen(Pointer p, StrNumber s, bool new_line) {
  open_trace_headed(msg::PEN_HEADING, s, new_line);
  end_line();
  bool first = true;
  for_each_vertex(p, [&](int32_t x, int32_t y) {
    if (!first) put_string(msg::PEN_JOIN);
    put_pair(x, y);
    first = false;
  });
  put_string(msg::PEN_CLOSE);
  close_trace(true);
}

}  // namespace vl
namespace vl {
void fill_pen_envelope(Pointer spec) { fill_cycle_spec(spec); }
void stroke_path(Pointer, Pointer, int32_t) {}
}  // namespace vl
