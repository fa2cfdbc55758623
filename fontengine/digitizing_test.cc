#include "fontengine/digitizing.h"

#include <gtest/gtest.h>

#include "fontengine/edges.h"
#include "fontengine/internals.h"
#include "fontengine/picture_test_support.h"
#include "fontengine/test_support.h"

namespace vl {
namespace {

using testing::circle;
using testing::polygon;
using testing::raster;

class DigitizingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::start_engine();
    edges.cur_picture = new_picture();
  }
  void TearDown() override { release_picture(edges.cur_picture); }
};

TEST_F(DigitizingTest, Explore) {
  Pointer sq = polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  fill_cycle(sq, 1);
  for (auto& r : raster(edges.cur_picture, -2, 3, -2, 3)) printf("%s\n", r.c_str());
  printf("turns %d total %d\n", digitizing.turn_count, total_picture_weight(edges.cur_picture));
  Pointer c = circle(0, 0, 10);
  release_picture(edges.cur_picture);
  edges.cur_picture = new_picture();
  fill_cycle(c, 1);
  for (auto& r : raster(edges.cur_picture, -7, 7, -7, 7)) printf("%s\n", r.c_str());
  printf("turns %d total %d\n", digitizing.turn_count, total_picture_weight(edges.cur_picture));
}

}  // namespace
}  // namespace vl
