// Errors and interaction. The error routine, its dialogue, the fatal stops and interrupts are
// the shared runtime's; this layer gives it the typesetter's printing, input and texts.
#pragma once
#include <cstdint>

#include "runtime/error_routine.h"
#include "typesetter/string_pool.h"

namespace zav {

using namespace runtime::error_routine;

struct ErrorsState {
  bool box_assign_ok = true;  // false while assignments run for accents and alignments
};
extern ErrorsState errors;

// Connects the shared error routine to the typesetter and starts its counts afresh.
void init_errors();

void report_int_error(int32_t n);   // " (n)" after the message, then the error routine
void reset_output_target();
void read_terminal_line();

}  // namespace zav
