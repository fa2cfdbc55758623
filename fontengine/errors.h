// Errors and interaction: the one error routine with its dialogue, the fatal stops, interrupts
// and the reading of lines typed at a prompt.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "fontengine/string_pool.h"

namespace vl {

constexpr int INTERACT_BATCH = 0;
constexpr int INTERACT_NONSTOP = 1;
constexpr int INTERACT_SCROLL = 2;
constexpr int INTERACT_STOP = 3;

constexpr int HISTORY_CLEAN = 0;
constexpr int HISTORY_WARNING = 1;
constexpr int HISTORY_ERROR = 2;
constexpr int HISTORY_FATAL = 3;

extern int interaction_mode;
extern int run_history;
extern int errors_in_row;
extern StrNumber help_lines[6];   // entry 0 is the last line shown
extern int help_count;
extern bool error_help_pending;   // show error_help_text instead of the help lines
extern StrNumber error_help_text;
extern bool deletion_enabled;
extern bool interrupt_enabled;
extern bool long_help_seen;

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

// Sets the help text, given in reading order (first line first).
void set_help(std::initializer_list<StrNumber> lines);

// "! " on a fresh line and the message.
void print_error_head(StrNumber message);

void report_error();
[[noreturn]] void stop_fatal(StrNumber help);
[[noreturn]] void stop_capacity(StrNumber resource, int32_t n);
[[noreturn]] void stop_internal(StrNumber where);
void report_missing(StrNumber s);
void report_arith_overflow();
void handle_interrupt();
void reset_output_target();
[[noreturn]] void abort_run();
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
