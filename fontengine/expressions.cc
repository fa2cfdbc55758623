/*
 * Keeps the current expression, a type with a value, and moves values between it, capsules and
 * variables. type_has_node settles the form: for some types the value points to a capsule node,
 * for the others it is the number, string or structure itself. save_expression turns either form
 * into a capsule and empties the current expression, and restore_expression undoes that.
 * copy_value makes a value of its own from a node, while drop_expression releases what the current
 * expression holds. The error helpers at the end push back the current token, report, and may drop
 * the expression.
 */
#include "fontengine/expressions.h"

#include <cassert>
#include <limits>

#include "fontengine/commands.h"
#include "fontengine/dependencies.h"
#include "fontengine/equations.h"
#include "fontengine/edges.h"
#include "fontengine/errors.h"
#include "fontengine/expansion.h"
#include "fontengine/input_stack.h"
#include "fontengine/internals.h"
#include "fontengine/paths.h"
#include "fontengine/pens.h"
#include "fontengine/print.h"
#include "fontengine/strings/expressions.h"
#include "fontengine/strings/tokenizer.h"
#include "fontengine/token_lists.h"
#include "fontengine/values.h"
#include "fontengine/variables.h"

namespace vl {

ExpressionsState expressions;

void init_expressions() { expressions = ExpressionsState{}; }

namespace {

int32_t big_node_size(int t) { return t == TYPE_PAIR ? PAIR_NODE_SIZE : TRANSFORM_NODE_SIZE; }

// Gives capsule p (a pair or transform) a big node whose parts are the known number 0.
void make_known_big_node(Pointer p) {
  // The size fixes the number of parts, which are numbered from NAME_X_PART upwards.
  const int32_t s = big_node_size(type(p));
  const Pointer q = alloc_node(s);
  for (int kind = NAME_X_PART; kind < NAME_X_PART + s / BIG_PART_SIZE; ++kind) {
    const Pointer part = big_node_part(q, kind);
    set_info(part, 0);
    set_type(part, TYPE_KNOWN);
    set_name_kind(part, kind);
    set_value(part, 0);
    set_link(part + VALUE_WORD, NULL_POINTER);
  }
  // The link leads from the big node back to its owner.
  set_link(q, p);
  set_value(p, q);
}

// Part r of a new big node becomes a copy of part q.
void install_part(Pointer r, Pointer q) {
  if (type(q) == TYPE_KNOWN) {
    set_type(r, TYPE_KNOWN);
    set_value(r, value(q));
  } else if (type(q) == TYPE_INDEPENDENT) {
    const Pointer p = dep_single(q);
    // A list without a variable is only a constant, so the part becomes the known number 0 and the
    // lone node is freed.
    if (dep_var(p) == NULL_POINTER) {
      set_type(r, TYPE_KNOWN);
      set_value(r, 0);
      release_node(p, DEP_NODE_SIZE);
    } else {
      set_type(r, TYPE_DEPENDENT);
      make_dependent(r, p);
    }
  } else {
    set_type(r, type(q));
    // Each dependent value owns its list, so the part gets a copy and q keeps its own.
    make_dependent(r, dep_copy(dep_list(q)));
  }
}

// The current expression becomes a capsule of type t holding list p (threaded as dependent).
void encapsulate(int t, Pointer p) {
  // Takes over p, so callers pass a fresh list or a copy. The old current expression is
  // overwritten without being released.
  const Pointer c = new_value_node(VALUE_NODE_SIZE, t, NAME_CAPSULE);
  make_dependent(c, p);
  set_expression(t, c);
}

bool is_unknown_ring_type(int t) {
  return t == TYPE_UNKNOWN_BOOLEAN || t == TYPE_UNKNOWN_STRING || t == TYPE_UNKNOWN_PEN ||
         t == TYPE_UNKNOWN_PATH || t == TYPE_UNKNOWN_PICTURE;
}

void print_part_value(Pointer v) {
  if (type(v) == TYPE_KNOWN) {
    put_fixed(value(v));
  } else if (type(v) == TYPE_INDEPENDENT) {
    print_name_of_variable(v);
  } else {
    print_dep_list(dep_list(v), type(v));
  }
}

}  // namespace

// Saving, restoring and dropping all ask this function, so a type classified wrongly here would
// have its value taken for a node address, or its node leaked.
bool type_has_node(int t) {
  return is_unknown_ring_type(t) || t == TYPE_TRANSFORM || t == TYPE_PAIR || t == TYPE_DEPENDENT ||
         t == TYPE_FIXED_DEPENDENT || t == TYPE_INDEPENDENT;
}

// A pair or transform gets its big node at once; for other types the value stays null, which for
// an unknown means a ring of one.
Pointer new_capsule(int t) {
  const Pointer p = new_value_node(VALUE_NODE_SIZE, t, NAME_CAPSULE);
  set_value(p, NULL_POINTER);
  if (t == TYPE_PAIR || t == TYPE_TRANSFORM) make_big_node(p);
  return p;
}

Pointer save_expression() {
  Pointer p;
  if (type_has_node(expressions.expr_type)) {
    // The node itself is handed over, without a copy.
    p = expressions.expr_value;
  } else {
    p = new_value_node(VALUE_NODE_SIZE, expressions.expr_type, NAME_CAPSULE);
    set_value(p, expressions.expr_value);
  }
  // The capsule now owns the value. Emptying the current expression keeps a later drop from
  // releasing it twice.
  set_expression(TYPE_NO_VALUE, 0);
  set_link(p, NO_LIST);
  return p;
}

// The counterpart of save_expression. It overwrites the current expression without releasing it,
// so nothing that still needs freeing may be there.
void restore_expression(Pointer p) {
  const int t = type(p);
  if (type_has_node(t)) {
    set_expression(t, p);
  } else {
    set_expression(t, value(p));
    release_node(p, VALUE_NODE_SIZE);
  }
}

// Releases by type, then leaves the known number v. Plain numbers and booleans own nothing and
// pass through all the branches.
void drop_expression(int32_t v) {
  const int t = expressions.expr_type;
  const int32_t e = expressions.expr_value;
  if (type_has_node(t)) {
    // The contents go first, since release_value still needs the node.
    release_value(e);
    release_node(e, VALUE_NODE_SIZE);
  } else if (t == TYPE_STRING) {
    delete_string_ref(e);
  } else if (t == TYPE_PATH || t == TYPE_PENDING_PEN) {
    release_path(e);
  } else if (t == TYPE_TOKEN_LIST) {
    release_token_list(e);
  } else if (t == TYPE_PEN) {
    drop_pen_reference(e);
  } else if (t == TYPE_PICTURE) {
    release_picture(e);
  }
  set_expression(TYPE_KNOWN, v);
}

// Makes the current expression a copy of the value at p and overwrites the old one without
// releasing it. The source can change: a numeric becomes independent, an unknown's ring gains a
// member, and a pair or transform may get its first big node.
void copy_value(Pointer p) {
  for (;;) {
    const int t = type(p);
    if (t == TYPE_NO_VALUE || t == TYPE_BOOLEAN || t == TYPE_KNOWN) {
      set_expression(t, value(p));
    } else if (is_unknown_ring_type(t)) {
      // The copy joins the ring of the original, so an equation that later makes one of them known
      // reaches the other too.
      set_expression(t, ring_add_capsule(p));
    } else if (t == TYPE_STRING) {
      add_string_ref(value(p));
      set_expression(t, value(p));
    } else if (t == TYPE_PATH || t == TYPE_PENDING_PEN) {
      set_expression(t, clone_path(value(p)));
    } else if (t == TYPE_PAIR || t == TYPE_TRANSFORM) {
      if (value(p) == NULL_POINTER) make_big_node(p);
      const Pointer c = new_value_node(VALUE_NODE_SIZE, t, NAME_CAPSULE);
      // Starting from known zeros keeps every part valid while the others are still being filled
      // in.
      make_known_big_node(c);
      const int32_t s = big_node_size(t);
      for (int32_t k = s - BIG_PART_SIZE; k >= 0; k -= BIG_PART_SIZE)
        install_part(value(c) + k, value(p) + k);
      set_expression(t, c);
    } else if (t == TYPE_DEPENDENT || t == TYPE_FIXED_DEPENDENT) {
      encapsulate(t, dep_copy(dep_list(p)));
    } else if (t == TYPE_NUMERIC) {
      // A numeric that has not been used yet becomes an independent variable in place. The loop
      // then runs again and copies it through the independent branch.
      set_type(p, TYPE_INDEPENDENT);
      set_serial_number(p, next_serial_number());
      set_link(p + VALUE_WORD, NULL_POINTER);
      continue;
    } else if (t == TYPE_INDEPENDENT) {
      // The copy is a dependent value with a single term in p, not a second unknown, so both stay
      // tied to one variable.
      const Pointer q = dep_single(p);
      if (dep_var(q) == NULL_POINTER) {
        release_node(q, DEP_NODE_SIZE);
        set_expression(TYPE_KNOWN, 0);
      } else {
        encapsulate(TYPE_DEPENDENT, q);
      }
    } else if (t == TYPE_PEN) {
      // Pens are shared by counting references, whereas pictures and paths are duplicated.
      add_pen_reference(value(p));
      set_expression(t, value(p));
    } else if (t == TYPE_PICTURE) {
      set_expression(t, copy_picture(value(p)));
    } else {
      stop_internal(msg::WHERE_COPY);
    }
    return;
  }
}

// Borrows the current expression to make the copy. save_expression has emptied it again by the
// time the old contents are put back, so nothing is lost or released twice.
Pointer copy_capsule(Pointer p) {
  const ExpressionsState kept = expressions;
  copy_value(p);
  const Pointer q = save_expression();
  set_name_kind(q, NAME_CAPSULE);
  set_link(q, NULL_POINTER);
  expressions = kept;
  return q;
}

// Moves the current expression into the existing node p and frees its capsule. Only numeric types
// may be given: whatever is neither known nor independent is treated as dependent.
void stash_into(Pointer p) {
  const int t = expressions.expr_type;
  const Pointer e = expressions.expr_value;
  set_type(p, t);
  if (t == TYPE_KNOWN) {
    set_value(p, e);
  } else if (t == TYPE_INDEPENDENT) {
    const Pointer q = dep_single(e);
    if (dep_var(q) == NULL_POINTER) {
      set_type(p, TYPE_KNOWN);
      set_value(p, 0);
      release_node(q, DEP_NODE_SIZE);
    } else {
      set_type(p, TYPE_DEPENDENT);
      make_dependent(p, q);
    }
    // p's list refers to e, so e is released only after p has been set up.
    release_value(e);
    release_node(e, VALUE_NODE_SIZE);
  } else {
    // A dependent capsule: p takes over its list and its place in the ring of dependents.
    mem_word(p + VALUE_WORD) = mem_word(e + VALUE_WORD);
    // The previous dependent still points to e. It must point to p before e is freed, or the ring
    // would run through a dead node.
    set_link(prev_dependent(p), p);
    release_node(e, VALUE_NODE_SIZE);
  }
  set_expression(TYPE_NO_VALUE, 0);
}

// A null value means that the pair has no big node yet, so its parts can't be looked at.
bool is_known_pair_node(Pointer p) {
  if (type(p) != TYPE_PAIR || value(p) == NULL_POINTER) return false;
  const Pointer q = value(p);
  return type(big_node_part(q, NAME_X_PART)) == TYPE_KNOWN &&
         type(big_node_part(q, NAME_Y_PART)) == TYPE_KNOWN;
}

// Both outputs are set on every path. A value that is not a pair gives (0,0) with one error; in a
// pair each unknown part gets its own error and becomes 0, so (3, unknown) yields 196608 and 0.
void take_known_pair(int32_t& x, int32_t& y) {
  if (expressions.expr_type != TYPE_PAIR) {
    show_value_error(NULL_POINTER, msg::UNDEFINED_COORDINATES);
    set_help(help::UNDEFINED_COORDINATES);
    push_back_report_drop(0);
    x = y = 0;
    return;
  }
  const Pointer q = value(expressions.expr_value);
  int32_t* out[2] = {&x, &y};
  for (int kind = NAME_X_PART; kind <= NAME_Y_PART; ++kind) {
    const Pointer part = big_node_part(q, kind);
    if (type(part) == TYPE_KNOWN) {
      *out[kind - NAME_X_PART] = value(part);
      continue;
    }
    if (kind == NAME_X_PART) {
      show_value_error(part, msg::UNDEFINED_X);
      set_help(help::UNDEFINED_X);
    } else {
      show_value_error(part, msg::UNDEFINED_Y);
      set_help(help::UNDEFINED_Y);
    }
    push_back_report_read();
    // The part is made a known 0 here, so that drop_expression later finds nothing left in it to
    // release.
    release_value(part);
    set_type(part, TYPE_KNOWN);
    set_value(part, 0);
    *out[kind - NAME_X_PART] = 0;
  }
  drop_expression(0);
}

// The pair becomes a path of one knot linked to itself, an endpoint on both sides, with both
// control points on the knot. take_known_pair has already released the pair.
void pair_to_path() {
  int32_t x = 0, y = 0;
  take_known_pair(x, y);
  const Pointer k = new_knot();
  set_in_type(k, KNOT_ENDPOINT);
  set_out_type(k, KNOT_ENDPOINT);
  set_link(k, k);
  set_knot_x(k, x);
  set_knot_y(k, y);
  set_in_x(k, x);
  set_in_y(k, y);
  set_out_x(k, x);
  set_out_y(k, y);
  set_expression(TYPE_PATH, k);
}

void display_value(Pointer p, int verbosity) {
  const bool restore = p == NULL_POINTER;
  // The printing below needs a node, so the current expression is made into a capsule for the time
  // being and restored at the end.
  if (restore) p = save_expression();
  const int t = type(p);
  const int32_t v = value(p);
  if (t == TYPE_NO_VALUE) {
    put_type_name(t);
  } else if (t == TYPE_BOOLEAN) {
    put_operation_name(v == BOOLEAN_TRUE ? OP_TRUE : OP_FALSE);
  } else if (is_unknown_ring_type(t) || t == TYPE_NUMERIC) {
    put_type_name(t);
    if (v != NULL_POINTER) {
      // Name a member of the ring that is a variable, when there is one.
      Pointer m = v;
      while (name_kind(m) == NAME_CAPSULE && m != p) m = value(m);
      put_char(' ');
      print_name_of_variable(m);
    }
  } else if (t == TYPE_STRING) {
    put_char('"');
    put_string_printable(v);
    put_char('"');
  } else if (t == TYPE_PEN || t == TYPE_PENDING_PEN || t == TYPE_PATH || t == TYPE_PICTURE) {
    // In full: a curve as its knots, a nib as its vertices, an image as its rows of edges.
    auto put_in_full = [t, v] {
      if (t == TYPE_PEN) {
        trace_pen(v, msg::EMPTY_STRING, false);
      } else if (t == TYPE_PICTURE) {
        // trace_picture prints the current picture, so v takes that place for the call and the old
        // one returns afterwards.
        const Pointer kept = edges.cur_picture;
        edges.cur_picture = v;
        trace_picture(msg::EMPTY_STRING, false, 0, 0);
        edges.cur_picture = kept;
      } else {
        put_path(v);
      }
    };
    if (verbosity <= 1) {
      put_type_name(t);
    } else {
      // With online tracing off, the terminal gets only the type and a note while the full value
      // goes to the log. OUT_BOTH can be put back as a constant because the test has just
      // confirmed it.
      if (printer.output_target == OUT_BOTH && internal(INT_TRACE_ONLINE) <= 0) {
        printer.output_target = OUT_TERMINAL;
        put_type_name(t);
        put_string(msg::SEE_TRANSCRIPT_NOTE);
        printer.output_target = OUT_LOG;
        put_in_full();
        printer.output_target = OUT_BOTH;
      } else {
        put_in_full();
      }
    }
  } else if (t == TYPE_PAIR || t == TYPE_TRANSFORM) {
    if (v == NULL_POINTER) {
      put_type_name(t);
    } else {
      put_char('(');
      const int32_t s = big_node_size(t);
      for (int32_t k = 0; k < s; k += BIG_PART_SIZE) {
        if (k > 0) put_char(',');
        print_part_value(v + k);
      }
      put_char(')');
    }
  } else if (t == TYPE_KNOWN) {
    put_fixed(v);
  } else if (t == TYPE_DEPENDENT || t == TYPE_FIXED_DEPENDENT) {
    print_dep_list(dep_list(p), t);
  } else if (t == TYPE_INDEPENDENT) {
    print_name_of_variable(p);
  } else if (t == TYPE_TOKEN_LIST) {
    // No length limit here, unlike the 1000 in report_obliterated.
    print_token_list(v, NULL_POINTER, std::numeric_limits<int32_t>::max(), 0);
  } else {
    stop_internal(msg::WHERE_DISPLAY);
  }
  if (restore) restore_expression(p);
}

// With s zero only the value is shown and no error is begun. Otherwise the caller must still set
// the help and report.
void show_value_error(Pointer p, StrNumber s) {
  put_string_fresh(msg::SHOWN_VALUE_PREFIX);
  display_value(p, 1);
  if (s != 0) print_error_head(s);
}

void print_capsule_value(Pointer p) { display_value(p, 0); }

void report_and_drop(int32_t v) {
  // Reported first, so the value is still there while the error is being handled.
  report_error();
  drop_expression(v);
}

// The token goes back before the report and is read again afterwards, so the dialogue may insert
// or delete tokens ahead of it. Callers must look at the current token afresh.
void push_back_report_read() {
  push_back_and_report();
  next_expanded_token();
}

void push_back_report_drop(int32_t v) {
  push_back_report_read();
  drop_expression(v);
}

// Leaves the error open after setting its help; the caller reports it.
void report_obliterated(Pointer t) {
  print_error_head(msg::OBLITERATED_OPEN);
  print_token_list(t, NULL_POINTER, 1000, 0);
  put_string(msg::OBLITERATED_CLOSE);
  set_help(help::OBLITERATED);
}

}  // namespace vl
