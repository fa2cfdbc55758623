// Expansion: macros called with their arguments matched against the input, the expandable
// built-in commands (expand-ahead, no-expansion, name building, file input and end, mark
// queries) and the conditionals with their stack.
#pragma once
#include <cstdint>

#include "typesetter/memory.h"
#include "typesetter/sizes.h"

namespace zav {

// `branch_limit`: the largest conditional-end modifier acceptable now (LIMIT_END, LIMIT_ELSE
// and LIMIT_OR of commands.h are the others).
constexpr int LIMIT_NONE = 0;
constexpr int LIMIT_EVALUATING = 1;

// Node of the condition stack: word 0 type = the enclosing branch limit, subtype = the
// enclosing condition, link = next node; word 1 int = the enclosing condition's line.
constexpr int32_t CONDITION_NODE_SIZE = 2;

struct ExpansionState {
  Pointer macro_args[MACRO_PARAM_STACK_SIZE + 1] = {};  // argument lists of the macro bodies
  int macro_args_top = 0;      // arguments in use
  int macro_args_max = 0;      // the most ever in use
  int long_kind = 0;           // CMD_MACRO or CMD_LONG_MACRO while matching; CMD_OUTER_MACRO
                               // once the outer check has reported a runaway argument
  Pointer condition_top = 0;   // innermost open conditional's node, NULL when none
  int branch_limit = LIMIT_NONE;   // LIMIT_... of the innermost conditional
  int current_condition = 0;   // modifier of the innermost conditional
  int32_t condition_line = 0;  // the line it began on; 0 = none
  int32_t skip_start_line = 0; // where the last skipping began
  Pointer current_marks[5] = {};  // mark texts by MARK_TOP..MARK_SPLIT_BOTTOM (set by the page
                                  // builder)
  int expansion_depth = 0;     // nesting of expand_token, bounded like the input stack
};
extern ExpansionState expansion;

// No arguments, no open conditionals, no marks.
void init_expansion();

// Expands the current token (token_command above CMD_MAX_COMMAND).
void expand_token();
// Reads tokens, expanding every expandable one, up to an unexpandable token; sets token_value.
// A template end gives the frozen cell-end token instead.
void next_expanded_token();
// Expands the current token if it is expandable and reads on until a token is not.
void expand_current();

void call_macro();
// Puts back the current token and, before it, the frozen do-nothing token as inserted text.
void insert_no_op();

// Conditionals.
void skip_conditional_text();
void set_branch_limit(int limit, Pointer own_node);
void evaluate_conditional();
// Pops the innermost conditional.
void pop_condition();

}  // namespace zav
