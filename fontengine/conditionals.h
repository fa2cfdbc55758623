// Conditionals: the stack of open conditions, choosing a branch and skipping the others.
#pragma once
#include <cstdint>

#include "fontengine/memory.h"

namespace vl {

// The condition stack: one two-word node per open conditional, holding the enclosing one's
// state: the link to the outer node, the outer limit and branch (the info half, packed), and
// the outer line (the second word).
struct ConditionalsState {
  Pointer cond_top = NULL_POINTER;  // the innermost open conditional's node
  int cond_allowed = 0;   // the largest end-or-else modifier allowed next (0: outside)
  int cond_branch = 0;    // the modifier that opened the current branch (1: the condition)
  int32_t cond_line = 0;  // the line where the current conditional began
};
extern ConditionalsState conditionals;

void init_conditionals();

// The conditional starting at the current VCMD_IF token.
void begin_conditional();
// Skips text up to the next end-or-else word of this conditional (nested ones are passed);
// that word is current afterwards.
void skip_conditional_text();
// Acts on a current end-or-else word (checked against cond_allowed by the caller).
void handle_end_or_else();
// Pops the innermost condition node.
void pop_condition();

}  // namespace vl
