// Equations and assignments: equating two numerics through their dependency lists, equating
// values of the other types through rings of unknowns that must be equal, and the equation
// and assignment steps of a statement.
//
// Unknown logicals, texts, nibs, curves and images that have been equated form a ring through
// their `value` fields; a value of null is a ring of one.
#pragma once
#include <cstdint>

#include "fontengine/memory.h"

namespace vl {

// Rings of unknowns of the non-numeric types.
// A new capsule of x's type, put after x in x's ring; returns it.
Pointer ring_add_capsule(Pointer x);
// Every member of x's ring becomes known with value v (x itself only when include_x; else
// x's node is left for the caller, out of the ring).
void ring_set_known(int32_t v, Pointer x, bool include_x);
// Equates the unknowns x and y of one type: their rings are joined, or it is a redundant
// equation when they already are one ring.
void ring_join(Pointer x, Pointer y);
// Takes x out of its ring.
void ring_remove(Pointer x);
// Whether x and y are in the same ring.
bool same_ring(Pointer x, Pointer y);

// left = right for numeric value nodes; right null stands for the current expression.
void equate_numeric(Pointer left, Pointer right);
// left = the current expression, for values of any type; left is recycled and freed.
void equate_values(Pointer left);

// With the current token the equals sign (or the assignment sign) after the left side, which
// is the current expression: reads the right side (chains are evaluated from the right) and
// equates or assigns. The right side's value is left in the current expression.
void equation_step();
void assignment_step();

}  // namespace vl
