// The input stack: the levels of input being read (files, token lists, lines typed at a
// prompt), their display in error messages, and what the error dialogue may do to them.
// Until the tokenizer exists the only input is the first line of the run: no file is open,
// no token can be read, and there is no context to show.
#pragma once
#include <cstdint>

namespace vl {

// Shows where the input stands; nothing while only the first line exists.
void show_context();

// Drops finished terminal levels before the dialogue prompts again.
void clear_finished_terminal_levels();

// The line number of the file being read; 0 when none is.
int32_t current_line_number();

// The file an editor could be started on: its name (pool position and length) and the current
// line. False when no real file is being read.
bool edit_location(int32_t& start, int32_t& length, int32_t& line);

// Reads and discards `count` tokens without expanding them.
void delete_tokens(int count);

// Starts a terminal-type level over buffer positions [first, last).
void begin_inserted_line(int32_t first, int32_t last);

// Reports the error just printed when the offending token must also be read past: backs the
// token up, reports, and reads the next token.
void put_get_error();

// Closes every open input file (before the editor runs).
void close_input_files();

// Shows the text being scanned when memory runs out inside it (a definition, a loop body).
void show_runaway();

}  // namespace vl
