#include "fontengine/errors.h"

#include <cstdio>
#include <cstdlib>

#include "fontengine/arithmetic.h"
#include "fontengine/pool_strings.h"
#include "fontengine/print.h"
#include "fontengine/transcript.h"
#include "runtime/clock.h"
#include "runtime/line_input.h"

namespace vl {

int interaction_mode = INTERACT_STOP;
int run_history = HISTORY_FATAL;
int errors_in_row = 0;
StrNumber help_lines[6];
int help_count = 0;
bool error_help_pending = false;
StrNumber error_help_text = 0;
bool deletion_enabled = true;
bool interrupt_enabled = true;
bool long_help_seen = false;
int32_t edit_request_start = 0;
int32_t edit_request_length = 0;
int32_t edit_request_line = 0;
void (*close_files_and_stats)() = nullptr;
void (*put_get_error)() = report_error;

namespace {

void no_context() {}
void nothing_to_clear() {}
int32_t no_line() { return 0; }
bool no_edit_location(int32_t&, int32_t&, int32_t&) { return false; }
void no_deletion(int) {}
void no_insertion(int32_t, int32_t) {}
void no_files() {}

}  // namespace

InputLayer input_layer;

void reset_input_layer() {
  input_layer = InputLayer{no_context,     nothing_to_clear, no_line, no_edit_location,
                           no_deletion,    no_insertion,     no_files};
}

int32_t current_line_number() { return input_layer.line_number(); }

void init_error_state() {
  reset_input_layer();
  interaction_mode = INTERACT_STOP;
  deletion_enabled = true;
  interrupt_enabled = true;
  errors_in_row = 0;
  help_count = 0;
  error_help_pending = false;
  error_help_text = 0;
  long_help_seen = false;
  runtime::interrupt_pending = 0;
  arith_overflow = false;
  edit_request_start = 0;
  edit_request_length = 0;
  edit_request_line = 0;
}

void set_help(std::initializer_list<StrNumber> lines) {
  help_count = static_cast<int>(lines.size());
  int k = help_count;
  for (StrNumber s : lines) help_lines[--k] = s;
}

void print_error_head(StrNumber message) {
  put_string_fresh(msg::ERROR_PREFIX);
  put_string(message);
}

namespace {

// The user's own help text: "%" ends a line, "%%" stands for one "%".
void put_error_help_text() {
  const StrNumber s = error_help_text;
  if (s <= 0 || s >= string_count) return;
  for (int32_t j = string_offsets[s]; j < string_offsets[s + 1]; ++j) {
    if (pool_chars[j] != '%') {
      put_string(pool_chars[j]);
    } else if (j + 1 < string_offsets[s + 1] && pool_chars[j + 1] == '%') {
      put_char('%');
      ++j;
    } else {
      end_line();
    }
  }
}

void put_help_lines() {
  for (int k = help_count - 1; k >= 0; --k) {
    put_string(help_lines[k]);
    end_line();
  }
}

void prompt_input(StrNumber prompt) {
  put_string(prompt);
  read_terminal_line();
}

bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

// One round of the dialogue; true when the run goes on.
void error_dialogue() {
  for (;;) {
    input_layer.clear_for_prompt();
    put_new_line();
    prompt_input(msg::PROMPT_QUESTION);
    const int32_t first = runtime::buffer_first;
    const int32_t last = runtime::buffer_last;
    if (last == first) return;
    int c = runtime::input_buffer[first];
    if (c >= 'a') c -= 32;
    if (is_digit(static_cast<uint8_t>(c)) && deletion_enabled) {
      int count = c - '0';
      if (last > first + 1 && is_digit(runtime::input_buffer[first + 1]))
        count = count * 10 + (runtime::input_buffer[first + 1] - '0');
      interrupt_enabled = false;
      input_layer.delete_tokens(count);
      interrupt_enabled = true;
      set_help({msg::HELP_DELETED_1, msg::HELP_DELETED_2});
      input_layer.show_context();
      continue;
    }
    int32_t start = 0, length = 0, line = 0;
    switch (c) {
      case 'E':
        if (input_layer.edit_location(start, length, line)) {
          edit_request_start = start;
          edit_request_length = length;
          edit_request_line = line;
          abort_run();
        }
        break;
      case 'H':
        if (error_help_pending) {
          put_error_help_text();
          error_help_pending = false;
          end_line();
        } else {
          if (help_count == 0) set_help({msg::HELP_NONE_1, msg::HELP_NONE_2});
          put_help_lines();
        }
        set_help({msg::HELP_GIVEN_1, msg::HELP_NONE_2, msg::HELP_GIVEN_3, msg::HELP_GIVEN_4});
        continue;
      case 'I':
        if (last > first + 1) {
          runtime::input_buffer[first] = ' ';
          input_layer.insert_terminal_text(first + 1, last);
        } else {
          put_string(msg::INSERT_PROMPT);
          read_terminal_line();
          input_layer.insert_terminal_text(runtime::buffer_first, runtime::buffer_last);
        }
        return;
      case 'Q':
      case 'R':
      case 'S':
        errors_in_row = 0;
        interaction_mode = INTERACT_BATCH + (c - 'Q');
        put_string(msg::MODE_ENTERING);
        if (c == 'Q') {
          put_string(msg::MODE_BATCH);
          output_target = without_terminal(output_target);
        } else {
          put_string(c == 'R' ? msg::MODE_NONSTOP : msg::MODE_SCROLL);
        }
        put_string(msg::THREE_DOTS);
        end_line();
        flush_terminal();
        return;
      case 'X':
        interaction_mode = INTERACT_SCROLL;
        abort_run();
      default:
        break;
    }
    // Anything else: the menu of answers.
    put_string(msg::MENU_RETURN);
    put_string_fresh(msg::MENU_RQ);
    put_string_fresh(msg::MENU_INSERT);
    if (input_layer.edit_location(start, length, line)) put_string(msg::MENU_EDIT);
    if (deletion_enabled) put_string_fresh(msg::MENU_DIGITS);
    put_string_fresh(msg::MENU_HX);
  }
}

[[noreturn]] void succumb() {
  if (interaction_mode == INTERACT_STOP) interaction_mode = INTERACT_SCROLL;
  if (log_opened) report_error();
  run_history = HISTORY_FATAL;
  abort_run();
}

}  // namespace

void report_error() {
  if (run_history < HISTORY_ERROR) run_history = HISTORY_ERROR;
  put_char('.');
  input_layer.show_context();
  if (interaction_mode == INTERACT_STOP) {
    error_dialogue();
    return;
  }
  ++errors_in_row;
  if (errors_in_row == 100) {
    put_string_fresh(msg::TOO_MANY_ERRORS);
    run_history = HISTORY_FATAL;
    abort_run();
  }
  // The help goes into the transcript only.
  const int saved = output_target;
  if (interaction_mode > INTERACT_BATCH) output_target = without_terminal(output_target);
  if (error_help_pending) {
    put_new_line();
    put_error_help_text();
    error_help_pending = false;
  } else {
    for (int k = help_count - 1; k >= 0; --k) put_string_fresh(help_lines[k]);
    help_count = 0;
  }
  end_line();
  output_target = saved;
  end_line();
}

void stop_fatal(StrNumber help) {
  reset_output_target();
  print_error_head(msg::EMERGENCY_STOP);
  set_help({help});
  succumb();
}

void stop_capacity(StrNumber resource, int32_t n) {
  reset_output_target();
  print_error_head(msg::CAPACITY_EXCEEDED);
  put_string(resource);
  put_char('=');
  put_integer(n);
  put_char(']');
  set_help({msg::HELP_CAPACITY_1, msg::HELP_CAPACITY_2});
  succumb();
}

void stop_internal(StrNumber where) {
  reset_output_target();
  if (run_history < HISTORY_ERROR) {
    print_error_head(msg::THIS_CANT_HAPPEN);
    put_string(where);
    put_char(')');
    set_help({msg::HELP_CANT_HAPPEN});
  } else {
    print_error_head(msg::CANT_GO_ON);
    set_help({msg::HELP_CANT_GO_ON_1, msg::HELP_CANT_GO_ON_2});
  }
  succumb();
}

void report_missing(StrNumber s) {
  print_error_head(msg::MISSING_OPEN);
  put_string(s);
  put_string(msg::MISSING_CLOSE);
}

void report_arith_overflow() {
  print_error_head(msg::ARITH_OVERFLOW);
  set_help({msg::HELP_OVERFLOW_1, msg::HELP_OVERFLOW_2, msg::HELP_OVERFLOW_3,
            msg::HELP_OVERFLOW_4});
  report_error();
  arith_overflow = false;
}

void handle_interrupt() {
  if (!interrupt_enabled) return;
  interaction_mode = INTERACT_STOP;
  output_target = with_terminal(output_target);
  print_error_head(msg::INTERRUPTION);
  set_help({msg::HELP_INTERRUPT_1, msg::HELP_INTERRUPT_2, msg::HELP_INTERRUPT_3});
  deletion_enabled = false;
  report_error();
  deletion_enabled = true;
  runtime::interrupt_pending = 0;
}

void reset_output_target() {
  output_target = log_opened ? OUT_BOTH : OUT_TERMINAL;
  if (job_name == 0) open_transcript();
  if (interaction_mode == INTERACT_BATCH) output_target = without_terminal(output_target);
}

void abort_run() {
  if (close_files_and_stats != nullptr) close_files_and_stats();
  std::fflush(stdout);
  std::exit(run_history > HISTORY_WARNING ? 1 : 0);
}

void read_terminal_line() {
  flush_terminal();
  if (!runtime::read_line(runtime::TextFile{runtime::terminal_in, "the terminal"}))
    stop_fatal(msg::TERMINAL_EOF);
  terminal_column = 0;
  const int saved = output_target;
  output_target = without_terminal(output_target);
  for (int32_t k = runtime::buffer_first; k < runtime::buffer_last; ++k)
    put_char(runtime::input_buffer[k]);
  end_line();
  output_target = saved;
  runtime::input_buffer[runtime::buffer_last] = '%';
}

}  // namespace vl
