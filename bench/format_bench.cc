// Starting from a format: loading the build's default format in memory, and the whole run of
// the normal variant on a one-page document (the program loads the format, sets the page and
// writes the page file).
#include <benchmark/benchmark.h>

#include "bench/run_support.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/process_entry.h"
#include "typesetter/engine_traits.h"
#include "typesetter/format_file.h"
#include "typesetter/main_body.h"

namespace {

void BM_LoadDefaultFormat(benchmark::State& state) {
  std::ifstream in(ZAV_BIN_DIR "/plain.fmt", std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  static char arg0[] = "zav";
  static char* argv[] = {arg0, nullptr};
  runtime::record_process(zav::TRAITS, 1, argv);
  for (auto _ : state) {
    zav::initialize_tables();
    if (!zav::load_format_bytes(bytes.data(), bytes.size())) {
      state.SkipWithError("the default format did not load");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_LoadDefaultFormat)->Unit(benchmark::kMillisecond);

void BM_OnePageRun(benchmark::State& state) {
  const std::filesystem::path dir = bench::scratch_directory("zav-page-bench");
  std::filesystem::copy_file(ZAV_BIN_DIR "/../share/examples/pages.zav", dir / "page.zav",
                             std::filesystem::copy_options::overwrite_existing);
  const std::string command = "cd '" + dir.string() + "' && '" ZAV_BIN_DIR "/zav' page >/dev/null 2>&1";
  bench::time_runs(state, command);
  std::filesystem::remove_all(dir);
  state.SetLabel("the README's example: format load, its page set and written");
}
BENCHMARK(BM_OnePageRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace
