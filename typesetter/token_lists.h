// Token lists built from braces and from conversions, read streams, and the start of an input
// file. Standing in until these builders exist: the state the input and expansion layers read
// is here, and the operations report that they are not available yet (see token_lists.cc).
#pragma once
#include <cstdint>
#include <cstdio>

#include "typesetter/memory.h"
#include "typesetter/string_pool.h"

namespace zav {

constexpr int READ_OPEN_NORMAL = 0;
constexpr int READ_JUST_OPENED = 1;
constexpr int READ_CLOSED = 2;

struct TokenListsState {
  Pointer list_being_built = 0;        // reference cell of the token list being built
  std::FILE* read_stream_files[16] = {};  // the read streams' files
  int read_stream_state[17] = {READ_CLOSED, READ_CLOSED, READ_CLOSED, READ_CLOSED, READ_CLOSED,
                               READ_CLOSED, READ_CLOSED, READ_CLOSED, READ_CLOSED, READ_CLOSED,
                               READ_CLOSED, READ_CLOSED, READ_CLOSED, READ_CLOSED, READ_CLOSED,
                               READ_CLOSED, READ_CLOSED};  // READ_...; 16 is the terminal
  bool scanning_file_name = false;     // a file name is being read from the input
};
extern TokenListsState token_lists;

void init_token_lists();

// The pool's characters from position b on become a token list (returned: its last cell, the
// first is link(LOC_SCRATCH_HEAD)); the pool is cut back to b.
Pointer string_to_tokens(int32_t b);
// The value-text command: the tokens of an internal quantity, pushed as inserted text.
void insert_value_tokens();
// The text-conversion commands, pushed as inserted text.
void text_conversion();
// The input command: reads a file name and starts reading that file.
void begin_reading_file();

}  // namespace zav
