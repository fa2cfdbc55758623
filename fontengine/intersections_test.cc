/*
 * Checks the two path queries on curves whose answers can be worked out by hand: straight
 * polylines, squares, a circle and a single knot. The helpers turn closed polygons into open
 * curves and build one-knot curves. Times inside a segment are compared with a tolerance of 2
 * units, while corner times and misses must match exactly. The fixture starts the engine before
 * each test, and the capacity test runs in a child process because the stop ends the process.
 */
#include "fontengine/intersections.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "fontengine/paths.h"
#include "fontengine/picture_test_support.h"
#include "fontengine/test_support.h"

namespace vl {
namespace {

using testing::px;

// An open curve of straight segments through the points (in pixels).
Pointer open_polyline(const std::vector<std::pair<double, double>>& points) {
  // The polygon comes closed, so the last knot is the one whose link leads back to h. The ring
  // stays linked; the endpoint types on both sides of the closing segment are what make the curve
  // open.
  const Pointer h = testing::polygon(points);
  Pointer last = h;
  while (link(last) != h) last = link(last);
  set_out_type(last, KNOT_ENDPOINT);
  set_in_type(h, KNOT_ENDPOINT);
  // The closing segment is not part of an open curve.
  set_out_x(last, knot_x(last));
  set_out_y(last, knot_y(last));
  return h;
}

// A one-knot curve is a ring of one: the knot links to itself and both its sides are endpoints, so
// it has no segment until intersection_times makes it a cycle.
Pointer single_knot(double x, double y) {
  const Pointer p = new_knot();
  set_knot_x(p, px(x));
  set_knot_y(p, px(y));
  set_in_type(p, KNOT_ENDPOINT);
  set_out_type(p, KNOT_ENDPOINT);
  set_link(p, p);
  return p;
}

class IntersectionsTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::start_engine(); }
};

TEST_F(IntersectionsTest, DirectionTimes) {
  struct Case {
    const char* what;
    std::vector<std::pair<double, double>> points;
    bool cyclic;
    double dx, dy;
    Fixed16 expected;
  };
  const std::vector<Case> cases = {
      {"the direction (0,0) on any curve", {{0, 0}, {5, 0}}, false, 0, 0, 0},
      {"eastward segment, east", {{0, 0}, {5, 0}}, false, 1, 0, 0},
      {"eastward segment, north", {{0, 0}, {5, 0}}, false, 0, 1, NO_TIME},
      {"eastward segment, west", {{0, 0}, {5, 0}}, false, -1, 0, NO_TIME},
      {"second segment goes north", {{0, 0}, {5, 0}, {5, 5}}, false, 0, 1, FIXED_ONE},
      {"third segment goes west", {{0, 0}, {5, 0}, {5, 5}, {0, 5}}, false, -3, 0, 2 * FIXED_ONE},
      // A square traversed counter-clockwise turns through NE at its second corner.
      {"a corner passes the diagonal", {{0, 0}, {5, 0}, {5, 5}, {0, 5}}, false, 1, 1, FIXED_ONE},
      {"a cycle comes back round to south", {{0, 0}, {5, 0}, {5, 5}, {0, 5}}, true, 0, -1, 3 * FIXED_ONE},
  };
  for (const Case& c : cases) {
    const Pointer h = c.cyclic ? testing::polygon(c.points) : open_polyline(c.points);
    EXPECT_EQ(direction_time(px(c.dx), px(c.dy), h), c.expected) << c.what;
    release_path(h);
  }
}

TEST_F(IntersectionsTest, DirectionInsideACurve) {
  // A quarter circle from east to north: it travels north-west (135 degrees) at its middle.
  const Pointer h = testing::circle(0, 0, 20);
  const Fixed16 t = direction_time(px(-1), px(1), h);
  EXPECT_NEAR(t, FIXED_ONE / 2, 2) << t;
  // Travelling south-east happens half way through the third quarter.
  EXPECT_NEAR(direction_time(px(1), px(-1), h), 2 * FIXED_ONE + FIXED_ONE / 2, 2);
  release_path(h);
}

TEST_F(IntersectionsTest, Meetings) {
  struct Case {
    const char* what;
    std::vector<std::pair<double, double>> a, b;
    Fixed16 t, tt;  // NO_TIME: none
  };
  // In the quarter case the first curve covers 8 pixels and meets the second at x = 2, so t is
  // 2/8; the second climbs from -4 to 4 and is at 0 half way. In the case of the second segment
  // the meeting is at (10, 5), one whole segment plus a half.
  const std::vector<Case> cases = {
      {"crossing diagonals", {{0, 0}, {10, 10}}, {{0, 10}, {10, 0}}, FIXED_ONE / 2, FIXED_ONE / 2},
      {"disjoint segments", {{0, 0}, {10, 0}}, {{0, 5}, {10, 5}}, NO_TIME, NO_TIME},
      {"second segment of the first curve", {{0, 0}, {10, 0}, {10, 10}}, {{5, 5}, {15, 5}}, FIXED_ONE + FIXED_ONE / 2,
       FIXED_ONE / 2},
      {"meeting at a quarter", {{0, 0}, {8, 0}}, {{2, -4}, {2, 4}}, FIXED_ONE / 4, FIXED_ONE / 2},
  };
  for (const Case& c : cases) {
    const Pointer h = open_polyline(c.a);
    const Pointer hh = open_polyline(c.b);
    intersection_times(h, hh);
    if (c.t == NO_TIME) {
      EXPECT_EQ(intersections.hit_t, NO_TIME) << c.what;
      EXPECT_EQ(intersections.hit_tt, NO_TIME) << c.what;
    } else {
      EXPECT_LE(std::abs(intersections.hit_t - c.t), 2) << c.what << ": " << intersections.hit_t;
      EXPECT_LE(std::abs(intersections.hit_tt - c.tt), 2) << c.what << ": " << intersections.hit_tt;
    }
    release_path(h);
    release_path(hh);
  }
}

TEST_F(IntersectionsTest, OneKnotCurveMeetsACurveThroughIt) {
  const Pointer point = single_knot(3, 3);
  const Pointer line = open_polyline({{0, 0}, {6, 6}});
  intersection_times(point, line);
  EXPECT_EQ(intersections.hit_t, 0);
  // (3, 3) is half way from (0, 0) to (6, 6), hence one half on the line, while the cycle of no
  // length answers with its start.
  EXPECT_LE(std::abs(intersections.hit_tt - FIXED_ONE / 2), 2) << intersections.hit_tt;
  release_path(point);
  release_path(line);
}

TEST_F(IntersectionsTest, FarCoordinatesDoNotOverflow) {
  // Points near the limit of the number range: differences beyond 2^31 are formed safely.
  const Pointer h = open_polyline({{-4000, -4000}, {4000, 4000}});
  const Pointer hh = open_polyline({{-4000, 4000}, {4000, -4000}});
  intersection_times(h, hh);
  EXPECT_LE(std::abs(intersections.hit_t - FIXED_ONE / 2), 2) << intersections.hit_t;
  EXPECT_LE(std::abs(intersections.hit_tt - FIXED_ONE / 2), 2) << intersections.hit_tt;
  release_path(h);
  release_path(hh);
}

TEST_F(IntersectionsTest, TimesStopBeforeTheyOverflow) {
  // A path of 32768 segments (a zigzag going east, never north) cannot have its times counted.
  std::vector<std::pair<double, double>> points;
  // k runs from 0 to 32768, which makes 32769 points and so 32768 segments, one more than
  // MAX_TIMED_SEGMENTS. Each step also goes 0.1 pixel east, so no segment points due north and
  // gives an answer before the limit.
  for (int k = 0; k <= MAX_TIMED_SEGMENTS + 1; ++k) points.emplace_back(k / 10.0, k % 2 == 0 ? 0 : -0.05);
  char pattern[] = "/tmp/capacity_stop_XXXXXX";
  const std::string dir = mkdtemp(pattern);
  // The block runs in a child process, so its change of directory and of terminal_out does not
  // reach this one. The message is matched against the child's standard error, which is why
  // terminal_out is set to stderr.
  EXPECT_EXIT(
      {
        runtime::terminal_out = stderr;
        if (chdir(dir.c_str()) != 0) std::abort();  // the stop writes its transcript there
        const Pointer h = open_polyline(points);
        direction_time(0, px(1), h);
      },
      ::testing::ExitedWithCode(1), "capacity exceeded \\[curve size=32767\\]");
  std::system(("rm -rf " + dir).c_str());
}

}  // namespace
}  // namespace vl
