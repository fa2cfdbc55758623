// The online display: a disc 1000 pixels across shown in a window of the whole screen,
// painted into the screen bitmap in full (the window opened afresh each time) and again with
// one row changed; and the picture-file screen's PNG of the whole screen.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <string>

#include "fontengine/display.h"
#include "fontengine/edges.h"
#include "fontengine/picture_test_support.h"
#include "fontengine/png_screen.h"
#include "fontengine/screen_device.h"
#include "fontengine/test_support.h"

namespace {

bool bitmap_init() { return true; }
void no_update() {}
void bitmap_blank(int32_t l, int32_t r, int32_t t, int32_t b) { vl::bitmap_fill(l, r, t, b, vl::COLOR_WHITE); }

// Paints into the bitmap like the picture-file screen, without writing the file.
const vl::ScreenDriver BITMAP_ONLY[] = {
    {"bitmap", false, bitmap_init, no_update, bitmap_blank, vl::bitmap_paint_row},
    {nullptr, false, nullptr, nullptr, nullptr, nullptr},
};

void start_disc() {
  vl::testing::start_engine();
  vl::init_display();
  vl::screen.table = BITMAP_ONLY;
  vl::display.display_ok = vl::start_driver("bitmap", false);
  vl::display.display_started = true;
  vl::edges.cur_picture = vl::new_picture();
  const vl::Pointer disc = vl::testing::circle(600, 600, 1000);
  vl::fill_cycle(disc, 1);
  vl::release_path(disc);
}

void open_whole_screen() {
  vl::open_window(0, 0, 0, vl::DISPLAY_ROWS * vl::FIXED_ONE, vl::DISPLAY_COLUMNS * vl::FIXED_ONE, 0,
                  1200 * vl::FIXED_ONE);
}

void finish_disc() {
  vl::release_picture(vl::edges.cur_picture);
  vl::screen = vl::ScreenState{};
}

void BM_DisplayWholePicture(benchmark::State& state) {
  start_disc();
  for (auto _ : state) {
    open_whole_screen();
    vl::display_picture(0);
  }
  state.counters["displays_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  finish_disc();
}
BENCHMARK(BM_DisplayWholePicture)->Unit(benchmark::kMillisecond);

void BM_DisplayOneChangedRow(benchmark::State& state) {
  start_disc();
  open_whole_screen();
  vl::display_picture(0);
  const vl::Pointer row = vl::move_to_row(600);
  for (auto _ : state) {
    // Marked as changed, as merging a picture into it would.
    vl::set_pending_list(row, vl::NULL_POINTER);
    vl::display_picture(0);
  }
  state.counters["displays_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  finish_disc();
}
BENCHMARK(BM_DisplayOneChangedRow)->Unit(benchmark::kMicrosecond);

void BM_ScreenFileOfTheWholeScreen(benchmark::State& state) {
  start_disc();
  open_whole_screen();
  vl::display_picture(0);
  const std::string name = "/tmp/display_bench_" + std::to_string(getpid()) + ".png";
  std::string reason;
  for (auto _ : state) {
    if (!vl::write_screen_png(name, reason)) state.SkipWithError(reason.c_str());
  }
  unlink(name.c_str());
  state.counters["files_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  finish_disc();
}
BENCHMARK(BM_ScreenFileOfTheWholeScreen)->Unit(benchmark::kMillisecond);

}  // namespace
