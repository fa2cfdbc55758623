/*
 * Fills one shared buffer from the command line, a text file or the terminal. Each fill starts at
 * buffer_first and leaves buffer_last just past the kept text, so a line that must survive the
 * next read needs buffer_first moved beyond it. Bytes are translated on the way in if the engine
 * wants it, so the engine and its code tables must be set up first.
 */
#include "runtime/line_input.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "runtime/code_tables.h"
#include "runtime/engine_traits.h"
#include "runtime/process_entry.h"

namespace runtime {

// The extra byte is for the command line: 2999 characters put their joining blank at 2999 and the
// closing zero at 3000.
uint8_t input_buffer[INPUT_BUFFER_SIZE + 1];
int buffer_first = 0;
int buffer_last = 0;
int max_buffer_used = 0;
int first_line_start = 0;
std::FILE* terminal_in = stdin;
std::FILE* terminal_out = stdout;

namespace {

[[noreturn]] void line_too_long() {
  std::fprintf(stderr, "! Unable to read an entire line---bufsize=%d.\n", INPUT_BUFFER_SIZE);
  std::fputs("Please ask a wizard to enlarge me.\n", stderr);
  std::exit(1);
}

uint8_t translate_in(uint8_t byte) { return engine->translates ? input_code[byte] : byte; }

// White space that is trimmed from the end of the command line: below 128, not a form feed.
bool trailing_space(uint8_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\r';
}

}  // namespace

void copy_command_line() {
  int k = buffer_first;
  input_buffer[k] = 0;
  if (saved_argc > 1) {
    for (int a = 1; a < saved_argc; ++a) {
      for (const char* p = saved_argv[a]; *p != 0; ++p) {
        // The joined arguments obey the same limit as every line, with a blank to spare.
        if (k >= INPUT_BUFFER_SIZE - 1) line_too_long();
        input_buffer[k++] = static_cast<uint8_t>(*p);
      }
      // An empty argument skips the check above but still adds a blank, so the limit is tested
      // here too.
      if (k >= INPUT_BUFFER_SIZE) line_too_long();
      input_buffer[k++] = ' ';
    }
    input_buffer[k] = 0;
    // Marks the arguments as used; a later call skips the copying and leaves an empty line.
    saved_argc = 0;
  }
  buffer_last = k;
  while (buffer_last > buffer_first && trailing_space(input_buffer[buffer_last - 1])) --buffer_last;
  // Trimming has already looked at the raw bytes, and only those that stay are translated.
  for (int i = buffer_first; i < buffer_last; ++i) input_buffer[i] = translate_in(input_buffer[i]);
}

bool read_line(const TextFile& file) {
  buffer_last = buffer_first;
  bool at_end = false;
  bool line_ended = false;
  // With buffer_first at 0, a line of 2999 characters leaves one more pass to meet its line feed.
  // A 3000th character ends the loop with neither flag set, which is how an overlong line is
  // recognized below.
  while (buffer_last <= INPUT_BUFFER_SIZE - 1) {
    int c = std::getc(file.stream);
    if (c == EOF) {
      // A read error is not the end of the file: it must not end the input silently.
      if (std::ferror(file.stream)) {
        std::fprintf(stderr, "! I/O error while reading %s.\n", file.name);
        std::exit(1);
      }
      at_end = true;
      break;
    }
    if (c == '\n') {
      line_ended = true;
      break;
    }
    input_buffer[buffer_last++] = translate_in(static_cast<uint8_t>(c));
  }
  if (at_end && buffer_last == buffer_first) return false;
  if (!at_end && !line_ended) line_too_long();
  input_buffer[buffer_last] = ' ';
  // Taken before trimming, so trailing blanks count towards the maximum.
  if (buffer_last >= max_buffer_used) max_buffer_used = buffer_last;
  while (buffer_last > buffer_first) {
    uint8_t c = input_buffer[buffer_last - 1];
    if (c != ' ' && c != '\t' && c != '\r') break;
    --buffer_last;
  }
  return true;
}

namespace {

// Skips blanks only, so a leading tab counts as text and scanning starts there.
bool nonblank_from_start() {
  first_line_start = buffer_first;
  while (first_line_start < buffer_last && input_buffer[first_line_start] == ' ') ++first_line_start;
  return first_line_start < buffer_last;
}

}  // namespace

bool get_first_line() {
  copy_command_line();
  if (buffer_last > buffer_first && nonblank_from_start()) return true;
  const TextFile terminal{terminal_in, "the terminal"};
  for (;;) {
    std::fputs("**", terminal_out);
    // The prompt has no line feed, so it is flushed to be visible while the read waits.
    std::fflush(terminal_out);
    if (!read_line(terminal)) {
      std::fputs("\n! End of file on the terminal... why?\n", terminal_out);
      return false;
    }
    if (nonblank_from_start()) return true;
    std::fputs("Please type the name of your input file.\n", terminal_out);
  }
}

}  // namespace runtime
