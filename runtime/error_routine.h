// The one error routine both engines report through: the dialogue at the terminal, the help
// written to the transcript when nobody is asked, the fatal stops and the user interrupt. Each
// engine supplies its printing, its input layer and its texts once, through an ErrorHost.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <span>

namespace runtime::error_routine {

constexpr int INTERACT_BATCH = 0;     // no terminal output at all
constexpr int INTERACT_NONSTOP = 1;   // terminal output, never stop
constexpr int INTERACT_SCROLL = 2;    // stop only when input is missing
constexpr int INTERACT_STOP = 3;      // stop at every error

constexpr int HISTORY_CLEAN = 0;
constexpr int HISTORY_WARNING = 1;    // only warnings so far
constexpr int HISTORY_ERROR = 2;      // an error message has been shown
constexpr int HISTORY_FATAL = 3;      // the run cannot go on

extern int interaction_mode;
extern int run_history;
extern int errors_in_row;
extern int32_t help_lines[6];   // entry 0 is the last line to show
extern int help_count;
extern bool error_help_pending; // show the user's own help text instead of help_lines
extern bool deletion_enabled;   // digit answers may delete tokens
extern bool interrupt_enabled;  // interrupts are acted on

// The texts that name the engine, as string numbers of its pool. The others are common to both
// engines: every pool begins with the table runtime/dialogue_messages.txt.
struct ErrorTexts {
  int32_t capacity_exceeded;   // ends in an opening bracket
  int32_t internal_error;      // ends in an opening parenthesis
  int32_t cannot_go_on;
};

// What the error routine needs of its engine.
struct ErrorHost {
  ErrorTexts texts;
  // Printing. The engine's targets "none", "terminal", "transcript" and "both" are the four
  // consecutive values from out_none.
  int* output_target;
  int out_none;
  void (*put_string)(int32_t s);
  void (*put_string_fresh)(int32_t s);
  void (*put_char)(int32_t c);
  void (*put_integer)(int32_t n);
  void (*end_line)();
  void (*flush_terminal)();
  void (*before_prompt)();                 // what precedes each "? " prompt
  void (*put_mode_name)(int mode);         // names the mode a Q, R or S answer enters
  // The input layer.
  void (*show_context)();
  void (*clear_for_prompt)();              // drops finished terminal levels
  void (*read_terminal_line)();
  bool (*file_open)();                     // whether an E answer has a file to edit
  void (*request_edit)();                  // records the file and line for the editor
  void (*delete_tokens)(int count);
  void (*insert_terminal_text)(int32_t first, int32_t last);  // a new level over the buffer
  void (*show_error_help)(bool in_dialogue);  // the user's own help text
  // The ends of a run.
  bool (*transcript_open)();
  void (*reset_output_target)();
  void (*abort_run)();                     // closes the files and ends the process
};

// Installs the engine's host; every routine below uses it.
void install_error_host(const ErrorHost& host);

// Sets the help text, given in reading order (first line first).
void set_help(std::initializer_list<int32_t> lines);
// The same for a help text of the string tables (help::NAME), at most six lines.
void set_help(std::span<const int32_t> lines);

// "! " on a fresh line and the message.
void print_error_head(int32_t message);

// Reports the error whose message and help have been given; may consult the user.
void report_error();

// Ends the run after the error whose message and help have been given: the error is shown in
// the transcript, the history becomes fatal.
[[noreturn]] void succumb();
[[noreturn]] void stop_fatal(int32_t help);
[[noreturn]] void stop_capacity(int32_t resource, int32_t n);
[[noreturn]] void stop_internal(int32_t where);
[[noreturn]] void abort_run();

// Acts on a pending user interrupt (when interrupts are enabled).
void handle_interrupt();

// Error state of a fresh run.
void reset_error_state();

}  // namespace runtime::error_routine
