// The font engine's drawing: characters of 20 by 30 pixels made of pen strokes and fills,
// digitized into pictures, reported as characters per second.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "fontengine/digitizing.h"
#include "fontengine/edges.h"
#include "fontengine/paths.h"
#include "fontengine/pens.h"
#include "fontengine/picture_test_support.h"
#include "fontengine/test_support.h"

namespace {

using vl::testing::polygon;
using vl::testing::smooth_cycle;

// An open curve through the points, its control points chosen.
vl::Pointer open_curve(const std::vector<std::pair<double, double>>& points) {
  const vl::Pointer h = smooth_cycle(points);
  vl::Pointer last = h;
  while (vl::link(last) != h) last = vl::link(last);
  vl::set_out_type(last, vl::KNOT_ENDPOINT);
  vl::set_in_type(h, vl::KNOT_ENDPOINT);
  return h;
}

void BM_DrawCharacters(benchmark::State& state) {
  vl::testing::start_engine();
  const vl::Pointer ellipse = vl::ellipse_polygon(vl::testing::px(3), vl::testing::px(1.5), 30 << 20);
  const vl::Pointer round_pen = vl::pen_from_cycle(ellipse);
  vl::release_path(ellipse);
  const vl::Pointer square = polygon({{-1, -1}, {1, -1}, {1, 1}, {-1, 1}});
  const vl::Pointer square_pen = vl::pen_from_cycle(square);
  vl::release_path(square);
  // The strokes and fills of one character, about 20 pixels wide and 30 high.
  const vl::Pointer bowl = vl::testing::circle(10, 10, 16);
  const vl::Pointer stem = open_curve({{3, 0}, {3, 28}});
  const vl::Pointer arch = open_curve({{3, 18}, {10, 27}, {17, 18}});
  const vl::Pointer serif = polygon({{0, 0}, {7, 0}, {7, 2}, {0, 2}});
  int64_t characters = 0;
  for (auto _ : state) {
    for (int c = 0; c < 128; ++c) {
      vl::edges.cur_picture = vl::new_picture();
      vl::stroke_path(bowl, round_pen, 1, false);
      vl::stroke_path(stem, square_pen, 1, false);
      vl::stroke_path(arch, round_pen, 1, false);
      vl::fill_cycle(serif, 1);
      benchmark::DoNotOptimize(vl::total_picture_weight(vl::edges.cur_picture));
      vl::release_picture(vl::edges.cur_picture);
      ++characters;
    }
  }
  state.counters["characters_per_second"] = benchmark::Counter(static_cast<double>(characters), benchmark::Counter::kIsRate);
  for (vl::Pointer p : {bowl, stem, arch, serif}) vl::release_path(p);
  vl::release_pen(round_pen);
  vl::release_pen(square_pen);
}
BENCHMARK(BM_DrawCharacters)->Unit(benchmark::kMillisecond);

// Dots drawn as small circles with a nib larger than the circle, whose envelopes turn back
// and are covered again, reported as dots per second.
void BM_DrawTightDots(benchmark::State& state) {
  vl::testing::start_engine();
  const vl::Pointer ellipse = vl::ellipse_polygon(vl::testing::px(9), vl::testing::px(9), 0);
  const vl::Pointer pen = vl::pen_from_cycle(ellipse);
  vl::release_path(ellipse);
  const vl::Pointer dot = vl::testing::circle(0, 0, 2);
  int64_t dots = 0;
  for (auto _ : state) {
    vl::edges.cur_picture = vl::new_picture();
    vl::stroke_path(dot, pen, 1, false);
    benchmark::DoNotOptimize(vl::total_picture_weight(vl::edges.cur_picture));
    vl::release_picture(vl::edges.cur_picture);
    ++dots;
  }
  state.counters["dots_per_second"] = benchmark::Counter(static_cast<double>(dots), benchmark::Counter::kIsRate);
  vl::release_path(dot);
  vl::release_pen(pen);
}
BENCHMARK(BM_DrawTightDots)->Unit(benchmark::kMicrosecond);

}  // namespace
