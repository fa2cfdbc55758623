#include "fontengine/statements.h"

#include <cassert>

namespace vl {

StatementsState statements;

void init_statements() { statements = StatementsState{}; }

// Stand-ins until the tokenizer and the value layer they read through exist.
void run_statements() { assert(false && "the statement loop needs the tokenizer"); }
void run_statement() { assert(false && "the statement loop needs the tokenizer"); }
void declare_type() {}
void set_random_seed() {}
void set_protection() {}
void declare_delimiters() {}
void save_symbols() {}
void interim_statement() {}
void let_statement() {}
void new_internals() {}
void show_statement() {}
void add_to_statement() {}
void ship_statement() {}
void display_statement() {}
void open_window_statement() {}
void cull_statement() {}
void message_statement() {}
void every_job_statement() {}
void mode_statement() {}
Pointer find_picture_variable(Pointer) { return NULL_POINTER; }
bool read_with_option(int) { return false; }
bool read_pair_after(int, int32_t&, int32_t&) { return false; }

}  // namespace vl
