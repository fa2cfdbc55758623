// Printing: everything shown on the terminal, written to the transcript, put into the
// error-context buffer or appended to a new string goes through these routines.
#pragma once
#include <cstdint>
#include <cstdio>

#include "fontengine/arithmetic.h"
#include "runtime/terminal_lines.h"
#include "fontengine/string_pool.h"

namespace vl {

constexpr int OUT_NONE = 0;
constexpr int OUT_TERMINAL = 1;
constexpr int OUT_LOG = 2;
constexpr int OUT_BOTH = 3;
constexpr int OUT_PSEUDO = 4;       // into the error-context buffer
constexpr int OUT_NEW_STRING = 5;   // appended to the string being built
static_assert(OUT_TERMINAL - OUT_NONE == runtime::LINES_TERMINAL &&
              OUT_LOG - OUT_NONE == runtime::LINES_LOG && OUT_BOTH - OUT_NONE == runtime::LINES_BOTH,
              "the first four targets are the shared terminal-and-transcript destinations");

// Where printing goes and what it has printed.
struct PrinterState {
  int output_target = OUT_TERMINAL;  // one of the OUT_ targets
  int32_t chars_printed = 0;         // characters printed since the last reset
  int32_t context_limit = 0;         // the error-context buffer takes characters below this
  int32_t context_first_count = 0;   // characters of the context already read
  uint8_t context_buffer[CONTEXT_LINE_WIDTH] = {};  // the error context, filled cyclically
  int saved_trace_target = OUT_TERMINAL;            // the target before the diagnostic being traced
};
extern PrinterState printer;
using runtime::log_column;
using runtime::terminal_column;
using runtime::transcript_file;

// The target at start-up: the terminal, nothing printed.
void init_printer();

inline bool target_has_terminal(int t) { return t == OUT_TERMINAL || t == OUT_BOTH; }
inline bool target_has_log(int t) { return t == OUT_LOG || t == OUT_BOTH; }
// The target without the terminal (the echo of typed lines, help in non-stop modes).
inline int without_terminal(int t) {
  return t == OUT_BOTH ? OUT_LOG : t == OUT_TERMINAL ? OUT_NONE : t;
}
inline int with_terminal(int t) { return t == OUT_LOG ? OUT_BOTH : t == OUT_NONE ? OUT_TERMINAL : t; }

void end_line();
void put_char(int32_t c);
void put_text(const char* text);   // a fixed ASCII text, character by character
void put_string(StrNumber s);
void put_string_printable(StrNumber s);
void put_string_fresh(StrNumber s);
void put_new_line();               // starts a fresh line if the current one is not empty
void put_integer(int32_t n);
void put_fixed(Fixed16 s);
void put_pair(Fixed16 x, Fixed16 y);
void put_two_digits(int32_t n);
void put_type_name(int t);
void put_operation_name(int c);
void put_file_name(StrNumber name, StrNumber area, StrNumber ext);
void put_current_string();
void flush_terminal();

// Diagnostics: tracing goes to the transcript only unless tracing online is positive.
void open_trace();
void close_trace(bool blank_line);
void open_trace_headed(StrNumber s, StrNumber t, bool new_line);

}  // namespace vl
