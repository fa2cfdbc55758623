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
#include "fontengine/strings/edges.h"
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

// The envelope. Drawing a curve with a pen fills the region whose boundary is the curve moved,
// at each point, by the pen vertex that lies farthest to the right of the curve's direction
// there, joined along the pen's own edges wherever that vertex changes: gradually inside an
// octant run, where the direction passes the slope of a pen edge, and all at once at corners,
// where the direction jumps (counter-clockwise or clockwise, as the cycle spec's octant order
// says). Every piece of that boundary is digitized in the frame of its octant: curve pieces
// and pen edges walked counter-clockwise rise in both frame coordinates and are digitized as
// they are; a pen edge walked clockwise is digitized from its other end with the weight
// negated, which adds the same edges as traversing it backwards.

namespace {

// The offsets of one octant in counter-clockwise order, in the octant's frame.
struct OctantOffsets {
  int32_t n = 0;
  int32_t x[MAX_PEN_OFFSETS + 1] = {};
  int32_t y[MAX_PEN_OFFSETS + 1] = {};
};

void octant_offsets(Pointer pen, int code, OctantOffsets& w) {
  const bool odd = OCTANT_POSITION[code] % 2 == 1;
  w.n = pen_offset_count(pen, code);
  Pointer q = odd ? pen_first_offset(pen, code) : offset_prev(pen_first_offset(pen, code));
  for (int32_t k = 0; k <= w.n; ++k) {
    w.x[k] = offset_x(q);
    w.y[k] = offset_y(q);
    q = odd ? offset_next(q) : offset_prev(q);
  }
}

// The lattice point where a digitized piece starting or ending at (x, y) (frame coordinates of
// `code`) begins or ends, by the same rule as filling.
void lattice_point(int64_t x, int64_t y, int code, int32_t& m, int32_t& n, int32_t& d) {
  const int64_t yy = y + 32768 - CORR_Y[code];
  const int64_t xx = x + yy - CORR_X[code];
  auto floor_div = [](int64_t a) { return a >= 0 ? a / 65536 : -((-a + 65535) / 65536); };
  m = n32(floor_div(xx));
  n = n32(floor_div(yy));
  d = (xx - int64_t{65536} * m) >= (yy - int64_t{65536} * n) + (CORR_XY[code] - CORR_X[code]) ? 1 : 0;
}

// Adds the edges of one piece, non-decreasing in both frame coordinates, with weight sign s.
void add_piece(int code, const int64_t x[4], const int64_t y[4], int32_t s) {
  if (x[0] == x[3] && y[0] == y[3]) return;
  EdgesState& e = edges;
  int32_t ma, na, da, mb, nb, db;
  lattice_point(x[0], y[0], code, ma, na, da);
  lattice_point(x[3], y[3], code, mb, nb, db);
  if (int64_t{nb} - na > MOVE_TABLE_SIZE - 1) stop_capacity(msg::CAP_MOVE_TABLE, MOVE_TABLE_SIZE);
  e.moves[0] = da;
  e.move_count = 0;
  digitize_cubic(n32(x[0]), n32(x[1]), n32(x[2]), n32(x[3]), n32(y[0] + 32768), n32(y[1] + 32768),
                 n32(y[2] + 32768), n32(y[3] + 32768), CORR_XY[code], CORR_Y[code]);
  e.moves[e.move_count] -= db;
  const int32_t w = e.cur_weight;
  e.cur_weight = s * w;
  e.cur_octant = code;
  add_move_edges(ma, na, mb, nb);
  e.cur_weight = w;
}

// The pen edge between offsets i and j = i +- 1 of w, at frame point (px, py).
void add_pen_edge(int code, const OctantOffsets& w, int64_t px, int64_t py, int32_t i, int32_t j) {
  const int32_t a = i < j ? i : j, b = i < j ? j : i;
  const int64_t x0 = px + w.x[a], y0 = py + w.y[a], x1 = px + w.x[b], y1 = py + w.y[b];
  if (x1 < x0 || y1 < y0) stop_internal(msg::WHERE_ENVELOPE);
  const int64_t x[4] = {x0, x0, x1, x1};
  const int64_t y[4] = {y0, y0, y1, y1};
  add_piece(code, x, y, i < j ? 1 : -1);
}

// Walks the pen from offset i to offset j of one octant at frame point (px, py).
void walk_offsets(int code, const OctantOffsets& w, int64_t px, int64_t py, int32_t i, int32_t j) {
  while (i != j) {
    const int32_t next = i < j ? i + 1 : i - 1;
    add_pen_edge(code, w, px, py, i, next);
    i = next;
  }
}

// Where the envelope stands: an octant, its offsets, an offset index, and the point of the
// curve (in the octant's frame) that the offset is added to.
struct Place {
  int code = 0;
  const OctantOffsets* w = nullptr;
  int32_t k = 0;
  int64_t x = 0, y = 0;
};

// Moves along the pen from `from` to offset k of the octant of `to` (at to's point, which is
// from's point in another frame), counter-clockwise when that octant follows from's, else
// clockwise.
void walk_to(const Place& from, const Place& to, int32_t k) {
  const int p0 = OCTANT_POSITION[from.code], p1 = OCTANT_POSITION[to.code];
  if (p0 == p1) {
    walk_offsets(to.code, *to.w, to.x, to.y, from.k, k);
  } else if (p1 == p0 % 8 + 1) {
    walk_offsets(from.code, *from.w, from.x, from.y, from.k, from.w->n);
    walk_offsets(to.code, *to.w, to.x, to.y, 0, k);
  } else {
    walk_offsets(from.code, *from.w, from.x, from.y, from.k, 0);
    walk_offsets(to.code, *to.w, to.x, to.y, to.w->n, k);
  }
}

// Scales three wide values to fit the crossing search, keeping their signs.
void fit(const __int128 c[3], int32_t out[3]) {
  __int128 big = 0;
  for (int i = 0; i < 3; ++i) {
    const __int128 m = c[i] < 0 ? -c[i] : c[i];
    if (m > big) big = m;
  }
  int shift = 0;
  while ((big >> shift) >= F28_FOUR) ++shift;
  for (int i = 0; i < 3; ++i) {
    __int128 v = c[i];
    if (shift > 0) v = v < 0 ? -((-v) >> shift) : v >> shift;
    out[i] = static_cast<int32_t>(v);
  }
  // Small values keep their weight against large ones.
  int32_t m = 0;
  for (int i = 0; i < 3; ++i) m = std::abs(out[i]) > m ? std::abs(out[i]) : m;
  while (m != 0 && m < F28_HALF) {
    m *= 2;
    for (int i = 0; i < 3; ++i) out[i] *= 2;
  }
}

// The sign-adjusted cross product of pen edge j with the derivative coefficients d[i] of a
// cubic, as the coefficients of a quadratic in Bernstein form; positive where the curve's
// direction has passed the edge counter-clockwise.
void edge_test(const OctantOffsets& w, int32_t j, int sign, const int64_t dx[3], const int64_t dy[3], int32_t out[3]) {
  const int64_t ex = int64_t{w.x[j]} - w.x[j - 1], ey = int64_t{w.y[j]} - w.y[j - 1];
  __int128 c[3];
  for (int i = 0; i < 3; ++i) c[i] = sign * (__int128{ex} * dy[i] - __int128{ey} * dx[i]);
  fit(c, out);
}

// The offset index for the direction (dx, dy): the number of pen edges it has passed.
int32_t offset_index(const OctantOffsets& w, int sign, int64_t dx, int64_t dy) {
  int32_t k = 0;
  for (int32_t j = 1; j <= w.n; ++j) {
    const int64_t ex = int64_t{w.x[j]} - w.x[j - 1], ey = int64_t{w.y[j]} - w.y[j - 1];
    if (sign * (__int128{ex} * dy - __int128{ey} * dx) > 0) ++k;
  }
  return k;
}

int64_t toward64(int64_t a, int64_t b, Fraction28 t) {
  return a - mul_fraction(n32(a - b), t);
}

// Splits the cubic (x, y) at t into itself (the first part) and `rest`.
void split_cubic(int64_t x[4], int64_t y[4], Fraction28 t, int64_t rx[4], int64_t ry[4]) {
  for (int64_t* v : {x, y}) {
    int64_t* r = v == x ? rx : ry;
    const int64_t a = toward64(v[0], v[1], t), b = toward64(v[1], v[2], t), c = toward64(v[2], v[3], t);
    const int64_t ab = toward64(a, b, t), bc = toward64(b, c, t);
    const int64_t m = toward64(ab, bc, t);
    r[0] = m;
    r[1] = bc;
    r[2] = c;
    r[3] = v[3];
    v[1] = a;
    v[2] = ab;
    v[3] = m;
  }
  // Keep the pieces monotone against rounding.
  for (int64_t* v : {x, y, rx, ry})
    for (int i = 1; i < 4; ++i)
      if (v[i] < v[0]) v[i] = v[0];
  for (int64_t* v : {x, y, rx, ry})
    for (int i = 0; i < 3; ++i)
      if (v[i] > v[3]) v[i] = v[3];
}

}  // namespace

void fill_pen_envelope(Pointer spec) {
  if (spec == NULL_POINTER) return;
  const bool tracing = internal(INT_TRACE_EDGES) > 0;
  if (tracing) begin_edge_trace();
  static OctantOffsets offsets[9];
  for (int code = 1; code <= 8; ++code) octant_offsets(pens.cur_pen, code, offsets[code]);
  bool started = false;
  Place first, here;
  Pointer p = spec;
  do {
    const int code = in_x(p);
    const OctantOffsets& w = offsets[code];
    const int sign = OCTANT_POSITION[code] % 2 == 1 ? 1 : -1;
    Pointer q = p;
    while (out_type(q) != KNOT_ENDPOINT) q = link(q);
    Place start{code, &w, 0, knot_x(p), knot_y(p)};
    if (q == p) {
      // A run of no length, passed at a corner: the pen is walked through the whole octant.
      if (!started) {
        start.k = 0;
        first = here = start;
        started = true;
      }
      const int p0 = OCTANT_POSITION[here.code], p1 = OCTANT_POSITION[code];
      const int32_t k = p1 == p0 % 8 + 1 || p0 == p1 ? w.n : 0;
      walk_to(here, start, k);
      here = start;
      here.k = k;
      p = link(q);
      continue;
    }
    int32_t k = -1;
    for (Pointer r = p; r != q; r = link(r)) {
      const Pointer s = link(r);
      int64_t x[4] = {knot_x(r), out_x(r), in_x(s), knot_x(s)};
      int64_t y[4] = {knot_y(r), out_y(r), in_y(s), knot_y(s)};
      if (k < 0) {
        // The direction in which the run sets out chooses its first offset.
        int64_t dx = x[1] - x[0], dy = y[1] - y[0];
        if (dx == 0 && dy == 0) dx = x[2] - x[0], dy = y[2] - y[0];
        if (dx == 0 && dy == 0) dx = x[3] - x[0], dy = y[3] - y[0];
        k = offset_index(w, sign, dx, dy);
        start.k = k;
        if (!started) {
          first = here = start;
          started = true;
        }
        walk_to(here, start, k);
      }
      int guard = 4 * w.n + 8;
      int last_edge = 0, last_change = 0;  // the edge passed at the piece's start, and how
      for (;;) {
        const int64_t dx[3] = {x[1] - x[0], x[2] - x[1], x[3] - x[2]};
        const int64_t dy[3] = {y[1] - y[0], y[2] - y[1], y[3] - y[2]};
        Fraction28 t_rise = NO_CROSSING, t_fall = NO_CROSSING;
        int32_t c[3];
        if (k < w.n && guard > 0) {
          edge_test(w, k + 1, sign, dx, dy, c);
          t_rise = first_crossing(-c[0], -c[1], -c[2]);
          if (t_rise == 0 && last_edge == k + 1 && last_change < 0) t_rise = NO_CROSSING;
        }
        if (k > 0 && guard > 0) {
          edge_test(w, k, sign, dx, dy, c);
          t_fall = first_crossing(c[0], c[1], c[2]);
          if (t_fall == 0 && last_edge == k && last_change > 0) t_fall = NO_CROSSING;
        }
        const Fraction28 t = t_rise < t_fall ? t_rise : t_fall;
        if (t >= F28_ONE) {
          const int64_t px0 = w.x[k], py0 = w.y[k];
          const int64_t sx[4] = {x[0] + px0, x[1] + px0, x[2] + px0, x[3] + px0};
          const int64_t sy[4] = {y[0] + py0, y[1] + py0, y[2] + py0, y[3] + py0};
          add_piece(code, sx, sy, 1);
          break;
        }
        --guard;
        int64_t rx[4], ry[4];
        if (t > 0) {
          split_cubic(x, y, t, rx, ry);
          const int64_t px0 = w.x[k], py0 = w.y[k];
          const int64_t sx[4] = {x[0] + px0, x[1] + px0, x[2] + px0, x[3] + px0};
          const int64_t sy[4] = {y[0] + py0, y[1] + py0, y[2] + py0, y[3] + py0};
          add_piece(code, sx, sy, 1);
          for (int i = 0; i < 4; ++i) x[i] = rx[i], y[i] = ry[i];
        }
        // The direction passes a pen edge: the envelope follows it.
        const int32_t next = t == t_rise ? k + 1 : k - 1;
        add_pen_edge(code, w, x[0], y[0], k, next);
        last_edge = t == t_rise ? k + 1 : k;
        last_change = next - k;
        k = next;
      }
    }
    here = Place{code, &w, k, knot_x(q), knot_y(q)};
    p = link(q);
  } while (p != spec);
  // Back round to where the envelope began.
  if (started) walk_to(here, first, first.k);
  p = spec;
  do {
    const Pointer next = link(p);
    release_node(p, KNOT_SIZE);
    p = next;
  } while (p != spec);
  if (tracing) end_edge_trace();
}

namespace {

// The envelope of the cycle c (used up) with the current pen.
void fill_envelope_of(Pointer c, Pointer pen, bool reverse_turns) {
  digitizing.reverse_turns = reverse_turns;
  const Pointer spec = make_cycle_spec(c, pen_max_coord(pen), internal(INT_TRACE_SPECS));
  digitizing.reverse_turns = false;
  if (pen_max_coord(pen) == 0) {
    fill_cycle_spec(spec);
  } else {
    fill_pen_envelope(spec);
  }
}

}  // namespace

void stroke_path(Pointer h, Pointer pen, int32_t w, bool contour) {
  const bool open = out_type(h) == KNOT_ENDPOINT || in_type(h) == KNOT_ENDPOINT;
  if (open && contour) return;
  set_current_pen(pen, !contour);
  edges.cur_weight = w;
  Pointer c;
  if (!open) {
    c = clone_path(h);
  } else {
    // The curve there and back: the knots forward, then back from the one before the last.
    Pointer last = h;
    while (out_type(last) != KNOT_ENDPOINT && link(last) != h) last = link(last);
    c = NULL_POINTER;
    Pointer tail = NULL_POINTER;
    auto append = [&](Pointer k) {
      if (c == NULL_POINTER) {
        c = k;
      } else {
        set_link(tail, k);
      }
      tail = k;
    };
    for (Pointer k = h;; k = link(k)) {
      const Pointer copy = clone_knot(k);
      set_in_type(copy, KNOT_EXPLICIT);
      set_out_type(copy, KNOT_EXPLICIT);
      append(copy);
      if (k == last) break;
    }
    if (c == tail) {
      // One knot: a cycle of no length at its point.
      set_out_x(c, knot_x(c));
      set_out_y(c, knot_y(c));
      set_in_x(c, knot_x(c));
      set_in_y(c, knot_y(c));
    }
    // The way back leaves each knot by its incoming control and arrives by its outgoing one.
    // Each copy for the way back goes right after the last forward knot, so that the later
    // knots come first.
    const Pointer turn = tail;
    set_out_x(turn, in_x(turn));
    set_out_y(turn, in_y(turn));
    for (Pointer k = c == turn ? turn : link(c); k != turn; k = link(k)) {
      const Pointer back = clone_knot(k);
      set_in_x(back, out_x(k));
      set_in_y(back, out_y(k));
      set_out_x(back, in_x(k));
      set_out_y(back, in_y(k));
      set_link(back, link(turn));
      set_link(turn, back);
      if (tail == turn) tail = back;
    }
    set_link(tail, c);
    set_in_x(c, out_x(c));
    set_in_y(c, out_y(c));
  }
  // A curve of no length leaves no cycle spec: the pen itself is drawn at its point.
  bool dead = true;
  {
    Pointer k = c;
    do {
      const Pointer n = link(k);
      if (knot_x(k) != out_x(k) || knot_y(k) != out_y(k) || in_x(n) != knot_x(k) || in_y(n) != knot_y(k) ||
          knot_x(n) != knot_x(k) || knot_y(n) != knot_y(k))
        dead = false;
      k = n;
    } while (k != c && dead);
  }
  if (dead) {
    release_path(c);
    if (pen != LOC_POINT_PEN) {
      const Pointer shape = pen_to_path(pen);
      Pointer k = shape;
      do {
        const int32_t dx = knot_x(h), dy = knot_y(h);
        set_knot_x(k, knot_x(k) + dx);
        set_in_x(k, in_x(k) + dx);
        set_out_x(k, out_x(k) + dx);
        set_knot_y(k, knot_y(k) + dy);
        set_in_y(k, in_y(k) + dy);
        set_out_y(k, out_y(k) + dy);
        k = link(k);
      } while (k != shape);
      fill_cycle(shape, w);
      release_path(shape);
    }
  } else {
    Pointer back = NULL_POINTER;
    if (!open && !contour) back = reverse_path(c);
    fill_envelope_of(c, pen, false);
    if (back != NULL_POINTER) fill_envelope_of(back, pen, true);
  }
  // Later fills without a pen round to the grid without its edges.
  set_current_pen(LOC_POINT_PEN, false);
}

}  // namespace vl
