// Drawing the regular text face zr10 whole at 600 dots per inch: the real font engine's run
// from the base and the font source to the raster and metric files, reported as glyphs drawn
// per second.
#include <benchmark/benchmark.h>

#include "bench/run_support.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// The glyphs emitted by a run, counted from its terminal output ("[65] [66] ...").
int64_t glyphs_in(const std::filesystem::path& log) {
  std::ifstream in(log);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int64_t n = 0;
  for (char c : text) n += c == '[' ? 1 : 0;
  return n;
}

void BM_DrawTextFace600(benchmark::State& state) {
  const std::filesystem::path dir = bench::scratch_directory("vl-text-face-bench");
  // The normal variant starts from the default base and names the job after the font.
  const std::string command = "cd '" + dir.string() + "' && VLINPUTS='.;" ZAV_SOURCE_DIR
                              "/fonts/src' VLBASES='" VL_BIN_DIR "' '" VL_BIN_DIR
                              "/vl' '\\mode_quiet; device := \"fine\"; read_file zr10' </dev/null >/dev/null 2>&1";
  bench::time_runs(state, command);
  const int64_t glyphs = glyphs_in(dir / "zr10.log");
  if (glyphs == 0) state.SkipWithError("the face drew no glyphs");
  state.counters["glyphs/s"] = benchmark::Counter(static_cast<double>(glyphs * state.iterations()),
                                                  benchmark::Counter::kIsRate);
  state.SetLabel(std::to_string(glyphs) + " glyphs of zr10 at 600 dpi, one run each");
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_DrawTextFace600)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace
