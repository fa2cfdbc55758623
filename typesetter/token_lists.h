// Token lists built from braces and from conversions, read streams, file names and the start of
// an input file.
#pragma once
#include <cstdint>
#include <cstdio>

#include "typesetter/memory.h"
#include "typesetter/string_pool.h"

namespace zav {

constexpr int READ_OPEN_NORMAL = 0;
constexpr int READ_JUST_OPENED = 1;
constexpr int READ_CLOSED = 2;

// The read stream number that stands for the terminal: streams outside 0..15 read from it.
constexpr int READ_STREAM_TERMINAL = 16;

struct TokenListsState {
  Pointer list_being_built = 0;        // reference cell of the token list being built
  std::FILE* read_stream_files[16] = {};  // the read streams' files
  int read_stream_state[17] = {READ_CLOSED, READ_CLOSED, READ_CLOSED, READ_CLOSED, READ_CLOSED,
                               READ_CLOSED, READ_CLOSED, READ_CLOSED, READ_CLOSED, READ_CLOSED,
                               READ_CLOSED, READ_CLOSED, READ_CLOSED, READ_CLOSED, READ_CLOSED,
                               READ_CLOSED, READ_CLOSED};  // READ_...; 16 is the terminal
  bool scanning_file_name = false;     // a file name is being read from the input
  StrNumber scanned_area = 0;          // the parts of the file name read last; the empty
  StrNumber scanned_base = 0;          // string when a part is missing
  StrNumber scanned_ext = 0;
};
extern TokenListsState token_lists;

// Every read stream closed, nothing being built.
void init_token_lists();

// The pool's characters from position b on become a token list (returned: its last cell, the
// first is link(LOC_SCRATCH_HEAD)); the pool is cut back to b.
Pointer string_to_tokens(int32_t b);
// Reads an internal quantity and makes tokens of it (first cell link(LOC_SCRATCH_HEAD)); returns
// the last cell.
Pointer value_to_tokens();
// The value-text command: the tokens of an internal quantity, pushed as inserted text.
void insert_value_tokens();
// The text-conversion commands, pushed as inserted text.
void text_conversion();

// The braced text of a definition (with its parameter text) or of an assignment, expanded or
// not. The list is token_lists.list_being_built (its reference cell); the result is its last
// cell, so that a caller can append to it.
Pointer read_token_text(bool is_definition, bool expand_body);
// One line of read stream n (a stream outside 0..15 reads the terminal) as a list with a
// reference cell, left in scanned_value; `name` is the control sequence being defined.
void read_stream_line_tokens(int32_t n, int32_t name);

// A glue specification as the user writes it: width, "plus" stretch, "minus" shrink, each with
// the unit s (0: none) or its order of infinity.
void put_glue_spec(Pointer p, StrNumber s);

// Reads a file name from the expanded input into scanned_area, scanned_base and scanned_ext.
void read_file_name();
// The input command: reads a file name and starts reading that file.
void begin_reading_file();

// Closes every read stream (at the end of the run).
void close_read_streams();

}  // namespace zav
