// What the other modules need from the input stack: the context display, the levels the error
// dialogue may add or drop, token deletion, the current line and tokens put back. Everything
// here stands in until the input stack and the tokenizer exist: the only level is the terminal
// line of the run, so the display shows nothing and no file can be edited.
#pragma once
#include <cstdint>

#include "typesetter/sizes.h"
#include "typesetter/string_pool.h"

namespace zav {

struct InputContextState {
  int32_t line = 0;                         // the current line of the file being read
  int32_t put_back[INPUT_STACK_SIZE] = {};  // tokens put back; the last one is read first
  int put_back_count = 0;                   // how many of them wait
};
extern InputContextState input_context;

// No file being read, nothing put back.
void init_input_context();

// The line where the input stands, for the mode nest's start lines.
int32_t current_input_line();

// Puts token t back into the input, to be read before the tokens put back earlier. Each token
// takes a level of the input stack; the capacity stop comes when the stack is full.
void put_back_token(int32_t t);

// Shows the text of a definition or argument being scanned, before a capacity stop of the
// memory. Nothing is ever being scanned yet, so there is nothing to show.
void show_runaway();

// Shows where the input stands (two lines per level); nothing while only the first line exists.
void show_context();

// Drops finished terminal levels before the dialogue prompts again.
void clear_finished_terminal_levels();

// The file level the context display ended at: 0 when no real file is being read.
int current_file_level();
StrNumber file_level_name();     // that level's file name
int32_t file_level_line();       // and its current line

// Reads and discards `count` tokens without expanding them.
void delete_tokens(int count);

// Starts a terminal-type level over buffer positions [start, end); the buffer's first free
// position moves past it.
void begin_inserted_line(int32_t start, int32_t end);

// Shows the user's own help text of the error-message command.
void show_error_help();

// Closes every open input file (before the editor runs).
void close_input_files();

}  // namespace zav
