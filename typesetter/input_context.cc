#include "typesetter/input_context.h"

#include "runtime/line_input.h"

namespace zav {

void show_context() {}
void clear_finished_terminal_levels() {}
int current_file_level() { return 0; }
StrNumber file_level_name() { return 0; }
int32_t file_level_line() { return 0; }
void delete_tokens(int) {}
void begin_inserted_line(int32_t, int32_t end) { runtime::buffer_first = end; }
void show_error_help() {}
void close_input_files() {}

}  // namespace zav
