#include "typesetter/main_body.h"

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
#include "typesetter/equivalents.h"
#include "typesetter/errors.h"
#include "typesetter/format_file.h"
#include "typesetter/input_context.h"
#include "typesetter/memory.h"
#include "typesetter/pool_strings.h"
#include "typesetter/print.h"
#include "typesetter/transcript.h"

namespace zav {

int32_t ready_marker = 0;
StrNumber format_banner = 0;
std::FILE* format_file = nullptr;
int32_t first_line_end = 0;
int32_t edit_request_start = 0;
int32_t edit_request_length = 0;
int32_t edit_request_line = 0;

namespace {

void fix_date_and_time() {
  int32_t minutes, day, month, year;
  runtime::read_clock(minutes, day, month, year);
  set_int_par(IPAR_TIME_MINUTES, minutes);
  set_int_par(IPAR_DATE_DAY, day);
  set_int_par(IPAR_DATE_MONTH, month);
  set_int_par(IPAR_DATE_YEAR, year);
}

void skip_first_line_blanks() {
  while (runtime::first_line_start < first_line_end &&
         runtime::input_buffer[runtime::first_line_start] == ' ')
    ++runtime::first_line_start;
}

// Opens prefix + name + ".fmt" on the format path; the name is cut so the whole stays
// within 79 characters.
bool open_format(const std::string& prefix, const std::string& name) {
  const size_t room = FILE_NAME_LIMIT - 1 - prefix.size() - 4;
  std::string full;
  for (char c : prefix + name.substr(0, room) + ".fmt")
    full += static_cast<char>(runtime::output_code[static_cast<uint8_t>(c)]);
  std::optional<std::string> path = pathsearch::find_file(full, pathsearch::FILE_KIND_FORMAT);
  if (!path) return false;
  format_file = std::fopen(path->c_str(), "rb");
  return format_file != nullptr;
}

}  // namespace

void put_banner() {
  // Written directly: the normal variant has no pool before its format. The format's
  // identification may hold any code, so it is shown in printable form.
  std::fprintf(runtime::terminal_out, "This is Zav, Version 3.1415%s", runtime::build_tag());
  if (format_banner > 0) put_string_printable(format_banner);
  end_line();
  flush_terminal();
}

void initialize_globals() {
  runtime::init_code_tables();
  init_error_routine();
  init_memory();
  init_equivalents();
  for (auto& f : write_file) f = nullptr;
  edit_request_start = 0;
  format_banner = runtime::is_initializing ? msg::INITIALIZING_BANNER : 0;
}

bool find_format_file() {
  using runtime::first_line_start;
  using runtime::input_buffer;
  if (input_buffer[first_line_start] == '&') {
    ++first_line_start;
    int32_t j = first_line_start;
    input_buffer[first_line_end] = ' ';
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
  run_history = HISTORY_FATAL;
  pathsearch::init_search_paths(pathsearch::ZAV_KIND_BITS);
  if (ready_marker != READY) {
    if (runtime::default_dump_name_length > FILE_NAME_LIMIT) {
      std::printf("%s%s%ld\n", "Ouch---my internal constants have been clobbered!", "---case ", 31L);
      final_exit();
    }
    initialize_globals();
    if (runtime::is_initializing) {
      if (!load_pool()) final_exit();
      register_primitives();
      initial_string_count = string_count;
      initial_pool_used = pool_used;
      fix_date_and_time();
    }
    ready_marker = READY;
  }

  output_target = OUT_TERMINAL;
  chars_printed = terminal_column = log_column = 0;
  put_banner();

  job_name = 0;
  transcript_open = false;

  for (int k = INPUT_BUFFER_SIZE; k > 0; --k) runtime::input_buffer[k] = 0;
  runtime::buffer_first = 1;
  if (!runtime::get_first_line()) final_exit();
  // The line's last position is where the end-of-line character goes.
  first_line_end = runtime::buffer_last;
  runtime::buffer_first = runtime::buffer_last + 1;

  const bool ampersand = runtime::input_buffer[runtime::first_line_start] == '&';
  if (format_banner == 0 || ampersand) {
    if (format_banner != 0) initialize_globals();  // the format replaces what was registered
    if (!find_format_file()) final_exit();
    if (!load_format(format_file)) {
      std::fclose(format_file);
      final_exit();
    }
    std::fclose(format_file);
    skip_first_line_blanks();
  }

  const int32_t line_end = int_par(IPAR_LINE_END_CODE);
  if (line_end < 0 || line_end > 255)
    --first_line_end;
  else
    runtime::input_buffer[first_line_end] = static_cast<uint8_t>(line_end);
  fix_date_and_time();

  output_target = interaction_mode == INTERACT_BATCH ? OUT_NONE : OUT_TERMINAL;
  // The history starts clean before the first file is opened, so that an error found while
  // opening it counts.
  run_history = HISTORY_CLEAN;
  // Reading the file named on the first line, and the main control loop, come here.
  finish_job(false);
  shut_down();
  final_exit();
}

void finish_job(bool dump_requested) {
  if (job_name == 0) open_transcript();
  if (current_level > LEVEL_OUTERMOST) {
    put_string_fresh('(');
    put_escaped(prim::ENDJOB);
    put_string(msg::INSIDE_GROUP);
    put_integer(current_level - LEVEL_OUTERMOST);
    put_char(')');
  }
  if (run_history != HISTORY_CLEAN &&
      (run_history == HISTORY_WARNING || interaction_mode < INTERACT_STOP) &&
      output_target == OUT_BOTH) {
    output_target = OUT_TERMINAL;
    put_string_fresh(msg::SEE_TRANSCRIPT);
    output_target = OUT_BOTH;
  }
  if (dump_requested && !runtime::is_initializing) put_string_fresh(msg::DUMP_ONLY_INITIALIZING);
}

namespace {

void write_statistics() {
  runtime::write_memory_usage(
      transcript_file,
      {"Zav", string_count - initial_string_count, STRING_LIMIT - initial_string_count,
       pool_used - initial_pool_used, POOL_CAPACITY - initial_pool_used, memory_words_in_use(),
       memory_words_available(),
       {multiletter_cs_count(), " multiletter control sequences out of ", NAME_TABLE_SIZE},
       runtime::FontUsage{7, 0, FONT_WORDS_SIZE, MAX_FONT},
       runtime::UsageCount{0, " hyphenation exception", EXCEPTION_TABLE_SIZE},
       {{0, INPUT_STACK_SIZE, 'i'}, {max_nest_used(), MODE_NEST_SIZE, 'n'}, {0, MACRO_PARAM_STACK_SIZE, 'p'},
        {runtime::max_buffer_used + 1L, INPUT_BUFFER_SIZE, 'b'}, {max_save_stack_used() + 6L, SAVE_STACK_SIZE, 's'}}});
}

}  // namespace

void shut_down() {
  for (int k = 0; k < 16; ++k) {
    if (write_file[k] == nullptr) continue;
    if (!runtime::close_output(write_file[k], "a write stream")) run_history = HISTORY_FATAL;
    write_file[k] = nullptr;
  }
  if (int_par(IPAR_TRACE_STATISTICS) > 0 && transcript_open) write_statistics();
  // The page file: no page has been shipped in this run.
  put_string_fresh(msg::NO_PAGES);
  if (transcript_open) {
    std::fputc('\n', transcript_file);
    const std::string name(reinterpret_cast<const char*>(pool_chars + string_offsets[transcript_name]),
                           string_length(transcript_name));
    const bool finished = runtime::close_output(transcript_file, name.c_str());
    if (!finished) run_history = HISTORY_FATAL;
    transcript_file = nullptr;
    transcript_open = false;
    output_target -= 2;
    if (output_target == OUT_TERMINAL && finished) {
      put_string_fresh(msg::TRANSCRIPT_WRITTEN);
      put_string_printable(transcript_name);
      put_char('.');
    }
  }
  end_line();
  if (edit_request_start != 0 && interaction_mode != INTERACT_BATCH)
    runtime::call_editor(pool_chars, edit_request_start, edit_request_length, edit_request_line,
                         close_input_files);
}

void final_exit() {
  std::fflush(stdout);
  ready_marker = 0;
  std::exit(run_history >= HISTORY_ERROR ? 1 : 0);
}

}  // namespace zav
