// Shapes and rasters for the tests of images, digitizing and raster output: curves built from
// points in pixel units, and an image read back as rows of '#' (weight > 0), '.' (0) and
// '-' (weight < 0), with the weights themselves when they are needed.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fontengine/digitizing.h"
#include "fontengine/edges.h"
#include "fontengine/paths.h"
#include "fontengine/test_support.h"

namespace vl::testing {

inline Fixed16 px(double v) { return static_cast<Fixed16>(std::lround(v * 65536)); }

// A cyclic curve of straight segments through the points (in pixels), in the order given.
inline Pointer polygon(const std::vector<std::pair<double, double>>& points) {
  Pointer first = NULL_POINTER, last = NULL_POINTER;
  for (const auto& [x, y] : points) {
    const Pointer p = new_knot();
    set_knot_x(p, px(x));
    set_knot_y(p, px(y));
    set_in_type(p, KNOT_EXPLICIT);
    set_out_type(p, KNOT_EXPLICIT);
    if (first == NULL_POINTER) first = p; else set_link(last, p);
    last = p;
  }
  set_link(last, first);
  Pointer p = first;
  do {
    const Pointer q = link(p);
    const int64_t dx = int64_t{knot_x(q)} - knot_x(p), dy = int64_t{knot_y(q)} - knot_y(p);
    set_out_x(p, static_cast<int32_t>(knot_x(p) + dx / 3));
    set_out_y(p, static_cast<int32_t>(knot_y(p) + dy / 3));
    set_in_x(q, static_cast<int32_t>(knot_x(q) - dx / 3));
    set_in_y(q, static_cast<int32_t>(knot_y(q) - dy / 3));
    p = q;
  } while (p != first);
  return first;
}

// A cyclic curve through the points with its control points chosen (open sides, tension 1).
inline Pointer smooth_cycle(const std::vector<std::pair<double, double>>& points) {
  Pointer first = NULL_POINTER, last = NULL_POINTER;
  for (const auto& [x, y] : points) {
    const Pointer p = new_knot();
    set_knot_x(p, px(x));
    set_knot_y(p, px(y));
    set_in_type(p, KNOT_OPEN);
    set_out_type(p, KNOT_OPEN);
    set_out_tension(p, FIXED_ONE);
    set_in_tension(p, FIXED_ONE);
    if (first == NULL_POINTER) first = p; else set_link(last, p);
    last = p;
  }
  set_link(last, first);
  choose_control_points(first);
  return first;
}

// A circle of the given diameter about (cx, cy), through its four extreme points.
inline Pointer circle(double cx, double cy, double diameter) {
  const double r = diameter / 2;
  return smooth_cycle({{cx + r, cy}, {cx, cy + r}, {cx - r, cy}, {cx, cy - r}});
}

// The image's rows from the top, over columns [m0, m1) and rows [n0, n1).
inline std::vector<std::string> raster(Pointer h, int m0, int m1, int n0, int n1) {
  std::vector<std::string> rows;
  for (int n = n1 - 1; n >= n0; --n) {
    std::string row;
    for (int m = m0; m < m1; ++m) {
      const int32_t w = pixel_weight(h, m, n);
      row += w > 0 ? '#' : w < 0 ? '-' : '.';
    }
    rows.push_back(row);
  }
  return rows;
}

// The weights of all pixels, summed over the rows [n0, n1) and columns [m0, m1).
inline int64_t weight_sum(Pointer h, int m0, int m1, int n0, int n1) {
  int64_t sum = 0;
  for (int n = n0; n < n1; ++n)
    for (int m = m0; m < m1; ++m) sum += pixel_weight(h, m, n);
  return sum;
}

// Every pixel's weight in the window, row by row from the bottom.
inline std::vector<int32_t> weights(Pointer h, int m0, int m1, int n0, int n1) {
  std::vector<int32_t> v;
  for (int n = n0; n < n1; ++n)
    for (int m = m0; m < m1; ++m) v.push_back(pixel_weight(h, m, n));
  return v;
}


// A started engine with an empty current picture, which a test fills with shapes.
class PictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    start_engine();
    edges.cur_picture = new_picture();
  }
  void TearDown() override { release_picture(edges.cur_picture); }

  // Fills the cycle into the current picture with weight w, then releases the path.
  void fill(Pointer path, int32_t w = 1) {
    fill_cycle(path, w);
    release_path(path);
  }
};

// Reals drawn from a small linear congruential generator, so that the random shapes of the
// tests are the same on every machine.
struct RandomReals {
  uint32_t seed;
  double operator()(double lo, double hi) {
    seed = seed * 1103515245u + 12345u;
    return lo + (hi - lo) * static_cast<double>((seed >> 8) & 0xFFFF) / 65535.0;
  }
};

// The point at time t of the cubic from knot p to its successor q, in pixels.
inline std::pair<double, double> curve_point(Pointer p, Pointer q, double t) {
  const double u = 1 - t;
  const double x = u * u * u * knot_x(p) + 3 * u * u * t * out_x(p) + 3 * u * t * t * in_x(q) + t * t * t * knot_x(q);
  const double y = u * u * u * knot_y(p) + 3 * u * u * t * out_y(p) + 3 * u * t * t * in_y(q) + t * t * t * knot_y(q);
  return {x / 65536, y / 65536};
}

}  // namespace vl::testing
