#include "fontengine/digitizing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fontengine/edges.h"
#include "fontengine/internals.h"
#include "fontengine/picture_test_support.h"
#include "fontengine/test_support.h"

namespace vl {
namespace {

using testing::circle;
using testing::polygon;
using testing::raster;
using Raster = std::vector<std::string>;

using DigitizingTest = testing::PictureTest;

// In the triangle the hypotenuse runs through pixel centres: at the middle height 0.5 of row 0 it
// stands at x = 3.5, the centre of the fourth pixel. The expected rows of 4, 3, 2 and 1 pixels pin
// these ties as inside.
TEST_F(DigitizingTest, FilledShapes) {
  struct Case {
    const char* what;
    std::vector<std::pair<double, double>> points;
    Raster expected;  // columns -1 .. 4, rows 3 down to -1
  };
  const std::vector<Case> cases = {
      {"unit square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}},
       {"......", "......", "......", ".#....", "......"}},
      {"rectangle", {{0, 0}, {3, 0}, {3, 2}, {0, 2}},
       {"......", "......", ".###..", ".###..", "......"}},
      {"triangle", {{0, 0}, {4, 0}, {0, 4}},
       {".#....", ".##...", ".###..", ".####.", "......"}},
      {"concave corner", {{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 3}, {0, 3}},
       {"......", ".#....", ".#....", ".###..", "......"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    release_picture(edges.cur_picture);
    edges.cur_picture = new_picture();
    fill(polygon(c.points));
    EXPECT_EQ(raster(edges.cur_picture, -1, 5, -1, 4), c.expected);
  }
}

TEST_F(DigitizingTest, CircleOfDiameterTenHasTheSameRowsFromBothSides) {
  fill(circle(0, 0, 10));
  const Raster r = raster(edges.cur_picture, -6, 6, -6, 6);
  const Raster expected = {"............", "....####....", "..########..", "..########..", ".##########.",
                           ".##########.", ".##########.", ".##########.", "..########..", "..########..",
                           "....####....", "............"};
  EXPECT_EQ(r, expected);
  // Each row must also read the same backwards, since columns -6 .. 5 lie evenly about x = 0.
  for (size_t k = 0; k < r.size(); ++k) EXPECT_EQ(r[k], std::string(r[k].rbegin(), r[k].rend()));
}

TEST_F(DigitizingTest, GridRoundingKeepsASymmetricShapeSymmetric) {
  internals.internal_value[INT_ROUND_TO_GRID] = FIXED_ONE;
  // A circle whose centre is off the grid by a fraction: the rounded extremes land on whole
  // pixels, so the raster is symmetric about its middle column and row.
  fill(circle(0.3, 0.3, 7.2));
  // The extremes 0.3 - 3.6 = -3.3 and 0.3 + 3.6 = 3.9 round to -3 and 4, so the middle is 0.5, the
  // centre of pixel 0. The window has 13 columns and rows for that reason, with pixel 0 in the
  // middle.
  const Raster r = raster(edges.cur_picture, -6, 7, -6, 7);
  int64_t weight = 0;
  for (const std::string& row : r) {
    EXPECT_EQ(row, std::string(row.rbegin(), row.rend())) << "row " << row;
    for (char ch : row) weight += ch == '#';
  }
  for (size_t k = 0; k < r.size(); ++k) EXPECT_EQ(r[k], r[r.size() - 1 - k]);
  // A blank raster would pass the symmetry checks too.
  EXPECT_GT(weight, 0);
}

// The frame x of every knot where a cycle spec passes a diagonal octant boundary, modulo one
// pixel.
std::vector<int32_t> diagonal_residues(Pointer spec) {
  std::vector<int32_t> out;
  Pointer p = spec;
  do {
    if (in_type(p) == KNOT_ENDPOINT && in_y(p) == 1) out.push_back(((knot_x(p) % FIXED_ONE) + FIXED_ONE) % FIXED_ONE);
    p = link(p);
  } while (p != spec);
  return out;
}

TEST_F(DigitizingTest, RoundingAboveOneAlsoRoundsWhereTheCurveRunsDiagonally) {
  // Off the grid and cut where the direction is diagonal: the knots there come to lie half a
  // pixel across the diagonal from pixel centres only when the rounding is above 1.0.
  for (const int32_t rounding : {FIXED_ONE, 2 * FIXED_ONE}) {
    SCOPED_TRACE(rounding);
    internals.internal_value[INT_ROUND_TO_GRID] = rounding;
    const Pointer c = circle(0.3, 0.1, 7.7);
    const Pointer spec = make_cycle_spec(clone_path(c), 0, 0);
    release_path(c);
    const std::vector<int32_t> residues = diagonal_residues(spec);
    EXPECT_EQ(residues.size(), 4u);
    const bool all_between = std::all_of(residues.begin(), residues.end(), [](int32_t r) { return r == FIXED_ONE / 2; });
    EXPECT_EQ(all_between, rounding > FIXED_ONE);
    EXPECT_EQ(digitizing.turn_count, 1);
    fill_cycle_spec(spec);
  }
  // The doubly rounded circle still digitizes symmetrically about its middle.
  release_picture(edges.cur_picture);
  edges.cur_picture = new_picture();
  fill(circle(0.3, 0.3, 7.2));
  const Raster r = raster(edges.cur_picture, -6, 7, -6, 7);
  for (size_t k = 0; k < r.size(); ++k) {
    EXPECT_EQ(r[k], std::string(r[k].rbegin(), r[k].rend()));
    EXPECT_EQ(r[k], r[r.size() - 1 - k]);
  }
}

TEST_F(DigitizingTest, EveryPieceOfACycleSpecRisesInItsFrame) {
  // Random curves that turn and cross themselves: where a piece is cut at a diagonal, the cut
  // point is an extreme across the diagonal, so no piece goes back in its octant's frame.
  testing::RandomReals next{12345u};
  for (int trial = 0; trial < 200; ++trial) {
    SCOPED_TRACE(trial);
    std::vector<std::pair<double, double>> points;
    for (int k = 0; k < 2 + trial % 5; ++k) points.emplace_back(next(-20, 20), next(-20, 20));
    const Pointer spec = make_cycle_spec(testing::smooth_cycle(points), 0, 0);
    ASSERT_NE(spec, NULL_POINTER);
    Pointer p = spec;
    do {
      const Pointer q = link(p);
      if (out_type(p) != KNOT_ENDPOINT) {
        EXPECT_GE(knot_x(q), knot_x(p));
        EXPECT_GE(knot_y(q), knot_y(p));
      }
      p = q;
    } while (p != spec);
    fill_cycle_spec(spec);
  }
}

TEST_F(DigitizingTest, TurnCountsAndWeightSigns) {
  struct Case {
    const char* what;
    std::vector<std::pair<double, double>> points;
    int32_t turns;
    int32_t weight;  // the total weight of the filled shape
  };
  const std::vector<Case> cases = {
      {"square counter-clockwise", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 1, 1},
      {"square clockwise", {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, -1, -1},
      {"rectangle clockwise", {{0, 0}, {0, 2}, {3, 2}, {3, 0}}, -1, -6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    release_picture(edges.cur_picture);
    edges.cur_picture = new_picture();
    const Pointer p = polygon(c.points);
    // The count is taken before the fill, from the curve alone; the fill then has to leave the
    // same number in digitizing.turn_count.
    EXPECT_EQ(turning_number(p), c.turns);
    fill(p);
    EXPECT_EQ(digitizing.turn_count, c.turns);
    EXPECT_EQ(total_picture_weight(edges.cur_picture), c.weight);
    EXPECT_EQ(testing::weight_sum(edges.cur_picture, -2, 6, -2, 6), c.weight);
  }
  const Pointer round = circle(0, 0, 6);
  EXPECT_EQ(turning_number(round), 1);
  const Pointer reversed = reverse_path(round);
  EXPECT_EQ(turning_number(reversed), -1);
  release_path(reversed);
}

TEST_F(DigitizingTest, TurningNumberOfAHugeCurveDoesNotOverflow) {
  // Coordinates near the largest number: counted on a copy scaled down, still one turn.
  const Pointer p = polygon({{-30000, -30000}, {30000, -30000}, {30000, 30000}, {-30000, 30000}});
  // A side of 60000 is 60000 * 65536 = 3932160000 in fixed point, beyond 32 bits; divided by 8 it
  // is 491520000, which fits.
  EXPECT_EQ(turning_number(p), 1);
  release_path(p);
}

TEST_F(DigitizingTest, ACurveOfOnePointGivesNoEdges) {
  fill(polygon({{1.5, 1.5}, {1.5, 1.5}, {1.5, 1.5}}));
  EXPECT_TRUE(picture_is_empty(edges.cur_picture));
}

TEST_F(DigitizingTest, SmoothingRemovesAnIsolatedJog) {
  // Smoothing keeps the sum of the moves, so the run still ends at the same point: 1 + 3 + 1 = 2 +
  // 1 + 2, and 2 + 0 + 2 = 1 + 2 + 1.
  const std::vector<std::pair<std::vector<int32_t>, std::vector<int32_t>>> cases = {
      {{1, 1, 1, 3, 1, 1, 1}, {1, 1, 2, 1, 2, 1, 1}},
      {{1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1}},
      {{2, 2, 2, 0, 2, 2, 2}, {2, 2, 1, 2, 1, 2, 2}},
  };
  for (const auto& [before, after] : cases) {
    for (size_t k = 0; k < before.size(); ++k) edges.moves[k] = before[k];
    smooth_move_table(0, static_cast<int32_t>(before.size()) - 1);
    EXPECT_EQ(std::vector<int32_t>(edges.moves, edges.moves + before.size()), after);
  }
}

TEST_F(DigitizingTest, OctantFramesAreInverses) {
  for (int code = 1; code <= 8; ++code) {
    // Different magnitudes and opposite signs make a lost negation or exchange show up.
    int32_t x = 123456, y = -654321;
    to_octant_frame(code, x, y);
    from_octant_frame(code, x, y);
    EXPECT_EQ(x, 123456);
    EXPECT_EQ(y, -654321);
  }
  // The direction (3, 1) lies in the first octant; (-1, -3) in the sixth: in its frame it rises.
  int32_t x = -1, y = -3;
  to_octant_frame(OCTANT_SIXTH, x, y);
  EXPECT_GE(x, 0);
  EXPECT_GE(y, 0);
  EXPECT_LE(x, y + x);
}

TEST_F(DigitizingTest, NearestGridValue) {
  digitizing.round_grain = FIXED_ONE;
  EXPECT_EQ(nearest_grid_value(3 * FIXED_ONE / 2, 0), 2 * FIXED_ONE);  // halves go up
  EXPECT_EQ(nearest_grid_value(-3 * FIXED_ONE / 2, 0), -FIXED_ONE);
  // With an offset of one half the allowed values are -1/2, 1/2, 3/2 and so on; 1 is equally near
  // 1/2 and 3/2, and the larger wins.
  EXPECT_EQ(nearest_grid_value(FIXED_ONE / 4, FIXED_ONE / 2), FIXED_ONE / 2);
  EXPECT_EQ(nearest_grid_value(FIXED_ONE, FIXED_ONE / 2), 3 * FIXED_ONE / 2);
}

}  // namespace
}  // namespace vl
