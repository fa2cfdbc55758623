// Shared set-up of the font engine's unit tests: an initialized engine with its pool, and a
// terminal whose output the test can read back.
#pragma once
#include <cstdio>
#include <string>

#include "fontengine/errors.h"
#include "fontengine/input_stack.h"
#include "fontengine/main_body.h"
#include "fontengine/memory.h"
#include "fontengine/print.h"
#include "fontengine/string_pool.h"
#include "fontengine/symbols.h"
#include "fontengine/tokenizer.h"
#include "fontengine/vocabulary.h"
#include "fontengine/engine_traits.h"
#include "runtime/line_input.h"
#include "runtime/process_entry.h"

namespace vl::testing {

// The engine as the initializing variant leaves it before reading its first line, with the
// terminal going to a scratch file and interaction in scroll mode (errors do not stop).
inline void start_engine() {
  static char name[] = "inivl";
  static char* argv[] = {name, nullptr};
  runtime::record_process(TRAITS, 1, argv);
  initialize_tables();
  if (!load_pool()) std::abort();
  init_frozen_symbols();
  enter_builtins();
  string_pool.initial_string_count = string_pool.max_string_count = string_pool.string_count;
  string_pool.initial_pool_used = string_pool.max_pool_used = string_pool.pool_used;
  main_state.base_in_memory = true;
  if (runtime::terminal_out != stdout) std::fclose(runtime::terminal_out);
  runtime::terminal_out = std::tmpfile();
  printer.output_target = OUT_TERMINAL;
  terminal_column = log_column = 0;
  printer.chars_printed = 0;
  interaction_mode = INTERACT_SCROLL;
  run_history = HISTORY_CLEAN;
  // The input is a first line of statement ends, the first of them current, so that an
  // error that reads on finds a token.
  const char line[] = "; ; ; ; ; ; ; ; ; ; ; ; ; ; ; ; ; ; ; ; ; ; ; ; ; ; ; ; ; ; ; ;";
  for (int32_t k = 0; line[k] != 0; ++k) runtime::input_buffer[k] = static_cast<uint8_t>(line[k]);
  begin_first_line(0, static_cast<int32_t>(sizeof line - 1));
  next_token();
}

// Everything written to the terminal since the last call.
inline std::string terminal_text() {
  std::FILE* f = runtime::terminal_out;
  std::fflush(f);
  long end = std::ftell(f);
  std::string text(static_cast<size_t>(end), '\0');
  std::rewind(f);
  size_t got = std::fread(text.data(), 1, text.size(), f);
  text.resize(got);
  std::fclose(f);
  runtime::terminal_out = std::tmpfile();
  return text;
}

// What printing `print` puts on the terminal.
template <typename F>
std::string printed(F print) {
  terminal_text();
  printer.output_target = OUT_TERMINAL;
  terminal_column = 0;
  print();
  return terminal_text();
}

}  // namespace vl::testing
