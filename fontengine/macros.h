// Macros: storing definitions (plain, attached to a variable, binary operators) with their
// parameters and delimiters, reading the arguments of a call, and showing a stored body.
#pragma once
#include <cstdint>

#include "fontengine/memory.h"

namespace vl {

// Macro kinds, the marker after a body's parameter tokens.
constexpr int MACRO_GENERAL = 0;    // no undelimited parameter
constexpr int MACRO_PRIMARY = 1;
constexpr int MACRO_SECONDARY = 2;
constexpr int MACRO_TERTIARY = 3;
constexpr int MACRO_EXPR = 4;
constexpr int MACRO_OF = 5;         // an expression, the word of, then a primary
constexpr int MACRO_SUFFIX = 6;
constexpr int MACRO_TEXT = 7;

// Reads the name of a declared variable: a symbol (whose old meaning is cleared unless it is
// a plain tag) and its suffixes, "[]" standing for a collective subscript; the result is its
// token list, and the symbol has a root.
Pointer read_declared_variable();

// A definition: modifier DEF_PLAIN or DEF_VARIABLE of the current VCMD_MACRO_DEF token.
void read_definition();
// A binary-operator definition: modifier 53, 44 or 49 of the current VCMD_MACRO_DEF token.
void read_operator_definition();

// Scans a body up to its terminator command (VCMD_MACRO_DEF or VCMD_LOOP, balanced), with
// the symbols of substitution list `substitutions` (two-word nodes: symbol in info, parameter
// reference in the value word, linked) replaced by their references; `tail` is linked after
// it; the suffix specials 1..suffix_count become suffix references. The body is accumulated
// after LOC_SCRATCH_HEAD2 and returned.
Pointer read_body(int terminator, Pointer substitutions, Pointer tail, int suffix_count);

// Calls the macro with body `body`: `suffix_args` is the list of arguments already supplied
// (one-word cells whose info is a capsule or a token list; null when none), `name` its symbol
// (0 for one attached to a variable, whose name is then the first argument's prefix).
void invoke_macro(Pointer body, Pointer suffix_args, int32_t name);

// Reads a text argument up to the right delimiter `right` of left delimiter `left` (0: up to
// the first statement end outside groups); the result is the current expression, a token list.
void read_text_argument(int32_t left, int32_t right);

// Shows stored body p as the meaning of a macro: its parameters, the marker of its kind and
// the replacement text, within `limit` characters; `mark` is the error context's read mark.
void show_macro_body(Pointer p, Pointer mark, int32_t limit);

// A new substitution entry for symbol `symbol` standing for parameter reference `reference`,
// put in front of list `rest`.
Pointer new_substitution(int32_t symbol, int32_t reference, Pointer rest);
void release_substitutions(Pointer p);

}  // namespace vl
