// Every routine here stands in until the input stack and the tokenizer exist: with no input
// level but the first line there is no context, no file, no token and no runaway text.
#include "fontengine/input_stack.h"

#include "fontengine/errors.h"

namespace vl {

void show_context() {}
void clear_finished_terminal_levels() {}
int32_t current_line_number() { return 0; }
bool edit_location(int32_t&, int32_t&, int32_t&) { return false; }
void delete_tokens(int) {}
void begin_inserted_line(int32_t, int32_t) {}
// With no token to back up or to read, only the report remains.
void put_get_error() { report_error(); }
void close_input_files() {}
void show_runaway() {}

}  // namespace vl
