// The input stack and the tokenizer: the levels the typesetter reads from (lines of files and
// of the terminal, token lists of every kind), the cutting of lines into tokens by category
// codes with the two-caret notation, the check for outer names where they are forbidden, and
// the two-line display of the input context that every error message shows.
#pragma once
#include <cstdint>
#include <cstdio>

#include "typesetter/equivalents.h"
#include "typesetter/sizes.h"
#include "typesetter/string_pool.h"

namespace zav {

// `scan_state` of a level: a token list, or where a file line's tokenizer stands.
constexpr int STATE_TOKEN_LIST = 0;
constexpr int STATE_MID_LINE = 1;
constexpr int STATE_SKIP_BLANKS = 17;
constexpr int STATE_NEW_LINE = 33;

// Kinds of token-list levels. Kinds TL_OUTPUT .. TL_AT_CR are the token parameters from
// TOKS_OUTPUT_TEXT on, in order.
constexpr int TL_ARGUMENT = 0;
constexpr int TL_TEMPLATE_BEFORE = 1;
constexpr int TL_TEMPLATE_AFTER = 2;
constexpr int TL_BACKUP = 3;
constexpr int TL_INSERTION = 4;
constexpr int TL_MACRO_BODY = 5;
constexpr int TL_OUTPUT = 6;
constexpr int TL_AT_PARAGRAPH = 7;
constexpr int TL_AT_MATH = 8;
constexpr int TL_AT_DISPLAY = 9;
constexpr int TL_AT_HBOX = 10;
constexpr int TL_AT_VBOX = 11;
constexpr int TL_AT_JOB = 12;
constexpr int TL_AT_CR = 13;
constexpr int TL_MARK_CONTENT = 14;
constexpr int TL_WRITE_CONTENT = 15;

// What is being read, for the outer check and the runaway display.
constexpr int SCAN_NORMAL = 0;
constexpr int SCAN_SKIPPING = 1;   // conditional text being skipped
constexpr int SCAN_DEFINING = 2;   // a macro definition
constexpr int SCAN_MATCHING = 3;   // a macro's arguments
constexpr int SCAN_ALIGNING = 4;   // an alignment preamble
constexpr int SCAN_ABSORBING = 5;  // the text of a token-list assignment or similar

// `source_name` of a file level: 0 the terminal, 1..17 a read stream (stream + 1; 17 is the
// terminal read by the read command), from 256 on the file's name.
constexpr int32_t SOURCE_TERMINAL = 0;
constexpr int32_t SOURCE_LAST_READ_STREAM = 17;

// The alignment balance when no alignment counts braces.
constexpr int32_t ALIGN_BALANCE_NEUTRAL = 1000000;

// Token values the input layers use by name.
constexpr int32_t TOKEN_BLANK = 256 * CAT_BLANK + ' ';           // 2592
constexpr int32_t TOKEN_GROUP_OPEN_LIMIT = 512;                    // below: group-open tokens
constexpr int32_t TOKEN_GROUP_CLOSE_LIMIT = 768;                   // below: group-close tokens
constexpr int32_t TOKEN_GROUP_OPEN_BRACE = 256 * CAT_GROUP_OPEN + '{';    // 379
constexpr int32_t TOKEN_GROUP_CLOSE_BRACE = 256 * CAT_GROUP_CLOSE + '}';  // 637
constexpr int32_t TOKEN_MATCH_BASE = 256 * 13;     // match token of parameter character c: + c
constexpr int32_t TOKEN_END_MATCH = 256 * 14;      // 3584
constexpr int32_t TOKEN_ARGUMENT_BASE = 256 * 5;   // argument reference k: + k
constexpr int32_t TOKEN_OTHER_BASE = 256 * CAT_OTHER;    // other character c: + c
constexpr int32_t TOKEN_LETTER_BASE = 256 * CAT_LETTER;  // letter c: + c

// One level of input.
struct InputLevel {
  uint8_t scan_state = STATE_NEW_LINE;  // STATE_TOKEN_LIST for lists, else the tokenizer state
  uint8_t kind_or_slot = 0;   // token lists: TL_...; files: the open-file slot 1..15 (0 bottom)
  int32_t first_pos = 0;      // files: buffer position of the line's start; lists: first node
                              // (the reference cell for macro bodies and shared lists)
  int32_t next_pos = 0;       // files: next buffer position; lists: next node (NULL at the end)
  int32_t last_pos = 0;       // files: position of the line's last character; macro bodies: the
                              // argument stack's height at the call
  int32_t source_name = 0;    // files: SOURCE_... or the file name string; macro bodies: the
                              // macro's entry
};

struct InputStackState {
  InputLevel current_input;                    // the top level, kept outside the stack
  InputLevel input_levels[INPUT_STACK_SIZE + 1];  // the saved levels; one spare for the context
                                               // display, which stores the top level too
  int input_depth = 0;                         // levels saved
  int input_depth_max = 0;                     // the most ever saved
  std::FILE* input_files[MAX_OPEN_INPUT_FILES + 1] = {};  // files of slots 1..15
  int open_file_count = 0;                     // slots in use
  int32_t current_line = 0;                    // line number in the current file
  int32_t saved_lines[MAX_OPEN_INPUT_FILES + 1] = {};  // the enclosing file's line, per slot
  int open_paren_count = 0;      // files whose "(" has been printed and not closed
  bool end_file_pending = false;  // the current file ends when its current line is finished
  int32_t align_balance = ALIGN_BALANCE_NEUTRAL;  // brace balance counted for alignments
  int scanner_context = SCAN_NORMAL;           // what is being read (SCAN_...)
  int32_t context_name = 0;      // the name whose definition, use or text is being read
  int file_level_index = 0;      // where the last context display's walk ended
  // The current token.
  int token_command = 0;         // its command code
  int32_t token_modifier = 0;    // the character, or the meaning's value
  int32_t token_entry = 0;       // entry of a control sequence or active character; 0 for others
  int32_t token_value = 0;       // the packed token
};
extern InputStackState input_stack;

inline InputLevel& current_input() { return input_stack.current_input; }

// Only the terminal's bottom level, no files, nothing being read.
void init_input_stack();

// Reads the next token without expansion; lookups of names create nothing.
void next_raw_token();
// The same with names entered as they are met, and sets token_value.
void next_token();

// Levels of token lists. push_token_list takes one reference for kinds from TL_MACRO_BODY on.
void push_token_list(Pointer p, int kind);
void pop_token_list();
// The current token (token_value) becomes the next one read.
void back_up_token();
// Puts token t back into the input (it becomes the current token first).
void put_back_token(int32_t t);
// Back up the current token, then report the error (insert_error marks the level as inserted).
void back_up_error();
void insert_error();

// File levels over the shared input buffer.
void push_file_level();
void pop_file_level();
// Drops terminal levels whose line is used up, before the dialogue prompts.
void clear_finished_terminal_levels();
// The outer check: an outer name or the end of a file where neither may appear.
void check_outer();
// Called for each line read from a file: the pause of IPAR_PAUSE_EACH_LINE.
void finish_line();
// Terminates the line just read at buffer_last: the end-of-line character is stored after it
// (or the line is shortened by one when the code is not 0..255), buffer_first moves past it.
// The level's last_pos is set.
void end_input_line();

// The two lines per level of the error context; file_level_index tells where it ended.
void display_context();
// Marks the position reached in the text being pseudo-printed for the error context.
void set_context_mark();
// The definition, argument, preamble or text being read when a runaway is found.
void show_runaway();

// The file and line the E answer edits: 0 when no real file is being read.
StrNumber edit_file_name();
int32_t edit_file_line();
// Reads and discards `count` tokens without expanding them (the dialogue's digit answers).
void delete_tokens(int count);
// A terminal level over buffer positions [start, end) (the dialogue's I answer).
void begin_inserted_line(int32_t start, int32_t end);
// Closes every open input file (before the editor runs).
void close_input_files();

}  // namespace zav
