// Errors and interaction: the one error routine with its dialogue, the fatal stops, interrupts
// and the reading of lines typed at a prompt.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "fontengine/string_pool.h"
#include "runtime/error_routine.h"

namespace vl {

using namespace runtime::error_routine;

extern StrNumber error_help_text;  // the user's own help, shown when error_help_pending

// What the dialogue needs from the input layer. The input layer installs its routines; until
// it does, these defaults show no context and offer neither deletion nor editing.
struct InputLayer {
  void (*show_context)();              // the input context, after the error message
  void (*clear_for_prompt)();          // drop finished input levels before prompting
  int32_t (*line_number)();            // the current line number
  // The current file's name (pool position and length) and line, when a real file is open.
  bool (*edit_location)(int32_t& start, int32_t& length, int32_t& line);
  void (*delete_tokens)(int count);    // read and discard that many tokens
  void (*insert_terminal_text)(int32_t first, int32_t last);  // a new level reading these
  void (*close_files)();               // close every input file
};
extern InputLayer input_layer;
void reset_input_layer();
int32_t current_line_number();

void report_missing(StrNumber s);
void report_arith_overflow();
void reset_output_target();
void read_terminal_line();

// The routines the ends of a run need; the main body installs them.
extern void (*close_files_and_stats)();

// The editor request of the "E" answer: pool position and length of the name, and the line.
extern int32_t edit_request_start;
extern int32_t edit_request_length;
extern int32_t edit_request_line;

// Error state at start-up.
void init_error_state();

}  // namespace vl

namespace vl {
// Reports the error just printed as the expression layer does when it must also read past
// the offending token (back up the token, report, read the next); until that layer is
// installed, a plain report.
extern void (*put_get_error)();
}  // namespace vl
