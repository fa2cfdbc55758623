// Feeds arbitrary text to mtrtool's compiler: every input must end in the bytes of an MTR file
// or a refusal, never in a memory error, an overflow or an exception. A refusal names the line
// at fault, one of the text's own, unless it is about the whole font (a table that would hold
// too many values, tables too long for the size words). The bytes of an accepted text
// decompile, and the text they give compiles to the same bytes again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/seed_files.h"
#include "fuzz/seed_inputs.h"
#include "tools/mtr_text.h"

namespace {

void require(bool promise) {
  if (!promise) __builtin_trap();
}

// The refusals that concern the whole font rather than one line.
bool whole_font_refusal(const std::string& e) {
  for (const char* t : {"widths", "heights", "depths", "italics"})
    if (e == std::string("more different ") + t + " than a font can hold") return true;
  return e == "the font is too large for the size words";
}

// "line N: ..." with N one of the text's lines.
bool names_a_line(const std::string& e, const std::string& text) {
  const std::string prefix = "line ";
  if (e.compare(0, prefix.size(), prefix) != 0) return false;
  size_t at = prefix.size();
  int64_t n = 0;
  while (at < e.size() && e[at] >= '0' && e[at] <= '9' && n <= INT32_MAX) n = n * 10 + (e[at++] - '0');
  if (at == prefix.size() || e.compare(at, 2, ": ") != 0 || at + 2 == e.size()) return false;
  // A last line without a line feed is a line too.
  const int64_t lines = std::count(text.begin(), text.end(), '\n') + (text.empty() || text.back() == '\n' ? 0 : 1);
  return n >= 1 && n <= lines;
}

// A text that reaches every kind of statement: explicit tables with values given by index,
// comments, a range wider than the characters, parameters past seven, a redirection.
constexpr const char* SEED_TEXT =
    "# a comment\n"
    "checksum 0x00C0FFEE\ndesignsize 12.5\nheader 0x01020304\nrange 30 130\n"
    "widths 0 0.5 0.5 -1\nitalics 0 0.1\nkerns -0.05 0.1\n"
    "param slant 0.25\nparam space 0.333\nparam quad 1\nparam 9 -2\n"
    "char 'A' width #1 height 0.7 depth 0.2 italic #1 lig 0\n"
    "  # an indented comment\n"
    "char 66 width #3 chain 'C'\nchar 'C' width 0.5 ext 0\nchar 127 width #2 arg 9\n"
    "step 129 0 goto 2\nstep 255 'Z' lig 0 'B'\nstep 0 'B' kern #1\nstep 128 'C' lig 7 'A'\n"
    "ext 'A' 0 'B' 'C'\n";

std::vector<uint8_t> text_bytes(const std::string& t) { return {t.begin(), t.end()}; }

}  // namespace

// The seed text, and the texts of the seed files.
std::vector<std::vector<uint8_t>> fuzz::seed_inputs() {
  std::vector<std::vector<uint8_t>> seeds = {text_bytes(SEED_TEXT)};
  for (const std::vector<uint8_t>& file : {fuzz::mtr_seed_file(), fuzz::mtr_long_seed_file()})
    seeds.push_back(text_bytes(mtrtext::decompile(file).text));
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const mtrtext::Compiled c = mtrtext::compile(text);
  if (!c.error.empty()) {
    require(c.bytes.empty());
    require(names_a_line(c.error, text) || whole_font_refusal(c.error));
    return 0;
  }
  const mtrtext::Decompiled d = mtrtext::decompile(c.bytes);
  require(d.error.empty());
  const mtrtext::Compiled again = mtrtext::compile(d.text);
  require(again.error.empty() && again.bytes == c.bytes);
  return 0;
}
