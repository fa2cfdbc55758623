// zavview drawing a full page at 150 dpi: a letter-sized page (1275 by 1650 pixels) of 60 rows
// of 90 characters of the test font of squares, each row with a rule under it, set by zav in a
// scratch directory. Measured: the drawing alone (the page file decoded and checked, the picture
// cleared, glyphs and rules painted; the fonts stay loaded), and the drawing with the PNG
// encoding of the picture. And the README's example, a page of the default format in our own
// fonts (its text, title, headings, footnote, table and display), drawn and encoded.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/run_support.h"
#include "tools/zavview_fonts.h"
#include "tools/zavview_render.h"

namespace {

namespace fs = std::filesystem;

constexpr int ROWS = 60;
constexpr int CHARACTERS_PER_ROW = 90;

// The page file and the font, made once; empty when a program failed.
struct Page {
  fs::path dir;
  std::vector<uint8_t> dvi;
};

const Page& page() {
  static const Page made = [] {
    Page p;
    p.dir = bench::scratch_directory("zavview-bench");
    fs::copy_file(ZAV_SOURCE_DIR "/tests/fixtures/zvsq.vl", p.dir / "zvsq.vl", fs::copy_options::overwrite_existing);
    std::string row;
    for (int k = 0; k < CHARACTERS_PER_ROW; ++k) row += k % 2 == 0 ? 'A' : 'B';
    std::ofstream doc(p.dir / "zvbench.zav");
    doc << "\\loadfont\\sq=zvsq \\sq\n\\shippage\\stackbox size 9in{\n";
    for (int r = 0; r < ROWS; ++r) doc << "\\rowbox size 6.5in{" << row << "\\rowfill}\\rulehorizontal high 0.4pt\n";
    doc << "\\stackfill}\n\\endjob\n";
    doc.close();
    const std::string command = "cd '" + p.dir.string() + "' && '" VL_BIN_DIR "/inivl' zvsq </dev/null >/dev/null && '" +
                                std::string(ZAV_BIN_DIR) + "/zav' zvbench </dev/null >/dev/null";
    if (std::system(command.c_str()) != 0 || !zavview::read_whole_file((p.dir / "zvbench.dvi").string(), p.dvi))
      p.dvi.clear();
    return p;
  }();
  return made;
}

void draw_page(benchmark::State& state, bool encode) {
  const Page& p = page();
  if (p.dvi.empty()) {
    state.SkipWithError("the page could not be set");
    return;
  }
  const fs::path before = fs::current_path();
  fs::current_path(p.dir);  // where the font is found
  zavview::Viewer viewer(zavview::DEFAULT_RESOLUTION);
  size_t png_size = 0;
  int32_t width = 0, height = 0;
  const zavview::Viewer::PageDone done = [&](int64_t, const zavview::Picture& picture) {
    width = picture.width;
    height = picture.height;
    if (encode) png_size = zavview::png_bytes(picture).size();
    benchmark::DoNotOptimize(picture.pixels.data());
  };
  for (auto _ : state) {
    const zavview::Viewer::Outcome out = viewer.draw(p.dvi, 1, 1, done, nullptr);
    if (!out.ok || out.pages_drawn != 1) {
      state.SkipWithError("the page was not drawn");
      break;
    }
  }
  fs::current_path(before);
  state.SetItemsProcessed(state.iterations() * ROWS * CHARACTERS_PER_ROW);
  state.SetLabel(std::to_string(width) + " by " + std::to_string(height) + " pixels" +
                 (encode ? ", PNG of " + std::to_string(png_size) + " bytes" : ""));
}

// The README's example, set by zav in a scratch directory; its fonts are the build's.
void BM_ZavviewExamplePage(benchmark::State& state) {
  const fs::path dir = bench::scratch_directory("zavview-example-bench");
  fs::copy_file(ZAV_BIN_DIR "/../share/examples/pages.zav", dir / "pages.zav", fs::copy_options::overwrite_existing);
  const std::string command = "cd '" + dir.string() + "' && '" ZAV_BIN_DIR "/zav' pages </dev/null >/dev/null";
  std::vector<uint8_t> dvi;
  if (std::system(command.c_str()) != 0 || !zavview::read_whole_file((dir / "pages.dvi").string(), dvi)) {
    state.SkipWithError("the example could not be set");
    return;
  }
  zavview::Viewer viewer(zavview::DEFAULT_RESOLUTION);
  size_t png_size = 0;
  const zavview::Viewer::PageDone done = [&](int64_t, const zavview::Picture& picture) {
    png_size = zavview::png_bytes(picture).size();
  };
  for (auto _ : state) {
    const zavview::Viewer::Outcome out = viewer.draw(dvi, 1, 1, done, nullptr);
    if (!out.ok || out.pages_drawn != 1) {
      state.SkipWithError("the page was not drawn");
      break;
    }
  }
  fs::remove_all(dir);
  state.SetLabel("PNG of " + std::to_string(png_size) + " bytes");
}
BENCHMARK(BM_ZavviewExamplePage)->Unit(benchmark::kMillisecond);

void BM_ZavviewDrawPage(benchmark::State& state) { draw_page(state, false); }
BENCHMARK(BM_ZavviewDrawPage)->Unit(benchmark::kMillisecond);

void BM_ZavviewDrawAndEncodePage(benchmark::State& state) { draw_page(state, true); }
BENCHMARK(BM_ZavviewDrawAndEncodePage)->Unit(benchmark::kMillisecond);

}  // namespace
