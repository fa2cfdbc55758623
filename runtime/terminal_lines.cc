/*
 * Sends bytes to the terminal, the transcript or both, and keeps a column count for each. A full
 * line is ended at once, so both columns stay below PRINT_LINE_WIDTH between calls.
 */
#include "runtime/terminal_lines.h"

#include "runtime/line_input.h"

namespace runtime {

int terminal_column = 0;
int log_column = 0;
std::FILE* transcript_file = nullptr;

namespace {

void to_terminal(uint8_t byte) { std::putc(byte, terminal_out); }
// Without an open transcript the byte is dropped, but the callers still update `log_column`.
void to_log(uint8_t byte) {
  if (transcript_file != nullptr) std::putc(byte, transcript_file);
}

}  // namespace

void lines_end(int dest) {
  if (dest == LINES_TERMINAL || dest == LINES_BOTH) {
    to_terminal('\n');
    terminal_column = 0;
  }
  if (dest == LINES_LOG || dest == LINES_BOTH) {
    to_log('\n');
    log_column = 0;
  }
}

void lines_put(int dest, uint8_t byte) {
  if (dest == LINES_TERMINAL || dest == LINES_BOTH) {
    to_terminal(byte);
    if (++terminal_column == PRINT_LINE_WIDTH) {
      to_terminal('\n');
      terminal_column = 0;
    }
  }
  if (dest == LINES_LOG || dest == LINES_BOTH) {
    to_log(byte);
    if (++log_column == PRINT_LINE_WIDTH) {
      to_log('\n');
      log_column = 0;
    }
  }
}

}  // namespace runtime
