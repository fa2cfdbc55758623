/*
 * Connects the shared error routine to the typesetter. init_errors fills a table of callbacks and
 * installs it; from then on the routine prints, shows context, reads answers and changes the input
 * through these functions. Both sides work on the same printer.output_target, which the routine
 * reaches by pointer. The remaining functions are callbacks themselves or small helpers that end
 * in the shared routine.
 */
#include "typesetter/errors.h"

#include "runtime/dialogue_strings.h"
#include "runtime/line_input.h"
#include "typesetter/equivalents.h"
#include "typesetter/input_stack.h"
#include "typesetter/main_body.h"
#include "typesetter/strings/dialogue.h"
#include "typesetter/strings/errors.h"
#include "typesetter/strings/prim.h"
#include "typesetter/print.h"
#include "typesetter/token_display.h"
#include "typesetter/transcript.h"

namespace zav {

ErrorsState errors;

void read_terminal_line() {
  // Pending output, such as a prompt, must be visible before the read blocks.
  flush_terminal();
  if (!runtime::read_line({runtime::terminal_in, "the terminal"})) stop_fatal(msg::TERMINAL_EOF);
  // The typed line end has already moved the cursor to the left margin.
  terminal_column = 0;
  // Echo what was typed into the transcript only.
  --printer.output_target;
  // Each byte is passed as a string number, not through put_char; buffer_last is exclusive.
  for (int k = runtime::buffer_first; k < runtime::buffer_last; ++k) put_string(runtime::input_buffer[k]);
  end_line();
  // Undoes the decrement above, so the caller's target survives.
  ++printer.output_target;
}

// The caller prints the message and sets the help first, because this ends in report_error.
void report_int_error(int32_t n) {
  put_text(" (");
  put_integer(n);
  put_char(')');
  report_error();
}

void reset_output_target() {
  printer.output_target = transcript.transcript_open ? OUT_BOTH : OUT_TERMINAL;
  if (transcript.job_name == 0) open_transcript();
  // Comes last, so that batch mode takes the terminal out of whatever target the steps above
  // chose.
  if (interaction_mode == INTERACT_BATCH) --printer.output_target;
}

// The error routine's common texts open the pool, at the numbers the runtime knows them by.
static_assert(msg::ERROR_PREFIX == runtime::dialogue::msg::FIRST &&
              msg::HELP_CANNOT_GO_ON_2 + 1 == runtime::dialogue::msg::END);

namespace {

// Any mode other than batch or nonstop prints as scroll.
void put_mode_name(int mode) {
  put_escaped(mode == INTERACT_BATCH     ? prim::INTERACTBATCH
              : mode == INTERACT_NONSTOP ? prim::INTERACTNONSTOP
                                         : prim::INTERACTSCROLL);
}

// Records only where the name lies in the string pool, not its text, so the pool must keep that
// string until the request is used.
void request_edit() {
  const StrNumber name = edit_file_name();
  spine.edit_request_start = string_pool.offsets[name];
  spine.edit_request_length = string_length(name);
  spine.edit_request_line = edit_file_line();
}

void show_user_help(bool in_dialogue) {
  if (!in_dialogue) end_line();
  show_tokens(token_par(TOKS_USER_HELP));
}

}  // namespace

void init_errors() {
  runtime::error_routine::ErrorHost host{};
  host.texts = {msg::CAPACITY_EXCEEDED, msg::INTERNAL_ERROR, msg::CANNOT_GO_ON};
  host.output_target = &printer.output_target;
  host.out_none = OUT_NONE;
  host.put_string = put_string;
  host.put_string_fresh = put_string_fresh;
  host.put_char = put_char;
  host.put_integer = put_integer;
  host.end_line = end_line;
  host.flush_terminal = flush_terminal;
  host.before_prompt = end_line;
  host.put_mode_name = put_mode_name;
  host.show_context = display_context;
  host.clear_for_prompt = clear_finished_terminal_levels;
  host.read_terminal_line = read_terminal_line;
  // Name 0 means there is no file to edit.
  host.file_open = [] { return edit_file_name() != 0; };
  host.request_edit = request_edit;
  host.delete_tokens = delete_tokens;
  host.insert_terminal_text = begin_inserted_line;
  host.show_error_help = show_user_help;
  // Asked anew at each call, since the transcript may open after installation.
  host.transcript_open = [] { return transcript.transcript_open; };
  host.reset_output_target = reset_output_target;
  host.abort_run = [] {
    shut_down();
    final_exit();
  };
  runtime::error_routine::install_error_host(host);
  runtime::error_routine::reset_error_state();
  // The member initializer acts once per process; a repeated call must also undo a false left
  // behind.
  errors.box_assign_ok = true;
}

}  // namespace zav
