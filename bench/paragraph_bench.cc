// The character loop and the page-file writer on a generated document of plain paragraphs
// (each set as one line until paragraphs are broken into lines), forty to a page, shipped as
// stack boxes. The run is the real program in a scratch directory; the figure reported is
// characters typeset per second.
#include <benchmark/benchmark.h>

#include "bench/run_support.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr long PAGES = 500;
constexpr long PARAGRAPHS_PER_PAGE = 40;
// Words with ligatures (ff, fi, fl, ffi, ffl), kerning pairs and a sentence end.
const std::string PARAGRAPH = "Affluent officers fly to Vienna; a staff of fifty waffles. Two ruffled cliffs.";

long characters_in(const std::string& text) {
  long n = 0;
  for (char c : text) n += c != ' ';
  return n;
}

// Writes the document into the fresh directory `dir` and returns the command that runs it.
std::string prepare_run(const std::filesystem::path& dir) {
  std::ofstream doc(dir / "paras.zav");
  doc << "\\interactbatch\n"
         "\\categorycode`\\{=1 \\categorycode`\\}=2\n"
         "\\loadfont\\text=text10 \\text\n"
         "\\measure=500pt \\indentwidth=12pt \\gluebaseline=12pt \\gluelastline=0pt stretch 1ful\n";
  for (long p = 0; p < PAGES; ++p) {
    doc << "\\shippage\\stackbox{\n";
    for (long k = 0; k < PARAGRAPHS_PER_PAGE; ++k) doc << PARAGRAPH << "\n\\endparagraph\n";
    doc << "}\n";
  }
  doc << "\\endjob\n";
  doc.close();
  return "cd '" + dir.string() + "' && ZAVPOOL='" ZAV_BIN_DIR "' '" ZAV_BIN_DIR
         "/inizav' paras >/dev/null 2>&1";
}

void BM_ParagraphCharacters(benchmark::State& state) {
  const std::filesystem::path dir = bench::scratch_directory("zav-bench-par");
  const std::string command = prepare_run(dir);
  bench::time_runs(state, command);
  std::filesystem::remove_all(dir);
  state.SetItemsProcessed(state.iterations() * PAGES * PARAGRAPHS_PER_PAGE * characters_in(PARAGRAPH));
  state.SetLabel("items = characters typeset");
}
BENCHMARK(BM_ParagraphCharacters)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
