#include "fontengine/pens.h"

#include <algorithm>
#include <cstdint>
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

// Inserts after w a copy of it; returns the copy.
Pointer duplicate_offset(Pointer w) {
  const Pointer c = alloc_node(COORDINATE_NODE_SIZE);
  set_offset_x(c, offset_x(w));
  set_offset_y(c, offset_y(w));
  const Pointer nx = offset_next(w);
  set_offset_next(c, nx);
  set_offset_prev(nx, c);
  set_offset_prev(c, w);
  set_offset_next(w, c);
  return c;
}

// Brings the offset's coordinates into the frame of `code`.
void transform_offset(int code, Pointer w) {
  int32_t x = offset_x(w), y = offset_y(w);
  to_octant_frame(code, x, y);
  set_offset_x(w, x);
  set_offset_y(w, y);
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

// Puts knot k at the end of the list from first to last (both null while it is empty); the
// caller closes the ring.
void append_knot(Pointer& first, Pointer& last, Pointer k) {
  if (first == NULL_POINTER) {
    first = k;
  } else {
    set_link(last, k);
  }
  last = k;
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
    // The vertices of this octant in counter-clockwise order: where it starts, and the end of
    // each of its edges.
    static int32_t ids[MAX_PEN_OFFSETS + 1];
    int32_t k_edges = 0;
    ids[0] = i;
    while (m > 1 && seen < m && vcode[i] == code) {
      i = (i + 1) % m;
      ++seen;
      if (k_edges + 1 >= MAX_PEN_OFFSETS) stop_capacity(msg::CAP_PEN_OFFSETS, MAX_PEN_OFFSETS);
      ids[++k_edges] = i;
    }
    // Linked towards rising slope in the octant's frame: counter-clockwise for odd positions,
    // clockwise for even ones.
    const bool odd = pos % 2 == 1;
    const Pointer first = new_offset(code, vx[ids[odd ? 0 : k_edges]], vy[ids[odd ? 0 : k_edges]]);
    set_offset_next(first, first);
    set_offset_prev(first, first);
    Pointer last = first;
    for (int32_t k = 1; k <= k_edges; ++k) {
      const int32_t id = ids[odd ? k : k_edges - k];
      last = duplicate_offset(last);
      set_offset_x(last, vx[id]);
      set_offset_y(last, vy[id]);
      transform_offset(code, last);
    }
    // The border offsets: the first edge must be flat in the frame and the edge after the last
    // offset steep; a copy of the border vertex stands in for an edge that is missing.
    int32_t n = k_edges;
    if (n == 0 || offset_y(offset_next(first)) != offset_y(first)) {
      duplicate_offset(first);
      ++n;
    }
    Pointer w = first;
    for (int32_t k = 0; k < n; ++k) w = offset_next(w);
    const Pointer before = offset_prev(w);
    if (offset_x(w) == offset_x(before) && offset_y(w) != offset_y(before)) {
      --n;
    } else {
      duplicate_offset(w);
    }
    if (n >= MAX_PEN_OFFSETS) stop_capacity(msg::CAP_PEN_OFFSETS, MAX_PEN_OFFSETS);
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
    append_knot(first, last, k);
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

namespace {

// The working polygon of ellipse_polygon: vertices on the half-pixel lattice (integer
// coordinates), each with the outward normal (u, v) and class c (u x + v y = c) of the edge
// that leaves it, the number of lattice steps of the edge that arrives at it, and the next
// vertex. Normals are kept as Fixed16 multiples of one half (32768 is 1), so that successive
// normals of the polygon are neighbours whose cross product is one half squared.
constexpr int32_t ELLIPSE_VERTICES = 8 * MAX_PEN_OFFSETS;
struct EllipseVertex {
  int64_t x, y;
  int32_t u, v;
  int64_t c, length;
  int32_t next;  // -1: none
};
EllipseVertex ellipse_vertex[ELLIPSE_VERTICES];
int32_t ellipse_count = 0;

int32_t new_ellipse_vertex(int64_t x, int64_t y, int32_t u, int32_t v, int64_t c, int64_t length) {
  if (ellipse_count == ELLIPSE_VERTICES) stop_capacity(msg::CAP_PEN_OFFSETS, MAX_PEN_OFFSETS);
  ellipse_vertex[ellipse_count] = EllipseVertex{x, y, u, v, c, length, -1};
  return ellipse_count++;
}

// The lattice step along the edge with outward normal (u, v), counter-clockwise.
int64_t step_x(const EllipseVertex& e) { return -e.v / 32768; }
int64_t step_y(const EllipseVertex& e) { return e.u / 32768; }

int32_t truncating_round(int64_t v) { return n32((v + 32768) / 65536); }

}  // namespace

Pointer ellipse_polygon(Fixed16 major, Fixed16 minor, Angle20 theta) {
  bool symmetric;
  int64_t alpha, beta, gamma;
  Fraction28 sine, cosine;
  if (major == minor || theta % DEG_90 == 0) {
    symmetric = true;
    alpha = 0;
    if ((theta / DEG_90) % 2 != 0) {
      beta = major;
      gamma = minor;
      sine = F28_ONE;
      cosine = 0;
    } else {
      beta = minor;
      gamma = major;
      sine = 0;
      cosine = F28_ONE;
    }
  } else {
    symmetric = false;
    sin_cos_of(theta);
    sine = elementary_functions.last_sin;
    cosine = elementary_functions.last_cos;
    const int32_t g = mul_fraction(major, sine);
    const int32_t d = mul_fraction(minor, cosine);
    const int32_t b = hypot_add(g, d);
    beta = b;
    // The top point lies (a^2 - b^2) sin cos / beta to the right of the centre.
    if (b != 0) {
      alpha = int64_t{mul_fraction(mul_fraction(major, div_to_fraction(g, b)), cosine)} -
              mul_fraction(mul_fraction(minor, div_to_fraction(d, b)), sine);
    } else {
      alpha = 0;
    }
    gamma = hypot_add(mul_fraction(major, cosine), mul_fraction(minor, sine));
    alpha = truncating_round(alpha);
  }
  beta = truncating_round(beta);
  gamma = truncating_round(gamma);
  if (beta == 0) beta = 1;
  if (gamma == 0) gamma = 1;
  if (alpha >= gamma) alpha = gamma - 1;
  if (-alpha >= gamma) alpha = 1 - gamma;
  // The starting polygon: the bottom edge, the right edge and the top (the bottom-right
  // quarter when the ellipse is symmetric, else the right half).
  constexpr int32_t HALF = 32768;
  ellipse_count = 0;
  const int32_t first = new_ellipse_vertex(-alpha, -beta, 0, -HALF, beta, 0);
  int32_t q = new_ellipse_vertex(gamma, -beta, HALF, 0, gamma, gamma + alpha);
  ellipse_vertex[first].next = q;
  if (symmetric) {
    ellipse_vertex[q].next = new_ellipse_vertex(gamma, 0, 0, HALF, beta, beta);
  } else {
    const int32_t r = new_ellipse_vertex(gamma, beta, 0, HALF, beta, 2 * beta);
    ellipse_vertex[q].next = r;
    ellipse_vertex[r].next = new_ellipse_vertex(alpha, beta, 0, HALF, beta, gamma - alpha);
  }
  // Cut every corner by the tangent of the mediant normal while that line clears lattice steps.
  const int32_t correction = internal(INT_DIAGONAL_CORRECTION);
  int32_t p = first;
  for (;;) {
    EllipseVertex& vp = ellipse_vertex[p];
    q = vp.next;
    if (q < 0) break;
    EllipseVertex& vq = ellipse_vertex[q];
    if (vq.length == 0) {
      vp.next = vq.next;
      vp.u = vq.u;
      vp.v = vq.v;
      vp.c = vq.c;
      continue;
    }
    const int32_t r = vq.next;
    if (r < 0) break;
    EllipseVertex& vr = ellipse_vertex[r];
    if (vr.length == 0) {
      vp.next = r;
      p = r;
      continue;
    }
    const int32_t u = vp.u + vq.u, v = vp.v + vq.v;
    const int32_t delta = hypot_add(u, v);
    int64_t d;
    if (major == minor) {
      d = major;
    } else {
      const int32_t a = mul_fraction(u, cosine) + mul_fraction(v, sine);
      const int32_t b = mul_fraction(v, cosine) - mul_fraction(u, sine);
      d = hypot_add(mul_fraction(major, div_to_fraction(a, delta)), mul_fraction(minor, div_to_fraction(b, delta)));
    }
    const int32_t au = std::abs(u), av = std::abs(v);
    const int32_t big = au > av ? au : av, small = au > av ? av : au;
    if (correction != 0) d -= mul_fraction(correction, div_to_fraction(2 * small, delta));
    d = mul_fraction(n32((d + 4) / 8), delta);
    if (d < big / 32768) d = big / 32768;
    int64_t cut = vp.c + vq.c - d;
    if (cut <= 0) {
      p = q;
      continue;
    }
    if (cut > vr.length) cut = vr.length;
    const int64_t qx = vq.x, qy = vq.y;
    if (cut < vq.length) {
      const int32_t s = new_ellipse_vertex(qx - cut * step_x(vp), qy - cut * step_y(vp), u, v, vp.c + vq.c - cut,
                                           vq.length - cut);
      EllipseVertex& vs = ellipse_vertex[s];
      EllipseVertex& wp = ellipse_vertex[p];
      EllipseVertex& wq = ellipse_vertex[q];
      EllipseVertex& wr = ellipse_vertex[r];
      vs.next = q;
      wp.next = s;
      wq.x = qx + cut * step_x(wq);
      wq.y = qy + cut * step_y(wq);
      wq.length = cut;
      wr.length -= cut;
    } else {
      const int64_t l = vq.length;
      vp.u = u;
      vp.v = v;
      vp.c = vp.c + vq.c - l;
      vq.x = qx + l * step_x(vq);
      vq.y = qy + l * step_y(vq);
      vr.length -= l;
    }
  }
  // The whole polygon: the computed part, its mirror in the x axis when only a quarter was
  // computed, and then the half turned about the centre.
  static int64_t hx[4 * ELLIPSE_VERTICES], hy[4 * ELLIPSE_VERTICES];
  int32_t count = 0;
  for (int32_t k = first; k >= 0; k = ellipse_vertex[k].next) {
    hx[count] = ellipse_vertex[k].x;
    hy[count] = ellipse_vertex[k].y;
    ++count;
  }
  if (symmetric) {
    for (int32_t k = count - 2; k >= 0; --k) {
      hx[count] = hx[k];
      hy[count] = -hy[k];
      ++count;
    }
    // count - 1 is now the reflection of the first vertex; the half ends there.
  }
  const int32_t half = count;
  for (int32_t k = 0; k < half; ++k) {
    hx[count] = -hx[k];
    hy[count] = -hy[k];
    ++count;
  }
  Pointer head = NULL_POINTER, last = NULL_POINTER;
  // The halves meet at repeated vertices, which go.
  int32_t kept = 0;
  for (int32_t k = 0; k < count; ++k) {
    if (kept > 0 && hx[k] == hx[kept - 1] && hy[k] == hy[kept - 1]) continue;
    hx[kept] = hx[k];
    hy[kept] = hy[k];
    ++kept;
  }
  while (kept > 1 && hx[kept - 1] == hx[0] && hy[kept - 1] == hy[0]) --kept;
  for (int32_t k = 0; k < kept; ++k) {
    const Pointer knot = point_knot(n32(hx[k] * HALF), n32(hy[k] * HALF));
    if (head == NULL_POINTER) {
      head = knot;
    } else {
      set_link(last, knot);
    }
    last = knot;
  }
  set_link(last, head);
  return head;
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
  int64_t max_diff = 0, min_diff = 0, max_sum = 0, min_sum = 0;
  bool first = true;
  for_each_vertex(p, [&](int32_t x, int32_t y) {
    if (first || x < west) west = x;
    if (first || x > east) east = x;
    if (first || y < south) south = y;
    if (first || y > north) north = y;
    const int64_t diff = int64_t{x} - y, sum = int64_t{x} + y;
    if (first || diff > max_diff) max_diff = diff;
    if (first || diff < min_diff) min_diff = diff;
    if (first || sum > max_sum) max_sum = sum;
    if (first || sum < min_sum) min_sum = sum;
    first = false;
  });
  digitizing.pen_max_diff = n32(max_diff);
  digitizing.pen_min_diff = n32(min_diff);
  digitizing.pen_max_sum = n32(max_sum);
  digitizing.pen_min_sum = n32(min_sum);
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

// The envelope. Drawing a curve with a pen fills the region swept by the pen: along each octant
// run of the cycle spec the boundary is the curve moved by the pen offset that lies farthest to
// the right of the curve's direction, joined along the pen's edges where that offset changes.
// The cubics of a run are first cut where the direction passes the slope of a pen edge, so
// that each cubic has one offset (its index, kept in out_type). The run is then filled as one
// monotone piece: for every row the extreme column that any part of the moved boundary reaches
// (the rightmost for odd octant positions, the leftmost for even ones, whose frame is a mirror
// image) makes its move table. In each octant's frame the walk goes from the offset at one
// border of the octant to the one at the other (w_0 to w_{n+1} for odd positions, back for
// even ones); where the curve enters or leaves the run at the other border (it turns
// clockwise there), a straight corner edge across the pen joins the two.

namespace {

// The offsets of the octant being filled, in link order (rising slope in the octant's frame):
// w_0 .. w_{n+1}.
struct EnvelopeState {
  int32_t n = 0;
  int32_t x[MAX_PEN_OFFSETS + 2] = {};
  int32_t y[MAX_PEN_OFFSETS + 2] = {};
  int32_t row_extreme[MOVE_TABLE_SIZE + 2] = {};
  int32_t rows = 0;    // nb - na of the run
  int32_t base_row = 0;  // na
  bool rightmost = true;
  int code = 1;
  // Set when a run's envelope ends behind where it starts: the curve turns there more tightly
  // than the nib is wide, and the envelope may leave holes (see cover_holes).
  bool turned_back = false;
};
EnvelopeState envelope;

void load_offsets(Pointer pen, int code) {
  EnvelopeState& v = envelope;
  v.n = pen_offset_count(pen, code);
  Pointer w = pen_first_offset(pen, code);
  for (int32_t k = 0; k <= v.n + 1; ++k) {
    v.x[k] = offset_x(w);
    v.y[k] = offset_y(w);
    w = offset_next(w);
  }
}

int64_t floor_div(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The lattice point where a digitized piece starting or ending at (x, y) (frame coordinates of
// `code`) begins or ends, by the same rule as filling.
void lattice_point(int64_t x, int64_t y, int code, int32_t& m, int32_t& n, int32_t& d) {
  const int64_t yy = y + 32768 - CORR_Y[code];
  const int64_t xx = x + yy - CORR_X[code];
  m = n32(floor_div(xx, 65536));
  n = n32(floor_div(yy, 65536));
  d = (xx - int64_t{65536} * m) >= (yy - int64_t{65536} * n) + (CORR_XY[code] - CORR_X[code]) ? 1 : 0;
}

// The band of rows (relative to the run's first) and the column of a frame point.
int32_t band_of(int64_t y) {
  return n32(floor_div(y + 32768 - CORR_Y[envelope.code], 65536) - envelope.base_row);
}
int32_t column_of(int64_t x) { return n32(floor_div(x - CORR_XY[envelope.code], 65536)); }

// Entry j of the row extremes is the column where the boundary passes from band j - 1 into
// band j; entries 0 (the start) and rows + 1 (the end) stay as they are.
void raise_extreme(int32_t j, int32_t col) {
  EnvelopeState& v = envelope;
  if (j < 1 || j > v.rows) return;
  int32_t& e = v.row_extreme[j];
  if (v.rightmost ? col > e : col < e) e = col;
}
// A point of the boundary in band j: the rightmost column of a band is where it is left, the
// leftmost where it is entered.
void extreme_point(int32_t band, int32_t col) { raise_extreme(envelope.rightmost ? band + 1 : band, col); }

bool tracing_envelope() { return internal(INT_TRACE_EDGES) > FIXED_ONE; }

// Shows a frame point of the envelope in the picture's coordinates.
void put_envelope_point(int64_t x, int64_t y) {
  int32_t px = n32(x), py = n32(y);
  from_octant_frame(envelope.code, px, py);
  put_pair(px, py);
}

// Follows the pen from offset i to offset j (= i +- 1) at the frame point (px, py) of the curve.
void step_offset(int64_t px, int64_t py, int32_t i, int32_t j) {
  const EnvelopeState& v = envelope;
  const int64_t x0 = px + v.x[i], y0 = py + v.y[i], x1 = px + v.x[j], y1 = py + v.y[j];
  if (tracing_envelope()) {
    put_new_line();
    put_string(msg::ENVELOPE_STEP);
    put_integer(j);
    put_char(' ');
    put_envelope_point(x0, y0);
    put_string(msg::ENVELOPE_TO);
    put_envelope_point(x1, y1);
  }
  if (y1 > y0) {
    // Every row boundary that the pen edge crosses going up.
    const int32_t dx = n32(x1 - x0), dy = n32(y1 - y0);
    const int32_t first = band_of(y0) + 1, last = band_of(y1);
    for (int32_t b = first; b <= last; ++b) {
      if (b < 1 || b > v.rows) continue;
      const int64_t boundary = int64_t{65536} * (v.base_row + b) - 32768 + CORR_Y[v.code];
      const int32_t o = n32(boundary - y0);
      const int32_t q = mul_fraction(dx, div_to_fraction(o, dy));
      const int32_t d = compare_products(q, dy, dx, o) + CORR_XY[v.code] > 0 ? 1 : 0;
      raise_extreme(b, n32(floor_div(x0 + q - d, 65536)));
    }
  }
  extreme_point(band_of(y1), column_of(x1));
}

// The corner edge along the pen from offset i to offset j at frame point (px, py).
void pen_corner_edges(int64_t px, int64_t py, int32_t i, int32_t j) {
  const EnvelopeState& v = envelope;
  if (v.x[i] == v.x[j] && v.y[i] == v.y[j]) return;
  int32_t x0 = n32(px + v.x[i]), y0 = n32(py + v.y[i]), x1 = n32(px + v.x[j]), y1 = n32(py + v.y[j]);
  from_octant_frame(v.code, x0, y0);
  from_octant_frame(v.code, x1, y1);
  if (tracing_envelope()) {
    put_new_line();
    put_string(msg::ENVELOPE_CORNER);
    put_pair(x0, y0);
    put_string(msg::ENVELOPE_TO);
    put_pair(x1, y1);
    put_new_line();
  }
  add_line_edges(x0, y0, x1, y1);
}

bool dead_cubic(Pointer p, Pointer q) {
  return knot_x(p) == out_x(p) && out_x(p) == in_x(q) && in_x(q) == knot_x(q) && knot_y(p) == out_y(p) &&
         out_y(p) == in_y(q) && in_y(q) == knot_y(q);
}

// The derivative of cubic p -> link(p) as the coefficients of a quadratic, scaled so that the
// largest has at least 2^27 in magnitude; false when the cubic does not move.
bool derivative(Pointer p, int32_t dx[3], int32_t dy[3]) {
  const Pointer q = link(p);
  int64_t c[6] = {int64_t{out_x(p)} - knot_x(p), int64_t{in_x(q)} - out_x(p), int64_t{knot_x(q)} - in_x(q),
                  int64_t{out_y(p)} - knot_y(p), int64_t{in_y(q)} - out_y(p), int64_t{knot_y(q)} - in_y(q)};
  int64_t big = 0;
  for (int64_t v : c) big = std::max(big, abs64(v));
  if (big == 0) return false;
  while (big < (int64_t{1} << 27)) {
    big *= 2;
    for (int64_t& v : c) v *= 2;
  }
  while (big >= (int64_t{1} << 29)) {
    big /= 2;
    for (int64_t& v : c) v /= 2;
  }
  for (int k = 0; k < 3; ++k) {
    dx[k] = n32(c[k]);
    dy[k] = n32(c[k + 3]);
  }
  return true;
}

// The test against the pen edge from w_{j-1} to w_j: positive where the derivative is less steep
// than the edge, negative where it is steeper.
void edge_test(int32_t j, const int32_t dx[3], const int32_t dy[3], int32_t t[3]) {
  const EnvelopeState& v = envelope;
  const int32_t du = std::abs(v.x[j] - v.x[j - 1]), dv = std::abs(v.y[j] - v.y[j - 1]);
  if (du >= dv) {
    const Fraction28 s = div_to_fraction(dv, du);
    for (int k = 0; k < 3; ++k) t[k] = mul_fraction(dx[k], s) - dy[k];
  } else {
    const Fraction28 s = div_to_fraction(du, dv);
    for (int k = 0; k < 3; ++k) t[k] = dx[k] - mul_fraction(dy[k], s);
  }
}

// Cuts a cubic of the run at t (between p and its successor q), keeping the new knot between
// them so that both parts stay monotone.
Pointer split_at_offset_change(Pointer p, Fraction28 t) {
  const Pointer q = link(p);
  const Pointer r = split_cubic(p, t);
  auto clamp = [](int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; };
  set_knot_x(r, clamp(knot_x(r), knot_x(p), knot_x(q)));
  set_knot_y(r, clamp(knot_y(r), knot_y(p), knot_y(q)));
  return r;
}

// Gives every cubic of the run from h to its end knot e the index (1 .. n) of its offset,
// cutting cubics where the direction passes a pen edge.
void prepare_offsets(Pointer h, Pointer e) {
  const int32_t n = envelope.n;
  for (Pointer p = h; p != e;) {
    const Pointer next = link(p);
    int32_t dx[3], dy[3];
    if (n <= 1 || !derivative(p, dx, dy)) {
      set_out_type(p, 1);
      p = next;
      continue;
    }
    // The offset for the direction in which the cubic sets out.
    int32_t sx = dx[0], sy = dy[0];
    if (sx == 0 && sy == 0) sx = dx[1], sy = dy[1];
    if (sx == 0 && sy == 0) sx = dx[2], sy = dy[2];
    int32_t k = 1;
    if (sx == 0) {
      k = n;
    } else {
      const EnvelopeState& v = envelope;
      while (k < n && compare_products(sy, std::abs(v.x[k + 1] - v.x[k]), sx, std::abs(v.y[k + 1] - v.y[k])) >= 0) ++k;
    }
    // Along the cubic the offset rises where the direction gets steeper than the next pen edge
    // and falls where it gets less steep than the edge before.
    int32_t guard = 4 * n + 8;
    int last_change = 0;
    for (;;) {
      Fraction28 rise = NO_CROSSING, fall = NO_CROSSING;
      int32_t t[3];
      if (k < n) {
        edge_test(k + 1, dx, dy, t);
        rise = first_crossing(t[0], t[1], t[2]);
        if (rise == 0 && last_change < 0) rise = NO_CROSSING;
      }
      if (k > 1) {
        edge_test(k, dx, dy, t);
        fall = first_crossing(-t[0], -t[1], -t[2]);
        if (fall == 0 && last_change > 0) fall = NO_CROSSING;
      }
      const Fraction28 cut = rise < fall ? rise : fall;
      if (cut >= F28_ONE || guard-- == 0) break;
      const int change = cut == rise ? 1 : -1;
      if (cut > 0) {
        set_out_type(p, k);
        p = split_at_offset_change(p, cut);
        if (!derivative(p, dx, dy)) break;
      }
      k += change;
      last_change = change;
    }
    set_out_type(p, k);
    p = next;
  }
}

// Fills one octant run from its start knot h to its end knot e.
void fill_envelope_run(Pointer h, Pointer e) {
  EnvelopeState& v = envelope;
  EdgesState& ed = edges;
  const int code = in_x(h);
  v.code = code;
  load_offsets(pens.cur_pen, code);
  const int32_t n = v.n;
  const bool odd = OCTANT_POSITION[code] % 2 == 1;
  v.rightmost = odd;
  const int32_t walk_start = odd ? 0 : n + 1, walk_end = odd ? n + 1 : 0;
  const int32_t enter = in_y(h) == 1 ? n + 1 : 0, leave = out_y(e) == 1 ? n + 1 : 0;
  if (tracing_envelope()) {
    put_new_line();
    put_string(msg::ENVELOPE_OCTANT);
    put_octant_name(code);
    put_string(msg::ENVELOPE_OPEN);
    put_integer(n);
    put_string(msg::ENVELOPE_OFFSET);
    if (n != 1) put_string(msg::ENVELOPE_PLURAL);
    put_string(msg::ENVELOPE_FROM);
    put_envelope_point(int64_t{knot_x(h)} + v.x[walk_start], int64_t{knot_y(h)} + v.y[walk_start]);
    put_string(msg::ENVELOPE_TO);
    put_envelope_point(int64_t{knot_x(e)} + v.x[walk_end], int64_t{knot_y(e)} + v.y[walk_end]);
  }
  if (enter != walk_start) pen_corner_edges(knot_x(h), knot_y(h), enter, walk_start);
  if (h != e) prepare_offsets(h, e);
  int32_t ma, na, da, mb, nb, db;
  lattice_point(int64_t{knot_x(h)} + v.x[walk_start], int64_t{knot_y(h)} + v.y[walk_start], code, ma, na, da);
  lattice_point(int64_t{knot_x(e)} + v.x[walk_end], int64_t{knot_y(e)} + v.y[walk_end], code, mb, nb, db);
  if (nb < na) stop_internal(msg::WHERE_ENVELOPE);
  if (int64_t{nb} - na > MOVE_TABLE_SIZE - 1) stop_capacity(msg::CAP_MOVE_TABLE, MOVE_TABLE_SIZE);
  v.rows = nb - na;
  v.base_row = na;
  // Where the curve turns clockwise more tightly than the nib is wide, the envelope from the
  // offset that touches at the run's start to the one that touches at its end goes backwards.
  if (h != e && (int64_t{knot_x(e)} + v.x[leave] < int64_t{knot_x(h)} + v.x[enter] ||
                 int64_t{knot_y(e)} + v.y[leave] < int64_t{knot_y(h)} + v.y[enter]))
    v.turned_back = true;
  int32_t* re = v.row_extreme;
  // The boundary starts at the start column and ends at the end column, and everything between
  // lies between the two: the rightmost columns begin at the start, the leftmost at the end.
  const int32_t start_col = column_of(int64_t{knot_x(h)} + v.x[walk_start]);
  const int32_t end_col = column_of(int64_t{knot_x(e)} + v.x[walk_end]);
  re[0] = start_col;
  for (int32_t j = 1; j <= v.rows; ++j) re[j] = v.rightmost ? start_col : end_col;
  re[v.rows + 1] = end_col;
  int32_t i = walk_start;
  for (Pointer p = h; p != e; p = link(p)) {
    const Pointer q = link(p);
    if (dead_cubic(p, q)) continue;
    const int32_t k = out_type(p);
    while (i != k) {
      const int32_t j = i < k ? i + 1 : i - 1;
      step_offset(knot_x(p), knot_y(p), i, j);
      i = j;
    }
    // The cubic moved by its offset, digitized; its columns go to the bands it passes.
    const int64_t ox = v.x[k], oy = v.y[k];
    ed.moves[0] = 0;
    ed.move_count = 0;
    digitize_cubic(n32(knot_x(p) + ox), n32(out_x(p) + ox), n32(in_x(q) + ox), n32(knot_x(q) + ox),
                   n32(knot_y(p) + oy + 32768), n32(out_y(p) + oy + 32768), n32(in_y(q) + oy + 32768),
                   n32(knot_y(q) + oy + 32768), CORR_XY[code], CORR_Y[code]);
    const int32_t band = band_of(knot_y(p) + oy);
    int32_t col = column_of(knot_x(p) + ox);
    extreme_point(band, col);
    col += ed.moves[0];
    for (int32_t r = 1; r <= ed.move_count; ++r) {
      raise_extreme(band + r, col);
      col += ed.moves[r] - 1;
    }
    extreme_point(band + ed.move_count, col);
  }
  while (i != walk_end) {
    const int32_t j = i < walk_end ? i + 1 : i - 1;
    step_offset(knot_x(e), knot_y(e), i, j);
    i = j;
  }
  // Keep every move non-negative: the extremes may not fall back by more than the skew of one
  // row, so that the moves describe a lattice path from the start to the end.
  const int32_t rows = v.rows;
  auto forward = [&] {
    for (int32_t j = 1; j <= rows; ++j) {
      const int32_t low = re[j - 1] - (j == 1 ? da : 1);
      if (re[j] < low) re[j] = low;
    }
  };
  auto backward = [&] {
    for (int32_t j = rows; j >= 1; --j) {
      const int32_t high = re[j + 1] + (j == rows ? 1 - db : 1);
      if (re[j] > high) re[j] = high;
    }
  };
  if (v.rightmost) {
    forward();
    backward();
  } else {
    backward();
    forward();
  }
  int32_t* moves = ed.moves;
  moves[0] = da + re[1] - re[0];
  for (int32_t j = 1; j <= rows; ++j) moves[j] = re[j + 1] - re[j] + 1;
  moves[rows] -= db;
  ed.move_count = rows;
  if (internal(INT_SMOOTH_EDGES) > 0) smooth_move_table(0, rows);
  ed.cur_octant = code;
  add_move_edges(ma, na, mb, nb);
  if (leave != walk_end) pen_corner_edges(knot_x(e), knot_y(e), walk_end, leave);
}

}  // namespace

void fill_pen_envelope(Pointer spec) {
  if (spec == NULL_POINTER) return;
  const bool tracing = internal(INT_TRACE_EDGES) > 0;
  if (tracing) begin_edge_trace();
  Pointer p = spec;
  do {
    Pointer e = p;
    while (out_type(e) != KNOT_ENDPOINT) e = link(e);
    fill_envelope_run(p, e);
    p = link(e);
  } while (p != spec);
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

namespace {

// Where a curve turns more tightly than the nib is wide, the envelope of the way back runs
// round the far side of the nib and encloses, with the opposite weight, part of what the way
// out covers: the two cancel and leave a hole where the nib did pass (a small circle drawn
// with a large nib comes out as a ring). Such a curve shows itself in an octant run whose
// envelope ends behind where it starts (EnvelopeState::turned_back). A stroke drawn on both
// sides that has one is drawn once more apart, the nib is laid down along the whole curve, a
// little shrunk so that only pixels lying well inside what it sweeps are touched, and each of
// those pixels that the envelopes left without the stroke's weight is given it. Pixels the
// envelopes cover keep their weights, so wherever the envelopes are right nothing changes.

constexpr int32_t COVER_STEP = 16384;   // the nib is laid down every quarter pixel
constexpr int32_t COVER_LIMIT = 4000;   // pixels farther out than this are never looked at
constexpr int64_t SHRINK_NUM = 63, SHRINK_DEN = 64;  // the laid-down nib, about its centre

struct CoverState {
  int32_t count = 0;  // vertices of the shrunk nib, counter-clockwise, relative to the curve
  int64_t x[8 * MAX_PEN_OFFSETS + 1] = {};
  int64_t y[8 * MAX_PEN_OFFSETS + 1] = {};
  int64_t y_min = 0, y_max = 0;
};
CoverState cover;

void load_cover_nib(Pointer pen) {
  CoverState& c = cover;
  c.count = 0;
  int64_t sx = 0, sy = 0;
  for_each_vertex(pen, [&](int32_t x, int32_t y) {
    c.x[c.count] = x;
    c.y[c.count] = y;
    sx += x;
    sy += y;
    ++c.count;
  });
  const int64_t gx = sx / c.count, gy = sy / c.count;
  for (int32_t k = 0; k < c.count; ++k) {
    c.x[k] = gx + (c.x[k] - gx) * SHRINK_NUM / SHRINK_DEN;
    c.y[k] = gy + (c.y[k] - gy) * SHRINK_NUM / SHRINK_DEN;
    c.y_min = k == 0 || c.y[k] < c.y_min ? c.y[k] : c.y_min;
    c.y_max = k == 0 || c.y[k] > c.y_max ? c.y[k] : c.y_max;
  }
}

int64_t floor_div64(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The columns whose pixel centres in row n lie strictly inside the shrunk nib put at (px, py);
// false when there are none.
bool cover_span(int64_t px, int64_t py, int32_t n, int32_t& lo, int32_t& hi) {
  const CoverState& c = cover;
  if (c.count < 3) return false;
  const int64_t yc = int64_t{65536} * n + 32768 - py;  // the row's centre relative to the nib
  if (yc <= c.y_min || yc >= c.y_max) return false;
  int64_t left = INT64_MIN, right = INT64_MAX;  // bounds on the centre's x relative to the nib
  for (int32_t k = 0; k < c.count; ++k) {
    const int32_t j = (k + 1) % c.count;
    const int64_t ax = c.x[k], ay = c.y[k], dx = c.x[j] - ax, dy = c.y[j] - ay;
    // Inside: dx (yc - ay) - dy (x - ax) > 0.
    if (dy == 0) {
      if (dx * (yc - ay) <= 0) return false;
      continue;
    }
    const int64_t num = dx * (yc - ay);
    if (dy > 0) {  // x < ax + num / dy
      const int64_t q = floor_div64(num, dy);
      const int64_t bound = ax + (q * dy == num ? q - 1 : q);
      right = bound < right ? bound : right;
    } else {  // x > ax + num / dy
      const int64_t q = floor_div64(-num, -dy);
      const int64_t bound = ax + q + 1;
      left = bound > left ? bound : left;
    }
  }
  if (left > right) return false;
  // Pixel m's centre is at 65536 m + 32768.
  const int64_t m_lo = -floor_div64(-(px + left - 32768), 65536);
  const int64_t m_hi = floor_div64(px + right - 32768, 65536);
  if (m_lo > m_hi || m_hi < -COVER_LIMIT || m_lo > COVER_LIMIT) return false;
  lo = n32(m_lo < -COVER_LIMIT ? -COVER_LIMIT : m_lo);
  hi = n32(m_hi > COVER_LIMIT ? COVER_LIMIT : m_hi);
  return true;
}

// Adds d to the weights of pixels lo .. hi of row n of the current picture.
void raise_span(int32_t lo, int32_t hi, int32_t n, int32_t d) {
  const int32_t saved = edges.cur_weight;
  while (d != 0) {
    const int32_t w = d > 3 ? 3 : d < -3 ? -3 : d;
    d -= w;
    edges.cur_weight = w;
    add_line_edges((hi + 1) * 65536, n * 65536, (hi + 1) * 65536, (n + 1) * 65536);
    add_line_edges(lo * 65536, (n + 1) * 65536, lo * 65536, n * 65536);
  }
  edges.cur_weight = saved;
}

// Calls f(x, y) at points a quarter pixel apart or closer along every cubic of h.
template <typename F>
void for_each_curve_point(Pointer h, F f) {
  Pointer p = h;
  do {
    const Pointer q = link(p);
    if (out_type(p) == KNOT_ENDPOINT) break;
    const int64_t x[4] = {knot_x(p), out_x(p), in_x(q), knot_x(q)};
    const int64_t y[4] = {knot_y(p), out_y(p), in_y(q), knot_y(q)};
    int64_t length = 0;
    for (int k = 0; k < 3; ++k) length += std::max(abs64(x[k + 1] - x[k]), abs64(y[k + 1] - y[k]));
    const int64_t steps = std::min<int64_t>(length / COVER_STEP + 1, 1 << 14);
    for (int64_t i = 0; i <= steps; ++i) {
      // The point at time i / steps, by repeated interpolation.
      int64_t u[4] = {x[0], x[1], x[2], x[3]}, v[4] = {y[0], y[1], y[2], y[3]};
      for (int level = 3; level > 0; --level)
        for (int k = 0; k < level; ++k) {
          u[k] += floor_div64((u[k + 1] - u[k]) * i, steps);
          v[k] += floor_div64((v[k + 1] - v[k]) * i, steps);
        }
      f(u[0], v[0]);
    }
    p = q;
  } while (p != h);
}

int32_t sign_of(int32_t w) { return w < 0 ? -1 : 1; }

// The weight steps of a sorted picture row: from cols[k] on the weight is vals[k].
struct RowProfile {
  int32_t count = 0;
  bool whole = true;  // false when the row had more steps than the table holds
  int32_t cols[MOVE_TABLE_SIZE + 1] = {};
  int32_t vals[MOVE_TABLE_SIZE + 1] = {};
};
RowProfile profile;

void read_row(Pointer h, Pointer r, RowProfile& out) {
  if (is_list_node(pending_list(r))) sort_row(r);
  out.count = 0;
  out.whole = true;
  int32_t v = 0;
  for (Pointer p = sorted_list(r); p != ROW_END; p = link(p)) {
    const int32_t col = packed(p) / 8 - col_offset(h);
    v += node_weight(packed(p));
    if (out.count > 0 && out.cols[out.count - 1] == col) {
      out.vals[out.count - 1] = v;
    } else if (out.count <= MOVE_TABLE_SIZE) {
      out.cols[out.count] = col;
      out.vals[out.count] = v;
      ++out.count;
    } else {
      out.whole = false;
    }
  }
}

// Gives weight w to every pixel that the nib laid along h surely covers and d leaves without
// it; the additions go to the current picture.
void cover_holes(Pointer h, Pointer d, int32_t w) {
  const Pointer target = edges.cur_picture;
  const Pointer laid = new_picture();
  edges.cur_picture = laid;
  // Each row keeps the stretch that the nib covered last, widened while the next nib overlaps
  // it, so that a stretch becomes edges only when the nib leaves it.
  static int32_t open_lo[2 * COVER_LIMIT + 1], open_hi[2 * COVER_LIMIT + 1];
  static bool is_open[2 * COVER_LIMIT + 1];
  int32_t k_lo = 0, k_hi = -1;  // the rows touched so far; none yet
  for_each_curve_point(h, [&](int64_t x, int64_t y) {
    const int64_t first = floor_div64(y + cover.y_min, 65536), last = floor_div64(y + cover.y_max, 65536);
    for (int64_t n = first; n <= last; ++n) {
      if (n < -COVER_LIMIT || n > COVER_LIMIT) continue;
      int32_t lo, hi;
      if (!cover_span(x, y, n32(n), lo, hi)) continue;
      const int32_t k = n32(n) + COVER_LIMIT;
      if (k_hi < 0) {
        k_lo = k_hi = k;
        is_open[k] = false;
      }
      while (k < k_lo) is_open[--k_lo] = false;
      while (k > k_hi) is_open[++k_hi] = false;
      if (is_open[k] && lo <= open_hi[k] + 1 && hi >= open_lo[k] - 1) {
        open_lo[k] = std::min(open_lo[k], lo);
        open_hi[k] = std::max(open_hi[k], hi);
        continue;
      }
      if (is_open[k]) raise_span(open_lo[k], open_hi[k], n32(n), 1);
      is_open[k] = true;
      open_lo[k] = lo;
      open_hi[k] = hi;
    }
  });
  for (int32_t k = k_lo; k <= k_hi; ++k)
    if (is_open[k]) raise_span(open_lo[k], open_hi[k], k - COVER_LIMIT, 1);
  edges.cur_picture = target;
  // Row by row: where the laid nib covers, each stretch of d below the weight is raised to it.
  Pointer dr = first_row(d);
  int32_t dn = row_min(d) - COORD_BIAS;
  int32_t n = row_min(laid) - COORD_BIAS;
  for (Pointer r = first_row(laid); r != laid; r = next_row(r), ++n) {
    while (dr != d && dn < n) {
      dr = next_row(dr);
      ++dn;
    }
    RowProfile& dp = profile;
    if (dr != d && dn == n) {
      read_row(d, dr, dp);
    } else {
      dp.count = 0;
      dp.whole = true;
    }
    if (is_list_node(pending_list(r))) sort_row(r);
    int32_t v = 0, start = 0;
    for (Pointer p = sorted_list(r); p != ROW_END;) {
      const int32_t col = packed(p) / 8 - col_offset(laid);
      const int32_t before = v;
      while (p != ROW_END && packed(p) / 8 - col_offset(laid) == col) {
        v += node_weight(packed(p));
        p = link(p);
      }
      if (before <= 0 && v > 0) start = col;
      if (before > 0 && v <= 0 && dp.whole) {
        // Columns start .. col - 1 are covered: walk d's weights over them.
        int32_t k = 0, dv = 0;
        int32_t m = start;
        while (m < col) {
          while (k < dp.count && dp.cols[k] <= m) dv = dp.vals[k++];
          const int32_t next = k < dp.count && dp.cols[k] < col ? dp.cols[k] : col;
          if (sign_of(w) * dv <= 0) raise_span(m, next - 1, n, w - dv);
          m = next;
        }
      }
    }
  }
  release_picture(laid);
}

}  // namespace

namespace {

// The cycle spec of a curve that stays at (x, y): a run of no length in each octant, turning
// once round counter-clockwise, so that the envelope is the pen itself there.
Pointer point_cycle_spec(int32_t x, int32_t y, int32_t safety_margin) {
  const int32_t limit = F28_ONE - 32768 - 1 - safety_margin;
  x = x > limit ? limit : x < -limit ? -limit : x;
  y = y > limit ? limit : y < -limit ? -limit : y;
  Pointer first = NULL_POINTER, last = NULL_POINTER;
  for (int pos = 1; pos <= 8; ++pos) {
    const int code = OCTANT_AT_POSITION[pos];
    int32_t fx = x, fy = y;
    to_octant_frame(code, fx, fy);
    const Pointer k = point_knot(fx, fy);
    set_in_type(k, KNOT_ENDPOINT);
    set_out_type(k, KNOT_ENDPOINT);
    set_in_x(k, code);
    // The boundary before an even position and after an odd one is diagonal.
    set_in_y(k, pos % 2 == 0 ? 1 : 0);
    set_out_y(k, pos % 2 == 1 ? 1 : 0);
    append_knot(first, last, k);
  }
  set_link(last, first);
  return first;
}

}  // namespace

namespace {

// The cycle whose envelope a stroke of h fills: a copy of h when it is a cycle, else h there
// and back.
Pointer stroke_cycle(Pointer h, bool open) {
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
  return c;
}

// Fills the envelopes of the stroke whose cycle is c (used up) into the current picture.
void fill_stroke_envelopes(Pointer c, Pointer pen, bool open, bool contour) {
  Pointer back = NULL_POINTER;
  if (!open && !contour) back = reverse_path(c);
  fill_envelope_of(c, pen, false);
  if (back != NULL_POINTER) fill_envelope_of(back, pen, true);
}

// Whether some coordinate of h is so large that making its cycle spec reports an error.
bool out_of_range(Pointer h, Pointer pen) {
  const int64_t limit = int64_t{F28_ONE} - 32768 - 1 - pen_max_coord(pen);
  Pointer p = h;
  do {
    for (int64_t v : {knot_x(p), knot_y(p), in_x(p), in_y(p), out_x(p), out_y(p)})
      if (abs64(v) > limit) return true;
    p = link(p);
  } while (p != h);
  return false;
}

}  // namespace

void stroke_path(Pointer h, Pointer pen, int32_t w, bool contour) {
  const bool open = out_type(h) == KNOT_ENDPOINT || in_type(h) == KNOT_ENDPOINT;
  if (open && contour) return;
  set_current_pen(pen, !contour);
  edges.cur_weight = w;
  const Pointer c = stroke_cycle(h, open);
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
    if (pen != LOC_POINT_PEN) fill_pen_envelope(point_cycle_spec(knot_x(h), knot_y(h), pen_max_coord(pen)));
  } else {
    envelope.turned_back = false;
    fill_stroke_envelopes(c, pen, open, contour);
    if (!contour && envelope.turned_back && !out_of_range(h, pen)) {
      // The same envelopes once more, apart and untraced, to find the pixels they leave out.
      const Pointer target = edges.cur_picture;
      const Pointer d = new_picture();
      edges.cur_picture = d;
      const Fixed16 trace_edges = internal(INT_TRACE_EDGES), trace_specs = internal(INT_TRACE_SPECS);
      internals.internal_value[INT_TRACE_EDGES] = 0;
      internals.internal_value[INT_TRACE_SPECS] = 0;
      fill_stroke_envelopes(stroke_cycle(h, open), pen, open, contour);
      edges.cur_picture = target;
      load_cover_nib(pen);
      cover_holes(h, d, w);
      release_picture(d);
      internals.internal_value[INT_TRACE_EDGES] = trace_edges;
      internals.internal_value[INT_TRACE_SPECS] = trace_specs;
    }
  }
  // Later fills without a pen round to the grid without its edges.
  set_current_pen(LOC_POINT_PEN, false);
}

}  // namespace vl
