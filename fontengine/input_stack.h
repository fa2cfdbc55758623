// The input stack: the levels of input being read (source files, the terminal, inserted text,
// strings being rescanned, and token lists: macro and loop bodies, parameters, backed-up and
// inserted tokens), the parameter stack of the macro levels, their display in error messages,
// and what the error dialogue may do to them.
#pragma once
#include <cstdint>
#include <cstdio>

#include "fontengine/memory.h"
#include "fontengine/sizes.h"
#include "fontengine/string_pool.h"

namespace vl {

// Kinds of token-list levels; file levels have kinds 0..MAX_OPEN_INPUT_FILES (their index).
constexpr int LIST_LOOP_FOREVER = 16;  // the body of an endless loop
constexpr int LIST_LOOP = 17;          // the body of a loop with values
constexpr int LIST_PARAM = 18;         // a suffix or text parameter being read
constexpr int LIST_BACKED_UP = 19;     // tokens to read again (read_at 0: already read)
constexpr int LIST_INSERTED = 20;      // tokens inserted by error recovery
constexpr int LIST_MACRO = 21;         // a macro body
constexpr int FIRST_LIST_KIND = LIST_LOOP_FOREVER;
static_assert(MAX_OPEN_INPUT_FILES < FIRST_LIST_KIND);

// What a file level reads: the terminal, text inserted at the terminal, a string being
// rescanned, or a source file (whose name is kept with the file index).
constexpr int32_t SOURCE_TERMINAL = 0;
constexpr int32_t SOURCE_INSERTED = 1;
constexpr int32_t SOURCE_STRING = 2;
constexpr int32_t SOURCE_FILE = 3;

// One level of input. For a file level: the file index, the first and next buffer positions
// of the current line and its last position (which holds the line-end sentinel "%"). For a
// token-list level: the kind, the first and next tokens, and the base of its parameters in
// the parameter stack.
struct InputLevel {
  int kind = 0;            // file index 0..15, or LIST_...
  int32_t begin_at = 0;    // first buffer position, or first token
  int32_t read_at = 0;     // next buffer position, or next token (null: finished)
  int32_t bound = 0;       // last buffer position, or parameter base
  int32_t source = 0;      // SOURCE_... for a file level; a macro's symbol (0: attached to a
                           // variable) for LIST_MACRO
};

// The input stack and the parameter stack.
struct InputStackState {
  InputLevel levels[INPUT_STACK_SIZE];            // the levels below the current one
  int level_count = 0;                            // how many of them there are
  int max_level_count = 0;                        // the most there have been (statistics)
  InputLevel current;                             // the level being read
  int open_files = 0;                             // file indices in use (0: the terminal)
  std::FILE* files[MAX_OPEN_INPUT_FILES + 1] = {};      // the file of each file index
  StrNumber file_names[MAX_OPEN_INPUT_FILES + 1] = {};  // its name as opened
  int32_t line_numbers[MAX_OPEN_INPUT_FILES + 1] = {};  // the line being read in it
  bool force_end_of_file = false;                 // end the current file at its next line end
  int open_parens = 0;                            // "(" printed for files not yet closed
  Pointer param_stack[PARAM_STACK_SIZE] = {};     // arguments of the macro and loop levels
  int param_count = 0;                            // entries in use
  int max_param_count = 0;                        // the most there have been (statistics)
};
extern InputStackState input_stack;

// An empty stack, the terminal level over nothing, no file open.
void init_input_stack();

// The terminal level over the first line of the run: positions [0, bound), read from `from`.
void begin_first_line(int32_t from, int32_t bound);

// Whether the current level reads a token list, and whether it is a level of a source file.
inline bool reading_token_list() { return input_stack.current.kind >= FIRST_LIST_KIND; }
inline bool reading_file() {
  return !reading_token_list() && input_stack.current.source == SOURCE_FILE;
}
// Whether nothing but the terminal level is left.
inline bool at_bottom_level() { return input_stack.level_count == 0; }

// Enters a token-list level of `kind` reading list p from its first token; its parameters
// are those pushed after it.
void push_token_list(Pointer p, int kind);
// Enters a macro level: body `body` (from its reference count) read from token `first`, the
// macro's symbol (0 for one attached to a variable) and the base of its arguments.
void push_macro_level(Pointer body, Pointer first, int32_t symbol, int32_t param_base);
// Leaves the current token-list level: a macro level releases one reference of its body,
// LIST_BACKED_UP and LIST_INSERTED levels free their list, parameter entries above the
// level's base are released.
void pop_token_list();
// Leaves finished token-list levels.
void pop_finished_lists();

// Enters a file level over an empty line at the first unused buffer position; the caller
// fills the line and sets `source`. A capacity stop when 15 file levels are in use.
void push_file_level();
// Leaves the current file level, closing its file when it reads one.
void pop_file_level();

// Pushes the current token back as a one-token LIST_BACKED_UP level.
void back_token();
// Pushes list p back as a LIST_BACKED_UP level (read before what follows).
void back_list(Pointer p);
// back_token, then the error is reported with interrupts held off.
void push_back_and_report();
// The same, but the token is inserted text (LIST_INSERTED).
void insert_and_report();

// The error context: the levels from the top down, two lines each.
void display_context();
inline void show_context() { display_context(); }

// Shows the text being absorbed (a text argument, a definition, a loop body) when the scan
// runs away or memory runs out inside it; nothing in the other scanner states.
void show_runaway();

// Drops finished terminal levels before the dialogue prompts again.
void clear_finished_terminal_levels();

// The line number of the innermost file being read; 0 when none is.
int32_t current_line_number();

// The file an editor could be started on: its name (pool position and length) and the current
// line. False when no source file is being read.
bool edit_location(int32_t& start, int32_t& length, int32_t& line);

// Reads and discards `count` tokens without expanding them (the dialogue's deletion).
void delete_tokens(int count);

// Starts an inserted-text level over buffer positions [first, last).
void begin_inserted_line(int32_t first, int32_t last);

// Reports the error just printed when the offending token must also be read past: backs the
// token up, reports, and reads the next token.
void put_get_error();

// Closes every open input file (before the editor runs).
void close_input_files();

// The number of the parameter stack's next entry, after a capacity check for n more.
void reserve_params(int n);

}  // namespace vl
