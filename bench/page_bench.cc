// Pages of plain paragraphs, broken into lines and built into pages by the real program in a
// scratch directory: a generated document of about 300 pages (ordinary words of 2 to 10
// letters, paragraphs of 40 to 120 words, the bundled text font, the default tolerances),
// reported in pages per second with the peak memory of the run; and one paragraph of 5000 words
// with a tolerance that keeps many breaks active. The generator is deterministic and writes the
// plain text apart (plain_text.txt in the scratch directory), so other tools can set the same
// words.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr long PAGES = 300;

// A small linear congruential generator: the same words on every machine.
struct Words {
  uint64_t state = 12345;
  int next(int n) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<int>((state >> 33) % static_cast<uint64_t>(n));
  }
  std::string word() {
    std::string w;
    for (int k = 2 + next(9); k > 0; --k) w += static_cast<char>('a' + next(26));
    return w;
  }
};

// The paragraphs of the document, as plain text: one paragraph per line.
std::string plain_paragraphs(long count, int min_words, int max_words) {
  Words g;
  std::string text;
  for (long p = 0; p < count; ++p) {
    for (int k = min_words + g.next(max_words - min_words + 1); k > 0; --k) text += g.word() + (k > 1 ? " " : "");
    text += "\n";
  }
  return text;
}

std::string run_in(const std::filesystem::path& dir, const std::string& setup, const std::string& text) {
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "plain_text.txt") << text;
  std::ofstream doc(dir / "doc.zav");
  doc << "\\interactbatch\\categorycode`\\{=1 \\categorycode`\\}=2\n\\loadfont\\text=text10 \\text\n"
      << setup << "\n";
  // Input lines of at most a dozen words; a blank line ends each paragraph.
  int words_on_line = 0;
  for (char c : text) {
    if (c == '\n') {
      doc << "\n\n";
      words_on_line = 0;
    } else if (c == ' ' && ++words_on_line == 12) {
      doc << '\n';
      words_on_line = 0;
    } else {
      doc << c;
    }
  }
  doc << "\\endjob\n";
  return "cd '" + dir.string() + "' && ZAVPOOL='" ZAV_BIN_DIR "' '" ZAV_BIN_DIR "/inizav' doc >/dev/null 2>&1";
}

long peak_child_kilobytes() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return u.ru_maxrss;
}

void run_benchmark(benchmark::State& state, const std::string& setup, const std::string& text, long pages) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("zav-bench-pages-" + std::to_string(getpid()));
  const std::string command = run_in(dir, setup, text);
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("the run did not end cleanly");
      break;
    }
  }
  if (std::getenv("ZAV_BENCH_KEEP") == nullptr) std::filesystem::remove_all(dir);
  state.SetItemsProcessed(state.iterations() * pages);
  state.counters["peak_kB"] = static_cast<double>(peak_child_kilobytes());
}

void BM_PagesOfPlainParagraphs(benchmark::State& state) {
  // About 14 paragraphs a page with these settings.
  run_benchmark(state,
                "\\measure=360pt \\pagelength=640pt \\gluebaseline=12pt \\indentwidth=15pt "
                "\\tolerancefirst=100 \\tolerancesecond=200 \\penaltyperline=10 "
                "\\gluelastline=0pt stretch 1ful \\glueparagraph=0pt stretch 1pt",
                plain_paragraphs(PAGES * 14 / 2, 40, 120), PAGES);
  state.SetLabel("items = pages");
}
BENCHMARK(BM_PagesOfPlainParagraphs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_LongParagraphManyActiveBreaks(benchmark::State& state) {
  run_benchmark(state,
                "\\measure=360pt \\pagelength=640pt \\gluebaseline=12pt \\tolerancefirst=-1 "
                "\\tolerancesecond=10000 \\gluelastline=0pt stretch 1ful",
                plain_paragraphs(1, 5000, 5000), 1);
  state.SetLabel("one paragraph of 5000 words");
}
BENCHMARK(BM_LongParagraphManyActiveBreaks)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
