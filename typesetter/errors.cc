#include "typesetter/errors.h"

#include "runtime/clock.h"
#include "runtime/line_input.h"
#include "typesetter/input_context.h"
#include "typesetter/main_body.h"
#include "typesetter/pool_strings.h"
#include "typesetter/print.h"
#include "typesetter/transcript.h"

namespace zav {

int interaction_mode = INTERACT_STOP;
int run_history = HISTORY_FATAL;
int errors_in_row = 0;
StrNumber help_lines[6];
int help_count = 0;
bool error_help_pending = false;
bool deletion_enabled = true;
bool box_assign_ok = true;
bool interrupt_enabled = true;

void set_help(std::initializer_list<StrNumber> lines) {
  help_count = static_cast<int>(lines.size());
  int k = help_count;
  for (StrNumber s : lines) help_lines[--k] = s;
}

void print_error_head(StrNumber message) {
  put_string_fresh(msg::ERROR_PREFIX);
  put_string(message);
}

void read_terminal_line() {
  flush_terminal();
  if (!runtime::read_line({runtime::terminal_in, "the terminal"})) stop_fatal(msg::TERMINAL_EOF);
  terminal_column = 0;
  // Echo what was typed into the transcript only.
  --output_target;
  for (int k = runtime::buffer_first; k < runtime::buffer_last; ++k) put_string(runtime::input_buffer[k]);
  end_line();
  ++output_target;
}

namespace {

void print_help_lines_fresh() {
  while (help_count > 0) {
    --help_count;
    put_string_fresh(help_lines[help_count]);
  }
}

void print_menu() {
  put_string(msg::MENU_RETURN);
  put_string_fresh(msg::MENU_RQ);
  put_string_fresh(msg::MENU_INSERT);
  if (current_file_level() > 0) put_string(msg::MENU_EDIT);
  if (deletion_enabled) put_string_fresh(msg::MENU_DIGITS);
  put_string_fresh(msg::MENU_HX);
}

// One answer of the dialogue; true when the run goes on after it.
bool answer(int c) {
  using runtime::buffer_first;
  using runtime::buffer_last;
  using runtime::input_buffer;
  if (c >= '0' && c <= '9' && deletion_enabled) {
    int count = c - '0';
    if (buffer_last > buffer_first + 1 && input_buffer[buffer_first + 1] >= '0' &&
        input_buffer[buffer_first + 1] <= '9')
      count = count * 10 + input_buffer[buffer_first + 1] - '0';
    interrupt_enabled = false;
    delete_tokens(count);
    interrupt_enabled = true;
    set_help({msg::HELP_DELETED_1, msg::HELP_DELETED_2});
    show_context();
    return false;
  }
  switch (c) {
    case 'E':
      if (current_file_level() == 0) break;
      edit_request_start = string_offsets[file_level_name()];
      edit_request_length = string_length(file_level_name());
      edit_request_line = file_level_line();
      abort_run();
    case 'H':
      if (error_help_pending) {
        show_error_help();
        error_help_pending = false;
      } else {
        if (help_count == 0) set_help({msg::HELP_NONE_1, msg::HELP_NONE_2});
        while (help_count > 0) {
          --help_count;
          put_string(help_lines[help_count]);
          end_line();
        }
      }
      set_help({msg::HELP_GIVEN_1, msg::HELP_NONE_2, msg::HELP_GIVEN_3, msg::HELP_GIVEN_4});
      return false;
    case 'I': {
      int start = buffer_first;
      if (buffer_last > buffer_first + 1) {
        input_buffer[buffer_first] = ' ';
      } else {
        put_string(msg::INSERT_PROMPT);
        read_terminal_line();
        start = buffer_first;
      }
      begin_inserted_line(start, buffer_last);
      return true;
    }
    case 'Q':
    case 'R':
    case 'S':
      errors_in_row = 0;
      interaction_mode = INTERACT_BATCH + (c - 'Q');
      put_string(msg::MODE_ENTERING);
      put_escaped(c == 'Q' ? prim::INTERACTBATCH : c == 'R' ? prim::INTERACTNONSTOP : prim::INTERACTSCROLL);
      if (c == 'Q') --output_target;
      put_string(msg::THREE_DOTS);
      end_line();
      flush_terminal();
      return true;
    case 'X':
      interaction_mode = INTERACT_SCROLL;
      abort_run();
    default:
      break;
  }
  print_menu();
  return false;
}

void dialogue() {
  for (;;) {
    clear_finished_terminal_levels();
    end_line();
    put_string(msg::PROMPT_QUESTION);
    read_terminal_line();
    if (runtime::buffer_last == runtime::buffer_first) return;
    int c = runtime::input_buffer[runtime::buffer_first];
    if (c >= 'a') c -= 32;
    if (answer(c)) return;
  }
}

// The common end of the fatal stops: the help goes to the transcript, and the run ends.
[[noreturn]] void succumb() {
  if (interaction_mode == INTERACT_STOP) interaction_mode = INTERACT_SCROLL;
  if (transcript_open) report_error();
  run_history = HISTORY_FATAL;
  abort_run();
}

}  // namespace

void report_error() {
  if (run_history < HISTORY_ERROR) run_history = HISTORY_ERROR;
  put_char('.');
  show_context();
  if (interaction_mode == INTERACT_STOP) {
    dialogue();
    return;
  }
  if (++errors_in_row == 100) {
    put_string_fresh(msg::TOO_MANY_ERRORS);
    run_history = HISTORY_FATAL;
    abort_run();
  }
  const bool lowered = interaction_mode > INTERACT_BATCH;
  if (lowered) --output_target;
  if (error_help_pending) {
    end_line();
    show_error_help();
    error_help_pending = false;
  } else {
    print_help_lines_fresh();
  }
  end_line();
  if (lowered) ++output_target;
  end_line();
}

void report_int_error(int32_t n) {
  put_text(" (");
  put_integer(n);
  put_char(')');
  report_error();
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
    print_error_head(msg::INTERNAL_ERROR);
    put_string(where);
    put_char(')');
    set_help({msg::HELP_INTERNAL});
  } else {
    print_error_head(msg::CANNOT_GO_ON);
    set_help({msg::HELP_CANNOT_GO_ON_1, msg::HELP_CANNOT_GO_ON_2});
  }
  succumb();
}

void abort_run() {
  shut_down();
  final_exit();
}

void reset_output_target() {
  output_target = transcript_open ? OUT_BOTH : OUT_TERMINAL;
  if (job_name == 0) open_transcript();
  if (interaction_mode == INTERACT_BATCH) --output_target;
}

void handle_interrupt() {
  if (!interrupt_enabled) return;
  interaction_mode = INTERACT_STOP;
  if (output_target == OUT_LOG || output_target == OUT_NONE) ++output_target;
  print_error_head(msg::INTERRUPTION);
  set_help({msg::HELP_INTERRUPT_1, msg::HELP_INTERRUPT_2, msg::HELP_INTERRUPT_3});
  deletion_enabled = false;
  report_error();
  deletion_enabled = true;
  runtime::interrupt_pending = 0;
}

}  // namespace zav
