// Main control: the loop that takes one expanded token at a time and performs it in the current
// mode. Assignments and the utility commands are carried out in every mode; the commands that
// build lists are performed by list_building.h first (which hands math mode to math_mode.h and
// tables to alignment.h).
#pragma once
#include <cstdint>

namespace zav {

// Runs until the end-job command finds nothing left to do.
void run_main_loop();

// "You can't use ... in ... mode" for the current command.
void reject_in_mode();
// True in the outer modes; otherwise reject_in_mode and false.
bool require_outer_mode();
// Puts the current token back behind a missing math shift, which is inserted.
void missing_math_shift();
// The repair for a group-closing command that does not match the open group.
void repair_group();
// A closing brace: the end of the current group.
void on_right_brace();
// The error for a command whose list building is still to come; its arguments are left to be
// read as ordinary input.
void report_not_available(int cmd, int32_t modifier);
// Resets looseness, hanging indentation and the paragraph shape (locally), each only when it is
// not already so.
void reset_paragraph_shape();

}  // namespace zav
