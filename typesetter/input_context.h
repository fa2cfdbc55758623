// What the error dialogue needs from the input stack: the context display, the levels the
// dialogue may add or drop, and token deletion. Until the tokenizer exists the only level is
// the terminal line of the run, so the display shows nothing and no file can be edited.
#pragma once
#include <cstdint>

#include "typesetter/string_pool.h"

namespace zav {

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
