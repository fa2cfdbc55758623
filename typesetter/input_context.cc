// Stands in for the input stack until it exists.
#include "typesetter/input_context.h"

#include "runtime/line_input.h"
#include "typesetter/errors.h"
#include "typesetter/pool_strings.h"

namespace zav {

// Every function below works on this one object or on the runtime buffer position, so a
// put_back_token in one caller is seen by all others.
InputContextState input_context;

void init_input_context() {
  input_context.line = 0;
  input_context.put_back_count = 0;
}

int32_t current_input_line() { return input_context.line; }

void put_back_token(int32_t t) {
  // Checked before the store because the last valid index is INPUT_STACK_SIZE - 1.
  if (input_context.put_back_count == INPUT_STACK_SIZE)
    stop_capacity(msg::CAP_INPUT_STACK, INPUT_STACK_SIZE);
  input_context.put_back[input_context.put_back_count++] = t;
}

void show_runaway() {}

void show_context() {}
void clear_finished_terminal_levels() {}
int current_file_level() { return 0; }
StrNumber file_level_name() { return 0; }
int32_t file_level_line() { return 0; }
void delete_tokens(int) {}
// The start position is ignored: no level is made, and only the first free buffer position moves.
void begin_inserted_line(int32_t, int32_t end) { runtime::buffer_first = end; }
void show_error_help() {}
void close_input_files() {}

}  // namespace zav
