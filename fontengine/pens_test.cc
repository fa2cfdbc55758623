#include "fontengine/pens.h"

#include <gtest/gtest.h>

#include <algorithm>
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

class PensTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::start_engine(); }

  // The vertices of the pen made from the polygon, or nothing when it was refused.
  Points pen_vertices(const std::vector<std::pair<double, double>>& points, std::string* terminal = nullptr) {
    const Pointer h = polygon(points);
    testing::terminal_text();
    const Pointer pen = pen_from_cycle(h);
    release_path(h);
    if (terminal) *terminal = testing::terminal_text();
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
  const std::vector<Case> cases = {
      {"clockwise square", {{0, 0}, {0, 2}, {2, 2}, {2, 0}}},
      {"concave corner", {{0, 0}, {4, 0}, {2, 1}, {4, 4}, {0, 4}}},
      {"concave corner at a repeated vertex", {{0, 0}, {4, 0}, {2, 1}, {2, 1}, {4, 4}, {0, 4}}},
      {"twice round", {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 0}, {0, 1}, {-1, 0}, {0, -1}}},
  };
  for (const Case& c : cases) {
    std::string terminal;
    EXPECT_TRUE(pen_vertices(c.cycle, &terminal).empty()) << c.what;
    EXPECT_NE(terminal.find("! Pen cycle must be convex."), std::string::npos) << c.what << terminal;
  }
  std::string terminal;
  EXPECT_TRUE(pen_vertices({{0, 0}, {4096, 0}, {0, 4096}}, &terminal).empty());
  EXPECT_NE(terminal.find("! Pen too large."), std::string::npos) << terminal;
}

TEST_F(PensTest, PenOffsets) {
  const Pointer h = polygon({{-1, -1}, {1, -1}, {1, 1}, {-1, 1}});
  const Pointer pen = pen_from_cycle(h);
  release_path(h);
  struct Case {
    double dx, dy;
    double x, y;  // the vertex farthest to the right of the direction
  };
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
    const Points v = ellipse_vertices(px(c.major), px(c.minor), static_cast<Angle20>(c.degrees * (1 << 20)));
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
  // The one-pixel circle is the diamond of the four half-pixel points about the centre.
  EXPECT_EQ(sorted(ellipse_vertices(px(1), px(1), 0)), sorted(in_pixels({{0.5, 0}, {0, 0.5}, {-0.5, 0}, {0, -0.5}})));
}

TEST_F(PensTest, ShowingAPen) {
  const Pointer h = polygon({{0, 0}, {2, 0}, {2, 2}, {0, 2}});
  const Pointer pen = pen_from_cycle(h);
  release_path(h);
  const std::string shown = testing::printed([&] { trace_pen(pen, msg::PEN_NEW_HEADING, true); });
  EXPECT_EQ(shown, "Pen polygon at line 0 (newly created):\n(0,0) .. (2,0) .. (2,2) .. (0,2) .. cycle\n\n") << shown;
  release_pen(pen);
}

}  // namespace
}  // namespace vl
