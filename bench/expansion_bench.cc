// The typesetter's input and expansion on a generated document: a macro that calls itself a
// million times, each time testing a conditional and adding to a register. The run is the
// real program in a scratch directory; the figure reported is macro expansions per second.
#include <benchmark/benchmark.h>

#include "bench/run_support.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr long EXPANSIONS = 1000000;

// Writes the document into the fresh directory `dir` and returns the command that runs it.
std::string prepare_run(const std::filesystem::path& dir) {
  std::ofstream doc(dir / "loop.zav");
  doc << "\\interactbatch\n"
         "\\categorycode`\\{=1 \\categorycode`\\}=2\n"
         "\\countregister1=0 \\countregister2=0\n"
         "\\define\\step{\\increaseby\\countregister1 with 1\n"
         "  \\ifoddnumber\\countregister1 \\increaseby\\countregister2 with 3 \\endtest\n"
         "  \\ifinteger\\countregister1<"
      << EXPANSIONS
      << " \\expandahead\\step\\endtest}\n"
         "\\step\n"
         "\\ifinteger\\countregister2=" << 3 * (EXPANSIONS / 2)
      << " \\otherwise\\showerror{wrong sum}\\endtest\n"
         "\\endjob\n";
  doc.close();
  return "cd '" + dir.string() + "' && ZAVPOOL='" ZAV_BIN_DIR "' '" ZAV_BIN_DIR
         "/inizav' loop >/dev/null 2>&1";
}

void BM_MacroExpansionLoop(benchmark::State& state) {
  const std::filesystem::path dir = bench::scratch_directory("zav-bench");
  const std::string command = prepare_run(dir);
  bench::time_runs(state, command);
  std::filesystem::remove_all(dir);
  state.SetItemsProcessed(state.iterations() * EXPANSIONS);
  state.SetLabel("items = macro expansions");
}
BENCHMARK(BM_MacroExpansionLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
