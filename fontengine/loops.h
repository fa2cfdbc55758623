// Loops: the loop stack, the values a loop runs over (lists, suffixes, progressions), each
// round of the body, and leaving a loop.
#pragma once
#include <cstdint>

#include "fontengine/memory.h"

namespace vl {

// A loop node: the stored body (info of the first word), the next outer loop (its link), the
// kind (0: a list of values, 1: endless, else a progression node; info of the second word)
// and the values still to come (its link: one-word cells whose info is a capsule or a suffix
// list). A progression node holds the current value, the step and the final value.
constexpr int32_t LOOP_NODE_SIZE = 2;
constexpr int32_t PROGRESSION_NODE_SIZE = 4;
constexpr Pointer LOOP_KIND_LIST = 0;
constexpr Pointer LOOP_KIND_FOREVER = 1;

struct LoopsState {
  Pointer loop_top = NULL_POINTER;  // the innermost active loop
};
extern LoopsState loops;

void init_loops();

// The loop starting at the current VCMD_LOOP token (modifier LOOP_EXPRESSIONS, LOOP_SUFFIXES
// or LOOP_FOREVER).
void start_loop();
// Starts the next round of the innermost loop, or ends it when its values are used up.
void next_loop_round();
// Ends the innermost loop: its values and its body are released and its node unlinked.
void end_loop();
// Leaves the innermost loop at once (the exit test held): input levels are popped up to and
// including its body's level.
void exit_loop();

// Field access of loop nodes.
inline Pointer loop_body(Pointer p) { return info(p); }
inline Pointer loop_kind(Pointer p) { return info(p + 1); }
inline Pointer loop_values(Pointer p) { return link(p + 1); }

}  // namespace vl
