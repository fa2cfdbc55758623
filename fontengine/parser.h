// The expression parser: the four precedence levels (primary, secondary, tertiary,
// expression), binary operators defined as macros, variables with their suffixes, numeric
// fractions, mediation, blocks, pairs and the construction of curves with directions,
// tightnesses and handles. It reads through the expansion layer and leaves its result in the
// current expression, applying the operations as it goes.
#pragma once
#include <cstdint>

namespace vl {

// Nesting of primaries, blocks, conditions, expand-ahead chains and macro calls inside
// arguments is counted; beyond this depth the run stops with a capacity error instead of
// exhausting the native stack.
constexpr int32_t MAX_NESTING_DEPTH = 1000;

struct ParserState {
  // The command after which a variable is returned as its name (a token list) instead of
  // its value: VCMD_ASSIGN for statements and right sides, VCMD_ADD_KIND for paint,
  // VCMD_IN_WINDOW for window_show, VCMD_CULL_OP for prune, VCMD_SEMICOLON for emit, 0
  // otherwise. The statement layer sets it; each expression copies it on entry and clears it.
  int want_name_cmd = 0;
  int32_t nesting_depth = 0;  // open primaries, blocks, conditions and expansions
};
extern ParserState parser;

void init_parser();

// Each level starts with the current token already read (a command from VCMD_TYPE_NAME to
// VCMD_PLUS_MINUS must begin it, else the bad-start recovery runs) and leaves the first token
// after what it read current; the value is the current expression.
void parse_primary();
void parse_secondary();
void parse_tertiary();
void parse_expression();

// Reads subscripts and symbolic suffixes, starting at the current token, into a token list:
// the current expression becomes that list (TYPE_TOKEN_LIST).
void parse_suffix();

// Reads an expanded token and an expression; a value that is not logical is an error and
// becomes false.
void parse_boolean();

// The nesting counter: every recursive construct enters before it recurses and leaves after.
// Entering beyond MAX_NESTING_DEPTH is the capacity stop.
void enter_nesting();
inline void leave_nesting() { --parser.nesting_depth; }

// Enters on construction and leaves on destruction.
class NestingGuard {
 public:
  NestingGuard() { enter_nesting(); }
  ~NestingGuard() { leave_nesting(); }
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;
};

}  // namespace vl
