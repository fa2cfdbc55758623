/*
 * Ties the engine to the runtime's error routine and words the errors that several callers share.
 * init_errors hands the routine a table of callbacks, and from then on it prints, prompts, shows
 * context and edits tokens through them. A report goes in a fixed order: head, operands, help,
 * then report_error. The printer's output target is shared state, so reading a terminal line
 * narrows it and then puts it back.
 */
#include "fontengine/errors.h"

#include <cstdio>
#include <cstdlib>

#include "fontengine/arithmetic.h"
#include "fontengine/input_stack.h"
#include "fontengine/main_body.h"
#include "fontengine/strings/dialogue.h"
#include "fontengine/strings/errors.h"
#include "fontengine/strings/prim.h"
#include "fontengine/print.h"
#include "fontengine/transcript.h"
#include "runtime/clock.h"
#include "runtime/dialogue_strings.h"
#include "runtime/line_input.h"

namespace vl {

ErrorsState errors;

// The error routine's common texts open the pool, at the numbers the runtime knows them by.
static_assert(msg::ERROR_PREFIX == runtime::dialogue::msg::FIRST &&
              msg::HELP_CANNOT_GO_ON_2 + 1 == runtime::dialogue::msg::END);

namespace {

// The user's own help text: "%" ends a line, "%%" stands for one "%".
void put_error_help_text() {
  const StrNumber s = errors.error_help_text;
  // A string number of zero or beyond the pool prints no help at all.
  if (s <= 0 || s >= string_pool.string_count) return;
  for (int32_t j = string_pool.string_offsets[s]; j < string_pool.string_offsets[s + 1]; ++j) {
    if (string_pool.pool_chars[j] != '%') {
      // The character code doubles as a string number, as in report_missing(';').
      put_string(string_pool.pool_chars[j]);
    } else if (j + 1 < string_pool.string_offsets[s + 1] && string_pool.pool_chars[j + 1] == '%') {
      // The extra step skips the second percent sign, so "two%%" gives "two%". A single percent
      // sign at the very end of the text ends the line.
      put_char('%');
      ++j;
    } else {
      end_line();
    }
  }
}

void show_user_help(bool in_dialogue) {
  if (!in_dialogue) put_new_line();
  put_error_help_text();
  if (in_dialogue) end_line();
}

void put_mode_name(int mode) {
  put_string(mode == INTERACT_BATCH     ? msg::MODE_BATCH
             : mode == INTERACT_NONSTOP ? msg::MODE_NONSTOP
                                        : msg::MODE_SCROLL);
}

// The location found is thrown away; only the result counts, so asking leaves a stored edit
// request untouched.
bool file_open() {
  int32_t start = 0, length = 0, line = 0;
  return edit_location(start, length, line);
}

void request_edit() {
  edit_location(errors.edit_request_start, errors.edit_request_length, errors.edit_request_line);
}

}  // namespace

void init_errors() {
  errors = ErrorsState{};
  runtime::error_routine::ErrorHost host{};
  host.texts = {msg::CAPACITY_EXCEEDED, msg::THIS_CANT_HAPPEN, msg::CANT_GO_ON};
  // The routine gets the address, not the value, so it sees and can change the target in force at
  // the time of each message.
  host.output_target = &printer.output_target;
  host.out_none = OUT_NONE;
  host.put_string = put_string;
  host.put_string_fresh = put_string_fresh;
  host.put_char = put_char;
  host.put_integer = put_integer;
  host.end_line = end_line;
  host.flush_terminal = flush_terminal;
  host.before_prompt = put_new_line;
  host.put_mode_name = put_mode_name;
  host.show_context = show_context;
  host.clear_for_prompt = clear_finished_terminal_levels;
  host.read_terminal_line = read_terminal_line;
  host.file_open = file_open;
  host.request_edit = request_edit;
  host.delete_tokens = delete_tokens;
  host.insert_terminal_text = begin_inserted_line;
  host.show_error_help = show_user_help;
  // Asked at each call, since the transcript may be opened long after start-up.
  host.transcript_open = [] { return transcript.transcript_open; };
  host.reset_output_target = reset_output_target;
  host.abort_run = [] {
    shut_down();
    final_exit();
  };
  runtime::error_routine::install_error_host(host);
  runtime::error_routine::reset_error_state();
}

// Prints the head only. The caller must still set the help and report, as check_delimiter does.
void report_missing(StrNumber s) {
  print_error_head(msg::MISSING_OPEN);
  put_string(s);
  put_string(msg::MISSING_CLOSE);
}

void report_arith_overflow() {
  print_error_head(msg::ARITH_OVERFLOW);
  set_help(help::ARITH_OVERFLOW);
  report_error();
  // The flag is lowered only after the report has been made.
  arithmetic.arith_overflow = false;
}

// Operands are fixed-point with 65536 as one, so -65536 is shown as -1. The second operand is
// printed only for the Pythagorean case, and the undefined angle prints neither.
void report_domain_error(ArithError kind, int32_t first, int32_t second) {
  switch (kind) {
    case ArithError::SQRT_OF_NEGATIVE:
      print_error_head(msg::SQRT_OF_NEGATIVE);
      put_fixed(first);
      put_string(msg::REPLACED_BY_ZERO);
      set_help(help::SQRT_OF_NEGATIVE);
      break;
    case ArithError::LOG_OF_NONPOSITIVE:
      print_error_head(msg::LOG_OF_NONPOSITIVE);
      put_fixed(first);
      put_string(msg::REPLACED_BY_ZERO);
      set_help(help::LOG_OF_NONPOSITIVE);
      break;
    case ArithError::PYTHAGOREAN_SUBTRACTION:
      print_error_head(msg::PYTH_SUB_OPERANDS);
      put_fixed(first);
      put_char(' ');
      put_string(prim::PYTH_MINUS);
      put_char(' ');
      put_fixed(second);
      put_string(msg::REPLACED_BY_ZERO);
      set_help(help::PYTH_SUB_OPERANDS);
      break;
    case ArithError::UNDEFINED_ANGLE:
      print_error_head(msg::UNDEFINED_ANGLE);
      set_help(help::UNDEFINED_ANGLE);
      break;
  }
  report_error();
}

void reset_output_target() {
  printer.output_target = transcript.transcript_open ? OUT_BOTH : OUT_TERMINAL;
  if (transcript.job_name == 0) open_transcript();
  // Tested last, so that batch mode strips the terminal from whatever target is in force once the
  // transcript has been opened.
  if (interaction_mode == INTERACT_BATCH)
    printer.output_target = without_terminal(printer.output_target);
}

void read_terminal_line() {
  // The prompt must be visible before the read waits for an answer.
  flush_terminal();
  if (!runtime::read_line(runtime::TextFile{runtime::terminal_in, "the terminal"}))
    stop_fatal(msg::TERMINAL_EOF);
  // The user's Enter has moved the terminal to a new line, which the column count can't know by
  // itself.
  terminal_column = 0;
  const int saved = printer.output_target;
  // The typed line is already on the screen, so its echo goes to the remaining target only.
  printer.output_target = without_terminal(printer.output_target);
  for (int32_t k = runtime::buffer_first; k < runtime::buffer_last; ++k)
    put_char(runtime::input_buffer[k]);
  end_line();
  printer.output_target = saved;
  // The echo loop stops before this slot, so the percent sign closes the line without overwriting
  // typed text.
  runtime::input_buffer[runtime::buffer_last] = '%';
}

}  // namespace vl
