// The current expression and the handling of values: stashing the current expression into a
// capsule and back, copying values, dropping them, printing them, and the error helpers that
// always leave a value of the expected type so that parsing can go on.
//
// For the types whose value is the datum itself (no value, logical, text, known number, nib,
// pending nib, curve, image, token list) `expr_value` is that datum; a text holds one reference
// of its string. For the unknown types, pairs, transforms and the unknown numerics it points
// to a value node: a capsule, or a variable's own node for an independent variable.
#pragma once
#include <cstdint>

#include "fontengine/memory.h"
#include "fontengine/string_pool.h"

namespace vl {

struct ExpressionsState {
  int expr_type = 0;         // the type of the current expression (TYPE_...; 0 before any)
  int32_t expr_value = 0;    // its value or the node that holds it
};
extern ExpressionsState expressions;

void init_expressions();

// Whether a type's value lives in a value node (otherwise it is the datum itself).
bool type_has_node(int t);

// Sets the current expression to type t and value v, without releasing the old one.
inline void set_expression(int t, int32_t v) {
  expressions.expr_type = t;
  expressions.expr_value = v;
}

// A new capsule (a value node of name kind NAME_CAPSULE) of type t; pairs and transforms get
// their parts, all independent.
Pointer new_capsule(int t);

// The current expression as a node (its own node for the node-valued types, else a new
// capsule), its link NO_LIST; the current expression is then no value.
Pointer save_expression();
// The inverse: the current expression becomes the value of p; a capsule is freed.
void restore_expression(Pointer p);
// Releases the current expression's resources and makes it the known number v.
void drop_expression(int32_t v);
// Makes the current expression a copy of the value of node p (a variable or a capsule): texts
// and nibs gain a reference, curves and images are copied, numerics become dependency lists,
// unknowns of the other types join the ring of their equals.
void copy_value(Pointer p);
// A copy of capsule p for a stored token list, so that no capsule is ever linked twice.
Pointer copy_capsule(Pointer p);
// Puts the current expression into value node p (a part of a pair or transform, or a capsule
// of a numeric type); the current expression is then no value.
void stash_into(Pointer p);

// Whether node p holds a pair whose two parts are known numbers.
bool is_known_pair_node(Pointer p);
// The coordinates of the current expression, which should be a known pair; otherwise the
// error for undefined coordinates and (0, 0). The current expression is dropped.
void take_known_pair(int32_t& x, int32_t& y);
// A pair current expression becomes a one-knot curve at that point.
void pair_to_path();

// Printing: value node p (null: the current expression) at the given verbosity.
void display_value(Pointer p, int verbosity);
// A new line with the shown-value prefix, the value of p (null: the current expression) and,
// when s is not 0, the error prefix and s.
void show_value_error(Pointer p, StrNumber s);
// Prints the value of capsule p as a token list shows it.
void print_capsule_value(Pointer p);

// Error helpers. Each reports the error whose head and help are already set.
// Reports, then drops the current expression for the known number v.
void report_and_drop(int32_t v);
// Pushes the current token back, reports, and reads the next expanded token.
void push_back_report_read();
// The same, then drops the current expression for the known number v.
void push_back_report_drop(int32_t v);
// Starts the error for a name that no longer names a variable (its first symbol was given
// another meaning): the head, the name (token list t) and the help; the caller reports it.
void report_obliterated(Pointer t);

}  // namespace vl
