// Variables: turning a name into the node that holds its value, with the structure of
// subscripts and attributes created on demand, and the release of such structures.
#pragma once
#include <cstdint>

#include "fontengine/memory.h"
#include "fontengine/values.h"

namespace vl {

struct VariablesState {
  int32_t serial_counter = 0;  // the last serial number given to an independent variable
};
extern VariablesState variables;

void init_variables();

// The next serial number of an independent variable (a multiple of 64); a capacity stop
// when the numbers run out.
int32_t next_serial_number();

// Gives the pair or transform variable p (its type already set) a big node of new
// independent parts.
void make_big_node(Pointer p);
// A capsule holding the identity transform.
Pointer make_identity_transform();
// A root node for the tag symbol x.
Pointer make_root(int32_t x);
// Replaces p (a root, subscript or attribute node) by a structured node; returns it.
Pointer make_structured(Pointer p);

// The value node of the variable named by token list t (a symbol, then attribute symbols
// and numeric subscript tokens), made on demand; null when t names no variable.
Pointer locate_variable(Pointer t);

void print_name_of_variable(Pointer p);
bool is_interesting(Pointer p);
int unknown_type_of(Pointer p);

// Releases the value of p (strings, curves, big nodes, macros); p becomes undefined. Values
// of the kinds the dependency layer keeps go to `release_dependent_value`.
void release_value(Pointer p);
void release_below_variable(Pointer p);
// Releases what the suffix list t (attribute symbols and collective subscripts) names below
// variable p: with `discard_suffixes` the whole subtree, else only the values themselves.
void release_variable(Pointer p, Pointer t, bool discard_suffixes);

}  // namespace vl
