// The expansion layer between the tokenizer and the parser: macro calls, conditionals, loops
// and their exits, the input command, string rescanning, expand-after and the do-nothing
// command are carried out here, so that the parser sees only unexpandable tokens.
#pragma once
#include <cstdint>

#include "fontengine/memory.h"

namespace vl {

// As next_token, but every expandable command (codes below VCMD_MIN_COMMAND) is carried out
// first; the current expression is kept in a capsule around the expansion.
void next_expanded_token();

// One expansion step for the current (expandable) token.
void expand_one();

// Reads a raw token that must be a symbol a user may redefine (1..SYM_INACCESSIBLE); else the
// missing-symbol error and the inaccessible symbol is read instead.
void read_symbol();

// After a delimited construct: the current token must be the right delimiter `right` that
// closes left delimiter `left`; else the matching error, with the token pushed back.
void check_delimiter(int32_t left, int32_t right);

}  // namespace vl
