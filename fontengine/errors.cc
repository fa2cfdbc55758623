#include "fontengine/errors.h"

#include <cstdio>
#include <cstdlib>

#include "fontengine/arithmetic.h"
#include "fontengine/main_body.h"
#include "fontengine/strings/dialogue.h"
#include "fontengine/strings/errors.h"
#include "fontengine/print.h"
#include "fontengine/transcript.h"
#include "runtime/clock.h"
#include "runtime/dialogue_strings.h"
#include "runtime/line_input.h"

namespace vl {

StrNumber error_help_text = 0;
int32_t edit_request_start = 0;
int32_t edit_request_length = 0;
int32_t edit_request_line = 0;
void (*close_files_and_stats)() = nullptr;
void (*put_get_error)() = report_error;

// The error routine's common texts open the pool, at the numbers the runtime knows them by.
static_assert(msg::ERROR_PREFIX == runtime::dialogue::msg::FIRST &&
              msg::HELP_CANNOT_GO_ON_2 + 1 == runtime::dialogue::msg::END);

namespace {

void no_context() {}
void nothing_to_clear() {}
int32_t no_line() { return 0; }
bool no_edit_location(int32_t&, int32_t&, int32_t&) { return false; }
void no_deletion(int) {}
void no_insertion(int32_t, int32_t) {}
void no_files() {}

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

bool file_open() {
  int32_t start = 0, length = 0, line = 0;
  return input_layer.edit_location(start, length, line);
}

void request_edit() {
  input_layer.edit_location(edit_request_start, edit_request_length, edit_request_line);
}

}  // namespace

InputLayer input_layer;

void reset_input_layer() {
  input_layer = InputLayer{no_context,     nothing_to_clear, no_line, no_edit_location,
                           no_deletion,    no_insertion,     no_files};
}

int32_t current_line_number() { return input_layer.line_number(); }

void init_error_state() {
  reset_input_layer();
  runtime::error_routine::ErrorHost host{};
  host.texts = {msg::CAPACITY_EXCEEDED, msg::THIS_CANT_HAPPEN, msg::CANT_GO_ON};
  host.output_target = &output_target;
  host.out_none = OUT_NONE;
  host.put_string = put_string;
  host.put_string_fresh = put_string_fresh;
  host.put_char = put_char;
  host.put_integer = put_integer;
  host.end_line = end_line;
  host.flush_terminal = flush_terminal;
  host.before_prompt = put_new_line;
  host.put_mode_name = put_mode_name;
  host.show_context = [] { input_layer.show_context(); };
  host.clear_for_prompt = [] { input_layer.clear_for_prompt(); };
  host.read_terminal_line = read_terminal_line;
  host.file_open = file_open;
  host.request_edit = request_edit;
  host.delete_tokens = [](int count) { input_layer.delete_tokens(count); };
  host.insert_terminal_text = [](int32_t first, int32_t last) {
    input_layer.insert_terminal_text(first, last);
  };
  host.show_error_help = show_user_help;
  host.transcript_open = [] { return log_opened; };
  host.reset_output_target = reset_output_target;
  host.abort_run = [] {
    if (close_files_and_stats != nullptr) close_files_and_stats();
    final_end();
  };
  runtime::error_routine::install_error_host(host);
  runtime::error_routine::reset_error_state();
  error_help_text = 0;
  arith_overflow = false;
  edit_request_start = 0;
  edit_request_length = 0;
  edit_request_line = 0;
}

void report_missing(StrNumber s) {
  print_error_head(msg::MISSING_OPEN);
  put_string(s);
  put_string(msg::MISSING_CLOSE);
}

void report_arith_overflow() {
  print_error_head(msg::ARITH_OVERFLOW);
  set_help(help::ARITH_OVERFLOW);
  report_error();
  arith_overflow = false;
}

void reset_output_target() {
  output_target = log_opened ? OUT_BOTH : OUT_TERMINAL;
  if (job_name == 0) open_transcript();
  if (interaction_mode == INTERACT_BATCH) output_target = without_terminal(output_target);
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
