// The operations of expressions: nullary, unary and binary operations on numbers, logicals,
// texts, pairs, transforms and curves, carried out on the current expression. Operations that
// are linear in an unknown operand work on its dependency list.
#pragma once
#include <cstdint>

#include "fontengine/arithmetic.h"
#include "fontengine/memory.h"

namespace vl {

// The transformation registers: a point (x, y) maps to
// (tr_x + tr_xx*x + tr_xy*y, tr_y + tr_yx*x + tr_yy*y), each product a Fixed16 product.
struct OperationsState {
  Fixed16 tr_x = 0;    // the shift
  Fixed16 tr_y = 0;
  Fixed16 tr_xx = 0;   // the linear part
  Fixed16 tr_xy = 0;
  Fixed16 tr_yx = 0;
  Fixed16 tr_yy = 0;
};
extern OperationsState operations;

void init_operations();

// The current expression becomes the result of the nullary operation `code`.
void apply_nullary(int code);
// The current expression is the operand and becomes the result.
void apply_unary(int code);
// `left` (a stashed value node, recycled and freed here) is the left operand, the current
// expression the right one; the result is the current expression.
void apply_binary(Pointer left, int code);
// Turns a pending-nib current expression into a nib.
void make_pending_pen();

// Reports a pending arithmetic overflow (after an operation, before the next primary).
void check_arith_overflow();

}  // namespace vl
