/*
 * Carries out the operators of expressions: those with no operand, one operand or two, plus the
 * late conversion of a cycle into a nib. The operand or right operand is the current expression in
 * the shared expressions state, a left operand comes in as value node p, and the result replaces
 * the current expression. Unknown numbers are kept as dependency lists, so sums, scalings and
 * mappings work on lists as well as on plain values. Mappings go through the shared operations
 * registers, which set_up_transform must fill before a path, pair, transform or picture is mapped.
 * Operands of the wrong type are reported and an expression is still left behind, so evaluation
 * can go on.
 */
#include "fontengine/operations.h"

#include <cassert>
#include <cstdlib>

#include "fontengine/commands.h"
#include "fontengine/dependencies.h"
#include "fontengine/digitizing.h"
#include "fontengine/edges.h"
#include "fontengine/elementary_functions.h"
#include "fontengine/equations.h"
#include "fontengine/errors.h"
#include "fontengine/expressions.h"
#include "fontengine/input_stack.h"
#include "fontengine/internals.h"
#include "fontengine/intersections.h"
#include "fontengine/paths.h"
#include "fontengine/pens.h"
#include "fontengine/print.h"
#include "fontengine/random_numbers.h"
#include "fontengine/string_pool.h"
#include "fontengine/strings/operations.h"
#include "fontengine/token_lists.h"
#include "fontengine/transcript.h"
#include "fontengine/values.h"
#include "fontengine/variables.h"
#include "runtime/line_input.h"

namespace vl {

// The mapping registers: set_up_transform writes them, and map_point, transform_big and
// transform_picture read them. A point (x, y) goes to (tr_x + x*tr_xx + y*tr_xy, tr_y + x*tr_yx +
// y*tr_yy).
OperationsState operations;

void init_operations() { operations = OperationsState{}; }

namespace {

constexpr Fixed16 FULL_CIRCLE = 360 * FIXED_ONE;

int32_t magnitude(int32_t v) { return v < 0 ? -v : v; }
bool tracing_above_two() { return internal(INT_TRACE_COMMANDS) > 2 * FIXED_ONE; }
int32_t big_size(int t) { return t == TYPE_PAIR ? PAIR_NODE_SIZE : TRANSFORM_NODE_SIZE; }
// Relies on the order of the type codes: known, the two dependent types and independent must lie
// in one unbroken range.
bool is_numeric_type(int t) { return t >= TYPE_KNOWN && t <= TYPE_INDEPENDENT; }
bool is_dependent_type(int t) { return t == TYPE_DEPENDENT || t == TYPE_FIXED_DEPENDENT; }

// --- Operations on value nodes that hold a number (a known value or a dependency list) ---

// The list of dependent node n, taken out of the ring; n is left known (0).
Pointer take_list(Pointer n) {
  const Pointer l = dep_list(n);
  unthread_dependent(n);
  set_type(n, TYPE_KNOWN);
  set_dep_list(n, NULL_POINTER);
  set_value(n, 0);
  return l;
}

// Node n (known, not in the ring) gets list l of type t, or the constant when l has none.
void give_list(Pointer n, Pointer l, int t) {
  // A list without a variable is down to its constant node. The number moves into n and that node
  // is freed, so a caller must not touch l after handing it over.
  if (dep_var(l) == NULL_POINTER) {
    set_type(n, TYPE_KNOWN);
    set_value(n, dep_coef(l));
    release_node(l, DEP_NODE_SIZE);
    return;
  }
  set_type(n, t);
  make_dependent(n, l);
}

// A dependent node whose list has no variable left becomes known.
void settle(Pointer n) {
  if (!is_dependent_type(type(n))) return;
  const Pointer l = dep_list(n);
  if (dep_var(l) == NULL_POINTER) {
    // The type is saved first because take_list marks n as known; give_list then finds no
    // variable, stores the constant and leaves n out of the ring.
    const int t = type(n);
    give_list(n, take_list(n), t);
  }
}

void add_to_constant(Pointer n, int32_t v) {
  if (type(n) == TYPE_KNOWN) {
    set_value(n, checked_add(value(n), v));
  } else {
    // The last node of a dependency list holds its constant term, so adding a number touches that
    // one coefficient and leaves the variables alone.
    const Pointer f = dep_final(dep_list(n));
    set_dep_coef(f, checked_add(dep_coef(f), v));
  }
}

// n := n * v for a Fixed16 v.
void node_times(Pointer n, Fixed16 v) {
  if (type(n) == TYPE_KNOWN) {
    set_value(n, mul_fixed(value(n), v));
    return;
  }
  // Both the old type s and the new type t are needed: dep_scale reads the coefficients in the
  // scale of s and writes them in the scale of t.
  const int s = type(n);
  int t = s;
  Pointer l = take_list(n);
  // Coefficients of a TYPE_DEPENDENT list must stay below COEF_LIMIT. If the largest one times v
  // would reach it, the list moves to TYPE_FIXED_DEPENDENT: with a largest coefficient of half the
  // limit and v = 2, the products are equal and the switch happens.
  if (t == TYPE_DEPENDENT && compare_products(dep_max_coef(l), magnitude(v), COEF_LIMIT, FIXED_ONE) >= 0)
    t = TYPE_FIXED_DEPENDENT;
  l = dep_scale(l, v, s, t, true);
  give_list(n, l, t);
}

// n := n / v for a nonzero Fixed16 v.
void node_over(Pointer n, Fixed16 v) {
  if (type(n) == TYPE_KNOWN) {
    set_value(n, div_to_fixed(value(n), v));
    return;
  }
  const int s = type(n);
  int t = s;
  Pointer l = take_list(n);
  // The same guard as in node_times with v on the other side: dividing by 0.5 doubles the
  // coefficients, so a largest one of half the limit already forces the coarser type.
  if (t == TYPE_DEPENDENT && compare_products(dep_max_coef(l), FIXED_ONE, COEF_LIMIT, magnitude(v)) >= 0)
    t = TYPE_FIXED_DEPENDENT;
  l = dep_divide(l, v, s, t);
  give_list(n, l, t);
}

// The current expression, an unknown number or a pair, with `apply` (node_times or node_over)
// done by the known number v to each of its numeric nodes.
void scale_expression(Fixed16 v, void (*apply)(Pointer, Fixed16)) {
  if (expressions.expr_type == TYPE_PAIR) {
    const Pointer q = value(expressions.expr_value);
    apply(big_node_part(q, NAME_X_PART), v);
    apply(big_node_part(q, NAME_Y_PART), v);
    return;
  }
  // A lone number has to sit in a value node before apply can rework it; save_expression makes
  // that node and restore_expression turns it back into the current expression.
  const Pointer q = save_expression();
  apply(q, v);
  restore_expression(q);
}

void node_negate(Pointer n) {
  if (type(n) == TYPE_KNOWN) {
    set_value(n, -value(n));
  } else {
    dep_negate(dep_list(n));
  }
}

// y := x + y (or x - y), for numeric nodes; x is left as it was.
void add_or_subtract(Pointer x, Pointer y, int c) {
  if (type(y) == TYPE_KNOWN) {
    // The sign is put on y and x is then added, since the result is x - y and not y - x: with x =
    // 5 and y = 3 the sum is 5 + (-3) = 2.
    const int32_t v = c == OP_MINUS ? -value(y) : value(y);
    if (type(x) == TYPE_KNOWN) {
      set_value(y, checked_add(value(x), v));
      return;
    }
    Pointer l = dep_copy(dep_list(x));
    // dep_copy leaves last_list_node at the end of the copy, which is the constant term. It must
    // be read at once, before another list operation moves it.
    const Pointer f = dependencies.last_list_node;
    set_dep_coef(f, checked_add(dep_coef(f), v));
    give_list(y, l, type(x));
    return;
  }
  int t = type(y);
  Pointer v = take_list(y);
  if (c == OP_MINUS) dep_negate(v);
  if (type(x) == TYPE_KNOWN) {
    const Pointer f = dep_final(v);
    set_dep_coef(f, checked_add(dep_coef(f), value(x)));
    give_list(y, v, t);
    return;
  }
  const int s = type(x);
  const Pointer r = dep_list(x);
  if (t == TYPE_DEPENDENT) {
    // Two TYPE_DEPENDENT lists may be added directly only if their largest coefficients together
    // stay within COEF_LIMIT, since the same variable may occur in both. The sum is formed in 64
    // bits so that the test itself can't wrap.
    if (s == TYPE_DEPENDENT &&
        int64_t{dep_max_coef(r)} + dep_max_coef(v) <= COEF_LIMIT) {
      give_list(y, dep_add(v, r, TYPE_DEPENDENT), TYPE_DEPENDENT);
      return;
    }
    // Dividing by FIXED_ONE leaves the quantity as it is and only rewrites the coefficients in the
    // scale of TYPE_FIXED_DEPENDENT.
    t = TYPE_FIXED_DEPENDENT;
    v = dep_divide(v, FIXED_ONE, TYPE_DEPENDENT, TYPE_FIXED_DEPENDENT);
  }
  if (s == TYPE_FIXED_DEPENDENT) {
    v = dep_add(v, r, TYPE_FIXED_DEPENDENT);
  } else {
    // Here v is already fixed-dependent while r isn't, so r is added with factor one and both
    // types are passed for the scales to be matched.
    v = dep_add_multiple(v, FIXED_ONE, r, TYPE_FIXED_DEPENDENT, TYPE_DEPENDENT);
  }
  give_list(y, v, t);
}

// n := t*n + u*q + delta, with known t, u, delta and q a numeric node.
void combine(Pointer n, Fixed16 t, Pointer q, Fixed16 u, Fixed16 delta) {
  // Scaling n comes first, because u*q and delta are added to the scaled value. When u is zero q
  // is never looked at, so an unknown q doesn't make n unknown.
  if (t != FIXED_ONE) node_times(n, t);
  if (u != 0) {
    if (type(q) == TYPE_KNOWN) {
      delta = checked_add(delta, mul_fixed(value(q), u));
    } else {
      if (type(n) == TYPE_KNOWN) {
        // A known n becomes a list holding only its constant, so that the multiple of q can be
        // added to it. The list may still lack a variable afterwards, which the settle call below
        // puts right.
        const Pointer l = dep_constant(value(n));
        set_type(n, TYPE_FIXED_DEPENDENT);
        make_dependent(n, l);
      } else if (type(n) == TYPE_DEPENDENT) {
        // The sum is formed in the TYPE_FIXED_DEPENDENT scale, so the list is taken out of the
        // ring, rescaled by one and threaded in again under its new type.
        const Pointer l = take_list(n);
        const Pointer m = dep_scale(l, FIXED_ONE, TYPE_DEPENDENT, TYPE_FIXED_DEPENDENT, true);
        set_type(n, TYPE_FIXED_DEPENDENT);
        make_dependent(n, m);
      }
      set_dep_list(n, dep_add_multiple(dep_list(n), u, dep_list(q), TYPE_FIXED_DEPENDENT, type(q)));
    }
  }
  add_to_constant(n, delta);
  // The variables may have cancelled: if n was a + 1 and -a was added, only the constant 1 is left
  // and n must become known again.
  settle(n);
  rescale_if_pending();
}

// --- Errors ---

void put_known_or_unknown_type(int t, Pointer v) {
  put_char('(');
  // Type codes below TYPE_DEPENDENT print their own names, known or not. Pairs are told apart by
  // whether both parts are known, and the remaining types share one text for unknown numbers.
  if (t < TYPE_DEPENDENT && t != TYPE_PAIR) {
    put_type_name(t);
  } else if (t == TYPE_PAIR) {
    if (is_known_pair_node(v)) {
      put_type_name(TYPE_PAIR);
    } else {
      put_string(msg::UNKNOWN_VECTOR);
    }
  } else {
    put_string(msg::UNKNOWN_NUMBER);
  }
  put_char(')');
}

// The operand node of the current expression for printing its type.
Pointer current_node() {
  return type_has_node(expressions.expr_type) ? expressions.expr_value : NULL_POINTER;
}

void bad_unary(int c) {
  show_value_error(NULL_POINTER, msg::NOT_IMPLEMENTED);
  put_operation_name(c);
  put_known_or_unknown_type(expressions.expr_type, current_node());
  set_help(help::BAD_UNARY);
  push_back_report_read();
}

void bad_binary(Pointer p, int c) {
  show_value_error(p, 0);
  show_value_error(NULL_POINTER, msg::NOT_IMPLEMENTED);
  // Operators from OP_SUBSTRING on are written in front with an "of" between the operands, so the
  // message reads operator, type, of, type; the others print type, operator, type. The two tests
  // must agree, or the name would appear twice or not at all.
  if (c >= OP_SUBSTRING) put_operation_name(c);
  put_known_or_unknown_type(type(p), p);
  if (c >= OP_SUBSTRING) {
    put_string(msg::OF_SEPARATOR);
  } else {
    put_operation_name(c);
  }
  put_known_or_unknown_type(expressions.expr_type, current_node());
  set_help(help::BAD_BINARY);
  push_back_report_read();
}

// Operations that need nibs, images or the raster geometry.
// One line typed at the terminal after an empty prompt, as a new string; nobody can type it
// below scroll mode, which is a fatal stop.
StrNumber read_terminal_string() {
  if (interaction_mode <= INTERACT_NONSTOP) stop_fatal(msg::READ_STRING_NONSTOP);
  clear_finished_terminal_levels();
  read_terminal_line();
  const int32_t first = runtime::buffer_first, last = runtime::buffer_last;
  reserve_pool(last - first);
  for (int32_t k = first; k < last; ++k) pool_append(runtime::input_buffer[k]);
  return close_string();
}

// Called on entry to and exit from the apply functions. The entry call reports a flag left by
// earlier arithmetic before the operator starts, so the exit call covers the operator's own work.
void report_overflow_if_any() {
  if (arithmetic.arith_overflow) report_arith_overflow();
}

// --- Values ---

void set_boolean(bool b) {
  drop_expression(0);
  set_expression(TYPE_BOOLEAN, b ? BOOLEAN_TRUE : BOOLEAN_FALSE);
}

// The current expression becomes the known pair (x, y).
void set_pair(Fixed16 x, Fixed16 y) {
  // The old expression is dropped before the new nodes are built, so callers must have read what
  // they need from it. The coordinates arrive by value and survive this.
  drop_expression(0);
  const Pointer c = new_value_node(VALUE_NODE_SIZE, TYPE_PAIR, NAME_CAPSULE);
  const Pointer q = alloc_node(PAIR_NODE_SIZE);
  for (int kind = NAME_X_PART; kind <= NAME_Y_PART; ++kind) {
    const Pointer part = big_node_part(q, kind);
    set_info(part, 0);
    set_type(part, TYPE_KNOWN);
    set_name_kind(part, kind);
    set_link(part + VALUE_WORD, NULL_POINTER);
  }
  set_value(big_node_part(q, NAME_X_PART), x);
  set_value(big_node_part(q, NAME_Y_PART), y);
  // The big node points back to its capsule and the capsule's value points to the big node.
  set_link(q, c);
  set_value(c, q);
  set_expression(TYPE_PAIR, c);
}

bool is_known(int t, Pointer v) {
  if (t == TYPE_TRANSFORM || t == TYPE_PAIR) {
    // A pair or transform is known only if each of its parts is; a single dependent part makes the
    // whole unknown.
    const Pointer q = value(v);
    for (int32_t k = 0; k < big_size(t); k += BIG_PART_SIZE)
      if (type(q + k) != TYPE_KNOWN) return false;
    return true;
  }
  return t == TYPE_NO_VALUE || t == TYPE_BOOLEAN || t == TYPE_STRING || t == TYPE_PEN ||
         t == TYPE_PENDING_PEN || t == TYPE_PATH || t == TYPE_PICTURE || t == TYPE_KNOWN;
}

// Tells apply_binary whether an operand is, or holds, an independent variable itself. A dependent
// list doesn't count, because reworking it changes only the operand.
bool has_independent_part(Pointer p) {
  const int t = type(p);
  if (t == TYPE_INDEPENDENT) return true;
  if (t != TYPE_PAIR && t != TYPE_TRANSFORM) return false;
  const Pointer q = value(p);
  for (int32_t k = 0; k < big_size(t); k += BIG_PART_SIZE)
    if (type(q + k) == TYPE_INDEPENDENT) return true;
  return false;
}

// The current expression becomes a copy of its part `c` (OP_X_PART .. OP_YY_PART).
void take_part(int c) {
  // The capsule e is freed early while its big node q lives on under the scratch node. The wanted
  // part lies at a fixed step from q, so OP_Y_PART copies the node at q + BIG_PART_SIZE. Releasing
  // the scratch value then frees q and its parts.
  const Pointer e = expressions.expr_value;
  const Pointer q = value(e);
  // The parts name the scratch capsule while they are copied, then go with it.
  set_value(LOC_SCRATCH_NODE, q);
  set_type(LOC_SCRATCH_NODE, type(e));
  set_link(q, LOC_SCRATCH_NODE);
  release_node(e, VALUE_NODE_SIZE);
  copy_value(q + BIG_PART_SIZE * (c - OP_X_PART));
  release_value(LOC_SCRATCH_NODE);
  set_name_kind(LOC_SCRATCH_NODE, NAME_CAPSULE);
}

// The length of the path current expression, as a Fixed16 (in 64 bits).
int64_t path_length(Pointer h) {
  // Counts segments, not knots. An open path with three knots takes three steps round the ring,
  // and starting at -1 gives 2; a cycle with three knots gives 3. A single open knot has length 0.
  int64_t n = in_type(h) == KNOT_ENDPOINT ? -1 : 0;
  Pointer p = h;
  do {
    p = link(p);
    ++n;
  } while (p != h);
  return n * FIXED_ONE;
}

// The point a fraction t of the way from a to b, rounded to nearest with halves away from zero.
// With a = 0, b = 10 and t = 1/4, the product stands for -2.5, q is -3 and the result is 3. The
// difference is taken in 64 bits because it may need 33.
int32_t between(int32_t a, int32_t b, Fraction28 t) {
  const int64_t d = int64_t{a} - b;
  const int64_t prod = d * t;
  const int64_t q = prod >= 0 ? (prod + F28_HALF) >> 28 : -((-prod + F28_HALF) >> 28);
  return clamp_to_fixed(int64_t{a} - q);
}

// Splits the segment after knot p at fraction t: a new explicit knot follows p.
void split_segment(Pointer p, Fraction28 t) {
  // Subdivides the cubic by repeated averaging, each coordinate on its own. Both p and q must have
  // control points on the sides that face each other, and their inner ones are overwritten.
  const Pointer q = link(p);
  const Pointer r = new_knot();
  set_link(r, q);
  set_link(p, r);
  set_in_type(r, KNOT_EXPLICIT);
  set_out_type(r, KNOT_EXPLICIT);
  // The middle point v must be taken from the old controls before the next two lines replace them.
  // With coordinates 0, 0, 12, 12 and t = 1/2, v is 6, the controls of r become 3 and 9, and r
  // itself lands on 6.
  int32_t v = between(out_x(p), in_x(q), t);
  set_out_x(p, between(knot_x(p), out_x(p), t));
  set_in_x(q, between(in_x(q), knot_x(q), t));
  set_in_x(r, between(out_x(p), v, t));
  set_out_x(r, between(v, in_x(q), t));
  set_knot_x(r, between(in_x(r), out_x(r), t));
  v = between(out_y(p), in_y(q), t);
  set_out_y(p, between(knot_y(p), out_y(p), t));
  set_in_y(q, between(in_y(q), knot_y(q), t));
  set_in_y(r, between(out_y(p), v, t));
  set_out_y(r, between(v, in_y(q), t));
  set_knot_y(r, between(in_y(r), out_y(r), t));
}

// OP_POINT, OP_PRECONTROL, OP_POSTCONTROL at time v of the path current expression.
void find_point(Fixed16 v, int c) {
  const Pointer h = expressions.expr_value;
  const int64_t n = path_length(h);
  const bool open = in_type(h) == KNOT_ENDPOINT;
  int64_t w = v;
  // Times outside the path are clamped to its ends if it is open and wrapped if it is a cycle. On
  // a cycle of length 4, time -0.5 becomes 3.5 and 5.5 becomes 1.5. Length zero is handled first,
  // so the remainder below never divides by zero.
  if (n == 0) {
    w = 0;
  } else if (w < 0) {
    w = open ? 0 : n - 1 - ((-w - 1) % n);
  } else if (w > n) {
    w = open ? n : w % n;
  }
  Pointer p = h;
  while (w >= FIXED_ONE) {
    p = link(p);
    w -= FIXED_ONE;
  }
  if (w != 0) {
    // The split changes the path in place, which is harmless because set_pair drops it afterwards.
    // Multiplying by 4096 lifts 16 fraction bits to 28: 0.5 is 32768 and becomes 2^27.
    split_segment(p, static_cast<Fraction28>(w * 4096));
    p = link(p);
  }
  Fixed16 x = knot_x(p), y = knot_y(p);
  // The outer sides of an open path's end knots have no control point, so there the knot's own
  // position is returned.
  if (c == OP_PRECONTROL && in_type(p) != KNOT_ENDPOINT) {
    x = in_x(p);
    y = in_y(p);
  } else if (c == OP_POSTCONTROL && out_type(p) != KNOT_ENDPOINT) {
    x = out_x(p);
    y = out_y(p);
  }
  set_pair(x, y);
}

// OP_SUBPATH with the known pair (a, b) on the path current expression.
void chop_path(Fixed16 a0, Fixed16 b0) {
  const Pointer h = expressions.expr_value;
  const int64_t l = path_length(h);
  const bool open = in_type(h) == KNOT_ENDPOINT;
  int64_t a = a0, b = b0;
  // A backward range is cut as a forward one and the result is reversed at the end, so below this
  // point a <= b holds.
  const bool reversed = a > b;
  if (reversed) std::swap(a, b);
  if (a < 0) {
    if (open) {
      a = 0;
      if (b < 0) b = 0;
    } else {
      // Rounds up: with l = 4 and a = -4.5 two cycles are added and a becomes 3.5. Both ends move
      // by the same amount, so the stretch keeps its length.
      const int64_t k = (-a + l - 1) / l;   // whole cycles that bring a to 0 or above
      a += k * l;
      b += k * l;
    }
  }
  if (b > l) {
    if (open) {
      b = l;
      // A stretch wholly beyond the end of an open path shrinks to the end point: (5, 6) on length
      // 3 becomes (3, 3). On a cycle b may stay above l, and the copying loop then simply walks
      // past the start again.
      if (a > l) a = l;
    } else if (a >= l) {
      const int64_t k = a / l;
      a -= k * l;
      b -= k * l;
    }
  }
  Pointer q = h;
  // Moves to the segment where the stretch starts. Afterwards a is the fraction within that
  // segment and b is measured from the same knot.
  while (a >= FIXED_ONE) {
    q = link(q);
    a -= FIXED_ONE;
    b -= FIXED_ONE;
  }
  Pointer pp, qq;
  if (b == a) {
    // An empty stretch gives a path of one knot. The split may alter the original because it is
    // released below; the clone is what survives.
    if (a > 0) {
      split_segment(q, static_cast<Fraction28>(a * 4096));
      q = link(q);
    }
    pp = qq = clone_knot(q);
  } else {
    pp = qq = clone_knot(q);
    Pointer rr = pp;
    // Copies whole segments until b is covered; rr stays on the knot before qq. For a = 0 and b =
    // 2.5 three segments are copied and b ends at -0.5, the overshoot that is cut off below.
    do {
      q = link(q);
      rr = qq;
      qq = clone_knot(q);
      set_link(rr, qq);
      b -= FIXED_ONE;
    } while (b > 0);
    if (a > 0) {
      // The start is trimmed by splitting the first copied segment and freeing its old first knot;
      // the new knot becomes the head.
      const Pointer ss = pp;
      split_segment(ss, static_cast<Fraction28>(a * 4096));
      pp = link(ss);
      release_node(ss, KNOT_SIZE);
      if (rr == ss) {
        // If the stretch lies within one segment, the overshoot must be measured against the
        // shortened segment. For 0.25 to 0.75, b is -0.25 and becomes -0.25 / 0.75 = -1/3; the
        // split below is then at 2/3, and 0.25 + 0.75 * 2/3 = 0.75.
        b = div_to_fixed(static_cast<int32_t>(b), static_cast<int32_t>(FIXED_ONE - a));
        rr = pp;
      }
    }
    if (b < 0) {
      split_segment(rr, static_cast<Fraction28>((b + FIXED_ONE) * 4096));
      release_node(qq, KNOT_SIZE);
      qq = link(rr);
    }
  }
  // Both outer sides are marked as ends, so the result is open even if it was cut from a cycle.
  // The link from last to first knot closes the ring that the path walks depend on.
  set_in_type(pp, KNOT_ENDPOINT);
  set_out_type(qq, KNOT_ENDPOINT);
  set_link(qq, pp);
  release_path(h);
  if (reversed) {
    const Pointer r = reverse_path(pp);
    release_path(pp);
    set_expression(TYPE_PATH, link(r));
  } else {
    set_expression(TYPE_PATH, pp);
  }
}

// Sets the transformation registers from operand p for operation c; false (after the error)
// when the operand is not of the right kind or not known. p is recycled and freed.
bool set_up_transform(Pointer p, int c) {
  OperationsState& r = operations;
  // Starts from the identity, so each operator below sets only the registers it changes.
  r = OperationsState{};
  r.tr_xx = r.tr_yy = FIXED_ONE;
  const int t = type(p);
  bool kind_ok = true;
  bool known = true;
  auto part = [&](int kind) { return big_node_part(value(p), kind); };
  auto known_value = [&](Pointer n, Fixed16& out) {
    if (type(n) == TYPE_KNOWN) {
      out = value(n);
    } else {
      known = false;
    }
  };
  if (c == OP_ROTATE) {
    if (t == TYPE_KNOWN) {
      // The remainder keeps the angle within a full turn before it is multiplied by 16, so 450
      // degrees is handled as 90 and the scaled angle fits in 32 bits. A negative angle stays
      // negative.
      sin_cos_of(static_cast<Angle20>((value(p) % FULL_CIRCLE) * 16));
      r.tr_xx = r.tr_yy = fraction_to_fixed(elementary_functions.last_cos);
      r.tr_yx = fraction_to_fixed(elementary_functions.last_sin);
      r.tr_xy = -r.tr_yx;
    } else if (is_numeric_type(t)) {
      known = false;
    } else {
      kind_ok = false;
    }
  } else if (c == OP_SLANT || c == OP_SCALE || c == OP_SCALE_X || c == OP_SCALE_Y) {
    if (!is_numeric_type(t)) {
      kind_ok = false;
    } else {
      Fixed16 s = 0;
      known_value(p, s);
      if (c == OP_SLANT) r.tr_xy = s;
      if (c == OP_SCALE || c == OP_SCALE_X) r.tr_xx = s;
      if (c == OP_SCALE || c == OP_SCALE_Y) r.tr_yy = s;
    }
  } else if (c == OP_SHIFT || c == OP_SCALE_COMPLEX) {
    if (t != TYPE_PAIR) {
      kind_ok = false;
    } else {
      Fixed16 a = 0, b = 0;
      known_value(part(NAME_X_PART), a);
      known_value(part(NAME_Y_PART), b);
      if (c == OP_SHIFT) {
        r.tr_x = a;
        r.tr_y = b;
      } else {
        // Multiplies by the complex number a + bi. With (0, 1) the point (1, 0) goes to (0, 1), a
        // quarter turn.
        r.tr_xx = r.tr_yy = a;
        r.tr_yx = b;
        r.tr_xy = -b;
      }
    }
  } else if (t != TYPE_TRANSFORM) {
    kind_ok = false;
  } else {
    known_value(part(NAME_X_PART), r.tr_x);
    known_value(part(NAME_Y_PART), r.tr_y);
    known_value(part(NAME_XX_PART), r.tr_xx);
    known_value(part(NAME_XY_PART), r.tr_xy);
    known_value(part(NAME_YX_PART), r.tr_yx);
    known_value(part(NAME_YY_PART), r.tr_yy);
  }
  if (!kind_ok) {
    show_value_error(p, msg::IMPROPER_TRANSFORMATION);
    set_help(help::IMPROPER_TRANSFORMATION);
    push_back_report_read();
  } else if (!known) {
    show_value_error(p, msg::TRANSFORM_NOT_KNOWN);
    set_help(help::TRANSFORM_NOT_KNOWN);
    push_back_report_read();
  }
  // The operand is freed on success and failure alike, but only after the messages above, which
  // still display it.
  release_value(p);
  release_node(p, VALUE_NODE_SIZE);
  if (!kind_ok || !known) {
    // On failure the registers go back to the identity, so a caller that maps without looking at
    // the result leaves its object in place.
    r = OperationsState{};
    r.tr_xx = r.tr_yy = FIXED_ONE;
    return false;
  }
  return true;
}

// The image of (x, y) under the registers, each sum checked.
void map_point(int32_t& x, int32_t& y) {
  const OperationsState& r = operations;
  // Both new coordinates are worked out from the old x and y before either is stored; assigning x
  // first would spoil the second sum.
  const int32_t nx = checked_add(checked_add(r.tr_x, mul_fixed(x, r.tr_xx)), mul_fixed(y, r.tr_xy));
  const int32_t ny = checked_add(checked_add(r.tr_y, mul_fixed(x, r.tr_yx)), mul_fixed(y, r.tr_yy));
  x = nx;
  y = ny;
}

void transform_path(Pointer h) {
  Pointer q = h;
  do {
    int32_t x, y;
    // End sides have no control point and are passed over. The single knot of a pending circle
    // isn't an end, so its controls are mapped too, and that is how the circle remembers its
    // mapping.
    if (in_type(q) != KNOT_ENDPOINT) {
      x = in_x(q);
      y = in_y(q);
      map_point(x, y);
      set_in_x(q, x);
      set_in_y(q, y);
    }
    x = knot_x(q);
    y = knot_y(q);
    map_point(x, y);
    set_knot_x(q, x);
    set_knot_y(q, y);
    if (out_type(q) != KNOT_ENDPOINT) {
      x = out_x(q);
      y = out_y(q);
      map_point(x, y);
      set_out_x(q, x);
      set_out_y(q, y);
    }
    q = link(q);
  } while (q != h);
}

// The pair or transform current expression (a fresh capsule) mapped by the registers.
void transform_big(Pointer e) {
  const OperationsState& r = operations;
  const Pointer q = value(e);
  auto part = [&](int kind) { return big_node_part(q, kind); };
  if (type(e) == TYPE_TRANSFORM) {
    // Each column of the linear part maps like a vector without the shift; every output
    // part reads inputs that are combined only after both reads.
    const Pointer xx = part(NAME_XX_PART), xy = part(NAME_XY_PART);
    const Pointer yx = part(NAME_YX_PART), yy = part(NAME_YY_PART);
    // The rows are updated in place, so the old xx and xy are copied first: the new yx and yy need
    // them after combine has overwritten the originals.
    const Pointer xx0 = copy_capsule(xx);
    const Pointer xy0 = copy_capsule(xy);
    combine(xx, r.tr_xx, yx, r.tr_xy, 0);
    combine(xy, r.tr_xx, yy, r.tr_xy, 0);
    combine(yx, r.tr_yy, xx0, r.tr_yx, 0);
    combine(yy, r.tr_yy, xy0, r.tr_yx, 0);
    release_value(xx0);
    release_node(xx0, VALUE_NODE_SIZE);
    release_value(xy0);
    release_node(xy0, VALUE_NODE_SIZE);
  }
  const Pointer x = part(NAME_X_PART), y = part(NAME_Y_PART);
  const Pointer x0 = copy_capsule(x);
  // Unlike the linear parts above, x and y also take the shift. The new y is built from the copy
  // x0, since x has already changed. Parts may be unknown, because combine works on lists too.
  combine(x, r.tr_xx, y, r.tr_xy, r.tr_x);
  combine(y, r.tr_yy, x0, r.tr_yx, r.tr_y);
  release_value(x0);
  release_node(x0, VALUE_NODE_SIZE);
}

// OP_OCT, OP_HEX, OP_ASCII of the string current expression.
void string_to_number(int c) {
  const StrNumber s = expressions.expr_value;
  const int32_t start = string_pool.string_offsets[s];
  const int32_t len = string_length(s);
  int32_t n = 0;
  if (c == OP_ASCII) {
    n = len == 0 ? -1 : string_pool.pool_chars[start];
  } else {
    const int32_t base = c == OP_OCT ? 8 : 16;
    bool bad = false;
    for (int32_t k = 0; k < len; ++k) {
      int m = string_pool.pool_chars[start + k];
      if (m >= '0' && m <= '9') {
        m -= '0';
      } else if (m >= 'A' && m <= 'F') {
        m -= 'A' - 10;
      } else if (m >= 'a' && m <= 'f') {
        m -= 'a' - 10;
      } else {
        bad = true;
        m = 0;
      }
      // Catches digits that are valid in hexadecimal but not in the chosen base, such as 8 or A in
      // octal. A bad digit counts as 0 and keeps its place, so hexadecimal "1G2" is read as 102,
      // which is 258, with one message at the end.
      if (m >= base) {
        bad = true;
        m = 0;
      }
      // Stops at 32767 without overflowing. For base 16 the bound is 2048, and 2047 * 16 + 15 is
      // exactly 32767. Octal gives the same top value from 4095 * 8 + 7.
      n = n < 32768 / base ? n * base + m : 32767;
    }
    if (bad) {
      show_value_error(NULL_POINTER, msg::BAD_DIGITS);
      if (c == OP_OCT) {
        set_help(help::BAD_OCTAL_DIGITS);
      } else {
        set_help(help::BAD_HEX_DIGITS);
      }
      push_back_report_read();
    }
    // Large numbers are reported but still returned, so hexadecimal "1000" gives a message and the
    // value 4096.
    if (n > 4095) {
      print_error_head(msg::NUMBER_TOO_LARGE);
      put_integer(n);
      put_char(')');
      set_help(help::NUMBER_TOO_LARGE);
      push_back_report_read();
    }
  }
  drop_expression(n * FIXED_ONE);
}

// OP_SUBSTRING: the characters of the string current expression between a and b.
void chop_string(Fixed16 a0, Fixed16 b0) {
  // Positions lie between characters, counted from 0, and are rounded to whole numbers. From
  // "abcde", (1, 3) yields "bc" and (3, 1) yields "cb". Positions outside the string are clamped,
  // so the result may be empty.
  int32_t a = round_fixed(a0), b = round_fixed(b0);
  const bool reversed = a > b;
  if (reversed) std::swap(a, b);
  const StrNumber s = expressions.expr_value;
  const int32_t l = string_length(s);
  if (a < 0) {
    a = 0;
    if (b < 0) b = 0;
  }
  if (b > l) {
    b = l;
    if (a > l) a = l;
  }
  reserve_pool(b - a);
  const int32_t start = string_pool.string_offsets[s];
  if (reversed) {
    for (int32_t k = start + b - 1; k >= start + a; --k) pool_append(string_pool.pool_chars[k]);
  } else {
    for (int32_t k = start + a; k < start + b; ++k) pool_append(string_pool.pool_chars[k]);
  }
  const StrNumber t = close_string();
  // The old string is let go only now, since its characters were being read until the new one was
  // closed.
  delete_string_ref(s);
  set_expression(TYPE_STRING, t);
}

// Runs before the operator, so the trace shows the operand as it was on entry.
void trace_unary(int c) {
  open_trace();
  put_new_line();
  put_char('{');
  put_operation_name(c);
  put_char('(');
  display_value(NULL_POINTER, 0);
  put_char(')');
  put_char('}');
  close_trace(false);
}

void trace_binary(Pointer p, int c) {
  open_trace();
  put_new_line();
  put_char('{');
  put_char('(');
  display_value(p, 0);
  put_char(')');
  put_operation_name(c);
  put_char('(');
  display_value(NULL_POINTER, 0);
  put_char(')');
  put_char('}');
  close_trace(false);
}

// Unary operations on a known number.
void known_unary(int c) {
  // A reference to the current expression, so assigning v stores the result and the type stays
  // known. The branches that call set_boolean or set_expression replace type and value together.
  Fixed16& v = expressions.expr_value;
  if (c == OP_SQRT) {
    v = fixed_sqrt(v);
  } else if (c == OP_EXP_SCALED) {
    v = fixed_exp(v);
  } else if (c == OP_LOG_SCALED) {
    v = fixed_log(v);
  } else if (c == OP_SIN_DEG || c == OP_COS_DEG) {
    sin_cos_of(static_cast<Angle20>((v % FULL_CIRCLE) * 16));
    v = fraction_to_fixed(c == OP_SIN_DEG ? elementary_functions.last_sin : elementary_functions.last_cos);
  } else if (c == OP_FLOOR) {
    // floor_fixed yields a whole number, which is scaled back in 64 bits and clamped; -0.5 becomes
    // -1.
    v = clamp_to_fixed(int64_t{floor_fixed(v)} * FIXED_ONE);
  } else if (c == OP_UNIFORM_DEVIATE) {
    v = uniform_deviate(v);
  } else if (c == OP_ODD) {
    // The number is rounded before the test, so 2.6 counts as 3 and is odd.
    set_boolean((round_fixed(v) & 1) != 0);
  } else if (c == OP_CHAR_EXISTS) {
    set_boolean(false);   // no glyph has been emitted before the raster layer exists
  } else if (c == OP_DECIMAL) {
    // The ordinary number printer is pointed at the string under construction, so the text matches
    // what is printed elsewhere. The old target must be restored before anything else prints.
    const int kept = printer.output_target;
    printer.output_target = OUT_NEW_STRING;
    put_fixed(v);
    printer.output_target = kept;
    set_expression(TYPE_STRING, close_string());
  } else if (c == OP_CHAR) {
    // Codes wrap into 0 to 255. The remainder of a negative number is negative, so 256 is added:
    // -1 becomes 255, and 300 becomes 44.
    int32_t code = round_fixed(v) % 256;
    if (code < 0) code += 256;
    StrNumber s = code;
    // The string with number code is shared if it is one character long; otherwise a new string of
    // one character is made.
    if (string_length(s) != 1) {
      reserve_pool(1);
      pool_append(static_cast<uint8_t>(code));
      s = close_string();
    } else {
      add_string_ref(s);
    }
    set_expression(TYPE_STRING, s);
  } else if (c == OP_LENGTH) {
    v = magnitude(v);
  }
}

// The picture current expression mapped by the registers: whole-number scalings, reflections,
// the exchange of x and y, and whole-pixel shifts. Anything else is refused and leaves it.
void transform_picture() {
  OperationsState& r = operations;
  Pointer h = expressions.expr_value;
  // The picture routines work on edges.cur_picture instead of taking an argument, so it must be
  // set before the first of them and again when h is replaced.
  edges.cur_picture = h;
  // A mapping that only exchanges the axes, with whole factors, is turned into a plain scaling by
  // transposing first. After the exchange the old y runs along x, so tr_xy becomes the x factor
  // and tr_yx the y factor.
  if (r.tr_xx == 0 && r.tr_yy == 0 && r.tr_xy % FIXED_ONE == 0 && r.tr_yx % FIXED_ONE == 0) {
    transpose_picture();
    r.tr_xx = r.tr_xy;
    r.tr_yy = r.tr_yx;
    r.tr_xy = r.tr_yx = 0;
  }
  if (r.tr_xy != 0 || r.tr_yx != 0 || r.tr_xx % FIXED_ONE != 0 || r.tr_yy % FIXED_ONE != 0) {
    print_error_head(msg::PICTURE_TRANSFORM_TOO_HARD);
    set_help(help::PICTURE_TRANSFORM_TOO_HARD);
    push_back_report_read();
    return;
  }
  // A zero factor flattens the picture, so it is replaced by an empty one. Otherwise signs are
  // handled by reflection first and the scalings use the magnitudes, so a factor of -2 reflects
  // and then doubles.
  if (r.tr_xx == 0 || r.tr_yy == 0) {
    release_picture(h);
    h = new_picture();
    expressions.expr_value = h;
    edges.cur_picture = h;
  } else {
    if (r.tr_xx < 0) reflect_cols();
    if (r.tr_yy < 0) reflect_rows();
    const int32_t sx = magnitude(r.tr_xx) / FIXED_ONE, sy = magnitude(r.tr_yy) / FIXED_ONE;
    if (sx != 1) scale_cols(sx);
    if (sy != 1) scale_rows(sy);
  }
  const int32_t dx = round_fixed(r.tr_x), dy = round_fixed(r.tr_y);
  if ((dx == 0 && dy == 0) || picture_is_empty(h)) return;
  // The moved bounds must stay inside the permitted grid; the sums are taken in 64 bits so they
  // can't wrap. Scaling is already done here, so a refused shift leaves the scaled picture where
  // it was.
  if (int64_t{col_min(h)} + dx <= 0 || int64_t{col_max(h)} + dx > 8191 ||
      int64_t{row_min(h)} + dy <= 0 || int64_t{row_max(h)} + dy > 8190 ||
      magnitude(dx) > 4095 || magnitude(dy) > 4095) {
    print_error_head(msg::PICTURE_SHIFT_TOO_FAR);
    set_help(help::PICTURE_SHIFT_TOO_FAR);
    push_back_report_read();
    return;
  }
  // Rows are numbered from row_min up, columns through the offset: both move with the bounds.
  set_row_min(h, row_min(h) + dy);
  set_row_max(h, row_max(h) + dy);
  set_cursor_row_number(h, cursor_row_number(h) + dy);
  set_col_min(h, col_min(h) + dx);
  set_col_max(h, col_max(h) + dx);
  // The offset moves against the bounds, so the stored column numbers needn't be rewritten.
  set_col_offset(h, col_offset(h) - dx);
  set_shown_time(h, 0);
}

}  // namespace

void check_arith_overflow() { report_overflow_if_any(); }

void apply_nullary(int c) {
  report_overflow_if_any();
  if (tracing_above_two()) {
    open_trace();
    put_new_line();
    put_char('{');
    put_operation_name(c);
    put_char('}');
    close_trace(false);
  }
  if (c == OP_TRUE || c == OP_FALSE) {
    set_expression(TYPE_BOOLEAN, c == OP_TRUE ? BOOLEAN_TRUE : BOOLEAN_FALSE);
  } else if (c == OP_JOB_NAME) {
    // Asking for the job name before one is set opens the transcript, which has to settle the
    // name. The expression then takes its own reference to that string.
    if (transcript.job_name == 0) open_transcript();
    add_string_ref(transcript.job_name);
    set_expression(TYPE_STRING, transcript.job_name);
  } else if (c == OP_NORMAL_DEVIATE) {
    set_expression(TYPE_KNOWN, normal_deviate());
  } else if (c == OP_READ_STRING) {
    set_expression(TYPE_STRING, read_terminal_string());
  } else if (c == OP_NULL_PICTURE) {
    set_expression(TYPE_PICTURE, new_picture());
  } else if (c == OP_NULL_PEN) {
    set_expression(TYPE_PEN, LOC_POINT_PEN);
  } else {
    // The last nullary operation, the circle nib: the unit circle as one cyclic knot whose
    // control points carry the mapping applied to it until it becomes a nib.
    const Pointer k = new_knot();
    set_link(k, k);
    set_in_type(k, KNOT_OPEN);
    set_out_type(k, KNOT_OPEN);
    set_knot_x(k, 0);
    set_knot_y(k, 0);
    // The controls hold the images of (1, 0) and (0, 1) and the knot holds the image of the
    // centre, so three points record the whole mapping. make_pending_pen reads them back.
    set_in_x(k, FIXED_ONE);
    set_in_y(k, 0);
    set_out_x(k, 0);
    set_out_y(k, FIXED_ONE);
    assert(c == OP_PEN_CIRCLE);
    set_expression(TYPE_PENDING_PEN, k);
  }
  report_overflow_if_any();
}

void apply_unary(int c) {
  report_overflow_if_any();
  if (tracing_above_two()) trace_unary(c);
  const int t = expressions.expr_type;
  const Pointer e = expressions.expr_value;
  if (c == OP_PLUS) {
    // Plus changes nothing; it only checks that the operand is a picture or has a type code from
    // TYPE_PAIR upwards.
    if (t < TYPE_PAIR && t != TYPE_PICTURE) bad_unary(c);
  } else if (c == OP_MINUS) {
    if (t == TYPE_PAIR || t == TYPE_INDEPENDENT) {
      // An independent variable must not be negated itself, so a copy is negated and the old
      // capsule released. Copying an independent number yields a dependent list, which the test
      // below expects.
      copy_value(e);
      const Pointer n = expressions.expr_value;
      if (expressions.expr_type == TYPE_DEPENDENT) {
        dep_negate(dep_list(n));
      } else if (expressions.expr_type == TYPE_PAIR) {
        node_negate(big_node_part(value(n), NAME_X_PART));
        node_negate(big_node_part(value(n), NAME_Y_PART));
      }
      release_value(e);
      release_node(e, VALUE_NODE_SIZE);
    } else if (is_dependent_type(t)) {
      dep_negate(dep_list(e));
    } else if (t == TYPE_KNOWN) {
      expressions.expr_value = -e;
    } else if (t == TYPE_PICTURE) {
      edges.cur_picture = e;
      negate_picture();
    } else {
      bad_unary(c);
    }
  } else if (c == TYPE_BOOLEAN || c == TYPE_STRING || c == TYPE_PEN || c == TYPE_PATH ||
             c == TYPE_PICTURE || c == TYPE_TRANSFORM || c == TYPE_PAIR || c == TYPE_NUMERIC) {
    bool b;
    if (c == TYPE_BOOLEAN || c == TYPE_STRING || c == TYPE_PATH || c == TYPE_PICTURE) {
      // Type codes double as operators here. The test takes code c or the one after it, so it
      // depends on the numbering of the types.
      b = t == c || t == c + 1;
    } else if (c == TYPE_PEN) {
      b = t >= TYPE_PEN && t <= TYPE_PENDING_PEN;
    } else if (c == TYPE_NUMERIC) {
      b = is_numeric_type(t);
    } else {
      b = t == c;
    }
    set_boolean(b);
  } else if (c == OP_KNOWN || c == OP_UNKNOWN) {
    const bool k = is_known(t, e);
    set_boolean(c == OP_KNOWN ? k : !k);
  } else if (c == OP_CYCLE) {
    set_boolean(t == TYPE_PATH && in_type(e) != KNOT_ENDPOINT);
  } else if (c == OP_NOT) {
    if (t != TYPE_BOOLEAN) {
      bad_unary(c);
    } else {
      // Swaps the two codes whatever their values: the sum of both minus one of them is the other.
      expressions.expr_value = BOOLEAN_TRUE + BOOLEAN_FALSE - e;
    }
  } else if (c >= OP_X_PART && c <= OP_YY_PART) {
    if (t == TYPE_TRANSFORM || (t == TYPE_PAIR && c <= OP_Y_PART)) {
      take_part(c);
    } else {
      bad_unary(c);
    }
  } else if (c == OP_SQRT || c == OP_EXP_SCALED || c == OP_LOG_SCALED || c == OP_SIN_DEG ||
             c == OP_COS_DEG || c == OP_FLOOR || c == OP_UNIFORM_DEVIATE || c == OP_ODD ||
             c == OP_CHAR_EXISTS || c == OP_DECIMAL || c == OP_CHAR) {
    if (t != TYPE_KNOWN) {
      bad_unary(c);
    } else {
      known_unary(c);
    }
  } else if (c == OP_ANGLE) {
    if (t == TYPE_PAIR && is_known_pair_node(e)) {
      const Pointer q = value(e);
      const Angle20 a = angle_of(value(big_node_part(q, NAME_X_PART)), value(big_node_part(q, NAME_Y_PART)));
      // Goes from 20 fraction bits to 16, rounding to nearest with halves away from zero: 24 / 16
      // is 1.5 and gives 2, and -24 gives -2.
      drop_expression(a >= 0 ? (a + 8) / 16 : -((-a + 8) / 16));
    } else {
      bad_unary(c);
    }
  } else if (c == OP_LENGTH) {
    if (t == TYPE_STRING) {
      drop_expression(string_length(e) * FIXED_ONE);
    } else if (t == TYPE_PATH) {
      drop_expression(clamp_to_fixed(path_length(e)));
    } else if (t == TYPE_KNOWN) {
      known_unary(c);
    } else if (t == TYPE_PAIR && is_known_pair_node(e)) {
      const Pointer q = value(e);
      drop_expression(hypot_add(value(big_node_part(q, NAME_X_PART)), value(big_node_part(q, NAME_Y_PART))));
    } else {
      bad_unary(c);
    }
  } else if (c == OP_TURNING_NUMBER) {
    if (t == TYPE_PAIR || (t == TYPE_PATH && in_type(e) == KNOT_ENDPOINT)) {
      drop_expression(0);
    } else if (t != TYPE_PATH) {
      bad_unary(c);
    } else {
      // The turns are counted before the path is dropped.
      const int32_t turns = turning_number(e);
      drop_expression(0);
      set_expression(TYPE_KNOWN, turns * FIXED_ONE);
    }
  } else if (c == OP_OCT || c == OP_HEX || c == OP_ASCII) {
    if (t != TYPE_STRING) {
      bad_unary(c);
    } else {
      string_to_number(c);
    }
  } else if (c == OP_REVERSE) {
    if (t == TYPE_PAIR) {
      pair_to_path();
    } else if (t != TYPE_PATH) {
      bad_unary(c);
    } else {
      const bool open = in_type(e) == KNOT_ENDPOINT;
      const Pointer r = reverse_path(e);
      release_path(e);
      // For an open path the knot after the returned one is the head of the result; for a cycle
      // the returned knot will do.
      set_expression(TYPE_PATH, open ? link(r) : r);
    }
  } else if (c == OP_MAKE_PATH || c == OP_MAKE_PEN || c == OP_TOTAL_WEIGHT) {
    if ((c == OP_MAKE_PEN && t != TYPE_PATH && t != TYPE_PAIR) ||
        (c == OP_MAKE_PATH && t != TYPE_PEN && t != TYPE_PENDING_PEN) ||
        (c == OP_TOTAL_WEIGHT && t != TYPE_PICTURE)) {
      bad_unary(c);
    } else if (c == OP_MAKE_PATH) {
      // A pending nib has to be made real first. That replaces the current expression, so the pen
      // is read again below instead of using e.
      if (t == TYPE_PENDING_PEN) make_pending_pen();
      const Pointer pen = expressions.expr_value;
      const Pointer path = pen_to_path(pen);
      drop_pen_reference(pen);
      set_expression(TYPE_PATH, path);
    } else if (c == OP_MAKE_PEN) {
      if (t == TYPE_PAIR) {
        // A single point is a cycle of no length: the nib of that one point.
        pair_to_path();
        set_in_type(expressions.expr_value, KNOT_EXPLICIT);
        set_out_type(expressions.expr_value, KNOT_EXPLICIT);
      }
      // Only the type changes: the cycle stays a path of knots, so later mappings act on the
      // outline. The real nib is built by make_pending_pen when it is needed.
      expressions.expr_type = TYPE_PENDING_PEN;
    } else {
      const Fixed16 w = total_weight_value(e);
      drop_expression(w);
    }
  } else {
    bad_unary(c);
  }
  rescale_if_pending();
  report_overflow_if_any();
}

void make_pending_pen() {
  Pointer h = expressions.expr_value;
  // An open path can't outline a nib. The one-point nib takes its place before the error is
  // reported, so a valid pen remains.
  if (in_type(h) == KNOT_ENDPOINT) {
    release_path(h);
    set_expression(TYPE_PEN, LOC_POINT_PEN);
    print_error_head(msg::PEN_PATH_NOT_CYCLE);
    set_help(help::PEN_PATH_NOT_CYCLE);
    push_back_report_read();
    return;
  }
  if (in_type(h) == KNOT_OPEN) {
    // The mapped unit circle: its mapping gives the ellipse's diameters and slant.
    const Fixed16 tx = knot_x(h), ty = knot_y(h);
    // Taking off the centre recovers the four linear factors of the mapping.
    const int32_t txx = in_x(h) - tx, tyx = in_y(h) - ty;
    const int32_t txy = out_x(h) - tx, tyy = out_y(h) - ty;
    // The mapping is split into two vectors whose lengths are the difference and the sum of the
    // ellipse's diameters. A circle stretched by 3 in x has factors 3 and 1, so a = 2 and b = 4,
    // which gives major 3 and minor 1.
    const int32_t a = hypot_add(checked_add(txx, -tyy), checked_add(tyx, txy));
    const int32_t b = hypot_add(checked_add(txx, tyy), checked_add(tyx, -txy));
    const int32_t major = static_cast<int32_t>((int64_t{a} + b) / 2);
    const int32_t minor = static_cast<int32_t>((b >= a ? int64_t{b} - a : int64_t{a} - b) / 2);
    Angle20 theta = 0;
    // The slant is the mean of the two vectors' angles. With equal diameters one vector has shrunk
    // to almost nothing and has no useful direction, so the angle stays 0, which suits a circle.
    if (major != minor) {
      const int64_t sum = int64_t{angle_of(checked_add(txx, -tyy), checked_add(tyx, txy))} +
                          angle_of(checked_add(txx, tyy), checked_add(tyx, -txy));
      theta = static_cast<Angle20>(sum / 2);
    }
    release_path(h);
    h = ellipse_polygon(major, minor, theta);
    if (tx != 0 || ty != 0) {
      Pointer q = h;
      do {
        set_knot_x(q, checked_add(knot_x(q), tx));
        set_knot_y(q, checked_add(knot_y(q), ty));
        // The polygon was built around the origin. After each knot is shifted its controls are set
        // on the knot itself, so they don't lag behind.
        set_in_x(q, knot_x(q));
        set_in_y(q, knot_y(q));
        set_out_x(q, knot_x(q));
        set_out_y(q, knot_y(q));
        q = link(q);
      } while (q != h);
    }
  }
  // pen_from_cycle makes its own nib, so the outline is released here for both kinds of pending
  // pen.
  const Pointer pen = pen_from_cycle(h);
  release_path(h);
  set_expression(TYPE_PEN, pen);
}

void apply_binary(Pointer p, int c) {
  report_overflow_if_any();
  if (tracing_above_two()) trace_binary(p, c);
  // Operands that are independent variables (or hold some) are replaced by copies, so that
  // the operation never changes a variable itself.
  Pointer old_p = NULL_POINTER;
  Pointer old_e = NULL_POINTER;
  if (has_independent_part(p)) {
    // copy_value overwrites the current expression, which holds the right operand, so that state
    // is set aside. The copy is moved into a node that becomes the new p, and the right operand is
    // then put back.
    const ExpressionsState kept = expressions;
    old_p = p;
    copy_value(old_p);
    p = save_expression();
    expressions = kept;
  }
  if (type_has_node(expressions.expr_type) && has_independent_part(expressions.expr_value)) {
    old_e = expressions.expr_value;
    copy_value(old_e);
  }
  // Says whether p still has to be released at the end. A branch that hands p to the current
  // expression or frees it must clear this, or the node would be released twice.
  bool free_p = true;
  const int tp = type(p);
  const int te = expressions.expr_type;

  if (c == OP_PLUS || c == OP_MINUS) {
    if (te == TYPE_PICTURE && tp == TYPE_PICTURE) {
      // The right picture (negated for a difference) is merged into the left one.
      const Pointer right = expressions.expr_value;
      const Pointer left = value(p);
      if (c == OP_MINUS) {
        edges.cur_picture = right;
        negate_picture();
      }
      edges.cur_picture = left;
      merge_picture(right);
      release_picture(right);
      // The left picture is about to become the result, so p is emptied first; otherwise the
      // release of p at the end would take the picture with it.
      set_type(p, TYPE_NO_VALUE);
      set_value(p, 0);
      set_expression(TYPE_PICTURE, left);
    } else if (te == TYPE_PAIR && tp == TYPE_PAIR) {
      const Pointer q = value(expressions.expr_value);
      const Pointer r = value(p);
      add_or_subtract(big_node_part(r, NAME_X_PART), big_node_part(q, NAME_X_PART), c);
      add_or_subtract(big_node_part(r, NAME_Y_PART), big_node_part(q, NAME_Y_PART), c);
    } else if (is_numeric_type(te) && is_numeric_type(tp)) {
      const Pointer q = save_expression();
      add_or_subtract(p, q, c);
      restore_expression(q);
    } else {
      bad_binary(p, c);
    }
  } else if (c == OP_TIMES) {
    const bool te_ok = is_numeric_type(te) || te == TYPE_PAIR;
    const bool tp_ok = is_numeric_type(tp) || tp == TYPE_PAIR;
    if (!te_ok || !tp_ok) {
      bad_binary(p, c);
    } else if (te == TYPE_KNOWN || tp == TYPE_KNOWN) {
      Fixed16 v;
      if (tp == TYPE_KNOWN) {
        // Multiplication is symmetric, so whichever side is known supplies the factor. If that is
        // the right side, v is read before p replaces it as the current expression.
        v = value(p);
      } else {
        v = expressions.expr_value;
        restore_expression(p);
      }
      free_p = tp != TYPE_KNOWN ? false : true;
      if (expressions.expr_type == TYPE_KNOWN)
        expressions.expr_value = mul_fixed(expressions.expr_value, v);
      else
        scale_expression(v, node_times);
    } else if ((tp == TYPE_PAIR && is_known_pair_node(p) && is_numeric_type(te)) ||
               (te == TYPE_PAIR && is_known_pair_node(expressions.expr_value) && is_numeric_type(tp))) {
      // A known pair times an unknown number: each part times the number's list.
      Pointer num;
      if (tp == TYPE_PAIR) {
        num = save_expression();
        restore_expression(p);
      } else {
        num = p;
      }
      free_p = false;
      const Pointer r = value(expressions.expr_value);
      const Pointer x = big_node_part(r, NAME_X_PART);
      const Pointer y = big_node_part(r, NAME_Y_PART);
      // The known coordinates are saved before both parts are overwritten with copies of the
      // number's list, and each copy is then scaled by its own coordinate. An independent number
      // was already replaced by a dependent copy above, so num has a list.
      const Fixed16 u = value(x), w = value(y);
      set_type(y, type(num));
      make_dependent(y, dep_copy(dep_list(num)));
      set_type(x, type(num));
      make_dependent(x, dep_copy(dep_list(num)));
      release_value(num);
      release_node(num, VALUE_NODE_SIZE);
      node_times(x, u);
      node_times(y, w);
    } else {
      bad_binary(p, c);
    }
  } else if (c == OP_OVER) {
    if (te != TYPE_KNOWN || !(is_numeric_type(tp) || tp == TYPE_PAIR)) {
      bad_binary(p, c);
    } else {
      // The divisor is read before the dividend takes its place as the current expression. When it
      // is zero the error is reported and the dividend stays as the result.
      const Fixed16 v = expressions.expr_value;
      restore_expression(p);
      free_p = false;
      if (v == 0) {
        show_value_error(NULL_POINTER, msg::DIVISION_BY_ZERO);
        set_help(help::DIVISION_BY_ZERO);
        push_back_report_read();
      } else if (expressions.expr_type == TYPE_KNOWN) {
        expressions.expr_value = div_to_fixed(expressions.expr_value, v);
      } else {
        scale_expression(v, node_over);
      }
    }
  } else if (c == OP_PYTH_ADD || c == OP_PYTH_SUB) {
    if (te == TYPE_KNOWN && tp == TYPE_KNOWN) {
      expressions.expr_value = c == OP_PYTH_ADD ? hypot_add(value(p), expressions.expr_value)
                                                : hypot_sub(value(p), expressions.expr_value);
    } else {
      bad_binary(p, c);
    }
  } else if (c == OP_OR || c == OP_AND) {
    if (tp != TYPE_BOOLEAN || te != TYPE_BOOLEAN) {
      // If the left operand decides the matter it becomes the result; otherwise the right operand,
      // already the current expression, is the answer. So false and x gives false, and true and x
      // gives x.
      bad_binary(p, c);
    } else if (value(p) == (c == OP_AND ? BOOLEAN_FALSE : BOOLEAN_TRUE)) {
      expressions.expr_value = value(p);
    }
  } else if (c >= OP_LESS && c <= OP_UNEQUAL) {
    // Each comparison is first reduced to one known number whose sign or zero answers the
    // relation. An operand that can't be reduced that far ends in a message and the value false.
    bool comparable = true;
    if (is_numeric_type(te) && is_numeric_type(tp)) {
      const Pointer q = save_expression();
      add_or_subtract(p, q, OP_MINUS);
      restore_expression(q);
    } else if (te != tp) {
      comparable = false;
    } else if (te == TYPE_STRING) {
      const int32_t d = compare_strings(value(p), expressions.expr_value);
      drop_expression(d > 0 ? FIXED_ONE : d < 0 ? -FIXED_ONE : 0);
    } else if (te == TYPE_UNKNOWN_BOOLEAN || te == TYPE_UNKNOWN_STRING || te == TYPE_UNKNOWN_PEN ||
               te == TYPE_UNKNOWN_PATH || te == TYPE_UNKNOWN_PICTURE) {
      // Two unknowns of the same kind can only be compared if they are joined in one ring, which
      // makes them equal. Otherwise the type stays unknown and the message below is given.
      if (same_ring(expressions.expr_value, p)) drop_expression(0);
    } else if (te == TYPE_PAIR || te == TYPE_TRANSFORM) {
      const Pointer q = value(p);
      const Pointer r = value(expressions.expr_value);
      const int32_t s = big_size(te);
      int32_t k = 0;
      for (;; k += BIG_PART_SIZE) {
        add_or_subtract(q + k, r + k, OP_MINUS);
        // Stops at the first part that differs or is unknown, or at the last one, so the order is
        // lexicographic. For (1, 5) < (1, 7) the x difference is 0, the y difference -2 is taken,
        // and the result is true.
        if (type(r + k) != TYPE_KNOWN || value(r + k) != 0 || k == s - BIG_PART_SIZE) break;
      }
      take_part(OP_X_PART + k / BIG_PART_SIZE);
    } else if (te == TYPE_BOOLEAN) {
      drop_expression(expressions.expr_value - value(p));
    } else {
      comparable = false;
    }
    if (!comparable) {
      bad_binary(p, c);
    } else if (expressions.expr_type != TYPE_KNOWN) {
      if (expressions.expr_type < TYPE_KNOWN) {
        show_value_error(p, 0);
        set_help(help::UNKNOWN_RELATION_RINGS);
      } else {
        set_help(help::UNKNOWN_RELATION);
      }
      show_value_error(NULL_POINTER, msg::UNKNOWN_RELATION);
      push_back_report_drop(0);
      set_boolean(false);
    } else {
      const int32_t d = expressions.expr_value;
      const bool b = c == OP_LESS ? d < 0
                   : c == OP_LESS_EQ ? d <= 0
                   : c == OP_GREATER ? d > 0
                   : c == OP_GREATER_EQ ? d >= 0
                   : c == OP_EQUAL ? d == 0
                                   : d != 0;
      set_boolean(b);
    }
  } else if (c == OP_CONCAT) {
    if (te == TYPE_STRING && tp == TYPE_STRING) {
      const StrNumber a = value(p), b = expressions.expr_value;
      reserve_pool(string_length(a) + string_length(b));
      for (StrNumber s : {a, b}) {
        const int32_t start = string_pool.string_offsets[s];
        for (int32_t k = 0; k < string_length(s); ++k) pool_append(string_pool.pool_chars[start + k]);
      }
      const StrNumber r = close_string();
      drop_expression(0);
      set_expression(TYPE_STRING, r);
    } else {
      bad_binary(p, c);
    }
  } else if (c >= OP_ROTATE && c <= OP_SCALE_COMPLEX) {
    if (tp == TYPE_PATH || tp == TYPE_PENDING_PEN || tp == TYPE_PAIR || tp == TYPE_TRANSFORM) {
      const Pointer arg = save_expression();
      // The result may be ignored, because after an error the registers hold the identity and the
      // left operand comes through unchanged. arg is freed inside the call.
      set_up_transform(arg, c);
      free_p = false;
      if (tp == TYPE_PATH || tp == TYPE_PENDING_PEN) {
        restore_expression(p);
        transform_path(expressions.expr_value);
      } else {
        copy_value(p);
        release_value(p);
        release_node(p, VALUE_NODE_SIZE);
        transform_big(expressions.expr_value);
      }
    } else if (tp == TYPE_PEN || tp == TYPE_PICTURE) {
      const Pointer arg = save_expression();
      set_up_transform(arg, c);
      free_p = false;
      restore_expression(p);
      if (tp == TYPE_PICTURE) {
        // The point nib under an identity mapping is left alone, which keeps it a finished pen.
        // Another nib, or the point nib under a real mapping, goes through its outline.
        transform_picture();
      } else if (expressions.expr_value != LOC_POINT_PEN || operations.tr_x != 0 ||
                 operations.tr_y != 0 || operations.tr_xx != FIXED_ONE || operations.tr_yy != FIXED_ONE ||
                 operations.tr_xy != 0 || operations.tr_yx != 0) {
        // A nib is mapped as its outline, which becomes a nib again when it is used.
        const Pointer pen = expressions.expr_value;
        const Pointer path = pen_to_path(pen);
        drop_pen_reference(pen);
        set_expression(TYPE_PENDING_PEN, path);
        transform_path(path);
      }
    } else {
      bad_binary(p, c);
    }
  } else if (c == OP_SUBSTRING) {
    if (is_known_pair_node(p) && te == TYPE_STRING) {
      const Pointer q = value(p);
      chop_string(value(big_node_part(q, NAME_X_PART)), value(big_node_part(q, NAME_Y_PART)));
    } else {
      bad_binary(p, c);
    }
  } else if (c == OP_POINT || c == OP_PRECONTROL || c == OP_POSTCONTROL || c == OP_SUBPATH ||
             c == OP_DIRECTION_TIME) {
    if (te == TYPE_PAIR) pair_to_path();
    // The type is read afresh instead of using te, because the line above may just have turned a
    // pair into a path.
    const bool ok = expressions.expr_type == TYPE_PATH &&
                    (c == OP_SUBPATH || c == OP_DIRECTION_TIME ? is_known_pair_node(p) : tp == TYPE_KNOWN);
    if (!ok) {
      bad_binary(p, c);
    } else if (c == OP_SUBPATH) {
      const Pointer q = value(p);
      chop_path(value(big_node_part(q, NAME_X_PART)), value(big_node_part(q, NAME_Y_PART)));
    } else if (c == OP_DIRECTION_TIME) {
      const Pointer q = value(p);
      const Fixed16 time = direction_time(value(big_node_part(q, NAME_X_PART)),
                                          value(big_node_part(q, NAME_Y_PART)), expressions.expr_value);
      drop_expression(time);
    } else {
      find_point(value(p), c);
    }
  } else if (c == OP_INTERSECTION_TIMES) {
    if ((tp == TYPE_PATH || tp == TYPE_PAIR) && (te == TYPE_PATH || te == TYPE_PAIR)) {
      // Pairs on either side become one-point curves.
      if (te == TYPE_PAIR) pair_to_path();
      // The right path is parked in a node while the left one becomes the current expression.
      // After the search the node is released here, and set_pair drops the left path.
      const Pointer right = save_expression();
      restore_expression(p);
      free_p = false;
      if (expressions.expr_type == TYPE_PAIR) pair_to_path();
      const Pointer left = expressions.expr_value;
      intersection_times(left, value(right));
      release_value(right);
      release_node(right, VALUE_NODE_SIZE);
      set_pair(intersections.hit_t, intersections.hit_tt);
    } else {
      bad_binary(p, c);
    }
  } else if (c == OP_PEN_OFFSET) {
    if (tp == TYPE_PAIR && (te == TYPE_PEN || te == TYPE_PENDING_PEN) && is_known_pair_node(p)) {
      // The offset search needs a real nib, so a pending one is built first; expr_value is read
      // only after that.
      if (te == TYPE_PENDING_PEN) make_pending_pen();
      const Pointer q = value(p);
      find_pen_offset(value(big_node_part(q, NAME_X_PART)), value(big_node_part(q, NAME_Y_PART)),
                      expressions.expr_value);
      set_pair(pens.found_x, pens.found_y);
    } else {
      bad_binary(p, c);
    }
  } else {
    bad_binary(p, c);
  }
  // Reached by successful branches and by those that reported an error, so a refused operand is
  // freed here too.
  if (free_p) {
    release_value(p);
    release_node(p, VALUE_NODE_SIZE);
  }
  rescale_if_pending();
  report_overflow_if_any();
  // The original operands that were replaced by copies are released last, once the result is in
  // place and any rescaling is done.
  if (old_p != NULL_POINTER) {
    release_value(old_p);
    release_node(old_p, VALUE_NODE_SIZE);
  }
  if (old_e != NULL_POINTER) {
    release_value(old_e);
    release_node(old_e, VALUE_NODE_SIZE);
  }
}

}  // namespace vl
