// The font engine's language end to end: the initializing variant runs a generated source
// that solves small linear systems, builds and transforms curves, and runs macro loops. The
// figure reported is statements per second of the whole run, start-up included.
#include <benchmark/benchmark.h>

#include "bench/run_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#ifndef VL_BIN_DIR
#error "VL_BIN_DIR names the build's bin directory"
#endif

namespace {

struct Source {
  std::string text;
  int64_t statements = 0;
};

// `systems` pairs of equations in two unknowns, `curves` curves built, transformed and
// measured, and a loop of `rounds` rounds through a macro.
Source generate(int systems, int curves, int rounds) {
  Source s;
  auto add = [&s](const std::string& statement) {
    s.text += statement;
    s.text += ";\n";
    ++s.statements;
  };
  add("mode_quiet");
  add("declare_delimiters ( )");
  add("number a[], b[], n");
  add("curve c");
  add("vector z");
  for (int k = 1; k <= systems; ++k) {
    const std::string i = std::to_string(k);
    add("a[" + i + "] + b[" + i + "] = " + std::to_string(k % 4000));
    add("a[" + i + "] - 2b[" + i + "] = 1");
  }
  for (int k = 1; k <= curves; ++k) {
    const std::string x = std::to_string(k % 100) + "." + std::to_string(k % 7);
    add("c := (0,0) then (" + x + ",1) {1,2} then tightness 1.5 then (" + x + "," + x +
        ") then closed");
    add("c := c turned_by 30 moved_by (1,2) scaled_by 0.5");
    add("z := point_at 1.5 on c");
    add("n := size c + x_of handle_before 1 on c");
  }
  add("define twice(param_value v) = 2v end_define");
  add("n := 0");
  s.text += "loop_over i = 1 stepping 1 through " + std::to_string(rounds) +
            ": n := twice(i) / 1000 + n; end_loop;\n";
  s.statements += rounds + 1;
  add("finish");
  return s;
}

void BM_LanguageRun(benchmark::State& state) {
  const Source source = generate(static_cast<int>(state.range(0)), static_cast<int>(state.range(0)),
                                 static_cast<int>(state.range(0)));
  const std::filesystem::path dir = bench::scratch_directory("vl_bench");
  {
    std::FILE* f = std::fopen((dir / "run.vl").c_str(), "w");
    if (f == nullptr) {
      state.SkipWithError("cannot write the source file");
      return;
    }
    std::fputs(source.text.c_str(), f);
    std::fclose(f);
  }
  const std::string command = "cd '" + dir.string() + "' && VLPOOL='" VL_BIN_DIR "' '" VL_BIN_DIR
                              "/inivl' run </dev/null >/dev/null 2>&1";
  bench::time_runs(state, command);
  const int64_t statements = state.iterations() * source.statements;
  state.counters["statements"] = benchmark::Counter(static_cast<double>(source.statements));
  state.counters["statements_per_second"] =
      benchmark::Counter(static_cast<double>(statements), benchmark::Counter::kIsRate);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_LanguageRun)->Arg(3000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
