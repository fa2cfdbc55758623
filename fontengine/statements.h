// The statement loop: recognizing a statement (a command, an equation, an assignment, a
// title, or an expression that stands alone), the commands of the language, the inspect
// commands, and the recovery when a statement does not end where it should.
#pragma once
#include <cstdint>

#include "fontengine/memory.h"

namespace vl {

struct StatementsState {
  int stop_code = 0;            // the modifier of the finish command that ended the loop
  bool long_help_seen = false;  // the long help of tell_error has been shown once
};
extern StatementsState statements;

void init_statements();

// Runs statements until a finish command; its modifier is left in `statements.stop_code`.
void run_statements();

// One statement; on return the current token is the one that ended it.
void run_statement();

// Shows the current command and modifier in braces, as tracing shows commands.
void show_command_trace();

// The commands: each starts with its command token current and ends with the next expanded
// token current.
void declare_type();
void set_random_seed();
void set_protection();
void declare_delimiters();
void save_symbols();
void interim_statement();
void let_statement();
void new_internals();
void show_statement();
void add_to_statement();
void ship_statement();
void display_statement();
void open_window_statement();
void cull_statement();
void message_statement();
void every_job_statement();
void mode_statement();
// The metric statements (chains, the ligature/kern program, glyphs built from pieces, header
// bytes, parameters) and the attachments to the next glyph of the raster file.
void metric_statement();
void special_statement();
// Reads an expression that names a glyph code (0 .. 255); 0 after the error.
int32_t read_code();

// The image of the variable named by token list t (which is freed), or null after an error.
Pointer find_picture_variable(Pointer t);

// The value after a with-option (kind WITH_PEN or WITH_WEIGHT) is the current expression;
// false after the error for a value of the wrong kind (the value is dropped). Nibs and
// weights arrive with the images: until then there is nothing to read.
bool read_with_option(int kind);

// If the current command is `cmd`, reads an expression that must be a known pair into x, y;
// false otherwise.
bool read_pair_after(int cmd, int32_t& x, int32_t& y);

}  // namespace vl
