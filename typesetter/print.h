// Printing: every character shown on the terminal, written to the transcript or to a write
// stream, put into the error-context buffer or appended to a new string goes through here.
#pragma once
#include <cstdint>
#include <cstdio>

#include "runtime/terminal_lines.h"
#include "typesetter/arithmetic.h"
#include "typesetter/string_pool.h"

namespace zav {

// Output targets: 0..15 are the write streams.
constexpr int OUT_NONE = 16;
constexpr int OUT_TERMINAL = 17;
constexpr int OUT_LOG = 18;
constexpr int OUT_BOTH = 19;
constexpr int OUT_PSEUDO = 20;
constexpr int OUT_NEW_STRING = 21;
static_assert(OUT_TERMINAL - OUT_NONE == runtime::LINES_TERMINAL &&
              OUT_LOG - OUT_NONE == runtime::LINES_LOG && OUT_BOTH - OUT_NONE == runtime::LINES_BOTH,
              "the first four targets are the shared terminal-and-transcript destinations");

// Where printing goes and what the pseudo target has kept.
struct PrinterState {
  int output_target = OUT_TERMINAL;  // one of the targets above
  int32_t chars_printed = 0;         // characters printed, for the pseudo target
  int32_t context_limit = 0;         // the pseudo target keeps characters below this count
  int32_t context_mark = 0;          // the count when the marked position of the context was met
  uint8_t context_buffer[CONTEXT_LINE_WIDTH] = {};  // what the pseudo target kept, as a ring
  std::FILE* write_file[16] = {};                   // the open write streams
  uint8_t digits[23] = {};  // scratch for number printing, lowest digit first
};
extern PrinterState printer;

using runtime::log_column;
using runtime::terminal_column;
using runtime::transcript_file;

inline bool target_has_terminal(int t) { return t == OUT_TERMINAL || t == OUT_BOTH; }
inline bool target_has_log(int t) { return t == OUT_LOG || t == OUT_BOTH; }

void end_line();
void put_char(int32_t c);
void put_string(StrNumber s);
void put_string_printable(StrNumber s);
void put_string_fresh(StrNumber s);
void put_escaped(StrNumber s);
void put_text(const char* text);   // a fixed ASCII text, character by character
void put_digits(int k);
void put_integer(int32_t n);
void put_two_digits(int32_t n);
void put_hex(int32_t n);
void put_roman(int32_t n);
void put_current_string();
void put_fixed(Fixed16 s);
void put_file_name(StrNumber name, StrNumber area, StrNumber ext);
void put_size(int32_t s);   // the family-font command of a math size: 0, 16 or 32
// An escaped write-command name and the stream of extension node p: its number below 16,
// "*" for 16, "-" above.
void put_write_op(StrNumber s, int32_t p);
void flush_terminal();

// Terminal output, no write streams open.
void init_printer();

}  // namespace zav
