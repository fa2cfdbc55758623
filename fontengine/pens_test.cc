#include "fontengine/pens.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "fontengine/digitizing.h"
#include "fontengine/edges.h"
#include "fontengine/internals.h"
#include "fontengine/paths.h"
#include "fontengine/picture_test_support.h"
#include "fontengine/strings/pens.h"
#include "fontengine/test_support.h"

namespace vl {
namespace {

using testing::polygon;
using testing::px;
using Points = std::vector<std::pair<Fixed16, Fixed16>>;

// The knots of a cycle, from its first.
Points knots_of(Pointer h) {
  Points out;
  Pointer p = h;
  // The cycle has no end mark, so the walk stops on returning to h. Testing after the step lets a
  // single knot linked to itself give one point.
  do {
    out.emplace_back(knot_x(p), knot_y(p));
    p = link(p);
  } while (p != h);
  return out;
}

Points in_pixels(const std::vector<std::pair<double, double>>& v) {
  Points out;
  for (const auto& [x, y] : v) out.emplace_back(px(x), px(y));
  return out;
}

// Fixture for the tests that look at vertices; it starts the engine anew for each test, so pens
// and internals do not carry over.
class PensTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::start_engine(); }

  // The vertices of the pen made from the polygon, or nothing when it was refused.
  Points pen_vertices(const std::vector<std::pair<double, double>>& points, std::string* terminal = nullptr) {
    const Pointer h = polygon(points);
    // The result is dropped on purpose: the call takes away text printed earlier, so that the text
    // read below belongs to pen_from_cycle.
    testing::terminal_text();
    const Pointer pen = pen_from_cycle(h);
    release_path(h);
    if (terminal) *terminal = testing::terminal_text();
    // An empty list stands for a refusal. The return must come before release_pen, because
    // LOC_POINT_PEN is shared and must never be released.
    if (pen == LOC_POINT_PEN) return {};
    const Pointer back = pen_to_path(pen);
    Points v = knots_of(back);
    release_path(back);
    release_pen(pen);
    return v;
  }
};

TEST_F(PensTest, CyclesBecomePens) {
  struct Case {
    const char* what;
    std::vector<std::pair<double, double>> cycle;
    std::vector<std::pair<double, double>> vertices;  // counter-clockwise from the first octant
  };
  // The order of the vertices matters here, not just the set. Starting the square at (2,2) still
  // gives (0,0) first, since pen_to_path begins at the first octant and not at the first knot. The
  // straight-on case has (0,-1) in the middle of the bottom edge, which must survive although the
  // direction does not change there.
  const std::vector<Case> cases = {
      {"a square", {{0, 0}, {2, 0}, {2, 2}, {0, 2}}, {{0, 0}, {2, 0}, {2, 2}, {0, 2}}},
      {"the square started elsewhere", {{2, 2}, {0, 2}, {0, 0}, {2, 0}}, {{0, 0}, {2, 0}, {2, 2}, {0, 2}}},
      {"a repeated vertex is accepted", {{0, 0}, {2, 0}, {2, 0}, {2, 2}, {0, 2}}, {{0, 0}, {2, 0}, {2, 2}, {0, 2}}},
      {"a straight-on vertex is kept", {{0, -1}, {1, -1}, {1, 1}, {-1, 1}, {-1, -1}},
       {{-1, -1}, {0, -1}, {1, -1}, {1, 1}, {-1, 1}}},
      {"a diamond", {{1, 0}, {0, 1}, {-1, 0}, {0, -1}}, {{0, -1}, {1, 0}, {0, 1}, {-1, 0}}},
      {"a segment (two knots)", {{-1, -1}, {1, 1}}, {{-1, -1}, {1, 1}}},
      {"a single knot", {{0.5, 0.25}}, {{0.5, 0.25}}},
  };
  for (const Case& c : cases) {
    const Points v = pen_vertices(c.cycle);
    EXPECT_EQ(v, in_pixels(c.vertices)) << c.what;
  }
}

TEST_F(PensTest, ShapesThatAreNotConvexPensAreRefused) {
  struct Case {
    const char* what;
    std::vector<std::pair<double, double>> cycle;
  };
  // At the concave corner the edges (-2,1) and (2,3) have cross product -2*3 - 1*2 = -8, a right
  // turn. Repeating (2,1) puts a zero-length edge between them, so the turn shows only when the
  // edges on both sides of it are compared. The diamond traced twice turns left at each corner and
  // is wrong only in its total turn of 720 degrees.
  const std::vector<Case> cases = {
      {"clockwise square", {{0, 0}, {0, 2}, {2, 2}, {2, 0}}},
      {"concave corner", {{0, 0}, {4, 0}, {2, 1}, {4, 4}, {0, 4}}},
      {"concave corner at a repeated vertex", {{0, 0}, {4, 0}, {2, 1}, {2, 1}, {4, 4}, {0, 4}}},
      {"twice round", {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 0}, {0, 1}, {-1, 0}, {0, -1}}},
  };
  for (const Case& c : cases) {
    std::string terminal;
    EXPECT_TRUE(pen_vertices(c.cycle, &terminal).empty()) << c.what;
    EXPECT_NE(terminal.find("! A nib's cycle must be convex."), std::string::npos) << c.what << terminal;
  }
  std::string terminal;
  // This triangle is convex and counter-clockwise, so only its size can have it refused: 4096
  // pixels are 4096 * 65536 = 268435456 units.
  EXPECT_TRUE(pen_vertices({{0, 0}, {4096, 0}, {0, 4096}}, &terminal).empty());
  EXPECT_NE(terminal.find("! Nib too large."), std::string::npos) << terminal;
}

// A convex cycle with `edges` edges inside the first octant (slopes rising from 0 towards 1),
// closed by three more edges.
Pointer fan(int32_t edges) {
  std::vector<std::pair<double, double>> points;
  int64_t x = 0, y = 0;
  // One point more than there are edges is added. Edge k is (1000, 3k), so its slope is 3k/1000: 0
  // for the first edge and 762/1000 for the last of 255, still below 1 and so inside the first
  // octant. Dividing by 65536.0 is exact in a double, so the small steps are not lost.
  for (int32_t k = 0; k <= edges; ++k) {
    points.emplace_back(x / 65536.0, y / 65536.0);
    x += 1000;
    y += 3 * k;  // each edge a little steeper than the one before
  }
  // The closing edges run left and up, left and down, then right and down. They keep the cycle
  // convex and add nothing to the first octant's count.
  points.emplace_back(0, 2);
  points.emplace_back(-1, 1);
  return polygon(points);
}

TEST_F(PensTest, AnOctantHoldsAtMost254Edges) {
  const Pointer fits = fan(254);
  const Pointer pen = pen_from_cycle(fits);
  release_path(fits);
  ASSERT_NE(pen, LOC_POINT_PEN);
  // The field holds the number of offsets less one, which is the number of edges: 254 edges
  // separate 255 offsets.
  EXPECT_EQ(pen_offset_count(pen, OCTANT_FIRST), 254);
  release_pen(pen);
  char pattern[] = "/tmp/capacity_stop_XXXXXX";
  const std::string dir = mkdtemp(pattern);
  // EXPECT_EXIT runs the block in a child process and matches the pattern against its stderr, so
  // the terminal output is sent there. The chdir also happens in the child alone, and the parent's
  // working directory stays as it was.
  EXPECT_EXIT(
      {
        runtime::terminal_out = stderr;
        if (chdir(dir.c_str()) != 0) std::abort();  // the stop writes its transcript there
        pen_from_cycle(fan(255));
      },
      ::testing::ExitedWithCode(1), "capacity exceeded \\[nib polygon size=255\\]");
  std::system(("rm -rf " + dir).c_str());
}

TEST_F(PensTest, PenOffsets) {
  const Pointer h = polygon({{-1, -1}, {1, -1}, {1, 1}, {-1, 1}});
  const Pointer pen = pen_from_cycle(h);
  release_path(h);
  struct Case {
    double dx, dy;
    double x, y;  // the vertex farthest to the right of the direction
  };
  // A direction along an edge touches two vertices, and the one where that edge begins
  // counter-clockwise is expected. For (1,0) the right side is downwards, where (-1,-1) and (1,-1)
  // tie, and (-1,-1) wins; for (0,1) it is (1,-1). Tilting the first direction to (1,0.5) breaks
  // the tie in favour of (1,-1).
  const std::vector<Case> cases = {
      {0, 0, 0, 0},    {1, 0, -1, -1}, {1, 0.5, 1, -1}, {0, 1, 1, -1}, {-1, 0.25, 1, 1},
      {-1, 0, 1, 1},   {-1, -1, -1, 1}, {0, -1, -1, 1},  {1, -1, -1, -1}, {3, -0.1, -1, -1},
  };
  for (const Case& c : cases) {
    find_pen_offset(px(c.dx), px(c.dy), pen);
    EXPECT_EQ(std::make_pair(pens.found_x, pens.found_y), std::make_pair(px(c.x), px(c.y)))
        << "direction " << c.dx << "," << c.dy;
  }
  release_pen(pen);
}

// The vertices of an ellipse's polygon, made into a pen and back.
Points ellipse_vertices(Fixed16 major, Fixed16 minor, Angle20 theta) {
  const Pointer e = ellipse_polygon(major, minor, theta);
  const Pointer pen = pen_from_cycle(e);
  release_path(e);
  EXPECT_NE(pen, LOC_POINT_PEN);
  const Pointer back = pen_to_path(pen);
  Points v = knots_of(back);
  release_path(back);
  release_pen(pen);
  return v;
}

// The vertices of a counter-clockwise polygon where it turns: the shape without the vertices
// that lie straight on between their neighbours.
Points corners(const Points& v) {
  Points out;
  const size_t n = v.size();
  for (size_t k = 0; k < n; ++k) {
    const auto& [ax, ay] = v[(k + n - 1) % n];
    const auto& [bx, by] = v[k];
    const auto& [cx, cy] = v[(k + 1) % n];
    if ((int64_t{bx} - ax) * (int64_t{cy} - by) - (int64_t{by} - ay) * (int64_t{cx} - bx) != 0) out.push_back(v[k]);
  }
  return out;
}

// Puts vertices in order of x, then y, so that two lists compare equal whatever vertex they start
// from. The argument is a copy, and the caller's list keeps its order.
Points sorted(Points v) {
  std::sort(v.begin(), v.end());
  return v;
}

TEST_F(PensTest, EllipsesAreSymmetric) {
  struct Case {
    const char* what;
    double major, minor, degrees;
  };
  const std::vector<Case> cases = {
      {"circle of 1 pixel", 1, 1, 0},      {"circle of 10 pixels", 10, 10, 0}, {"10 by 4, upright", 10, 4, 0},
      {"10 by 9.9 at 45 degrees", 10, 9.9, 45}, {"12 by 3 at 30 degrees", 12, 3, 30},
      {"7 by 2 at 135 degrees", 7, 2, 135},
  };
  for (const Case& c : cases) {
    const Points v = corners(ellipse_vertices(px(c.major), px(c.minor), static_cast<Angle20>(c.degrees * (1 << 20))));
    ASSERT_GE(v.size(), 3u) << c.what;
    Points negated;
    for (const auto& [x, y] : v) negated.emplace_back(-x, -y);
    EXPECT_EQ(sorted(v), sorted(negated)) << c.what << ": not symmetric about the centre";
    if (c.degrees == 45) {
      Points swapped;
      for (const auto& [x, y] : v) swapped.emplace_back(y, x);
      EXPECT_EQ(sorted(v), sorted(swapped)) << c.what << ": not symmetric about y = x";
    }
    // Every vertex lies on the half-pixel lattice, within half a pixel of the ellipse's box.
    for (const auto& [x, y] : v) {
      EXPECT_EQ(x % 32768, 0) << c.what;
      EXPECT_EQ(y % 32768, 0) << c.what;
      EXPECT_LE(std::abs(x), px(c.major / 2)) << c.what;
    }
  }
  // A circle is the same however it is turned, and so is an upright ellipse turned a quarter
  // with its axes exchanged.
  EXPECT_EQ(ellipse_vertices(px(1), px(1), 0), ellipse_vertices(px(1), px(1), DEG_90));
  EXPECT_EQ(sorted(ellipse_vertices(px(8), px(3), 0)), sorted(ellipse_vertices(px(3), px(8), DEG_90)));
  // Small circles, vertex for vertex as the polygon is made: from the bottom of the right half,
  // counter-clockwise. The corners are cut where the tangent of the mediant normal clears a
  // lattice step; a vertex where two edges meet straight on stays.
  auto ring = [](Fixed16 d) {
    const Pointer e = ellipse_polygon(d, d, 0);
    Points v = knots_of(e);
    release_path(e);
    return v;
  };
  EXPECT_EQ(ring(px(2)), in_pixels({{0, -1}, {1, -0.5}, {1, 0}, {1, 0.5}, {0, 1}, {-1, 0.5}, {-1, 0}, {-1, -0.5}}));
  EXPECT_EQ(ring(px(3)), in_pixels({{0, -1.5}, {0.5, -1.5}, {1.5, -0.5}, {1.5, 0}, {1.5, 0.5}, {0.5, 1.5}, {0, 1.5},
                                    {-0.5, 1.5}, {-1.5, 0.5}, {-1.5, 0}, {-1.5, -0.5}, {-0.5, -1.5}}));
  // The top of an ellipse turned by 45 degrees lies (a^2 - b^2) sin cos / beta right of the
  // centre: nearly above it for 10 by 9.9, so its top edge spans x = 0.
  {
    const Points v = corners(ellipse_vertices(px(10), px(9.9), DEG_45));
    Fixed16 top = v[0].second;
    for (const auto& [x, y] : v) top = std::max(top, y);
    Fixed16 lo = px(100), hi = -px(100);
    for (const auto& [x, y] : v)
      if (y == top) lo = std::min(lo, x), hi = std::max(hi, x);
    EXPECT_LE(lo, 0) << "top edge from " << lo << " to " << hi;
    EXPECT_GE(hi, 0) << "top edge from " << lo << " to " << hi;
    EXPECT_LE(hi - lo, px(1.5)) << "top edge from " << lo << " to " << hi;
  }
  // The one-pixel circle is the diamond of the four half-pixel points about the centre.
  EXPECT_EQ(sorted(ellipse_vertices(px(1), px(1), 0)), sorted(in_pixels({{0.5, 0}, {0, 0.5}, {-0.5, 0}, {0, -0.5}})));
}

TEST_F(PensTest, ShowingAPen) {
  const Pointer h = polygon({{0, 0}, {2, 0}, {2, 2}, {0, 2}});
  const Pointer pen = pen_from_cycle(h);
  release_path(h);
  const std::string shown = testing::printed([&] { trace_pen(pen, msg::PEN_NEW_HEADING, true); });
  EXPECT_EQ(shown, "Nib polygon at line 0 (newly created):\n(0,0) then (2,0) then (2,2) then (0,2) then closed\n\n") << shown;
  release_pen(pen);
  // With pen tracing on, every new pen is shown as it is made; a one-point pen as its point.
  internals.internal_value[INT_TRACE_PENS] = FIXED_ONE;
  const Pointer dot = polygon({{0.5, -1}});
  // The pen is made inside the lambda because the trace is printed during pen_from_cycle. Its only
  // vertex is not the origin, so it is a pen of its own and has to be released.
  const std::string traced = testing::printed([&] { release_pen(pen_from_cycle(dot)); });
  release_path(dot);
  EXPECT_EQ(traced, "Nib polygon at line 0 (newly created):\n(0.5,-1) then closed\n\n") << traced;
}

}  // namespace
}  // namespace vl

namespace vl {
namespace {

using Raster = std::vector<std::string>;

// An open curve of straight segments through the points (in pixels).
Pointer open_polyline(const std::vector<std::pair<double, double>>& points) {
  const Pointer h = testing::polygon(points);
  Pointer last = h;
  while (link(last) != h) last = link(last);
  // The knots stay linked in a ring; the endpoint types on the two facing sides are what make the
  // curve open. Both are set, since the missing segment is the one from last back to h.
  set_out_type(last, KNOT_ENDPOINT);
  set_in_type(h, KNOT_ENDPOINT);
  set_out_x(last, knot_x(last));
  set_out_y(last, knot_y(last));
  return h;
}

class StrokeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::start_engine();
    edges.cur_picture = new_picture();
  }
  void TearDown() override { release_picture(edges.cur_picture); }

  Pointer pen_of(const std::vector<std::pair<double, double>>& cycle) {
    const Pointer h = testing::polygon(cycle);
    const Pointer pen = pen_from_cycle(h);
    release_path(h);
    return pen;
  }

  // The weights of the picture over columns [m0, m1) and rows [n0, n1), and whether every
  // pixel outside has weight 0 and every weight is 0 or 1 (with `overlaps`, at least 0: a curve
  // drawn on both sides may cover a pixel twice where it turns clockwise).
  Raster stroke(Pointer path, Pointer pen, int m0, int m1, int n0, int n1, bool contour = false,
                bool overlaps = false) {
    stroke_path(path, pen, 1, contour);
    release_path(path);
    const Raster r = testing::raster(edges.cur_picture, m0, m1, n0, n1);
    int32_t inside = 0;
    for (int n = n0; n < n1; ++n)
      for (int m = m0; m < m1; ++m) {
        const int32_t w = pixel_weight(edges.cur_picture, m, n);
        inside += w;
        EXPECT_TRUE(w == 0 || w == 1 || (overlaps && w > 1)) << "pixel " << m << "," << n << " has weight " << w;
      }
    EXPECT_EQ(total_picture_weight(edges.cur_picture), inside) << "weight outside the window";
    return r;
  }
};

TEST_F(StrokeTest, StraightLineWithASquarePenIsARectangle) {
  const Pointer pen = pen_of({{-1, -1}, {1, -1}, {1, 1}, {-1, 1}});
  // The ranges are half-open and the top row comes first. The square sweeps x from -1 to 7 and y
  // from -1 to 1, which makes 8 columns by 2 rows.
  const Raster r = stroke(open_polyline({{0, 0}, {6, 0}}), pen, -3, 10, -3, 4);
  const Raster expected = {
      ".............",  // row 3
      ".............",  //
      ".............",  // row 1
      "..########...",  // row 0: columns -1 .. 6
      "..########...",  // row -1
      ".............",  //
      ".............",  // row -3
  };
  EXPECT_EQ(r, expected);
  release_pen(pen);
}

TEST_F(StrokeTest, UprightLineWithAWidePen) {
  // A pen 4 wide and 2 high, drawn upwards from (0,0) to (0,3).
  const Pointer pen = pen_of({{-2, -1}, {2, -1}, {2, 1}, {-2, 1}});
  const Raster r = stroke(open_polyline({{0, 0}, {0, 3}}), pen, -4, 4, -3, 6);
  const Raster expected = {
      "........", "........", "..####..", "..####..", "..####..", "..####..", "..####..", "........", "........",
  };
  EXPECT_EQ(r, expected);
  release_pen(pen);
}

TEST_F(StrokeTest, DiagonalLineWithASquarePen) {
  // The envelope of a square moving along a diagonal is a hexagon; its digitized area counts
  // the two corner squares and the band between them.
  const Pointer pen = pen_of({{-1, -1}, {1, -1}, {1, 1}, {-1, 1}});
  // The hexagon's area is 36 - 8 - 8 = 20, and 20 pixels are marked. Each slanted edge cuts four
  // pixels in half: those along the lower right edge, such as (1,-1), are counted, and those along
  // the upper left edge, such as (-1,1), are not.
  const Raster r = stroke(open_polyline({{0, 0}, {4, 4}}), pen, -3, 8, -3, 8);
  const Raster expected = {
      "...........",  // row 7
      "...........",  //
      "...........",  // row 5
      "......##...",  //
      ".....###...",  // row 3
      "....####...",  //
      "...####....",  // row 1
      "..####.....",  //
      "..###......",  // row -1
      "...........",  //
      "...........",  // row -3
  };
  EXPECT_EQ(r, expected);
  release_pen(pen);
}

TEST_F(StrokeTest, ClosedSquareDrawnAndFilled) {
  const Pointer pen = pen_of({{-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}});
  struct Case {
    const char* what;
    bool contour;
    Raster expected;  // columns -1 .. 6, rows 6 down to -1
  };
  // The pen reaches half a pixel to each side of the path, so the outer border is the square from
  // 0 to 5 and the inner one from 1 to 4. Drawing both sides leaves 25 - 9 = 16 pixels; the
  // contour keeps all 25.
  const std::vector<Case> cases = {
      {"drawn: both sides, a frame", false,
       {"........", "........", ".#####..", ".#...#..", ".#...#..", ".#...#..", ".#####..", "........"}},
      {"filled and drawn: the outside only", true,
       {"........", "........", ".#####..", ".#####..", ".#####..", ".#####..", ".#####..", "........"}},
  };
  for (const Case& c : cases) {
    // The picture is replaced for each case, as the weights of the second drawing would otherwise
    // be added to the first.
    release_picture(edges.cur_picture);
    edges.cur_picture = new_picture();
    const Raster r =
        stroke(testing::polygon({{0.5, 0.5}, {4.5, 0.5}, {4.5, 4.5}, {0.5, 4.5}}), pen, -1, 7, -1, 7, c.contour);
    EXPECT_EQ(r, c.expected) << c.what;
  }
  release_pen(pen);
}

TEST_F(StrokeTest, CircleWithARoundPenIsSymmetric) {
  const Pointer e = ellipse_polygon(testing::px(3), testing::px(3), 0);
  const Pointer pen = pen_from_cycle(e);
  release_path(e);
  const Raster r = stroke(testing::circle(0, 0, 11), pen, -9, 9, -9, 9, false, true);
  Raster flipped = r;
  std::reverse(flipped.begin(), flipped.end());
  EXPECT_EQ(r, flipped) << "not symmetric top to bottom";
  Raster mirrored = r;
  for (std::string& row : mirrored) std::reverse(row.begin(), row.end());
  EXPECT_EQ(r, mirrored) << "not symmetric left to right";
  // A ring: the centre is empty and the circle itself is covered.
  EXPECT_EQ(pixel_weight(edges.cur_picture, 0, 0), 0);
  EXPECT_EQ(pixel_weight(edges.cur_picture, 6, 0), 1);
  EXPECT_EQ(pixel_weight(edges.cur_picture, 0, -7), 1);
  release_pen(pen);
}

TEST_F(StrokeTest, DotIsThePenItself) {
  const Pointer pen = pen_of({{-1, -1}, {1, -1}, {1, 1}, {-1, 1}});
  const Pointer dot = new_knot();
  set_knot_x(dot, testing::px(2));
  set_knot_y(dot, testing::px(1));
  set_in_type(dot, KNOT_ENDPOINT);
  set_out_type(dot, KNOT_ENDPOINT);
  // Linked to itself with endpoints on both sides, the knot is an open curve of one point. The pen
  // is then centred on (2,1) and covers columns 1 and 2 of rows 0 and 1.
  set_link(dot, dot);
  const Raster r = stroke(dot, pen, 0, 5, -1, 4);
  const Raster expected = {".....", ".....", ".##..", ".##..", "....."};
  EXPECT_EQ(r, expected);
  release_pen(pen);
}

}  // namespace
}  // namespace vl

namespace vl {
namespace {

// Drawing a straight segment with a polygonal pen covers exactly what filling the outline of
// the swept region covers.
TEST(StrokeOutlineTest, SegmentStrokeEqualsItsOutlineFilled) {
  struct Case {
    const char* what;
    std::vector<std::pair<double, double>> pen;
    std::pair<double, double> from, to;
    std::vector<std::pair<double, double>> outline;
  };
  const std::vector<Case> cases = {
      {"square pen, rising diagonal", {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}, {0, 0}, {4, 4},
       {{-1, -1}, {1, -1}, {5, 3}, {5, 5}, {3, 5}, {-1, 1}}},
      {"square pen, falling diagonal", {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}, {0, 4}, {4, 0},
       {{-1, 3}, {3, -1}, {5, -1}, {5, 1}, {1, 5}, {-1, 5}}},
      {"diamond pen, eastward", {{1, 0}, {0, 1}, {-1, 0}, {0, -1}}, {0, 0}, {5, 0},
       {{0, -1}, {5, -1}, {6, 0}, {5, 1}, {0, 1}, {-1, 0}}},
      {"wide pen, steep line", {{-2, -0.5}, {2, -0.5}, {2, 0.5}, {-2, 0.5}}, {0, 0}, {2, 6},
       {{-2, -0.5}, {2, -0.5}, {4, 5.5}, {4, 6.5}, {0, 6.5}, {-2, 0.5}}},
      {"diamond pen, upright line between pixel centres", {{0.5, 0}, {0, 0.5}, {-0.5, 0}, {0, -0.5}}, {2, 0}, {2, 6},
       {{2, -0.5}, {2.5, 0}, {2.5, 6}, {2, 6.5}, {1.5, 6}, {1.5, 0}}},
      {"diamond pen, level line between pixel centres", {{0.5, 0}, {0, 0.5}, {-0.5, 0}, {0, -0.5}}, {0, 2}, {6, 2},
       {{0, 1.5}, {6, 1.5}, {6.5, 2}, {6, 2.5}, {0, 2.5}, {-0.5, 2}}},
  };
  for (const Case& c : cases) {
    testing::start_engine();
    const Pointer ph = testing::polygon(c.pen);
    const Pointer pen = pen_from_cycle(ph);
    release_path(ph);
    edges.cur_picture = new_picture();
    const Pointer line = open_polyline({c.from, c.to});
    stroke_path(line, pen, 1, false);
    release_path(line);
    const Raster stroked = testing::raster(edges.cur_picture, -4, 9, -4, 9);
    const int32_t stroked_weight = total_picture_weight(edges.cur_picture);
    release_picture(edges.cur_picture);
    edges.cur_picture = new_picture();
    const Pointer outline = testing::polygon(c.outline);
    fill_cycle(outline, 1);
    release_path(outline);
    EXPECT_EQ(stroked, testing::raster(edges.cur_picture, -4, 9, -4, 9)) << c.what;
    EXPECT_EQ(stroked_weight, total_picture_weight(edges.cur_picture)) << c.what;
    release_picture(edges.cur_picture);
    release_pen(pen);
  }
}

}  // namespace
}  // namespace vl

namespace vl {
namespace {

// Strokes with random elliptic nibs of random circles (doubled, or as outlines filled with
// the nib) and of random open curves drawn there and back: the run never stops, and every
// point of the curve lies in a covered pixel.
TEST(StrokeCoverageTest, EveryPointOfTheCurveIsCovered) {
  testing::RandomReals next{12345u};
  for (int trial = 0; trial < 300; ++trial) {
    SCOPED_TRACE(trial);
    testing::start_engine();
    edges.cur_picture = new_picture();
    const double major = next(2.2, 9), minor = next(2.2, 9);
    const Pointer e = ellipse_polygon(testing::px(major), testing::px(minor), static_cast<Angle20>(next(0, 180) * (1 << 20)));
    const Pointer pen = pen_from_cycle(e);
    release_path(e);
    Pointer c;
    bool contour = false;
    if (trial % 2 == 0) {
      c = testing::circle(next(-5, 5), next(-5, 5), next(std::max(major, minor) * 1.5, 30));
      contour = trial % 4 == 0;
    } else {
      std::vector<std::pair<double, double>> points;
      for (int k = 0; k < 2 + trial % 3; ++k) points.emplace_back(next(-20, 20), next(-20, 20));
      c = open_polyline(points);
    }
    stroke_path(c, pen, 1, contour);
    // Points along every segment; the nib reaches more than a pixel from each.
    Pointer p = c;
    do {
      const Pointer q = link(p);
      for (int k = 0; k <= 16; ++k) {
        const auto [x, y] = testing::curve_point(p, q, k / 16.0);
        const int32_t m = static_cast<int32_t>(std::floor(x)), n = static_cast<int32_t>(std::floor(y));
        EXPECT_GT(pixel_weight(edges.cur_picture, m, n), 0) << "point " << x << "," << y;
      }
      p = q;
    } while (p != c && out_type(p) != KNOT_ENDPOINT);
    release_path(c);
    release_picture(edges.cur_picture);
    release_pen(pen);
  }
}

}  // namespace
}  // namespace vl

namespace vl {
namespace {

// Curves that turn more tightly than the nib is wide, drawn on both sides: small circles and
// smooth self-crossing cycles through random points close together, and random open curves
// there and back, with random elliptic nibs. Every pixel that a point of the curve lies in is
// covered, no weight is negative, and no covered pixel lies farther from the curve than the
// nib reaches (half its larger diameter, and a pixel's diagonal for the digitizing).
TEST(StrokeCoverageTest, TightCurvesAreCoveredWithoutHolesOrStrayPixels) {
  testing::RandomReals next{271828u};
  for (int trial = 0; trial < 300; ++trial) {
    SCOPED_TRACE(trial);
    testing::start_engine();
    edges.cur_picture = new_picture();
    const double major = next(2.2, 12), minor = next(1.5, 9);
    const Pointer e =
        ellipse_polygon(testing::px(major), testing::px(minor), static_cast<Angle20>(next(0, 180) * (1 << 20)));
    const Pointer pen = pen_from_cycle(e);
    release_path(e);
    const double cx = next(-5, 5), cy = next(-5, 5);
    Pointer c;
    if (trial % 3 == 0) {
      c = testing::circle(cx, cy, next(0.1, std::max(major, minor)));
    } else {
      std::vector<std::pair<double, double>> points;
      const double spread = next(1, 12);
      for (int k = 0; k < 3 + trial % 4; ++k) points.emplace_back(cx + next(-spread, spread), cy + next(-spread, spread));
      c = testing::smooth_cycle(points);
      if (trial % 3 == 2) {
        Pointer last = c;
        while (link(last) != c) last = link(last);
        set_out_type(last, KNOT_ENDPOINT);
        set_in_type(c, KNOT_ENDPOINT);
      }
    }
    stroke_path(c, pen, 1, false);
    std::vector<std::pair<double, double>> on_curve;
    Pointer p = c;
    do {
      const Pointer q = link(p);
      if (out_type(p) == KNOT_ENDPOINT) break;
      for (int k = 0; k <= 64; ++k) on_curve.push_back(testing::curve_point(p, q, k / 64.0));
      p = q;
    } while (p != c);
    for (const auto& [x, y] : on_curve) {
      const int32_t m = static_cast<int32_t>(std::floor(x)), n = static_cast<int32_t>(std::floor(y));
      EXPECT_GT(pixel_weight(edges.cur_picture, m, n), 0) << "point " << x << "," << y;
    }
    const double reach = std::max(major, minor) / 2 + 1.5;
    const Pointer pic = edges.cur_picture;
    const int32_t n0 = row_min(pic) - COORD_BIAS - 1, n1 = row_max(pic) - COORD_BIAS + 2;
    const int32_t m0 = col_min(pic) - COORD_BIAS - 1, m1 = col_max(pic) - COORD_BIAS + 2;
    for (int n = n0; n < n1; ++n)
      for (int m = m0; m < m1; ++m) {
        const int32_t w = pixel_weight(edges.cur_picture, m, n);
        EXPECT_GE(w, 0) << "pixel " << m << "," << n;
        if (w <= 0) continue;
        double nearest = 1e9;
        for (const auto& [x, y] : on_curve) nearest = std::min(nearest, std::hypot(x - (m + 0.5), y - (n + 0.5)));
        EXPECT_LE(nearest, reach) << "pixel " << m << "," << n << " lies off the stroke";
      }
    EXPECT_EQ(total_picture_weight(pic), testing::weight_sum(pic, m0, m1, n0, n1));
    if (trial % 5 == 0) {
      // A stroke of another weight covers the same pixels with that weight.
      edges.cur_picture = new_picture();
      stroke_path(c, pen, -2, false);
      std::vector<int32_t> doubled = testing::weights(pic, m0, m1, n0, n1);
      for (int32_t& v : doubled) v *= -2;
      EXPECT_EQ(testing::weights(edges.cur_picture, m0, m1, n0, n1), doubled);
      release_picture(edges.cur_picture);
      edges.cur_picture = pic;
    }
    release_path(c);
    release_picture(edges.cur_picture);
    release_pen(pen);
  }
}

}  // namespace
}  // namespace vl
