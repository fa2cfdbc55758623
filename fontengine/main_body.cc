/*
 * Drives one run of the font engine from start-up to process exit. main_body sets up the tables,
 * takes the first line, loads a base when one is needed, runs the statements, and then calls
 * finish_job, shut_down and final_exit in that order. finish_job unwinds what the job left open
 * while messages can still reach the transcript, and shut_down then closes it. The shared
 * run_history carries the outcome through to the exit status, and main_state records how far
 * set-up has come.
 */
#include "fontengine/main_body.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "fontengine/arithmetic.h"
#include "fontengine/base_file.h"
#include "fontengine/command_names.h"
#include "fontengine/commands.h"
#include "fontengine/digitizing.h"
#include "fontengine/display.h"
#include "fontengine/edges.h"
#include "fontengine/gf_output.h"
#include "fontengine/intersections.h"
#include "fontengine/mtr_output.h"
#include "fontengine/pens.h"

#include "fontengine/dependencies.h"
#include "fontengine/elementary_functions.h"
#include "fontengine/errors.h"
#include "fontengine/conditionals.h"
#include "fontengine/expressions.h"
#include "fontengine/input_stack.h"
#include "fontengine/loops.h"
#include "fontengine/source_files.h"
#include "fontengine/tokenizer.h"
#include "fontengine/internals.h"
#include "fontengine/memory.h"
#include "fontengine/operations.h"
#include "fontengine/strings/main_body.h"
#include "fontengine/strings/print.h"
#include "fontengine/statements.h"
#include "fontengine/parser.h"
#include "fontengine/paths.h"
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

MainBodyState main_state;

namespace {

constexpr int CONSTANTS_CHECK_CASE = 41;

}  // namespace

void initialize_tables() {
  // In the order a base file holds them: memory first, then the strings, the internals and
  // variables, the symbols, the save stack, and the rest.
  init_memory();
  init_string_pool();
  init_internals();
  init_variables();
  init_symbols();
  init_vocabulary();
  init_save_stack();
  init_printer();
  init_errors();
  init_transcript();
  init_arithmetic();
  init_elementary_functions();
  init_random_numbers();
  init_paths();
  init_edges();
  init_display();
  init_digitizing();
  init_gf_output();
  init_pens();
  init_intersections();
  init_mtr_output();

  init_dependencies();
  init_expressions();
  init_operations();
  init_parser();
  init_statements();
  init_input_stack();
  init_tokenizer();
  init_conditionals();
  init_loops();
  // Fresh tables hold no built-ins, so main_body sets this again only after entering them or
  // loading a base.
  main_state.base_in_memory = false;
}

void fix_date_and_time() {
  int32_t minutes = 0, day = 0, month = 0, year = 0;
  runtime::read_clock(minutes, day, month, year);
  // Internals are fixed-point with 16 fraction bits, so the whole numbers are scaled up: 630
  // minutes is stored as 630 * 65536 = 41287680.
  internals.internal_value[INT_TIME] = minutes * FIXED_ONE;
  internals.internal_value[INT_DAY] = day * FIXED_ONE;
  internals.internal_value[INT_MONTH] = month * FIXED_ONE;
  internals.internal_value[INT_YEAR] = year * FIXED_ONE;
}

void finish_job(int stop_code) {
  // Every level of input still open is left, and every loop still running ends.
  while (input_stack.level_count > 0) {
    if (reading_token_list()) {
      pop_token_list();
    } else {
      pop_file_level();
    }
  }
  while (loops.loop_top != NULL_POINTER) end_loop();
  if (!transcript.transcript_open) open_transcript();
  for (; input_stack.open_parens > 0; --input_stack.open_parens) put_string(msg::CLOSE_LEVEL);
  // Reports unfinished conditions from the innermost outwards. The pop comes last because the
  // message reads the branch and line of the condition still on top.
  while (conditionals.cond_top != NULL_POINTER) {
    put_string_fresh(msg::END_OCCURRED);
    if (conditionals.cond_branch == IF_CODE) {
      put_command(VCMD_IF, IF_CODE);
    } else {
      put_command(VCMD_COND_END_OR_ELSE, conditionals.cond_branch);
    }
    if (conditionals.cond_line != 0) {
      put_string(msg::AT_LINE);
      put_integer(conditionals.cond_line);
    }
    put_string(msg::WAS_INCOMPLETE);
    pop_condition();
  }
  // The hint is for users who saw less on the terminal than the transcript holds. The target is
  // narrowed to the terminal meanwhile, since pointing to the transcript from inside it would be
  // useless.
  if (run_history != HISTORY_CLEAN &&
      (run_history == HISTORY_WARNING || interaction_mode < INTERACT_STOP) &&
      printer.output_target == OUT_BOTH) {
    printer.output_target = OUT_TERMINAL;
    put_string_fresh(msg::SEE_TRANSCRIPT);
    end_line();
    printer.output_target = OUT_BOTH;
  }
  // Input levels, loops and conditions have all been unwound by now, so a base is dumped with none
  // of them open.
  if (stop_code == STOP_DUMP) {
    if (runtime::is_initializing)
      dump_base();
    else
      put_string_fresh(msg::DUMP_ONLY_INITIALIZING);
  }
}

void shut_down() {
  // The metric and raster files are finished first, once, whatever ended the run.
  finish_metrics();
  // The statistics go into the transcript, so they must precede its closing. String counts and
  // limits are both taken relative to the initial values, leaving out what was there before the
  // job. The + 1L turns a highest index into a count: a high_top of 262140 means 262141 words.
  if (internal(INT_TRACE_STATS) > 0 && transcript.transcript_open) {
    runtime::write_memory_usage(
        transcript_file,
        {"VORALINE", string_pool.string_count - string_pool.initial_string_count,
         STRING_LIMIT - string_pool.initial_string_count,
         string_pool.pool_used - string_pool.initial_pool_used,
         POOL_CAPACITY - string_pool.initial_pool_used, memory_words_in_use(),
         memory.allocator.high_top + 1L, {symbols.symbol_count, " symbolic tokens out of ", HASH_SIZE},
         std::nullopt, std::nullopt,
         {{input_stack.max_level_count, INPUT_STACK_SIZE, 'i'}, {internals.internal_count, MAX_INTERNALS, 'n'},
          {digitizing.round_high_water, ROUNDING_TABLE_SIZE, 'r'}, {input_stack.max_param_count, PARAM_STACK_SIZE, 'p'},
          {runtime::max_buffer_used + 1L, INPUT_BUFFER_SIZE, 'b'}}});
  }
  if (transcript.transcript_open) {
    std::putc('\n', transcript_file);
    const bool finished = runtime::close_output(transcript_file, string_text(transcript.transcript_name).c_str());
    // A transcript that could not be written completely makes even an otherwise clean run exit
    // with status 1.
    if (!finished) run_history = HISTORY_FATAL;
    transcript_file = nullptr;
    transcript.transcript_open = false;
    // Takes the log part off the target, so that later printing no longer goes to the closed file;
    // output to both becomes terminal only.
    printer.output_target =
        printer.output_target >= OUT_LOG ? printer.output_target - OUT_LOG : printer.output_target;
    if (printer.output_target == OUT_TERMINAL && finished) {
      put_string_fresh(msg::TRANSCRIPT_WRITTEN);
      put_string_printable(transcript.transcript_name);
      put_char('.');
    }
  }
  end_line();
  flush_terminal();
  // The editor comes last, after the transcript and the input files are closed. A batch run has no
  // user to serve, so it skips this.
  if (errors.edit_request_start != 0 && interaction_mode != INTERACT_BATCH) {
    close_input_files();
    runtime::call_editor(string_pool.pool_chars, errors.edit_request_start,
                         errors.edit_request_length, errors.edit_request_line);
  }
}

void final_exit() {
  std::fflush(stdout);
  main_state.ready_marker = 0;
  // Clean runs and runs with warnings only give status 0; anything worse gives 1.
  std::exit(run_history > HISTORY_WARNING ? 1 : 0);
}

void main_body() {
  // Pessimistic until start-up is complete: each early final_exit below then reports status 1
  // without setting anything itself.
  run_history = HISTORY_FATAL;
  pathsearch::init_search_paths(pathsearch::VL_KIND_BITS);
  if (main_state.ready_marker != READY) {
    if (runtime::default_dump_name_length > FILE_NAME_LIMIT) {
      // Printed with printf because the engine's own printer has not been initialized yet.
      std::printf("%s%s%ld\n", "Ouch---my internal constants have been clobbered!", "---case ",
                  static_cast<long>(CONSTANTS_CHECK_CASE));
      final_exit();
    }
    initialize_tables();
    if (runtime::is_initializing) {
      if (!load_pool()) final_exit();
      init_frozen_symbols();
      enter_builtins();
      // Marks where the built-in strings end; shut_down subtracts these values to count only what
      // the job added.
      string_pool.initial_string_count = string_pool.max_string_count = string_pool.string_count;
      string_pool.initial_pool_used = string_pool.max_pool_used = string_pool.pool_used;
      transcript.base_identification = msg::INITIALIZING_BANNER;
      main_state.base_in_memory = true;
      fix_date_and_time();
    }
    main_state.ready_marker = READY;
  }
  printer.output_target = OUT_TERMINAL;
  printer.chars_printed = 0;
  terminal_column = 0;
  log_column = 0;
  put_text("This is VORALINE, Version 2.71");
  put_text(runtime::build_tag());
  if (transcript.base_identification > 0) put_string(transcript.base_identification);
  end_line();
  flush_terminal();

  reset_job();
  runtime::buffer_first = 0;
  if (!runtime::get_first_line()) final_exit();
  // A base is read when nothing is in place yet, or when the first line asks for one with a
  // leading '&', even over built-ins already entered.
  if (!main_state.base_in_memory || runtime::input_buffer[runtime::first_line_start] == '&') {
    // The built-ins entered earlier are wiped first, so the base is loaded into fresh tables. This
    // also clears base_in_memory until the load has succeeded.
    if (main_state.base_in_memory) initialize_tables();
    std::FILE* base = find_base_file();
    if (base == nullptr) final_exit();
    const bool loaded = load_base(base);
    std::fclose(base);
    if (!loaded) final_exit();
    main_state.base_in_memory = true;
    // Skips blanks so that the backslash test below sees the first real character; the bound stops
    // the scan on a line with nothing more.
    while (runtime::first_line_start < runtime::buffer_last &&
           runtime::input_buffer[runtime::first_line_start] == ' ')
      ++runtime::first_line_start;
  }
  // The first line is read as the terminal's; its end acts as a comment sign.
  transcript.first_line_limit = runtime::buffer_last;
  begin_first_line(runtime::first_line_start, transcript.first_line_limit);
  fix_date_and_time();
  // Only the time is scaled back to whole minutes; the day keeps its 16-bit shift. Minute 630 of
  // day 15 gives 630 + 15 * 65536 = 983670, so different minutes or days give different seeds.
  seed_randoms(internal(INT_TIME) / FIXED_ONE + internal(INT_DAY));
  printer.output_target = interaction_mode == INTERACT_BATCH ? OUT_NONE : OUT_TERMINAL;
  // A first line that does not begin with a backslash names the first source file.
  if (runtime::first_line_start < transcript.first_line_limit &&
      runtime::input_buffer[runtime::first_line_start] != '\\')
    open_source_file();
  run_history = HISTORY_CLEAN;
  // Put back after the source file is opened, so the start symbol is read ahead of the file's
  // text. The remainder drops OUTER_FLAG from the command code, leaving the plain command.
  if (main_state.start_symbol > 0) {
    tokenizer.token_sym = main_state.start_symbol;
    tokenizer.token_cmd = command_code(main_state.start_symbol) % OUTER_FLAG;
    tokenizer.token_mod = meaning(main_state.start_symbol);
    back_token();
  }
  run_statements();
  finish_job(statements.stop_code);
  shut_down();
  final_exit();
}

}  // namespace vl
