#include "fontengine/expressions.h"

#include "fontengine/print.h"

namespace vl {

ExpressionsState expressions;

void init_expressions() { expressions = ExpressionsState{}; }

// Stand-ins while the value layer is being written.
bool type_has_node(int) { return false; }
Pointer new_capsule(int) { return NULL_POINTER; }
Pointer save_expression() { return NULL_POINTER; }
void restore_expression(Pointer) {}
void drop_expression(int32_t) {}
void copy_value(Pointer) {}
Pointer copy_capsule(Pointer p) { return p; }
void stash_into(Pointer) {}
bool is_known_pair_node(Pointer) { return false; }
void take_known_pair(int32_t& x, int32_t& y) { x = y = 0; }
void pair_to_path() {}
void display_value(Pointer, int) {}
void show_value_error(Pointer, StrNumber) {}
void print_capsule_value(Pointer p) { put_type_name(type(p)); }
void report_and_drop(int32_t) {}
void push_back_report_read() {}
void push_back_report_drop(int32_t) {}
void report_obliterated(Pointer) {}

}  // namespace vl
