// Stand-in bodies while the input stack is being written: only the first line exists.
#include "fontengine/input_stack.h"

#include "fontengine/errors.h"

namespace vl {

InputStackState input_stack;

void init_input_stack() { input_stack = InputStackState{}; }
void push_token_list(Pointer, int) {}
void push_macro_level(Pointer, Pointer, int32_t, int32_t) {}
void pop_token_list() {}
void pop_finished_lists() {}
void push_file_level() {}
void pop_file_level() {}
void back_token() {}
void back_list(Pointer) {}
void push_back_and_report() { report_error(); }
void insert_and_report() { report_error(); }
void display_context() {}
void clear_finished_terminal_levels() {}
int32_t current_line_number() { return 0; }
bool edit_location(int32_t&, int32_t&, int32_t&) { return false; }
void delete_tokens(int) {}
void begin_inserted_line(int32_t, int32_t) {}
void put_get_error() { report_error(); }
void close_input_files() {}
void show_runaway() {}
void reserve_params(int) {}

}  // namespace vl
