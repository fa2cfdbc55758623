#include "fontengine/main_body.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "fontengine/commands.h"
#include "fontengine/errors.h"
#include "fontengine/internals.h"
#include "fontengine/memory.h"
#include "fontengine/pool_strings.h"
#include "fontengine/print.h"
#include "fontengine/random_numbers.h"
#include "fontengine/save_stack.h"
#include "fontengine/symbols.h"
#include "fontengine/transcript.h"
#include "fontengine/variables.h"
#include "fontengine/vocabulary.h"
#include "pathsearch/path_search.h"
#include "runtime/clock.h"
#include "runtime/editor.h"
#include "runtime/line_input.h"
#include "runtime/memory_usage.h"
#include "runtime/output_file.h"
#include "runtime/process_entry.h"
#include "runtime/version.h"

namespace vl {

bool ready = false;
bool base_in_memory = false;

namespace {

constexpr int CONSTANTS_CHECK_CASE = 41;

}  // namespace

void initialize_globals() {
  init_error_state();
  init_internals();
  init_symbols();
  init_character_classes();
  init_variables();
  init_save_stack();
  reset_job();
  base_identification = 0;
  base_in_memory = false;
}

void fix_date_and_time() {
  int32_t minutes = 0, day = 0, month = 0, year = 0;
  runtime::read_clock(minutes, day, month, year);
  internal_value[INT_TIME] = minutes * FIXED_ONE;
  internal_value[INT_DAY] = day * FIXED_ONE;
  internal_value[INT_MONTH] = month * FIXED_ONE;
  internal_value[INT_YEAR] = year * FIXED_ONE;
}

bool open_base_file() {
  uint8_t* buffer = runtime::input_buffer;
  int32_t& loc = runtime::first_line_start;
  const std::string extension = runtime::default_dump_name.substr(runtime::default_dump_name.size() - 4);
  auto try_open = [](const std::string& name) {
    std::optional<std::string> path = pathsearch::find_file(name, pathsearch::FILE_KIND_BASE);
    std::FILE* f = path ? std::fopen(path->c_str(), "rb") : nullptr;
    if (f != nullptr) std::fclose(f);
    return f != nullptr;
  };
  bool found = false;
  if (buffer[loc] == '&') {
    ++loc;
    int32_t j = loc;
    buffer[runtime::buffer_last] = ' ';
    while (buffer[j] != ' ') ++j;
    const std::string name(reinterpret_cast<const char*>(buffer) + loc, static_cast<size_t>(j - loc));
    if (try_open(name + extension)) {
      loc = j;
      found = true;
    } else {
      std::printf("%s%s\n", "Sorry, I can't find that base;", " will try the default.");
      std::fflush(stdout);
    }
  }
  if (!found) {
    const std::string name = runtime::default_dump_name.substr(1);
    if (!try_open(name)) {
      std::printf("%s\n", "I can't find the default base file!");
      return false;
    }
  }
  // A base file was found, but this build cannot load base files yet: it is rejected as one
  // it cannot use.
  std::printf("%s\n", "(Fatal base file error; I'm stymied)");
  return false;
}

void final_cleanup(int stop_code) {
  if (!log_opened) open_transcript();
  if (run_history != HISTORY_CLEAN &&
      (run_history == HISTORY_WARNING || interaction_mode < INTERACT_STOP) &&
      output_target == OUT_BOTH) {
    output_target = OUT_TERMINAL;
    put_string_fresh(msg::SEE_TRANSCRIPT);
    end_line();
    output_target = OUT_BOTH;
  }
  if (stop_code == STOP_DUMP && !runtime::is_initializing) {
    put_string_fresh(msg::DUMP_ONLY_INITIALIZING);
  }
}

void close_files_and_terminate() {
  if (internal(INT_TRACE_STATS) > 0 && log_opened) {
    runtime::write_memory_usage(
        transcript_file,
        {"VORALINE", string_count - initial_string_count, STRING_LIMIT - initial_string_count,
         pool_used - initial_pool_used, POOL_CAPACITY - initial_pool_used, memory_words_in_use(),
         high_top + 1L, {symbol_count, " symbolic tokens out of ", HASH_SIZE}, std::nullopt,
         std::nullopt,
         {{0, INPUT_STACK_SIZE, 'i'}, {internal_count, MAX_INTERNALS, 'n'}, {0, ROUNDING_TABLE_SIZE, 'r'},
          {0, PARAM_STACK_SIZE, 'p'}, {runtime::max_buffer_used + 1L, INPUT_BUFFER_SIZE, 'b'}}});
  }
  if (log_opened) {
    std::putc('\n', transcript_file);
    const bool finished = runtime::close_output(transcript_file, string_text(log_name).c_str());
    if (!finished) run_history = HISTORY_FATAL;
    transcript_file = nullptr;
    log_opened = false;
    output_target = output_target >= OUT_LOG ? output_target - OUT_LOG : output_target;
    if (output_target == OUT_TERMINAL && finished) {
      put_string_fresh(msg::TRANSCRIPT_WRITTEN);
      put_string_printable(log_name);
      put_char('.');
    }
  }
  end_line();
  flush_terminal();
  if (edit_request_start != 0 && interaction_mode != INTERACT_BATCH)
    runtime::call_editor(pool_chars, edit_request_start, edit_request_length, edit_request_line,
                         input_layer.close_files);
}

void final_end() {
  std::fflush(stdout);
  ready = false;
  std::exit(run_history > HISTORY_WARNING ? 1 : 0);
}

void main_body() {
  run_history = HISTORY_FATAL;
  pathsearch::init_search_paths(pathsearch::VL_KIND_BITS);
  close_files_and_stats = close_files_and_terminate;
  if (!ready) {
    if (runtime::default_dump_name_length > FILE_NAME_LIMIT) {
      std::printf("%s%s%ld\n", "Ouch---my internal constants have been clobbered!", "---case ",
                  static_cast<long>(CONSTANTS_CHECK_CASE));
      final_end();
    }
    initialize_globals();
    if (runtime::is_initializing) {
      if (!load_pool()) final_end();
      init_memory();
      init_frozen_symbols();
      enter_builtins();
      initial_string_count = max_string_count = string_count;
      initial_pool_used = max_pool_used = pool_used;
      base_identification = msg::INITIALIZING_BANNER;
      base_in_memory = true;
      fix_date_and_time();
    }
    ready = true;
  }
  output_target = OUT_TERMINAL;
  chars_printed = 0;
  terminal_column = 0;
  log_column = 0;
  put_text("This is VORALINE, Version 2.71");
  put_text(runtime::build_tag());
  if (base_identification > 0) put_string(base_identification);
  end_line();
  flush_terminal();

  reset_job();
  runtime::buffer_first = 0;
  if (!runtime::get_first_line()) final_end();
  if (!base_in_memory || runtime::input_buffer[runtime::first_line_start] == '&') {
    if (base_in_memory) initialize_globals();
    if (!open_base_file()) final_end();
    while (runtime::first_line_start < runtime::buffer_last &&
           runtime::input_buffer[runtime::first_line_start] == ' ')
      ++runtime::first_line_start;
  }
  // The line end acts as a comment sign.
  first_line_limit = runtime::buffer_last;
  runtime::input_buffer[first_line_limit] = '%';
  runtime::buffer_first = first_line_limit + 1;
  fix_date_and_time();
  seed_randoms(internal(INT_TIME) / FIXED_ONE + internal(INT_DAY));
  output_target = interaction_mode == INTERACT_BATCH ? OUT_NONE : OUT_TERMINAL;
  run_history = HISTORY_CLEAN;
  // There is no statement loop yet: the job ends after its first line.
  final_cleanup(STOP_END);
  close_files_and_terminate();
  final_end();
}

}  // namespace vl
