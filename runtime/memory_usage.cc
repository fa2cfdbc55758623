/*
 * Writes the memory statistics in a fixed order, leaving out the font and exception lines when
 * their values are absent. The numbers come from the caller and are printed as given. One helper
 * adds a plural "s" to its noun, while the other prints wording that is already complete.
 */
#include "runtime/memory_usage.h"

namespace runtime {

namespace {

// " N <noun>" with an "s" unless N is exactly one, then " out of SIZE".
void counted_line(std::FILE* out, long used, const char* noun, long size) {
  std::fprintf(out, "%c%ld%s", ' ', used, noun);
  // Zero takes the plural too, as in " 0 strings out of 1000".
  if (used != 1) std::fputc('s', out);
  std::fprintf(out, "%s%ld\n", " out of ", size);
}

void plain_line(std::FILE* out, const UsageCount& c) {
  std::fprintf(out, "%c%ld%s%ld\n", ' ', c.used, c.what, c.size);
}

}  // namespace

void write_memory_usage(std::FILE* out, const MemoryUsage& u) {
  std::fprintf(out, "%c\n", ' ');
  std::fprintf(out, "%s%s%s%s\n", "Here is how much of ", u.engine_name, "'s memory", " you used:");
  counted_line(out, u.strings, " string", u.string_room);
  plain_line(out, {u.string_chars, " string characters out of ", u.string_char_room});
  plain_line(out, {u.words, " words of memory out of ", u.word_size});
  plain_line(out, u.names);
  if (u.fonts) {
    std::fprintf(out, "%c%ld%s%ld%s", ' ', u.fonts->words, " words of font info for ", u.fonts->fonts,
                 " font");
    // The plural follows the number of fonts, not of words: " 120 words of font info for 1 font,
    // out of 8000 for 50".
    if (u.fonts->fonts != 1) std::fputc('s', out);
    std::fprintf(out, "%s%ld%s%ld\n", ", out of ", u.fonts->word_size, " for ", u.fonts->font_size);
  }
  if (u.exceptions) counted_line(out, u.exceptions->used, u.exceptions->what, u.exceptions->size);
  // " 3i,1n,0p,12b stack positions out of 300i,40n,60p,3000b"
  std::fputc(' ', out);
  // Depths come first and sizes second, both in the order of the vector. The last depth is
  // followed by the linking text in place of a comma, so an empty vector leaves a line with one
  // blank.
  for (size_t k = 0; k < u.stacks.size(); ++k)
    std::fprintf(out, "%ld%c%s", u.stacks[k].used, u.stacks[k].letter,
                 k + 1 < u.stacks.size() ? "," : " stack positions out of ");
  for (size_t k = 0; k < u.stacks.size(); ++k)
    std::fprintf(out, "%ld%c%s", u.stacks[k].size, u.stacks[k].letter, k + 1 < u.stacks.size() ? "," : "");
  std::fputc('\n', out);
}

}  // namespace runtime
