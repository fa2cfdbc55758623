// Showing token lists, meanings, the names of commands and the command being performed.
#pragma once
#include <cstdint>

#include "typesetter/memory.h"

namespace zav {

// Shows the tokens of list p (its first cell, no reference cell) up to about `limit`
// characters; reaching cell `mark` sets the context mark of the pseudo target.
void display_tokens(Pointer p, Pointer mark, int32_t limit);
// A list with a reference cell, limit 10000000.
void show_tokens(Pointer p);
// The name of a command with its modifier.
void put_command_name(int cmd, int32_t modifier);
// The file name of font f, and its size when that is not the design size.
void put_font_name(int f);
// The current token's meaning: command name, and for macros and mark queries ":" and the list.
void show_meaning();
// The command being performed, in braces (for command tracing).
void show_current_command();

}  // namespace zav
