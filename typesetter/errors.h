// Errors and interaction: the one error routine, its dialogue, the fatal stops and interrupts.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "typesetter/string_pool.h"

namespace zav {

constexpr int INTERACT_BATCH = 0;
constexpr int INTERACT_NONSTOP = 1;
constexpr int INTERACT_SCROLL = 2;
constexpr int INTERACT_STOP = 3;

constexpr int HISTORY_CLEAN = 0;
constexpr int HISTORY_WARNING = 1;
constexpr int HISTORY_ERROR = 2;
constexpr int HISTORY_FATAL = 3;

extern int interaction_mode;
extern int run_history;
extern int errors_in_row;
extern StrNumber help_lines[6];   // last line to show first
extern int help_count;
extern bool error_help_pending;
extern bool deletion_enabled;
extern bool box_assign_ok;
extern bool interrupt_enabled;

// Sets the help text, given in reading order (first line first).
void set_help(std::initializer_list<StrNumber> lines);

// "! " on a fresh line and the message.
void print_error_head(StrNumber message);

void report_error();
void report_int_error(int32_t n);
[[noreturn]] void stop_fatal(StrNumber help);
[[noreturn]] void stop_capacity(StrNumber resource, int32_t n);
[[noreturn]] void stop_internal(StrNumber where);
[[noreturn]] void abort_run();
void handle_interrupt();
void reset_output_target();
void read_terminal_line();

}  // namespace zav
