/*
 * Takes one run from start-up to process exit. The tables are initialized and the banner shown,
 * the first input line is read, a format is loaded if needed, and the main loop runs until the job
 * ends. The closing steps then drop unfinished input, report open groups and conditionals, and
 * close the output files. `spine` carries the start-up state between these steps, and
 * `run_history` gathers the outcome that becomes the exit status.
 */
#include "typesetter/main_body.h"
#include "typesetter/math_layout.h"
#include "typesetter/character_loop.h"

#include <cstdlib>
#include <optional>
#include <string>

#include "pathsearch/path_search.h"
#include "runtime/clock.h"
#include "runtime/code_tables.h"
#include "runtime/editor.h"
#include "runtime/line_input.h"
#include "runtime/memory_usage.h"
#include "runtime/output_file.h"
#include "runtime/process_entry.h"
#include "runtime/version.h"
#include "typesetter/alignment.h"
#include "typesetter/assignments.h"
#include "typesetter/equivalents.h"
#include "typesetter/dvi_output.h"
#include "typesetter/errors.h"
#include "typesetter/font_metrics.h"
#include "typesetter/hyphenation.h"
#include "typesetter/format_file.h"
#include "typesetter/display.h"
#include "typesetter/line_break.h"
#include "typesetter/page_builder.h"
#include "typesetter/expansion.h"
#include "typesetter/input_stack.h"
#include "typesetter/main_control.h"
#include "typesetter/memory.h"
#include "typesetter/mode_nest.h"
#include "typesetter/name_table.h"
#include "typesetter/packaging.h"
#include "typesetter/strings/main_body.h"
#include "typesetter/strings/prim.h"
#include "typesetter/print.h"
#include "typesetter/save_stack.h"
#include "typesetter/scanning.h"
#include "typesetter/token_display.h"
#include "typesetter/token_lists.h"
#include "typesetter/transcript.h"
#include "typesetter/utility_commands.h"

namespace zav {

SpineState spine;

namespace {

// Called again after any format load, so the run sees the present time and not values the tables
// held before.
void fix_date_and_time() {
  int32_t minutes, day, month, year;
  runtime::read_clock(minutes, day, month, year);
  set_int_par(IPAR_TIME_MINUTES, minutes);
  set_int_par(IPAR_DATE_DAY, day);
  set_int_par(IPAR_DATE_MONTH, month);
  set_int_par(IPAR_DATE_YEAR, year);
}

// The bound keeps an all-blank line from running past its last position; the start then equals
// `first_line_end`.
void skip_first_line_blanks() {
  while (runtime::first_line_start < spine.first_line_end &&
         runtime::input_buffer[runtime::first_line_start] == ' ')
    ++runtime::first_line_start;
}

// Opens prefix + name + ".fmt" on the format path; the name is cut so the whole stays
// within 79 characters.
bool open_format(const std::string& prefix, const std::string& name) {
  // The 4 is the length of ".fmt". With an empty prefix 75 characters of the name fit, with a
  // five-character prefix 70. The subtraction is unsigned, so the prefix must stay short.
  const size_t room = FILE_NAME_LIMIT - 1 - prefix.size() - 4;
  std::string full;
  // The cast to `uint8_t` keeps codes above 127 from becoming negative indexes where `char` is
  // signed.
  for (char c : prefix + name.substr(0, room) + ".fmt")
    full += static_cast<char>(runtime::output_code[static_cast<uint8_t>(c)]);
  std::optional<std::string> path = pathsearch::find_file(full, pathsearch::FILE_KIND_FORMAT);
  if (!path) return false;
  // On success the file stays open in `spine.format_file`, and `main_body` closes it after
  // loading. A path that is found but can't be opened counts as a failure too.
  spine.format_file = std::fopen(path->c_str(), "rb");
  return spine.format_file != nullptr;
}

// No edit requested; the banner of the initializing variant, or none until a format brings one.
void init_spine() {
  // `main_body` reads 0 here as "a format must be loaded". `first_line_end` and `ready_marker` are
  // deliberately absent from these resets: tables can be initialized again after the first line is
  // read, and its end must survive.
  spine.format_banner = runtime::is_initializing ? msg::INITIALIZING_BANNER : 0;
  spine.format_file = nullptr;
  spine.edit_request_start = 0;
  spine.edit_request_length = 0;
  spine.edit_request_line = 0;
}

}  // namespace

void put_banner() {
  // Written directly: the normal variant has no pool before its format. The format's
  // identification may hold any code, so it is shown in printable form.
  std::fprintf(runtime::terminal_out, "This is Zav, Version 3.1415%s", runtime::build_tag());
  if (spine.format_banner > 0) put_string_printable(spine.format_banner);
  end_line();
  flush_terminal();
}

void initialize_tables() {
  // The modules in the order a format file holds them; then those no format holds.
  init_memory();
  init_string_pool();
  init_equivalents();
  init_name_table();
  init_font_store();
  init_hyphenation();
  init_save_stack();
  init_mode_nest();
  init_arithmetic();
  init_printer();
  init_transcript();
  init_input_stack();
  init_expansion();
  init_scanning();
  init_token_lists();
  init_display();
  init_errors();
  init_packaging();
  init_dvi_output();
  init_line_break();
  init_page_builder();

  init_assignments();
  init_utility();
  init_character_loop();
  init_alignment();
  init_math_layout();
  runtime::init_code_tables();
  init_spine();
}

// Leaves the chosen format open in `spine.format_file`. For "&plain story" the name is "plain" and
// `first_line_start` ends on the blank before "story", which `main_body` then skips.
bool find_format_file() {
  using runtime::first_line_start;
  using runtime::input_buffer;
  if (input_buffer[first_line_start] == '&') {
    ++first_line_start;
    int32_t j = first_line_start;
    // A sentinel: the scan for the end of the name has no bound of its own and stops here at the
    // latest. The position is reserved for the end-of-line character, so no typed text is lost.
    input_buffer[spine.first_line_end] = ' ';
    while (input_buffer[j] != ' ') ++j;
    std::string name(reinterpret_cast<const char*>(input_buffer + first_line_start),
                     j - first_line_start);
    // The typed name is used up whether or not its format is found: the rest of the line
    // is what the run reads.
    first_line_start = j;
    if (open_format("", name)) return true;
    std::printf("%s%s\n", "Sorry, I can't find that format;", " will try the default.");
    std::fflush(stdout);
  }
  const std::string prefix = runtime::default_dump_name.substr(1, 5);  // "plain"
  if (open_format(prefix, "")) return true;
  std::printf("%s\n", "I can't find the default format file!");
  return false;
}

void main_body() {
  // Until start-up succeeds, every `final_exit` must report failure, so the history begins at its
  // worst.
  run_history = HISTORY_FATAL;
  pathsearch::init_search_paths(pathsearch::ZAV_KIND_BITS);
  if (spine.ready_marker != READY) {
    if (runtime::default_dump_name_length > FILE_NAME_LIMIT) {
      std::printf("%s%s%ld\n", "Ouch---my internal constants have been clobbered!", "---case ", 31L);
      final_exit();
    }
    initialize_tables();
    if (runtime::is_initializing) {
      if (!load_pool()) final_exit();
      register_primitives();
      // These counts are the baseline for `write_statistics`. If 1300 strings exist here and 1500
      // at the end, 200 are reported as used.
      string_pool.initial_string_count = string_pool.count;
      string_pool.initial_pool_used = string_pool.used;
      fix_date_and_time();
    }
    spine.ready_marker = READY;
  }

  printer.output_target = OUT_TERMINAL;
  printer.chars_printed = terminal_column = log_column = 0;
  put_banner();

  transcript.job_name = 0;
  transcript.transcript_open = false;

  for (int k = INPUT_BUFFER_SIZE; k > 0; --k) runtime::input_buffer[k] = 0;
  runtime::buffer_first = 1;
  if (!runtime::get_first_line()) final_exit();
  // The line's last position is where the end-of-line character goes.
  spine.first_line_end = runtime::buffer_last;
  // Later lines are stored beyond the reserved position. With text in 1 to 11, `first_line_end` is
  // 12 and the next free position is 13.
  runtime::buffer_first = runtime::buffer_last + 1;

  const bool ampersand = runtime::input_buffer[runtime::first_line_start] == '&';
  // Without a banner there is nothing to run on, so a format is required. The initializing variant
  // has its primitives already and loads one only when the line asks with '&'.
  if (spine.format_banner == 0 || ampersand) {
    if (spine.format_banner != 0) initialize_tables();  // the format replaces what was registered
    if (!find_format_file()) final_exit();
    if (!load_format(spine.format_file)) {
      std::fclose(spine.format_file);
      final_exit();
    }
    std::fclose(spine.format_file);
    skip_first_line_blanks();
  }

  // Read only now because a loaded format can change the parameter. A code outside 0 to 255 means
  // no end-of-line character, so the line shrinks by the reserved position; otherwise the code
  // overwrites whatever stood there, including the sentinel blank.
  const int32_t line_end = int_par(IPAR_LINE_END_CODE);
  if (line_end < 0 || line_end > 255)
    --spine.first_line_end;
  else
    runtime::input_buffer[spine.first_line_end] = static_cast<uint8_t>(line_end);
  fix_date_and_time();

  printer.output_target = interaction_mode == INTERACT_BATCH ? OUT_NONE : OUT_TERMINAL;
  // The history starts clean before the first file is opened, so that an error found while
  // opening it counts.
  run_history = HISTORY_CLEAN;
  // The bottom level reads the first line; unless it begins with an escape character it names
  // the first file to read.
  current_input().first_pos = 1;
  current_input().next_pos = runtime::first_line_start;
  current_input().last_pos = spine.first_line_end;
  if (current_input().next_pos < current_input().last_pos &&
      cat_code(runtime::input_buffer[current_input().next_pos]) != CAT_ESCAPE)
    begin_reading_file();
  run_main_loop();
  // Must precede `shut_down`, which closes the transcript these closing messages go to.
  finish_job(input_stack.token_modifier == END_JOB_DUMP);
  shut_down();
  final_exit();
}

void finish_job(bool dump_requested) {
  if (transcript.job_name == 0) open_transcript();
  // What is still being read is dropped, and every file still open is closed.
  while (input_stack.input_depth > 0) {
    if (current_input().scan_state == STATE_TOKEN_LIST)
      pop_token_list();
    else
      pop_file_level();
  }
  // One closing parenthesis for each still open: a count of 2 prints " ) )".
  while (input_stack.open_paren_count > 0) {
    put_text(" )");
    --input_stack.open_paren_count;
  }
  if (save_stack.current_level > LEVEL_OUTERMOST) {
    put_string_fresh('(');
    put_escaped(prim::ENDJOB);
    put_string(msg::INSIDE_GROUP);
    put_integer(save_stack.current_level - LEVEL_OUTERMOST);
    put_char(')');
  }
  // Each pass reports the conditional on top, then `pop_condition` exposes the one around it, so
  // they appear innermost first. A line of 0 is left out of the message.
  while (expansion.condition_top != NULL_POINTER) {
    put_string_fresh('(');
    put_escaped(prim::ENDJOB);
    put_string(msg::WHEN_CONDITIONAL);
    put_command_name(CMD_CONDITIONAL, expansion.current_condition);
    if (expansion.condition_line != 0) {
      put_string(msg::ON_LINE);
      put_integer(expansion.condition_line);
    }
    put_string(msg::WAS_INCOMPLETE);
    put_char(')');
    pop_condition();
  }
  // A warning is mentioned in every interaction mode, a worse history only in modes below
  // `INTERACT_STOP`. The target is switched so that the pointer to the transcript isn't written
  // into the transcript itself.
  if (run_history != HISTORY_CLEAN &&
      (run_history == HISTORY_WARNING || interaction_mode < INTERACT_STOP) &&
      printer.output_target == OUT_BOTH) {
    printer.output_target = OUT_TERMINAL;
    put_string_fresh(msg::SEE_TRANSCRIPT);
    printer.output_target = OUT_BOTH;
  }
  if (dump_requested) {
    if (runtime::is_initializing)
      store_format();
    else
      put_string_fresh(msg::DUMP_ONLY_INITIALIZING);
  }
}

namespace {

void write_statistics() {
  runtime::write_memory_usage(
      transcript_file,
      {"Zav", string_pool.count - string_pool.initial_string_count, STRING_LIMIT - string_pool.initial_string_count,
       string_pool.used - string_pool.initial_pool_used, POOL_CAPACITY - string_pool.initial_pool_used, memory_words_in_use(),
       memory_words_available(),
       {multiletter_cs_count(), " multiletter control sequences out of ", NAME_TABLE_SIZE},
       runtime::FontUsage{font_store.next_free_word, font_store.last_font, FONT_WORDS_SIZE, MAX_FONT},
       runtime::UsageCount{hyphenation.exc_count, " hyphenation exception", EXCEPTION_TABLE_SIZE},
       {{input_stack.input_depth_max, INPUT_STACK_SIZE, 'i'}, {max_nest_used(), MODE_NEST_SIZE, 'n'},
        {expansion.macro_args_max, MACRO_PARAM_STACK_SIZE, 'p'},
        {runtime::max_buffer_used + 1L, INPUT_BUFFER_SIZE, 'b'}, {max_save_stack_used() + 6L, SAVE_STACK_SIZE, 's'}}});
}

}  // namespace

// Statistics and `finish_dvi` come before the transcript is closed, so their output can still
// reach it. A failed close of a write stream or of the transcript makes the history fatal, which
// `final_exit` turns into status 1.
void shut_down() {
  if (!close_write_streams()) run_history = HISTORY_FATAL;
  close_read_streams();
  if (int_par(IPAR_TRACE_STATISTICS) > 0 && transcript.transcript_open) write_statistics();
  finish_dvi();
  if (transcript.transcript_open) {
    std::fputc('\n', transcript_file);
    // Pool strings are delimited by offsets and length, so the name is copied to get the
    // terminating null that `close_output` needs.
    const std::string name(reinterpret_cast<const char*>(string_pool.chars + string_pool.offsets[transcript.transcript_name]),
                           string_length(transcript.transcript_name));
    const bool finished = runtime::close_output(transcript_file, name.c_str());
    if (!finished) run_history = HISTORY_FATAL;
    transcript_file = nullptr;
    transcript.transcript_open = false;
    // Removes the transcript from the target: `OUT_BOTH` becomes `OUT_TERMINAL`. When the terminal
    // was already off, as in batch mode, the result differs and the closing message is skipped.
    printer.output_target -= 2;
    if (printer.output_target == OUT_TERMINAL && finished) {
      put_string_fresh(msg::TRANSCRIPT_WRITTEN);
      put_string_printable(transcript.transcript_name);
      put_char('.');
    }
  }
  end_line();
  // The editor comes last, after the outputs are finished and the input files closed, so none of
  // them is still held open while the user edits.
  if (spine.edit_request_start != 0 && interaction_mode != INTERACT_BATCH) {
    close_input_files();
    runtime::call_editor(string_pool.chars, spine.edit_request_start, spine.edit_request_length,
                         spine.edit_request_line);
  }
}

// A history below `HISTORY_ERROR`, such as a run with only warnings, exits with 0.
void final_exit() {
  std::fflush(stdout);
  spine.ready_marker = 0;
  std::exit(run_history >= HISTORY_ERROR ? 1 : 0);
}

}  // namespace zav
