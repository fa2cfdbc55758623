/*
 * Draws small shapes into pictures, applies the operations on them and compares the outcome with
 * expected pixel weights, totals, drawn rasters or stored bounds. The operations that change a
 * picture mostly take no handle: they act on edges.cur_picture, the global that the tests share
 * with the drawing helpers. A test with two pictures therefore switches that field before drawing
 * or transforming, and puts it back before releasing the second picture.
 */
#include "fontengine/edges.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fontengine/digitizing.h"
#include "fontengine/internals.h"
#include "fontengine/picture_test_support.h"
#include "fontengine/test_support.h"

namespace vl {
namespace {

using testing::circle;
using testing::polygon;
using testing::raster;
using testing::weights;

class EdgesTest : public testing::PictureTest {
 protected:
  // Two overlapping shapes and a hole, with weights from -1 to 2: something asymmetric.
  void draw_sample() {
    fill(polygon({{0, 0}, {4, 0}, {4, 3}, {0, 3}}));
    fill(polygon({{2, 1}, {6, 1}, {6, 5}, {2, 5}}));
    // The points run clockwise, so weight 2 counts as -2: pixel (1, 1) goes from 1 to -1. The
    // overlap of the two rectangles, columns 2 and 3 in rows 1 and 2, has weight 2.
    fill(polygon({{1, 1}, {1, 2}, {2, 2}, {2, 1}}), 2);
  }
  // Checks the stored, biased bounds against 1 .. 8191. Minimum and maximum are not compared,
  // because an empty picture has its minimum (8191) above its maximum (1).
  static bool bounds_valid(Pointer h) {
    for (int32_t v : {row_min(h), row_max(h), col_min(h), col_max(h)})
      if (v < 1 || v > 8191) return false;
    return true;
  }
};

TEST_F(EdgesTest, SquareWeightsFollowTheSense) {
  fill(polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
  EXPECT_EQ(pixel_weight(edges.cur_picture, 0, 0), 1);
  EXPECT_EQ(total_picture_weight(edges.cur_picture), 1);
  // Each clockwise square subtracts 1, so the two of them take the pixel from 1 through 0 to -1.
  fill(polygon({{0, 0}, {0, 1}, {1, 1}, {1, 0}}));
  fill(polygon({{0, 0}, {0, 1}, {1, 1}, {1, 0}}));
  EXPECT_EQ(pixel_weight(edges.cur_picture, 0, 0), -1);
  EXPECT_EQ(total_picture_weight(edges.cur_picture), -1);
}

TEST_F(EdgesTest, TransformationsThatUndoThemselves) {
  const std::vector<std::pair<const char*, std::function<void()>>> cases = {
      {"rows reflected twice", [] { reflect_rows(); reflect_rows(); }},
      {"columns reflected twice", [] { reflect_cols(); reflect_cols(); }},
      {"transposed twice", [] { transpose_picture(); transpose_picture(); }},
      {"negated twice", [] { negate_picture(); negate_picture(); }},
  };
  for (const auto& [what, transform] : cases) {
    SCOPED_TRACE(what);
    // Every case starts from a new picture, so a failing transformation cannot affect the next
    // case.
    release_picture(edges.cur_picture);
    edges.cur_picture = new_picture();
    draw_sample();
    const std::vector<int32_t> before = weights(edges.cur_picture, -8, 9, -8, 9);
    transform();
    EXPECT_EQ(weights(edges.cur_picture, -8, 9, -8, 9), before);
  }
}

TEST_F(EdgesTest, OneStepTransformationsMovePixels) {
  draw_sample();
  const Pointer h = edges.cur_picture;
  const int32_t w = pixel_weight(h, 1, 1);
  ASSERT_EQ(w, -1);  // the square of weight 1 and the clockwise hole of weight 2 drawn on it
  const Pointer copy = copy_picture(h);
  edges.cur_picture = copy;
  reflect_rows();
  // Reflection sends the unit square of row n to row -1 - n, so row 1 becomes row -2; columns
  // behave alike.
  EXPECT_EQ(pixel_weight(copy, 1, -2), -1);
  reflect_cols();
  EXPECT_EQ(pixel_weight(copy, -2, -2), -1);
  negate_picture();
  EXPECT_EQ(pixel_weight(copy, -2, -2), 1);
  transpose_picture();
  EXPECT_EQ(pixel_weight(copy, -2, -2), 1);
  // Pixel (-2, -2) lies on the diagonal and cannot show a transposition, so this one is followed
  // too: (5, 4) to (5, -5) to (-6, -5), negated to -1, then swapped to (-5, -6).
  EXPECT_EQ(pixel_weight(copy, -5, -6), -1);  // was (5, 4) before all this
  EXPECT_EQ(pixel_weight(copy, -6, -5), 0);
  edges.cur_picture = h;
  release_picture(copy);
}

TEST_F(EdgesTest, CullingGivesZeroOneWeightsWithTightBounds) {
  draw_sample();
  const Pointer h = edges.cur_picture;
  // Weights in 1 .. 4095 become 1 and the others 0, so the -1 at (1, 1) leaves the gap in row 1.
  // Rasters list the top row first.
  cull_picture(1, 4095, 0, 1);
  for (int32_t v : weights(h, -8, 9, -8, 9)) EXPECT_TRUE(v == 0 || v == 1);
  EXPECT_EQ(raster(h, 0, 6, 0, 5), (std::vector<std::string>{"..####", "..####", "######", "#.####", "####.."}));
  EXPECT_EQ(row_min(h) - COORD_BIAS, 0);
  EXPECT_EQ(row_max(h) - COORD_BIAS, 4);
  EXPECT_EQ(col_min(h) - COORD_BIAS, 0);
  // The column bound covers weight changes, not just pixels: the last filled column is 5, and the
  // weight drops back at column 6.
  EXPECT_EQ(col_max(h) - COORD_BIAS, 6);
  // Nothing kept: the image becomes empty, with the empty bounds.
  cull_picture(5, 6, 0, 1);
  EXPECT_TRUE(picture_is_empty(h));
  EXPECT_TRUE(bounds_valid(h));
}

TEST_F(EdgesTest, TotalWeightIsTheSumOverPixels) {
  draw_sample();
  fill(circle(1, 1, 5), 3);
  // The window has to enclose both the sample and the circle, or the pixel-by-pixel sum would miss
  // weight that the total includes.
  EXPECT_EQ(total_picture_weight(edges.cur_picture), testing::weight_sum(edges.cur_picture, -8, 9, -8, 9));
}

TEST_F(EdgesTest, ScalingBeyondTheRasterIsRefusedAndChangesNothing) {
  // Doubling would move the top boundary from y = 2048 to 4096, beyond the largest row number,
  // 4095. The compared window straddles the old top.
  fill(polygon({{0, 0}, {1, 0}, {1, 2048}, {0, 2048}}));
  const std::vector<int32_t> before = weights(edges.cur_picture, -1, 2, 2040, 2050);
  testing::terminal_text();
  scale_rows(2);
  EXPECT_NE(testing::terminal_text().find("! Image too tall to scale."), std::string::npos);
  EXPECT_EQ(weights(edges.cur_picture, -1, 2, 2040, 2050), before);
  EXPECT_EQ(row_max(edges.cur_picture) - COORD_BIAS, 2047);
}

TEST_F(EdgesTest, ScalingCopiesRowsAndStretchesColumns) {
  fill(polygon({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}));
  scale_rows(2);
  scale_cols(3);
  EXPECT_EQ(raster(edges.cur_picture, 0, 6, 0, 4),
            (std::vector<std::string>{"###...", "###...", "######", "######"}));
}

TEST_F(EdgesTest, AnEmptyImageKeepsItsBoundsInRange) {
  const std::vector<std::pair<const char*, std::function<void()>>> cases = {
      {"reflect rows", [] { reflect_rows(); }},   {"reflect columns", [] { reflect_cols(); }},
      {"scale rows", [] { scale_rows(3); }},      {"scale columns", [] { scale_cols(3); }},
      {"transpose", [] { transpose_picture(); }}, {"negate", [] { negate_picture(); }},
  };
  // The empty bounds are extreme values that plain arithmetic would push out of range: reflecting
  // rows turns a stored s into 8191 - s, so 8191 would give 0.
  for (const auto& [what, transform] : cases) {
    SCOPED_TRACE(what);
    transform();
    EXPECT_TRUE(picture_is_empty(edges.cur_picture));
    EXPECT_TRUE(bounds_valid(edges.cur_picture));
  }
  // The image is still usable.
  fill(polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
  EXPECT_EQ(total_picture_weight(edges.cur_picture), 1);
}

TEST_F(EdgesTest, MergingAddsWeightsAndTakesTheOtherLists) {
  fill(polygon({{0, 0}, {2, 0}, {2, 2}, {0, 2}}));
  const Pointer mine = edges.cur_picture;
  const Pointer other = new_picture();
  edges.cur_picture = other;
  fill(polygon({{1, -3}, {3, -3}, {3, 1}, {1, 1}}));
  edges.cur_picture = mine;
  merge_picture(other);
  EXPECT_EQ(raster(mine, 0, 3, -3, 2), (std::vector<std::string>{"##.", "###", ".##", ".##", ".##"}));
  // The raster shows weights 1 and 2 alike, so the sum in the overlap is checked separately.
  EXPECT_EQ(pixel_weight(mine, 1, 0), 2);
  // The rows of the other picture must no longer refer to the weight nodes taken from them, since
  // that picture is released below while the merged one still uses them.
  for (Pointer r = first_row(other); r != other; r = next_row(r)) {
    EXPECT_FALSE(is_list_node(pending_list(r)));
    EXPECT_EQ(sorted_list(r), ROW_END);
  }
  release_picture(other);
}

TEST_F(EdgesTest, LineEdgesRoundToTheNearestRowAndColumn) {
  // A horizontal line adds nothing; a steep line adds one edge per row it crosses.
  add_line_edges(0, 0, 5 * FIXED_ONE, FIXED_ONE / 4);
  EXPECT_TRUE(picture_is_empty(edges.cur_picture));
  // The upward line lowers the weights from column 2 on and the downward one raises them from
  // column 0 on, leaving columns 0 and 1 filled.
  add_line_edges(2 * FIXED_ONE, 0, 2 * FIXED_ONE, 3 * FIXED_ONE);
  add_line_edges(0, 3 * FIXED_ONE, 0, 0);
  EXPECT_EQ(raster(edges.cur_picture, -1, 3, 0, 3), (std::vector<std::string>{".##.", ".##.", ".##."}));
}


}  // namespace
}  // namespace vl
