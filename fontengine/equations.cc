/*
 * Carries out equations and assignments. equation_step and assignment_step parse the right side
 * into the current expression, recursing for chains, and pass the saved left side to
 * equate_values, which chooses the method by type. Numerics are brought to one side as a
 * dependency list and solved; unknowns of the other simple types are linked through their value
 * fields into rings, whose members all receive a value together. The current expression must hold
 * the right side whenever equate_values is entered, and it remains there for the next equation to
 * the left.
 */
#include "fontengine/equations.h"

#include <cassert>

#include "fontengine/dependencies.h"
#include "fontengine/errors.h"
#include "fontengine/expansion.h"
#include "fontengine/expressions.h"
#include "fontengine/internals.h"
#include "fontengine/parser.h"
#include "fontengine/edges.h"
#include "fontengine/paths.h"
#include "fontengine/pens.h"
#include "fontengine/print.h"
#include "fontengine/strings/equations.h"
#include "fontengine/symbols.h"
#include "fontengine/token_lists.h"
#include "fontengine/tokenizer.h"
#include "fontengine/values.h"
#include "fontengine/variables.h"

namespace vl {

namespace {

int32_t magnitude(int32_t v) { return v < 0 ? -v : v; }

void report_redundant() {
  print_error_head(msg::REDUNDANT_EQUATION);
  set_help(help::REDUNDANT_EQUATION);
  push_back_report_read();
}

// The type as an equation's error names it: the unknown numerics all as numbers.
void put_equated_type(int t) { put_type_name(t <= TYPE_PAIR ? t : TYPE_NUMERIC); }

// Internal quantities are fixed-point, so the threshold is 2 * FIXED_ONE, not 2.
bool tracing_above_two() { return internal(INT_TRACE_COMMANDS) > 2 * FIXED_ONE; }

}  // namespace

// Inserts the capsule right after x. An x with a null link is a ring of one, so the capsule then
// points back to x and the two form a ring.
Pointer ring_add_capsule(Pointer x) {
  const Pointer q = new_value_node(VALUE_NODE_SIZE, type(x), NAME_CAPSULE);
  set_value(q, value(x) == NULL_POINTER ? x : value(x));
  set_value(x, q);
  return q;
}

// Relies on each unknown type being numbered one above its known type. In a ring x, a, b the walk
// starts at a: with include_x it sets a, b and x, otherwise it stops on reaching x, which is left
// without a value.
void ring_set_known(int32_t v, Pointer x, bool include_x) {
  const int t = type(x) - 1;
  Pointer q = value(x) == NULL_POINTER ? x : value(x);
  Pointer stop = q;
  if (!include_x) {
    set_type(x, TYPE_NO_VALUE);
    set_value(x, 0);
    if (q == x) return;   // a ring of one: nothing else to set
    stop = x;
  }
  do {
    // The link has to be read first, because the new value overwrites the same field.
    const Pointer r = value(q);
    set_type(q, t);
    if (t == TYPE_BOOLEAN) {
      set_value(q, v);
    } else if (t == TYPE_STRING) {
      set_value(q, v);
      add_string_ref(v);
    } else if (t == TYPE_PATH) {
      set_value(q, clone_path(v));
    } else if (t == TYPE_PEN) {
      set_value(q, v);
      add_pen_reference(v);
    } else {
      set_value(q, copy_picture(v));
    }
    q = r;
  } while (q != stop && q != NULL_POINTER);
}

// A non-null link at x must belong to a closed ring, or the walk would not come back to x.
bool same_ring(Pointer x, Pointer y) {
  if (x == y) return true;
  if (value(x) == NULL_POINTER) return false;
  for (Pointer r = value(x); r != x; r = value(r))
    if (r == y) return true;
  return false;
}

void ring_join(Pointer x, Pointer y) {
  // A ring of one is closed on itself first, so that the walk and the splice stay in rings.
  if (value(x) == NULL_POINTER) set_value(x, x);
  if (value(y) == NULL_POINTER) set_value(y, y);
  if (same_ring(x, y)) {
    report_redundant();
    return;
  }
  // Exchanging the successors merges two rings: x, a and y, b become x, b, y, a. Within a single
  // ring the same exchange would split it, hence the test above.
  const Pointer r = value(x);
  set_value(x, value(y));
  set_value(y, r);
}

// Walks round to the predecessor of x and links it past x. From a ring of two, the other member is
// left pointing to itself, which the ring functions accept as a ring of one.
void ring_remove(Pointer x) {
  Pointer q = value(x);
  if (q == NULL_POINTER || q == x) return;
  while (value(q) != x) q = value(q);
  set_value(q, value(x));
  set_value(x, NULL_POINTER);
}

// Forms right minus left as one dependency list that must equal zero; a null right means the
// current expression. If variables remain, solve_linear takes the list; otherwise only the
// constant is left, and it tells whether the equation held.
void equate_numeric(Pointer left, Pointer right) {
  // The left side, negated, as list p of type t whose constant is node q.
  int t = type(left);
  Pointer p;
  Pointer q;
  if (t == TYPE_KNOWN) {
    t = TYPE_DEPENDENT;
    p = q = dep_constant(-value(left));
  } else if (t == TYPE_INDEPENDENT) {
    t = TYPE_DEPENDENT;
    p = dep_single(left);
    set_dep_coef(p, -dep_coef(p));
    // Has to be read before another list operation replaces last_list_node.
    q = dependencies.last_list_node;
  } else {
    p = dep_list(left);
    unthread_dependent(left);
    dep_negate(p);
    q = dep_final(p);
    // p has taken over the list, so left must stop referring to it.
    set_type(left, TYPE_KNOWN);
    set_dep_list(left, NULL_POINTER);
    set_value(left, 0);
  }

  // Add the right side.
  const bool right_is_current = right == NULL_POINTER;
  const int rt = right_is_current ? expressions.expr_type : type(right);
  const Pointer rnode = right_is_current ? expressions.expr_value : right;
  if (rt == TYPE_KNOWN) {
    set_dep_coef(q, checked_add(dep_coef(q), right_is_current ? rnode : value(rnode)));
  } else {
    int tt = rt;
    const bool copied = tt == TYPE_INDEPENDENT;
    const Pointer pp = copied ? dep_single(rnode) : dep_list(rnode);
    if (copied) tt = TYPE_DEPENDENT;
    dependencies.mark_large_coefs = false;
    // Both lists must be of one type before they are summed: a plain right side is converted
    // during the addition, while a plain p is converted beforehand.
    if (t == tt) {
      p = dep_add(p, pp, t);
    } else if (t == TYPE_FIXED_DEPENDENT) {
      p = dep_add_multiple(p, FIXED_ONE, pp, TYPE_FIXED_DEPENDENT, TYPE_DEPENDENT);
    } else {
      dep_to_fixed(p);
      t = TYPE_FIXED_DEPENDENT;
      p = dep_add(p, pp, t);
    }
    dependencies.mark_large_coefs = true;
    if (copied) release_dep_list(pp);
  }

  if (dep_var(p) != NULL_POINTER) {
    solve_linear(p, t);
    // Solving may have made the current expression's own node known; its value is then taken out
    // before the node is released.
    if (right_is_current && expressions.expr_type != TYPE_KNOWN &&
        type_has_node(expressions.expr_type) && type(expressions.expr_value) == TYPE_KNOWN) {
      const Pointer e = expressions.expr_value;
      set_expression(TYPE_KNOWN, value(e));
      release_node(e, VALUE_NODE_SIZE);
    }
    return;
  }
  if (magnitude(dep_coef(p)) > EQUATION_SLACK) {
    print_error_head(msg::INCONSISTENT_EQUATION);
    put_string(msg::OFF_BY_OPEN);
    put_fixed(dep_coef(p));
    put_char(')');
    set_help(help::OFF_BY_OPEN);
    push_back_report_read();
  } else if (right_is_current) {
    // Parts of a pair or transform pass silently: in (x, 3) = (2, 3) the second parts agree
    // already while the first still determine x.
    report_redundant();
  }
  release_node(p, DEP_NODE_SIZE);
}

void equate_values(Pointer left) {
  for (;;) {
    const int t = type(left);
    const int ct = expressions.expr_type;
    const int32_t v = t <= TYPE_PAIR ? value(left) : 0;
    if (t == TYPE_BOOLEAN || t == TYPE_STRING || t == TYPE_PEN || t == TYPE_PATH || t == TYPE_PICTURE) {
      if (ct == t + 1) {
        const Pointer e = expressions.expr_value;
        ring_set_known(v, e, true);
        restore_expression(e);
        break;
      }
      if (ct == t) {
        if (t == TYPE_BOOLEAN || t == TYPE_STRING) {
          const bool equal = t == TYPE_STRING ? compare_strings(v, expressions.expr_value) == 0
                                              : v == expressions.expr_value;
          if (equal) {
            report_redundant();
          } else {
            print_error_head(msg::INCONSISTENT_EQUATION);
            set_help(help::INCONSISTENT_EQUATION);
            push_back_report_read();
          }
        } else {
          // Pens, paths and pictures are not compared, so the message leaves open which of the two
          // applies.
          print_error_head(msg::REDUNDANT_OR_INCONSISTENT);
          set_help(help::REDUNDANT_OR_INCONSISTENT);
          push_back_report_read();
        }
        break;
      }
    } else if (t == TYPE_UNKNOWN_BOOLEAN || t == TYPE_UNKNOWN_STRING || t == TYPE_UNKNOWN_PEN ||
               t == TYPE_UNKNOWN_PATH || t == TYPE_UNKNOWN_PICTURE) {
      if (ct == t - 1) {
        ring_set_known(expressions.expr_value, left, true);
        break;
      }
      if (ct == t) {
        ring_join(left, expressions.expr_value);
        break;
      }
      if (ct == TYPE_PAIR && t == TYPE_UNKNOWN_PATH) {
        // Once the pair has become a path, the next turn of the loop matches it with the unknown
        // path.
        pair_to_path();
        continue;
      }
    } else if (t == TYPE_TRANSFORM || t == TYPE_PAIR) {
      if (ct == t) {
        if (value(left) == NULL_POINTER) make_big_node(left);
        const int32_t s = t == TYPE_PAIR ? PAIR_NODE_SIZE : TRANSFORM_NODE_SIZE;
        const Pointer l = value(left);
        const Pointer r = value(expressions.expr_value);
        for (int32_t k = s - BIG_PART_SIZE; k >= 0; k -= BIG_PART_SIZE) equate_numeric(l + k, r + k);
        break;
      }
    } else if (t >= TYPE_KNOWN && t <= TYPE_INDEPENDENT) {
      if (ct >= TYPE_KNOWN && ct <= TYPE_INDEPENDENT) {
        equate_numeric(left, NULL_POINTER);
        break;
      }
    }
    // The equation cannot be performed.
    show_value_error(left, 0);
    show_value_error(NULL_POINTER, msg::CANNOT_EQUATE);
    put_equated_type(t);
    put_char('=');
    put_equated_type(ct);
    put_char(')');
    set_help(help::CANNOT_EQUATE);
    push_back_report_read();
    break;
  }
  if (arithmetic.arith_overflow) report_arith_overflow();
  // Reached after success and error alike: left is used up here and the caller must not touch it
  // again.
  release_value(left);
  release_node(left, VALUE_NODE_SIZE);
}

void equation_step() {
  Pointer left = save_expression();
  next_expanded_token();
  parser.want_name_cmd = VCMD_ASSIGN;
  parse_expression();
  if (tokenizer.token_cmd == VCMD_EQUALS) {
    // In a = b = c the inner call equates b with c and leaves c as the current expression, to
    // which a is then equated.
    equation_step();
  } else if (tokenizer.token_cmd == VCMD_ASSIGN) {
    assignment_step();
  }
  if (tracing_above_two()) {
    open_trace();
    put_new_line();
    put_string(msg::TRACE_EQUATION_OPEN);
    display_value(left, 0);
    put_string(msg::TRACE_EQUATION_MIDDLE);
    display_value(NULL_POINTER, 0);
    put_string(msg::TRACE_EQUATION_CLOSE);
    close_trace(false);
  }
  // equate_values converts a pair to a path only when it is the current expression, so the two
  // sides change places.
  if (expressions.expr_type == TYPE_UNKNOWN_PATH && type(left) == TYPE_PAIR) {
    const Pointer p = save_expression();
    restore_expression(left);
    left = p;
  }
  equate_values(left);
}

void assignment_step() {
  if (expressions.expr_type != TYPE_TOKEN_LIST) {
    show_value_error(NULL_POINTER, msg::IMPROPER_ASSIGNMENT);
    set_help(help::IMPROPER_ASSIGNMENT);
    report_error();
    equation_step();
    return;
  }
  const Pointer name = expressions.expr_value;
  // Detaches the name from the current expression before parsing goes on; it is released at the
  // end of this function.
  set_expression(TYPE_NO_VALUE, 0);
  next_expanded_token();
  parser.want_name_cmd = VCMD_ASSIGN;
  parse_expression();
  if (tokenizer.token_cmd == VCMD_EQUALS) {
    equation_step();
  } else if (tokenizer.token_cmd == VCMD_ASSIGN) {
    assignment_step();
  }
  const bool is_internal = info(name) > LAST_SYMBOL;
  if (tracing_above_two()) {
    open_trace();
    put_new_line();
    put_char('{');
    if (is_internal) {
      put_string(internals.internal_name[info(name) - LAST_SYMBOL]);
    } else {
      print_token_list(name, NULL_POINTER, 1000, 0);
    }
    put_string(msg::TRACE_ASSIGN);
    display_value(NULL_POINTER, 0);
    put_char('}');
    close_trace(false);
  }
  if (is_internal) {
    // Internal quantities are stored above the symbols: LAST_SYMBOL + 3 stands for number 3.
    const int k = info(name) - LAST_SYMBOL;
    if (expressions.expr_type == TYPE_KNOWN) {
      internals.internal_value[k] = expressions.expr_value;
    } else {
      show_value_error(NULL_POINTER, msg::INTERNAL_NEEDS_KNOWN_OPEN);
      put_string(internals.internal_name[k]);
      put_string(msg::INTERNAL_NEEDS_KNOWN_CLOSE);
      set_help(help::INTERNAL_NEEDS_KNOWN_OPEN);
      push_back_report_read();
    }
  } else {
    const Pointer p = locate_variable(name);
    if (p == NULL_POINTER) {
      report_obliterated(name);
      push_back_report_read();
    } else {
      const Pointer right = save_expression();
      const int ut = unknown_type_of(p);
      // The old value goes only now that the right side has been evaluated, so x := x + 1 still
      // reads the old x. The variable becomes a fresh unknown, and a copy of it serves as the left
      // side of an ordinary equation.
      release_value(p);
      set_type(p, ut);
      set_value(p, NULL_POINTER);
      copy_value(p);
      const Pointer left = save_expression();
      restore_expression(right);
      equate_values(left);
    }
  }
  release_token_list(name);
}

}  // namespace vl
