#include "fontengine/operations.h"

namespace vl {

OperationsState operations;

void init_operations() { operations = OperationsState{}; }

// Stand-ins while the operations are being written.
void apply_nullary(int) {}
void apply_unary(int) {}
void apply_binary(Pointer, int) {}
void make_pending_pen() {}
void check_arith_overflow() {}

}  // namespace vl
