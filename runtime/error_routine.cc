/*
 * Reports errors and decides whether the run goes on, printing and reading through the installed
 * ErrorHost. An error is raised in three steps: print_error_head, set_help, report_error. In stop
 * mode report_error enters the dialogue, which prompts until an answer lets the run go on or end;
 * in the other modes it counts the error and sends the help to the transcript. The fatal stops
 * take the same steps but finish in succumb, which leaves stop mode first so that nobody is asked.
 * The host must be installed before any of this.
 */
#include "runtime/error_routine.h"

#include <cstdlib>

#include "runtime/clock.h"
#include "runtime/dialogue_strings.h"
#include "runtime/line_input.h"

namespace runtime::error_routine {

int interaction_mode = INTERACT_STOP;
// Stays fatal until the engine lowers it; reset_error_state leaves it alone.
int run_history = HISTORY_FATAL;
int errors_in_row = 0;
int32_t help_lines[6];
int help_count = 0;
bool error_help_pending = false;
bool deletion_enabled = true;
bool interrupt_enabled = true;

namespace {

namespace msg = runtime::dialogue::msg;

ErrorHost host;

// Targets are counted from the host's base: with out_none 16, the terminal is 17, the transcript
// 18 and both 19.
int out_terminal() { return host.out_none + 1; }
int out_log() { return host.out_none + 2; }
int out_both() { return host.out_none + 3; }

// The target without the terminal: the help in the transcript, the echo of typed lines.
void drop_terminal() {
  int& t = *host.output_target;
  if (t == out_both()) t = out_log();
  else if (t == out_terminal()) t = host.out_none;
}

bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

void print_help_in_dialogue() {
  if (error_help_pending) {
    host.show_error_help(true);
    error_help_pending = false;
  } else {
    if (help_count == 0) set_help({msg::HELP_NONE_1, msg::HELP_NONE_2});
    while (help_count > 0) {
      --help_count;
      host.put_string(help_lines[help_count]);
      host.end_line();
    }
  }
  // Replaces the help just shown, so a second H says that there is no more.
  set_help({msg::HELP_GIVEN_1, msg::HELP_GIVEN_2, msg::HELP_GIVEN_3,
            msg::HELP_GIVEN_4});
}

void print_menu() {
  host.put_string(msg::MENU_RETURN);
  host.put_string_fresh(msg::MENU_RQ);
  host.put_string_fresh(msg::MENU_INSERT);
  // Not put on a fresh line: it continues the line about inserting text.
  if (host.file_open()) host.put_string(msg::MENU_EDIT);
  if (deletion_enabled) host.put_string_fresh(msg::MENU_DIGITS);
  host.put_string_fresh(msg::MENU_HX);
}

// One answer typed at the "? " prompt; true when the run goes on after it.
bool answer() {
  const int first = buffer_first, last = buffer_last;
  int c = input_buffer[first];
  // Lower case becomes upper case, 'h' (104) to 'H' (72); digits lie below 'a' and stay as they
  // are.
  if (c >= 'a') c -= 32;
  if (is_digit(static_cast<uint8_t>(c)) && deletion_enabled) {
    int count = c - '0';
    // At most two digits count: "995" deletes 99 tokens. The length test keeps a leftover byte
    // beyond the typed line from being read as a digit.
    if (last > first + 1 && is_digit(input_buffer[first + 1]))
      count = count * 10 + input_buffer[first + 1] - '0';
    // Makes handle_interrupt return at once if it is reached during the deletion, so no second
    // dialogue starts inside this one.
    interrupt_enabled = false;
    host.delete_tokens(count);
    interrupt_enabled = true;
    set_help({msg::HELP_DELETED_1, msg::HELP_DELETED_2});
    host.show_context();
    return false;
  }
  switch (c) {
    case 'E':
      if (!host.file_open()) break;
      host.request_edit();
      abort_run();
    case 'H':
      print_help_in_dialogue();
      return false;
    case 'I':
      if (last > first + 1) {
        // The rest of the typed line is the text; its first position becomes a blank.
        input_buffer[first] = ' ';
        host.insert_terminal_text(first + 1, last);
      } else {
        host.put_string(msg::INSERT_PROMPT);
        host.read_terminal_line();
        // The bounds are read again here, because first and last describe the answer line and not
        // the new one.
        host.insert_terminal_text(buffer_first, buffer_last);
      }
      return true;
    case 'Q':
    case 'R':
    case 'S':
      errors_in_row = 0;
      // Q, R and S are consecutive letters, so they give the modes 0, 1 and 2.
      interaction_mode = INTERACT_BATCH + (c - 'Q');
      host.put_string(msg::MODE_ENTERING);
      host.put_mode_name(interaction_mode);
      // Done after the mode name is printed: the terminal still shows which mode was entered, and
      // the dots go to the transcript alone.
      if (c == 'Q') drop_terminal();
      host.put_string(msg::THREE_DOTS);
      host.end_line();
      host.flush_terminal();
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
    host.clear_for_prompt();
    host.before_prompt();
    host.put_string(msg::PROMPT_QUESTION);
    host.read_terminal_line();
    if (buffer_last == buffer_first) return;
    if (answer()) return;
  }
}

}  // namespace

// The common end of the fatal stops: the help goes to the transcript, and the run ends.
void succumb() {
  // In stop mode report_error would open the dialogue, and the user could answer as if the run
  // might go on.
  if (interaction_mode == INTERACT_STOP) interaction_mode = INTERACT_SCROLL;
  if (host.transcript_open()) report_error();
  run_history = HISTORY_FATAL;
  abort_run();
}

void install_error_host(const ErrorHost& h) { host = h; }

void reset_error_state() {
  interaction_mode = INTERACT_STOP;
  deletion_enabled = true;
  interrupt_enabled = true;
  errors_in_row = 0;
  help_count = 0;
  error_help_pending = false;
  interrupt_pending = 0;
}

void set_help(std::initializer_list<int32_t> lines) {
  help_count = static_cast<int>(lines.size());
  // Stored backwards, since printing counts help_count down: of two lines the first goes to entry
  // 1 and the second to entry 0.
  int k = help_count;
  for (int32_t s : lines) help_lines[--k] = s;
}

void set_help(std::span<const int32_t> lines) {
  help_count = static_cast<int>(lines.size());
  int k = help_count;
  for (int32_t s : lines) help_lines[--k] = s;
}

void print_error_head(int32_t message) {
  host.put_string_fresh(msg::ERROR_PREFIX);
  host.put_string(message);
}

void report_error() {
  // Raises the history but does not lower one that is already fatal.
  if (run_history < HISTORY_ERROR) run_history = HISTORY_ERROR;
  host.put_char('.');
  host.show_context();
  if (interaction_mode == INTERACT_STOP) {
    dialogue();
    return;
  }
  if (++errors_in_row == 100) {
    host.put_string_fresh(msg::TOO_MANY_ERRORS);
    run_history = HISTORY_FATAL;
    abort_run();
  }
  // The help goes to the transcript only.
  const int saved = *host.output_target;
  if (interaction_mode > INTERACT_BATCH) drop_terminal();
  if (error_help_pending) {
    host.show_error_help(false);
    error_help_pending = false;
  } else {
    while (help_count > 0) {
      --help_count;
      host.put_string_fresh(help_lines[help_count]);
    }
  }
  host.end_line();
  *host.output_target = saved;
  // With the target restored, this ends the line on the terminal too and leaves a blank line after
  // the help in the transcript.
  host.end_line();
}

void stop_fatal(int32_t help) {
  host.reset_output_target();
  print_error_head(msg::EMERGENCY_STOP);
  set_help({help});
  succumb();
}

void stop_capacity(int32_t resource, int32_t n) {
  host.reset_output_target();
  print_error_head(host.texts.capacity_exceeded);
  host.put_string(resource);
  host.put_char('=');
  host.put_integer(n);
  host.put_char(']');
  set_help({msg::HELP_CAPACITY_1, msg::HELP_CAPACITY_2});
  succumb();
}

void stop_internal(int32_t where) {
  host.reset_output_target();
  // After an earlier error the inconsistency is put down to that error, and the place is not
  // printed.
  if (run_history < HISTORY_ERROR) {
    print_error_head(host.texts.internal_error);
    host.put_string(where);
    host.put_char(')');
    set_help({msg::HELP_INTERNAL});
  } else {
    print_error_head(host.texts.cannot_go_on);
    set_help({msg::HELP_CANNOT_GO_ON_1, msg::HELP_CANNOT_GO_ON_2});
  }
  succumb();
}

void abort_run() {
  host.abort_run();
  std::exit(1);  // the engine's way out never returns; this only keeps the promise
}

void handle_interrupt() {
  // The request stays pending, so it can be acted on once interrupts are enabled again.
  if (!interrupt_enabled) return;
  interaction_mode = INTERACT_STOP;
  int& t = *host.output_target;
  // One step up adds the terminal: transcript becomes both, none becomes terminal. The dialogue
  // needs it to be seen.
  if (t == out_log() || t == host.out_none) ++t;
  print_error_head(msg::INTERRUPTION);
  set_help({msg::HELP_INTERRUPT_1, msg::HELP_INTERRUPT_2, msg::HELP_INTERRUPT_3});
  deletion_enabled = false;
  report_error();
  deletion_enabled = true;
  interrupt_pending = 0;
}

}  // namespace runtime::error_routine
