// Starting from a base: loading the build's default base in memory, loading a large base (a
// few thousand macros and variables, dumped once by the initializing variant), and the whole
// run of the normal variant on a one-statement job (the program loads the default base).
#include <benchmark/benchmark.h>

#include "bench/run_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fontengine/base_file.h"
#include "fontengine/engine_traits.h"
#include "fontengine/main_body.h"
#include "runtime/process_entry.h"

#ifndef VL_BIN_DIR
#error "VL_BIN_DIR names the build's bin directory"
#endif

namespace {

std::vector<uint8_t> file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void time_loads(benchmark::State& state, const std::vector<uint8_t>& bytes) {
  static char arg0[] = "vl";
  static char* argv[] = {arg0, nullptr};
  runtime::record_process(vl::TRAITS, 1, argv);
  for (auto _ : state) {
    vl::initialize_tables();
    if (!vl::load_base_bytes(bytes.data(), bytes.size())) {
      state.SkipWithError("the base did not load");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
  state.SetLabel(std::to_string(bytes.size() / 1024) + " KiB");
}

void BM_LoadDefaultBase(benchmark::State& state) { time_loads(state, file_bytes(VL_BIN_DIR "/plain.bas")); }
BENCHMARK(BM_LoadDefaultBase)->Unit(benchmark::kMicrosecond);

// k written in letters (a symbol's name has no digits).
std::string letters(int k) {
  std::string s;
  for (; k > 0; k /= 26) s += static_cast<char>('a' + k % 26);
  return s;
}

// A base of 2000 macros, 2000 numeric variables (half of them dependent) and 500 curves.
void BM_LoadLargeBase(benchmark::State& state) {
  const std::filesystem::path dir = bench::scratch_directory("vl-base-bench");
  {
    std::ofstream src(dir / "large.vl");
    src << "mode_quiet; declare_delimiters ( ); number a[], b[]; curve c[];\n";
    for (int k = 1; k <= 2000; ++k) {
      const std::string i = std::to_string(k);
      src << "define m" << letters(k) << "(param_value x) = x + " << (k % 100) << " end_define;\n";
      if (k % 2 == 0)
        src << "a[" << i << "] + b[" << i << "] = " << (k % 4000) << ";\n";
      else
        src << "a[" << i << "] = " << (k % 4000) << ";\n";
    }
    for (int k = 1; k <= 500; ++k)
      src << "c[" << k << "] := (0,0) then (" << (k % 90) << ",1) then (2,3) then closed;\n";
    src << "finish_saving\n";
  }
  const std::string command = "cd '" + dir.string() + "' && VLPOOL='" VL_BIN_DIR "' '" VL_BIN_DIR
                              "/inivl' large >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) {
    state.SkipWithError("the large base could not be dumped");
    return;
  }
  const std::vector<uint8_t> bytes = file_bytes(dir / "large.bas");
  std::filesystem::remove_all(dir);
  time_loads(state, bytes);
}
BENCHMARK(BM_LoadLargeBase)->Unit(benchmark::kMicrosecond);

void BM_RunFromDefaultBase(benchmark::State& state) {
  const std::filesystem::path dir = bench::scratch_directory("vl-base-run-bench");
  std::ofstream(dir / "job.vl") << "finish\n";
  const std::string command = "cd '" + dir.string() + "' && '" VL_BIN_DIR "/vl' job >/dev/null 2>&1";
  bench::time_runs(state, command);
  std::filesystem::remove_all(dir);
  state.SetLabel("vl on a job of one statement: the default base loaded, the transcript written");
}
BENCHMARK(BM_RunFromDefaultBase)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace
