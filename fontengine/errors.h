// Errors and interaction: the one error routine with its dialogue, the fatal stops, interrupts
// and the reading of lines typed at a prompt.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "fontengine/arithmetic.h"
#include "fontengine/string_pool.h"
#include "runtime/error_routine.h"

namespace vl {

using namespace runtime::error_routine;

// The font engine's part of the error state (the dialogue's own is the runtime's).
struct ErrorsState {
  StrNumber error_help_text = 0;  // the user's own help, shown when error_help_pending
  // The editor request of the "E" answer: pool position and length of the name, and the line.
  int32_t edit_request_start = 0;
  int32_t edit_request_length = 0;
  int32_t edit_request_line = 0;
};
extern ErrorsState errors;

// Error state at start-up; installs the engine as the error routine's host.
void init_errors();

void report_missing(StrNumber s);
void report_arith_overflow();
// Reports a domain error of the arithmetic (the routine gives 0 and the run goes on).
void report_domain_error(ArithError kind, int32_t first, int32_t second);
void reset_output_target();
void read_terminal_line();

}  // namespace vl
