#include "fontengine/paths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fontengine/internals.h"
#include "fontengine/test_support.h"

namespace vl {
namespace {

struct KnotSpec {
  double x, y;
};

class PathsTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::start_engine(); }

  static Fixed16 fx(double v) { return static_cast<Fixed16>(std::lround(v * 65536)); }

  // A ring of knots; open sides everywhere, tensions 1. An open path gets curls of 1 at its
  // ends and endpoint sides beyond them.
  static Pointer make_path(const std::vector<KnotSpec>& knots, bool cyclic) {
    Pointer first = NULL_POINTER, last = NULL_POINTER;
    for (const KnotSpec& k : knots) {
      const Pointer p = new_knot();
      set_knot_x(p, fx(k.x));
      set_knot_y(p, fx(k.y));
      set_in_type(p, KNOT_OPEN);
      set_out_type(p, KNOT_OPEN);
      set_out_tension(p, FIXED_ONE);
      set_in_tension(p, out_tension(p));
      if (first == NULL_POINTER)
        first = p;
      else
        set_link(last, p);
      last = p;
    }
    set_link(last, first);
    if (!cyclic) {
      set_in_type(first, KNOT_ENDPOINT);
      set_out_type(first, KNOT_CURL);
      set_out_curl(first, FIXED_ONE);
      set_in_type(last, KNOT_CURL);
      set_in_curl(last, FIXED_ONE);
      set_out_type(last, KNOT_ENDPOINT);
    }
    return first;
  }

  static std::vector<Pointer> knots_of(Pointer h) {
    std::vector<Pointer> v;
    Pointer p = h;
    do {
      v.push_back(p);
      p = link(p);
    } while (p != h);
    return v;
  }
};

TEST_F(PathsTest, StraightLinesPutControlsAtTheThirds) {
  const Pointer p = make_path({{0, 0}, {1, 0}}, false);
  choose_control_points(p);
  const Pointer q = link(p);
  EXPECT_EQ(out_type(p), KNOT_EXPLICIT);
  EXPECT_EQ(in_type(q), KNOT_EXPLICIT);
  // One third of 65536 rounded away from zero is 21845; the end control sits a third back.
  EXPECT_EQ(out_x(p), 21845);
  EXPECT_EQ(in_x(q), 65536 - 21845);
  EXPECT_EQ(out_y(p), 0);
  EXPECT_EQ(in_y(q), 0);

  const Pointer r = make_path({{0, 0}, {3, 0}}, false);
  choose_control_points(r);
  EXPECT_EQ(out_x(r), 65536);
  EXPECT_EQ(in_x(link(r)), 2 * 65536);
  EXPECT_EQ(run_history, HISTORY_CLEAN);
}

TEST_F(PathsTest, TheTraceShowsTheChoices) {
  const Pointer p = make_path({{0, 0}, {1, 0}}, false);
  internals.internal_value[INT_TRACE_CHOICES] = FIXED_ONE;
  const std::string out = testing::printed([&] { choose_control_points(p); });
  EXPECT_NE(out.find("(0,0){bend 1}\n then {bend 1}(1,0)"), std::string::npos) << out;
  EXPECT_NE(out.find("(0,0) then handles (0.33333,0) and_also (0.66667,0)\n then (1,0)"),
            std::string::npos)
      << out;
}

TEST_F(PathsTest, CyclesAreSmoothAtEveryKnot) {
  const Pointer h = make_path({{0, 0}, {4, 1}, {5, 4}, {1, 6}, {-2, 3}}, true);
  choose_control_points(h);
  EXPECT_EQ(run_history, HISTORY_CLEAN);
  for (Pointer p : knots_of(h)) {
    ASSERT_EQ(in_type(p), KNOT_EXPLICIT);
    ASSERT_EQ(out_type(p), KNOT_EXPLICIT);
    const double ax = knot_x(p) - double(in_x(p)), ay = knot_y(p) - double(in_y(p));
    const double bx = out_x(p) - double(knot_x(p)), by = out_y(p) - double(knot_y(p));
    const double cross = ax * by - ay * bx, dot = ax * bx + ay * by;
    const double scale = std::hypot(ax, ay) * std::hypot(bx, by);
    EXPECT_GT(dot, 0);
    EXPECT_LT(std::fabs(cross), 1e-4 * scale) << "knot at " << knot_x(p) << "," << knot_y(p);
  }
}

TEST_F(PathsTest, ASymmetricCycleClosesSymmetrically) {
  // Four knots on a circle: by symmetry each direction is perpendicular to its radius.
  const Pointer h = make_path({{1, 0}, {0, 1}, {-1, 0}, {0, -1}}, true);
  choose_control_points(h);
  for (Pointer p : knots_of(h)) {
    const double rx = knot_x(p), ry = knot_y(p);
    const double dx = out_x(p) - rx, dy = out_y(p) - ry;
    EXPECT_LT(std::fabs(dx * rx + dy * ry), 8.0 * 65536) << rx << "," << ry;
    EXPECT_GT(rx * dy - ry * dx, 0);   // counter-clockwise
  }
  // Every knot's control distance is the same.
  const double d0 = std::hypot(out_x(h) - double(knot_x(h)), out_y(h) - double(knot_y(h)));
  for (Pointer p : knots_of(h))
    EXPECT_NEAR(std::hypot(out_x(p) - double(knot_x(p)), out_y(p) - double(knot_y(p))), d0, 4);
}

TEST_F(PathsTest, AOneKnotCycleNeedsNoChoiceAndGivesNoError) {
  const Pointer h = make_path({{5, 5}}, true);
  choose_control_points(h);
  EXPECT_EQ(run_history, HISTORY_CLEAN);
  EXPECT_FALSE(arithmetic.arith_overflow);
  EXPECT_EQ(in_type(h), KNOT_EXPLICIT);
  EXPECT_EQ(out_type(h), KNOT_EXPLICIT);
  EXPECT_EQ(out_x(h), knot_x(h));
  EXPECT_EQ(in_y(h), knot_y(h));
}

TEST_F(PathsTest, CoincidentKnotsMakeADegenerateSegment) {
  const Pointer h = make_path({{0, 0}, {2, 2}, {2, 2}, {4, 0}}, false);
  choose_control_points(h);
  const std::vector<Pointer> k = knots_of(h);
  EXPECT_EQ(out_x(k[1]), knot_x(k[1]));
  EXPECT_EQ(in_y(k[2]), knot_y(k[2]));
  // The sides away from the degenerate segment became curls and were then solved.
  EXPECT_EQ(in_type(k[1]), KNOT_EXPLICIT);
  EXPECT_EQ(run_history, HISTORY_CLEAN);
}

TEST_F(PathsTest, ReversingTwiceGivesThePathBack) {
  const Pointer h = make_path({{0, 0}, {4, 1}, {5, 4}, {1, 6}}, false);
  choose_control_points(h);
  const Pointer once = reverse_path(h);
  EXPECT_EQ(paths.reverse_tail, knots_of(h).back());
  const Pointer twice = reverse_path(once);
  const std::vector<Pointer> a = knots_of(h), b = knots_of(twice);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i)
    for (int32_t w = 0; w < KNOT_SIZE; ++w) {
      if (w == 0) {
        EXPECT_EQ(info(a[i]), info(b[i]));
      } else {
        EXPECT_EQ(word_int(a[i] + w), word_int(b[i] + w)) << i << " " << w;
      }
    }
  // The first reversal starts at the same knot and runs the other way.
  EXPECT_EQ(knot_x(link(once)), knot_x(a.back()));
  EXPECT_EQ(in_type(once), out_type(h));
  const int32_t words = memory.allocator.variable_words_used;
  release_path(twice);
  EXPECT_EQ(memory.allocator.variable_words_used, words - KNOT_SIZE * 4);
}

TEST_F(PathsTest, AMinimumTensionKeepsTheControlsInsideTheTriangle) {
  // Leaving at 80 degrees and arriving at -10 degrees over a chord of 10: the two directions
  // meet 10 sin 10 / sin 90 = 1.7365 away from the start. A tension of 0.75 reaches further;
  // as a minimum it is held inside the triangle.
  const double apex = 10 * std::sin(10 * M_PI / 180);
  for (const Fixed16 tension : {-49152, 49152}) {
    const Pointer p = new_knot(), q = new_knot();
    set_link(p, q);
    set_link(q, p);
    set_knot_x(q, fx(10));
    set_in_type(p, KNOT_ENDPOINT);
    set_out_type(p, KNOT_GIVEN);
    set_out_x(p, 80 * (1 << 20));
    set_in_type(q, KNOT_GIVEN);
    set_in_x(q, -10 * (1 << 20));
    set_out_type(q, KNOT_ENDPOINT);
    set_in_tension(q, tension);
    set_out_tension(p, in_tension(q));
    set_out_tension(q, FIXED_ONE);
    set_in_tension(p, out_tension(q));
    choose_control_points(p);
    const double reach = std::hypot(double(out_x(p)), double(out_y(p))) / 65536;
    EXPECT_NEAR(std::atan2(double(out_y(p)), double(out_x(p))) * 180 / M_PI, 80, 0.01);
    if (tension < 0) {
      EXPECT_LE(reach, apex) << reach;
      EXPECT_GT(reach, apex * 0.999) << reach;   // held at the apex, not far short of it
    } else {
      EXPECT_GT(reach, apex) << reach;
    }
  }
}

// The directions at the knots, from the mock-curvature equations solved directly in floating
// point: at an inner knot k with chords d, turning angles psi, and alpha = 1 / out tension,
// beta = 1 / in tension,
//   A theta[k-1] + (B + C) theta[k] + D theta[k+1] = -B psi[k] - D psi[k+1],
//   A = alpha[k-1] / (beta[k]^2 d[k-1]), B = (3 - alpha[k-1]) / (beta[k]^2 d[k-1]),
//   C = (3 - beta[k+1]) / (alpha[k]^2 d[k]), D = beta[k+1] / (alpha[k]^2 d[k]);
// an open path with curl g at both ends adds theta[0] = r phi[1] and phi[n] = r' theta[n-1],
// phi[k] = -psi[k] - theta[k], where r = ((3 - a) a^2 g + b^3) / (a^3 g + (3 - b) b^2), with
// a = alpha[0] and b = beta[1] at the start, a = beta[n] and b = alpha[n-1] at the end.
// Returns the angle (radians) of the outgoing direction at every knot that has a segment.
std::vector<double> reference_directions(const std::vector<KnotSpec>& z, bool cyclic,
                                         const std::vector<double>& t_in,
                                         const std::vector<double>& t_out, double curl) {
  const int knots = static_cast<int>(z.size());
  const int segs = cyclic ? knots : knots - 1;
  std::vector<double> len(segs), ang(segs);
  for (int k = 0; k < segs; ++k) {
    const KnotSpec& a = z[k];
    const KnotSpec& b = z[(k + 1) % knots];
    len[k] = std::hypot(b.x - a.x, b.y - a.y);
    ang[k] = std::atan2(b.y - a.y, b.x - a.x);
  }
  auto psi = [&](int k) {   // turn at knot k, zero at the ends of an open path
    if (!cyclic && (k <= 0 || k >= segs)) return 0.0;
    double d = ang[(k + segs) % segs] - ang[(k - 1 + segs) % segs];
    while (d > M_PI) d -= 2 * M_PI;
    while (d <= -M_PI) d += 2 * M_PI;
    return d;
  };
  auto curl_ratio = [&](double a, double b) {
    return ((3 - a) * a * a * curl + b * b * b) / (a * a * a * curl + (3 - b) * b * b);
  };
  const int unknowns = cyclic ? segs : segs + 1;
  std::vector<std::vector<double>> m(unknowns, std::vector<double>(unknowns + 1, 0.0));
  auto at = [&](int k) { return (k + unknowns) % unknowns; };
  for (int k = 0; k < unknowns; ++k) {
    std::vector<double>& row = m[k];
    if (!cyclic && k == 0) {
      const double r = curl_ratio(1 / t_out[0], 1 / t_in[1]);
      row[0] = 1;
      row[1] = r;
      row[unknowns] = -r * psi(1);
      continue;
    }
    if (!cyclic && k == segs) {
      const double r = curl_ratio(1 / t_in[k], 1 / t_out[k - 1]);
      row[k] = 1;
      row[k - 1] = r;
      row[unknowns] = 0;
      continue;
    }
    const int prev = at(k - 1), next = at(k + 1);
    const double alpha_prev = 1 / t_out[prev], beta_k = 1 / t_in[k];
    const double alpha_k = 1 / t_out[k], beta_next = 1 / t_in[next];
    const double d_prev = len[(k - 1 + segs) % segs], d_k = len[k % segs];
    const double A = alpha_prev / (beta_k * beta_k * d_prev);
    const double B = (3 - alpha_prev) / (beta_k * beta_k * d_prev);
    const double C = (3 - beta_next) / (alpha_k * alpha_k * d_k);
    const double D = beta_next / (alpha_k * alpha_k * d_k);
    row[prev] += A;
    row[k] += B + C;
    row[next] += D;
    row[unknowns] = -B * psi(k) - D * psi(k + 1);
  }
  for (int c = 0; c < unknowns; ++c) {   // Gauss-Jordan with partial pivoting
    int best = c;
    for (int r = c + 1; r < unknowns; ++r)
      if (std::fabs(m[r][c]) > std::fabs(m[best][c])) best = r;
    std::swap(m[c], m[best]);
    for (int r = 0; r < unknowns; ++r) {
      if (r == c) continue;
      const double f = m[r][c] / m[c][c];
      for (int j = c; j <= unknowns; ++j) m[r][j] -= f * m[c][j];
    }
  }
  std::vector<double> out(segs);
  for (int k = 0; k < segs; ++k) out[k] = ang[k] + m[k][unknowns] / m[k][k];
  return out;
}

double angle_gap(double a, double b) {
  double d = a - b;
  while (d > M_PI) d -= 2 * M_PI;
  while (d <= -M_PI) d += 2 * M_PI;
  return std::fabs(d);
}

TEST_F(PathsTest, DirectionsSolveTheMockCurvatureEquations) {
  struct Case {
    std::vector<KnotSpec> z;
    bool cyclic;
    std::vector<double> t_in, t_out;   // empty: all 1
    double curl;
  };
  const std::vector<Case> cases = {
      {{{0, 0}, {3, 1}, {5, 4}, {4, 7}, {1, 8}}, false, {}, {}, 1},
      {{{0, 0}, {2, 3}, {6, 3}, {8, 0}}, false, {}, {}, 2},
      {{{0, 0}, {2, 3}, {6, 3}, {8, 0}}, false, {}, {}, 0},
      {{{0, 0}, {2, 3}, {6, 3}, {8, 0}}, false, {1, 1.5, 1, 2}, {1.25, 1, 3, 1}, 1},
      {{{0, 0}, {2, 3}, {6, 3}, {8, 0}}, false, {1, 2, 1, 0.8}, {0.9, 1, 1.5, 1}, 3},
      {{{0, 0}, {4, 1}, {5, 4}, {1, 6}, {-2, 3}}, true, {}, {}, 0},
      {{{0, 0}, {4, 1}, {5, 4}, {1, 6}, {-2, 3}}, true, {1, 1.5, 2, 1, 0.9}, {1, 3, 1, 1.25, 1}, 0},
      {{{0, 0}, {6, 0}, {6, 2}}, true, {}, {}, 0},
  };
  for (size_t c = 0; c < cases.size(); ++c) {
    const Case& cs = cases[c];
    const size_t n = cs.z.size();
    const std::vector<double> t_in = cs.t_in.empty() ? std::vector<double>(n, 1) : cs.t_in;
    const std::vector<double> t_out = cs.t_out.empty() ? std::vector<double>(n, 1) : cs.t_out;
    const Pointer h = make_path(cs.z, cs.cyclic);
    const std::vector<Pointer> k = knots_of(h);
    for (size_t i = 0; i < n; ++i) {
      set_in_tension(k[i], fx(t_in[i]));
      set_out_tension(k[i], fx(t_out[i]));
    }
    if (!cs.cyclic) {
      set_out_curl(k[0], fx(cs.curl));
      set_in_curl(k[n - 1], fx(cs.curl));
    }
    choose_control_points(h);
    EXPECT_EQ(run_history, HISTORY_CLEAN);
    const std::vector<double> want = reference_directions(cs.z, cs.cyclic, t_in, t_out, cs.curl);
    for (size_t i = 0; i < want.size(); ++i) {
      const double got = std::atan2(double(out_y(k[i])) - knot_y(k[i]),
                                    double(out_x(k[i])) - knot_x(k[i]));
      EXPECT_LT(angle_gap(got, want[i]) * 180 / M_PI, 0.01)
          << "case " << c << " knot " << i << ": " << got * 180 / M_PI << " against "
          << want[i] * 180 / M_PI;
    }
  }
}

TEST_F(PathsTest, ExtremeValuesSaturateInsteadOfWrapping) {
  // Coordinates near the limits, the largest tensions and curls: the choice completes, every
  // segment becomes explicit and the overflow is reported as an error.
  const Pointer h = make_path({{-32767, -32767}, {32767, 32767}, {-32767, 32767}, {32767, -32767}}, false);
  for (Pointer p : knots_of(h)) {
    set_out_tension(p, FIXED_MAX);
    set_in_tension(p, out_tension(p));
    if (in_type(p) == KNOT_CURL) set_in_curl(p, FIXED_MAX);
    if (out_type(p) == KNOT_CURL) set_out_curl(p, FIXED_MAX);
  }
  set_knot_x(h, -FIXED_MAX);
  set_knot_y(link(h), FIXED_MAX);
  choose_control_points(h);
  const std::vector<Pointer> k = knots_of(h);
  for (size_t i = 0; i + 1 < k.size(); ++i) EXPECT_EQ(out_type(k[i]), KNOT_EXPLICIT);
  EXPECT_FALSE(arithmetic.arith_overflow);  // reported and cleared

  const Pointer c = make_path({{-32767, 0}, {32767, 0}}, true);
  for (Pointer p : knots_of(c)) {
    set_in_tension(p, -FIXED_MAX);
    set_out_tension(p, -FIXED_MAX);
  }
  choose_control_points(c);
  EXPECT_EQ(out_type(c), KNOT_EXPLICIT);
}

}  // namespace
}  // namespace vl
