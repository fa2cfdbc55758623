// Pages set by the real program from the default format, in a scratch directory: a document of
// about 300 pages (sections of 20 paragraphs, words of one to four syllables, paragraphs of
// 40 to 120 words) in the format's fonts, page layout, output routine and tolerances, reported
// in pages per second with the peak memory of the run; and one paragraph of 5000 words with a
// tolerance that keeps many breaks active. The words of the long document are kept in the tree,
// bench/data/pages.txt (one paragraph a line), so that other typesetters can be timed on the
// same text; the benchmark checks that the file is what its generator writes.
#include <benchmark/benchmark.h>

#include "bench/run_support.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Paragraphs of the long document: about 300 pages of the format's 44 lines.
constexpr long PARAGRAPHS = 1900;
constexpr long PARAGRAPHS_PER_SECTION = 20;

// A small linear congruential generator: the same words on every machine.
struct Words {
  uint64_t state = 12345;
  int next(int n) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<int>((state >> 33) % static_cast<uint64_t>(n));
  }
  // A word of one to four syllables, each a consonant and a vowel, the last perhaps closed by
  // n, r or s: words that read like words and give the hyphenation patterns work.
  std::string word() {
    static constexpr char CONSONANTS[] = "bcdfghjklmnprstvwz";
    static constexpr char VOWELS[] = "aeiou";
    static constexpr char CLOSERS[] = "nrs";
    std::string w;
    for (int k = 1 + next(4); k > 0; --k) {
      w += CONSONANTS[next(sizeof CONSONANTS - 1)];
      w += VOWELS[next(sizeof VOWELS - 1)];
    }
    if (next(3) == 0) w += CLOSERS[next(sizeof CLOSERS - 1)];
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

// Writes doc.zav into `dir`: `setup`, then the paragraphs (input lines of at most a dozen
// words, a blank line after each), a section heading before every `per_section` of them when
// `per_section` is positive, and the end. Returns the command that sets it.
std::string run_in(const std::filesystem::path& dir, const std::string& setup, const std::string& text,
                   long per_section) {
  std::filesystem::create_directories(dir);
  std::ofstream doc(dir / "doc.zav");
  doc << "\\interactbatch\n" << setup << "\n";
  long paragraph = 0;
  bool line_start = true;
  int words_on_line = 0;
  for (char c : text) {
    if (line_start && per_section > 0 && paragraph % per_section == 0)
      doc << "\\section{Part " << paragraph / per_section + 1 << "}\n";
    line_start = false;
    if (c == '\n') {
      doc << "\n\n";
      words_on_line = 0;
      ++paragraph;
      line_start = true;
    } else if (c == ' ' && ++words_on_line == 12) {
      doc << '\n';
      words_on_line = 0;
    } else {
      doc << c;
    }
  }
  doc << "\\endjob\n";
  // The normal variant starts from the default format: its fonts, its page and its patterns.
  return "cd '" + dir.string() + "' && '" ZAV_BIN_DIR "/zav' doc >/dev/null 2>&1";
}

// The number of pages the transcript reports ("(N pages" or "(1 page"), 0 if none.
long pages_written(const std::filesystem::path& dir) {
  std::ifstream in(dir / "doc.log");
  std::stringstream all;
  all << in.rdbuf();
  const std::string out = all.str();
  const std::size_t at = out.find("Output written on doc.dvi (");
  if (at == std::string::npos) return 0;
  return std::strtol(out.c_str() + at + 27, nullptr, 10);
}

long peak_child_kilobytes() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return u.ru_maxrss;
}

void run_benchmark(benchmark::State& state, const std::string& setup, const std::string& text,
                   long per_section) {
  const std::filesystem::path dir = bench::scratch_directory("zav-bench-pages");
  const std::string command = run_in(dir, setup, text, per_section);
  bench::time_runs(state, command);
  const long pages = pages_written(dir);
  if (std::getenv("ZAV_BENCH_KEEP") == nullptr) std::filesystem::remove_all(dir);
  state.SetItemsProcessed(state.iterations() * pages);
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["peak_kB"] = static_cast<double>(peak_child_kilobytes());
}

void BM_PagesOfPlainParagraphs(benchmark::State& state) {
  std::ifstream in(ZAV_SOURCE_DIR "/bench/data/pages.txt", std::ios::binary);
  std::stringstream kept;
  kept << in.rdbuf();
  const std::string text = plain_paragraphs(PARAGRAPHS, 40, 120);
  if (kept.str() != text) {
    state.SkipWithError("bench/data/pages.txt is not what the generator writes");
    return;
  }
  // Everything else comes from the default format.
  run_benchmark(state, "", text, PARAGRAPHS_PER_SECTION);
  state.SetLabel("items = pages");
}
BENCHMARK(BM_PagesOfPlainParagraphs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_LongParagraphManyActiveBreaks(benchmark::State& state) {
  run_benchmark(state, "\\tolerancefirst=-1 \\tolerancesecond=10000", plain_paragraphs(1, 5000, 5000), 0);
  state.SetLabel("one paragraph of 5000 words");
}
BENCHMARK(BM_LongParagraphManyActiveBreaks)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
