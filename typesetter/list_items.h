// The list items other than characters and spaces: glue, kerns, boxes of every kind with
// their contexts (shift, register, ship, leaders), rules, unpacking, insertions and vertical
// adjustments, marks, penalties, removals, italic corrections, discretionaries and accents.
#pragma once
#include <cstdint>

#include "typesetter/memory.h"

namespace zav {

// Box contexts: below BOX_CONTEXT_REGISTER a shift for appending; register n locally at
// BOX_CONTEXT_REGISTER + n, globally at + 256 + n; then shipping and the three leader kinds.
constexpr int32_t BOX_CONTEXT_REGISTER = int32_t{1} << 30;
constexpr int32_t BOX_CONTEXT_GLOBAL = BOX_CONTEXT_REGISTER + 256;
constexpr int32_t BOX_CONTEXT_SHIP = BOX_CONTEXT_REGISTER + 512;
constexpr int32_t BOX_CONTEXT_LEADERS = BOX_CONTEXT_REGISTER + 513;  // + 0, 1, 2: aligned,
                                                                      // centered, expanded
// Box kinds of close_box.
constexpr int CLOSE_BOX_PLAIN = 0;
constexpr int CLOSE_BOX_TOP_ALIGNED = 4;

// Glue (by the current modifier) and kerns.
void append_glue();
void append_kern();
// The box-making command with a context.
void start_box(int32_t context);
// Reads a box-making command (or for leaders a rule) and starts it.
void read_box_operand(int32_t context);
// Delivers box b (null: none) as the context says.
void finish_box(int32_t context, Pointer b);
// Ends the group of a box built from a list.
void close_box(int kind);
// The size clause of a box (exact size or extra), saved with a new group of kind `group`,
// and the left brace.
void read_box_spec(int group);
// A rule of the current command appended (vertical rule: space factor 1000; horizontal rule:
// the previous depth ignored).
void append_rule();
// Unpacking a box register into the current list.
void unpack_box();
// Begins an insertion (or, for the adjustment command, an adjustment).
void begin_insertion();
// The end of an insertion or adjustment group.
void finish_insertion();
void make_mark();
void append_penalty();
// Removes the last item when it is of the current modifier's kind.
void delete_last();
void italic_correction();
// The discretionary commands, and the step at each closing brace of a discretionary group.
void append_discretionary();
void build_discretionary();
// The accent command of horizontal mode.
void make_accent();

}  // namespace zav
