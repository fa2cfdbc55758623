/*
 * Keeps linear relations between variables as linked lists of terms and eliminates a variable from
 * them when an equation is solved or a value vanishes. A list runs in decreasing order of node_key
 * and ends with a node that has no variable and holds the constant. Lists of dependent variables
 * are threaded on a ring at LOC_DEPENDENT_RING: each final node links to the next dependent, so
 * arithmetic on a threaded list must keep that node. The arithmetic leaves it in
 * dependencies.last_list_node. Variables whose coefficients grow too large wait on rescale_list
 * until rescale_independents divides those coefficients by 4.
 */
#include "fontengine/dependencies.h"

#include <cassert>
#include <cstdlib>

#include "fontengine/equations.h"
#include "fontengine/errors.h"
#include "fontengine/expressions.h"
#include "fontengine/internals.h"
#include "fontengine/print.h"
#include "fontengine/strings/capacities.h"
#include "fontengine/strings/dependencies.h"
#include "fontengine/values.h"
#include "fontengine/variables.h"

namespace vl {

DependenciesState dependencies;

void init_dependencies() { dependencies = DependenciesState{}; }

namespace {

// The ordering key of a list node: its variable's serial number, 0 for the constant's node.
int32_t node_key(Pointer p) { return dep_var(p) == NULL_POINTER ? 0 : value(dep_var(p)); }

int32_t magnitude(int32_t v) { return v < 0 ? -v : v; }

// Builds a list front to back.
struct ListBuilder {
  Pointer first = NULL_POINTER;
  Pointer last = NULL_POINTER;
  // Leaves p's own link as it was, so the chain stays open until finish. The caller must have read
  // link(p) beforehand if it still needs it, because the next append overwrites it.
  void append(Pointer p) {
    if (last == NULL_POINTER) {
      first = p;
    } else {
      set_link(last, p);
    }
    last = p;
  }
  // Ends the list with final node f and returns its first node.
  Pointer finish(Pointer f) {
    // f keeps its link. In a threaded list that link leads to the next dependent, whose back
    // pointer names f, so reusing p's final node keeps the ring intact.
    append(f);
    dependencies.last_list_node = f;
    return first;
  }
};

bool waits_for_rescale(Pointer x) {
  for (Pointer c = dependencies.rescale_list; c != NULL_POINTER; c = link(c))
    if (info(c) == x) return true;
  return false;
}

// Notes that independent x has a coefficient too large; it is rescaled after the operation.
void mark_for_rescale(Pointer x) {
  // A second entry would raise the scale count twice while the coefficients are divided only once.
  if (waits_for_rescale(x)) return;
  const Pointer c = alloc_word();
  set_info(c, x);
  set_link(c, dependencies.rescale_list);
  dependencies.rescale_list = c;
}

void check_coef(int32_t v, Pointer x) {
  if (magnitude(v) > COEF_LIMIT && dependencies.mark_large_coefs) mark_for_rescale(x);
}

// Called when x stops being independent. A leftover entry would make rescale_independents add 2 to
// whatever value(x) holds by then.
void forget_rescale(Pointer x) {
  Pointer prev = NULL_POINTER;
  for (Pointer c = dependencies.rescale_list; c != NULL_POINTER; prev = c, c = link(c)) {
    if (info(c) != x) continue;
    if (prev == NULL_POINTER) {
      dependencies.rescale_list = link(c);
    } else {
      set_link(prev, link(c));
    }
    release_word(c);
    return;
  }
}

Pointer new_dep_node(Pointer x, int32_t v) {
  const Pointer s = alloc_node(DEP_NODE_SIZE);
  set_dep_var(s, x);
  set_dep_coef(s, v);
  return s;
}

// Coefficients refer to x times 2^n, n being the scale count, which grows by 2 at a time. One mark
// stands for each factor of 4, so a count of 4 prints two.
void print_factor_marks(Pointer x) {
  for (int n = scale_count(x); n > 0; n -= 2) put_string(msg::FACTOR_MARK);
}

void report_pending_overflow() {
  if (arithmetic.arith_overflow) report_arith_overflow();
}

}  // namespace

// The constant does not count, so a list without variable terms gives 0.
int32_t dep_max_coef(Pointer p) {
  int32_t m = 0;
  for (; dep_var(p) != NULL_POINTER; p = link(p))
    if (magnitude(dep_coef(p)) > m) m = magnitude(dep_coef(p));
  return m;
}

// Computes p + f*q by merging the two sorted lists. Nodes of p are reused or released, so only the
// returned pointer may be used afterwards; q is only read. t is the type of p and of the result,
// tq that of q, and f must be scaled so that its product with a coefficient of q comes out in the
// units of t. With both types TYPE_DEPENDENT, f = F28_HALF and a term F28_ONE in q add F28_HALF to
// p's term.
Pointer dep_add_multiple(Pointer p, int32_t f, Pointer q, int t, int tq) {
  const int32_t threshold = t == TYPE_DEPENDENT ? FRAC_DROP_LIMIT : FIXED_DROP_LIMIT;
  auto times_f = [&](int32_t c) { return tq == TYPE_DEPENDENT ? mul_fraction(f, c) : mul_fixed(f, c); };
  ListBuilder out;
  for (;;) {
    const Pointer pp = dep_var(p);
    const Pointer qq = dep_var(q);
    if (pp == qq) {
      if (pp == NULL_POINTER) break;
      const int32_t v = checked_add(dep_coef(p), times_f(dep_coef(q)));
      const Pointer s = p;
      p = link(p);
      // A sum this small is taken for rounding residue of terms that cancel. Kept, it could end up
      // as the pivot of solve_linear.
      if (magnitude(v) < threshold) {
        release_node(s, DEP_NODE_SIZE);
      } else {
        set_dep_coef(s, v);
        check_coef(v, qq);
        out.append(s);
      }
      q = link(q);
    } else if (node_key(p) < node_key(q)) {
      const int32_t v = times_f(dep_coef(q));
      if (magnitude(v) > threshold / 2) {
        check_coef(v, qq);
        out.append(new_dep_node(qq, v));
      }
      q = link(q);
    } else {
      out.append(p);
      p = link(p);
    }
  }
  // Constants are fixed-point in both list types, so only the scale of f selects the
  // multiplication.
  const int32_t k = t == TYPE_DEPENDENT ? mul_fraction(dep_coef(q), f) : mul_fixed(dep_coef(q), f);
  set_dep_coef(p, checked_add(dep_coef(p), k));
  return out.finish(p);
}

// The merge of dep_add_multiple with factor 1, for two lists of the same type t. It consumes p and
// only reads q. Terms found only in q are copied without a size test, since their coefficients do
// not change.
Pointer dep_add(Pointer p, Pointer q, int t) {
  const int32_t threshold = t == TYPE_DEPENDENT ? FRAC_DROP_LIMIT : FIXED_DROP_LIMIT;
  ListBuilder out;
  for (;;) {
    const Pointer pp = dep_var(p);
    const Pointer qq = dep_var(q);
    if (pp == qq) {
      if (pp == NULL_POINTER) break;
      const int32_t v = checked_add(dep_coef(p), dep_coef(q));
      const Pointer s = p;
      p = link(p);
      if (magnitude(v) < threshold) {
        release_node(s, DEP_NODE_SIZE);
      } else {
        set_dep_coef(s, v);
        check_coef(v, qq);
        out.append(s);
      }
      q = link(q);
    } else if (node_key(p) < node_key(q)) {
      out.append(new_dep_node(qq, dep_coef(q)));
      q = link(q);
    } else {
      out.append(p);
      p = link(p);
    }
  }
  set_dep_coef(p, checked_add(dep_coef(p), dep_coef(q)));
  return out.finish(p);
}

// Multiplies p in place, changing its type from t0 to t1. A fixed v times fraction coefficients
// gives fixed ones through mul_fraction: v = 3 (196608) and a coefficient of 1/2 (134217728) give
// 98304, which is 1.5. The constant is fixed-point throughout, so there only v_is_fixed matters.
Pointer dep_scale(Pointer p, int32_t v, int t0, int t1, bool v_is_fixed) {
  const bool by_fraction = t0 != t1 || !v_is_fixed;
  const int32_t threshold = t1 == TYPE_DEPENDENT ? FRAC_NEW_LIMIT : FIXED_NEW_LIMIT;
  ListBuilder out;
  while (dep_var(p) != NULL_POINTER) {
    const int32_t w = by_fraction ? mul_fraction(v, dep_coef(p)) : mul_fixed(v, dep_coef(p));
    const Pointer s = p;
    p = link(p);
    if (magnitude(w) <= threshold) {
      release_node(s, DEP_NODE_SIZE);
    } else {
      check_coef(w, dep_var(s));
      set_dep_coef(s, w);
      out.append(s);
    }
  }
  set_dep_coef(p, v_is_fixed ? mul_fixed(dep_coef(p), v) : mul_fraction(dep_coef(p), v));
  return out.finish(p);
}

Pointer dep_divide(Pointer p, int32_t v, int t0, int t1) {
  const bool converting = t0 != t1;
  const int32_t threshold = t1 == TYPE_DEPENDENT ? FRAC_NEW_LIMIT : FIXED_NEW_LIMIT;
  constexpr int32_t EIGHT = 8 * FIXED_ONE;
  ListBuilder out;
  while (dep_var(p) != NULL_POINTER) {
    int32_t w;
    if (!converting) {
      w = div_to_fixed(dep_coef(p), v);
    } else if (magnitude(v) < EIGHT) {
      // Going from fraction to fixed also divides by 4096, and that factor is moved into v for
      // precision. It fits because 8 * 65536 * 4096 is 2^31, just out of range; from 8 upwards the
      // coefficient is rounded to fixed first.
      w = div_to_fixed(dep_coef(p), v * 4096);
    } else {
      w = div_to_fixed(fraction_to_fixed(dep_coef(p)), v);
    }
    const Pointer s = p;
    p = link(p);
    if (magnitude(w) <= threshold) {
      release_node(s, DEP_NODE_SIZE);
    } else {
      check_coef(w, dep_var(s));
      set_dep_coef(s, w);
      out.append(s);
    }
  }
  set_dep_coef(p, div_to_fixed(dep_coef(p), v));
  return out.finish(p);
}

// Replaces x in p by the list q, whose coefficients are fractions. The search relies on the sort
// order and stops at the constant at the latest, whose key is 0. The term of x is unlinked first,
// then its coefficient times q is merged in.
Pointer dep_substitute(Pointer p, Pointer x, Pointer q, int t) {
  const int32_t sx = value(x);
  Pointer prev = NULL_POINTER;
  Pointer s = p;
  while (node_key(s) > sx) {
    prev = s;
    s = link(s);
  }
  if (dep_var(s) != x) {
    // solve_linear reads last_list_node after each call, so it has to be set even when x does not
    // occur.
    dependencies.last_list_node = dep_final(s);
    return p;
  }
  const int32_t v = dep_coef(s);
  if (prev == NULL_POINTER) {
    p = link(s);
  } else {
    set_link(prev, link(s));
  }
  release_node(s, DEP_NODE_SIZE);
  return dep_add_multiple(p, v, q, t, TYPE_DEPENDENT);
}

Pointer dep_constant(int32_t v) {
  const Pointer p = new_dep_node(NULL_POINTER, v);
  set_link(p, NULL_POINTER);
  dependencies.last_list_node = p;
  return p;
}

Pointer dep_single(Pointer x) {
  const int m = scale_count(x);
  // Beyond 28 halvings the coefficient would fall below one unit. Otherwise x is written as a
  // multiple of 2^m * x: with m = 2 the coefficient is 2^26, a quarter.
  if (m > 28) return dep_constant(0);
  const Pointer p = new_dep_node(x, POW2[28 - m]);
  set_link(p, dep_constant(0));
  return p;
}

Pointer dep_copy(Pointer p) {
  ListBuilder out;
  for (;; p = link(p)) {
    const Pointer s = new_dep_node(dep_var(p), dep_coef(p));
    if (dep_var(p) == NULL_POINTER) {
      // The copy belongs to no ring, even when p is threaded.
      set_link(s, NULL_POINTER);
      return out.finish(s);
    }
    out.append(s);
  }
}

void dep_negate(Pointer p) {
  for (;; p = link(p)) {
    set_dep_coef(p, -dep_coef(p));
    if (dep_var(p) == NULL_POINTER) return;
  }
}

// The constant is skipped because it is fixed-point already.
void dep_to_fixed(Pointer p) {
  for (; dep_var(p) != NULL_POINTER; p = link(p)) set_dep_coef(p, fraction_to_fixed(dep_coef(p)));
}

Pointer dep_final(Pointer p) {
  while (dep_var(p) != NULL_POINTER) p = link(p);
  return p;
}

void release_dep_list(Pointer p) {
  for (;;) {
    const Pointer s = p;
    // The end is recognised by the missing variable, not by a null link: the final node of a
    // threaded list may link on to another dependent.
    const bool last = dep_var(s) == NULL_POINTER;
    p = link(p);
    release_node(s, DEP_NODE_SIZE);
    if (last) return;
  }
}

// Inserts x at the front of the ring. prev_dependent names the node whose link leads to a
// dependent, which is the ring head or the final node of the preceding list, not the preceding
// variable.
void make_dependent(Pointer x, Pointer p) {
  const Pointer f = dep_final(p);
  set_dep_list(x, p);
  set_prev_dependent(x, LOC_DEPENDENT_RING);
  const Pointer r = link(LOC_DEPENDENT_RING);
  set_link(f, r);
  set_prev_dependent(r, f);
  set_link(LOC_DEPENDENT_RING, x);
  dependencies.last_list_node = f;
}

void unthread_dependent(Pointer x) {
  const Pointer f = dep_final(dep_list(x));
  const Pointer next = link(f);
  const Pointer prev = prev_dependent(x);
  set_prev_dependent(next, prev);
  set_link(prev, next);
  set_link(f, NULL_POINTER);
}

// Expects the list of x to have shrunk to final_node. Both ring neighbours are joined before that
// node is released, and the old type is saved because the test against the current expression
// needs it.
void make_var_known(Pointer x, Pointer final_node) {
  const Pointer next = link(final_node);
  const Pointer prev = prev_dependent(x);
  set_prev_dependent(next, prev);
  set_link(prev, next);
  const int t = type(x);
  set_type(x, TYPE_KNOWN);
  set_value(x, dep_coef(final_node));
  set_dep_list(x, NULL_POINTER);
  release_node(final_node, DEP_NODE_SIZE);
  if (magnitude(value(x)) > LARGEST_KNOWN) warn_too_large(value(x));
  if (internal(INT_TRACE_EQUATIONS) > 0 && is_interesting(x)) {
    open_trace();
    put_new_line();
    put_string(msg::KNOWN_MARK);
    print_name_of_variable(x);
    put_char('=');
    put_fixed(value(x));
    close_trace(false);
  }
  if (expressions.expr_value == x && expressions.expr_type == t) {
    set_expression(TYPE_KNOWN, value(x));
    release_node(x, VALUE_NODE_SIZE);
  }
}

// Solves p = 0 for the variable with the largest coefficient. p needs at least one variable term
// with a nonzero coefficient, and its nodes are consumed. For 4x + 2y - 8 = 0 the pivot is x and
// the result is x = -y/2 + 2.
void solve_linear(Pointer p, int t) {
  // The pivot: the largest coefficient, the first in list order on a tie.
  Pointer q = p;
  int32_t v = dep_coef(p);
  for (Pointer r = link(p); dep_var(r) != NULL_POINTER; r = link(r)) {
    if (magnitude(dep_coef(r)) > magnitude(v)) {
      q = r;
      v = dep_coef(r);
    }
  }
  const Pointer x = dep_var(q);
  const int n = scale_count(x);

  // Divide by -v, removing the pivot's node.
  ListBuilder out;
  Pointer r = p;
  while (dep_var(r) != NULL_POINTER) {
    const Pointer s = r;
    r = link(r);
    if (s == q) {
      release_node(s, DEP_NODE_SIZE);
      continue;
    }
    // No coefficient exceeds the pivot, so the quotient is at most 1 in magnitude and the new list
    // is TYPE_DEPENDENT whatever t was.
    const int32_t w = div_to_fraction(dep_coef(s), v);
    if (magnitude(w) <= FRAC_NEW_LIMIT) {
      release_node(s, DEP_NODE_SIZE);
    } else {
      set_dep_coef(s, -w);
      out.append(s);
    }
  }
  if (t == TYPE_FIXED_DEPENDENT) {
    set_dep_coef(r, -div_to_fixed(dep_coef(r), v));
  } else if (v != -F28_ONE) {
    set_dep_coef(r, -div_to_fraction(dep_coef(r), v));
  }
  const Pointer final_node = r;
  p = out.finish(final_node);

  if (internal(INT_TRACE_EQUATIONS) > 0 && is_interesting(x)) {
    open_trace();
    put_new_line();
    put_string(msg::NEW_DEPENDENCY_MARK);
    print_name_of_variable(x);
    print_factor_marks(x);
    put_char('=');
    print_dep_list(p, TYPE_DEPENDENT);
    close_trace(false);
  }

  // Substitute into every dependent variable.
  for (Pointer d = link(LOC_DEPENDENT_RING); d != LOC_DEPENDENT_RING;) {
    const Pointer list = dep_substitute(dep_list(d), x, p, type(d));
    const Pointer f = dependencies.last_list_node;
    // Read before make_var_known, which releases f and may release d as well.
    const Pointer next = link(f);
    if (dep_var(list) == NULL_POINTER) {
      make_var_known(d, f);
    } else {
      set_dep_list(d, list);
    }
    d = next;
  }

  // Undo the halvings of x's scale count.
  if (n > 0) {
    ListBuilder scaled;
    r = p;
    for (;;) {
      const Pointer s = r;
      const bool last = dep_var(s) == NULL_POINTER;
      r = link(r);
      // The list so far gives 2^n * x, the form in which other lists mention x, so it had to be
      // substituted before this division. With n = 2, 4x = 2y + 8 becomes x = y/2 + 2.
      const int32_t w = n > 30 ? 0 : dep_coef(s) / POW2[n];
      if (!last && magnitude(w) <= FRAC_NEW_LIMIT) {
        release_node(s, DEP_NODE_SIZE);
      } else {
        set_dep_coef(s, w);
        if (last) break;
        scaled.append(s);
      }
    }
    p = scaled.finish(final_node);
  }

  forget_rescale(x);
  if (dep_var(p) == NULL_POINTER) {
    set_type(x, TYPE_KNOWN);
    set_value(x, dep_coef(p));
    set_dep_list(x, NULL_POINTER);
    if (magnitude(value(x)) > LARGEST_KNOWN) warn_too_large(value(x));
    release_node(p, DEP_NODE_SIZE);
    if (expressions.expr_value == x && expressions.expr_type == TYPE_INDEPENDENT) {
      set_expression(TYPE_KNOWN, value(x));
      release_node(x, VALUE_NODE_SIZE);
    }
  } else {
    set_type(x, TYPE_DEPENDENT);
    make_dependent(x, p);
    if (expressions.expr_value == x && expressions.expr_type == TYPE_INDEPENDENT)
      expressions.expr_type = TYPE_DEPENDENT;
  }
  // Comes after make_dependent because rescale_independents reaches only the lists on the ring,
  // and the list of x may hold marked variables too.
  rescale_if_pending();
}

void rescale_independents() {
  for (Pointer d = link(LOC_DEPENDENT_RING); d != LOC_DEPENDENT_RING;) {
    Pointer r = dep_list_head(d);   // its link is the first node of d's list
    Pointer q;
    for (;;) {
      q = link(r);
      const Pointer x = dep_var(q);
      if (x == NULL_POINTER) break;
      if (waits_for_rescale(x)) {
        // One division by 4 matches the 2 added to the scale count below, so the term keeps its
        // value up to rounding. A coefficient that reaches 0 is unlinked, and r stays put to
        // examine the node that follows.
        set_dep_coef(q, dep_coef(q) / 4);
        if (dep_coef(q) == 0) {
          set_link(r, link(q));
          release_node(q, DEP_NODE_SIZE);
          continue;
        }
      }
      r = q;
    }
    const Pointer next = link(q);
    if (q == dep_list(d)) make_var_known(d, q);
    d = next;
  }
  while (dependencies.rescale_list != NULL_POINTER) {
    const Pointer c = dependencies.rescale_list;
    const Pointer x = info(c);
    dependencies.rescale_list = link(c);
    release_word(c);
    // The scale count shares value(x) with the serial number; a larger count would spill into it
    // and upset the order of the lists.
    if (scale_count(x) + 2 > SCALE_COUNT_MASK) stop_capacity(msg::CAP_RESCALINGS, SCALE_COUNT_MASK / 2);
    set_value(x, value(x) + 2);
  }
}

void warn_too_large(Fixed16 v) {
  if (internal(INT_WARN_LARGE_VALUES) <= 0) return;
  print_error_head(msg::VALUE_TOO_LARGE);
  put_fixed(v);
  put_char(')');
  set_help(help::VALUE_TOO_LARGE);
  report_error();
}

// Removes x while keeping the relations among the variables that depend on it. One of them, y,
// becomes independent in its place and the others are rewritten in terms of y. If no list mentions
// x, nothing more is needed.
void independent_vanishes(Pointer x) {
  forget_rescale(x);
  // Collect every node that mentions x, by the type of its list; the node's variable becomes
  // the dependent that held it. The largest coefficient of each kind is kept apart.
  struct Collection {
    int32_t max_coef = 0;
    Pointer max_node = NULL_POINTER;
    Pointer others = NULL_POINTER;
  } kinds[2];
  auto kind_of = [](int t) { return t == TYPE_DEPENDENT ? 0 : 1; };
  for (Pointer d = link(LOC_DEPENDENT_RING); d != LOC_DEPENDENT_RING;) {
    Pointer s = dep_list_head(d);
    Pointer r;
    for (;;) {
      r = link(s);
      if (dep_var(r) == NULL_POINTER) break;
      if (dep_var(r) != x) {
        s = r;
        continue;
      }
      Collection& c = kinds[kind_of(type(d))];
      set_link(s, link(r));
      set_dep_var(r, d);
      if (magnitude(dep_coef(r)) > c.max_coef) {
        if (c.max_node != NULL_POINTER) {
          set_link(c.max_node, c.others);
          c.others = c.max_node;
        }
        c.max_coef = magnitude(dep_coef(r));
        c.max_node = r;
      } else {
        set_link(r, c.others);
        c.others = r;
      }
    }
    d = link(r);
  }
  if (kinds[0].max_node == NULL_POINTER && kinds[1].max_node == NULL_POINTER) return;

  // Dividing by 4096 brings a fraction to the fixed scale, so the larger maximum wins: 1/2 as a
  // fraction gives 32768 and beats a fixed 1/4, 16384. A large divisor keeps the quotients in
  // apply small.
  const bool frac = kinds[0].max_node != NULL_POINTER &&
                    (kinds[0].max_coef > LARGEST_KNOWN || kinds[0].max_coef / 4096 >= kinds[1].max_coef);
  const int t = frac ? TYPE_DEPENDENT : TYPE_FIXED_DEPENDENT;
  Collection& chosen = kinds[frac ? 0 : 1];
  Collection& other = kinds[frac ? 1 : 0];
  if (other.max_node != NULL_POINTER) {
    set_link(other.max_node, other.others);
    other.others = other.max_node;
  }

  // y = v*x + R becomes the new independent; S = R - y stands for v*x.
  const Pointer s = chosen.max_node;
  const Pointer y = dep_var(s);
  const int32_t v = dep_coef(s);
  // With coefficient -1 for y, the list s equals -v*x, hence the divisions by -v below. Take y =
  // 4x + 3 and z = 2x + 1: s is 3 - y, the factor is -1/2, and z becomes y/2 - 1/2.
  set_dep_coef(s, frac ? -F28_ONE : -FIXED_ONE);
  set_link(s, dep_list(y));
  // Must precede the changes to y, since it finds the final node through dep_list(y). It also cuts
  // that node's link, so s ends as a free-standing list.
  unthread_dependent(y);
  set_type(y, TYPE_INDEPENDENT);
  set_dep_list(y, NULL_POINTER);
  // The node for y stands at the front of s, so the sort order depends on this number being above
  // those of the variables in R.
  set_serial_number(y, next_serial_number());
  set_dep_var(s, y);
  if (expressions.expr_value == y && expressions.expr_type == t)
    expressions.expr_type = TYPE_INDEPENDENT;
  if (internal(INT_TRACE_EQUATIONS) > 0 && is_interesting(x)) {
    open_trace();
    put_new_line();
    put_string(msg::SUBSTITUTION_MARK);
    if (v > 0) put_char('-');
    const int32_t vv = frac ? fraction_to_fixed(chosen.max_coef) : chosen.max_coef;
    if (vv != FIXED_ONE) put_fixed(vv);
    print_name_of_variable(x);
    print_factor_marks(x);
    if (frac) {
      put_char('=');
    } else {
      put_string(msg::SPACED_EQUALS);
    }
    print_dep_list(s, t);
    close_trace(false);
  }

  auto apply = [&](Pointer list) {
    while (list != NULL_POINTER) {
      const Pointer r = list;
      list = link(list);
      const Pointer z = dep_var(r);
      Pointer zl;
      if (frac) {
        zl = dep_add_multiple(dep_list(z), div_to_fraction(dep_coef(r), -v), s, type(z), TYPE_DEPENDENT);
      } else {
        int32_t c = dep_coef(r);
        if (type(z) == TYPE_DEPENDENT) {
          if (expressions.expr_value == z && expressions.expr_type == TYPE_DEPENDENT)
            expressions.expr_type = TYPE_FIXED_DEPENDENT;
          // Dividing by one only changes the scale: F28_ONE becomes FIXED_ONE. The collected
          // coefficient c is no longer in that list and is converted separately.
          set_dep_list(z, dep_divide(dep_list(z), FIXED_ONE, TYPE_DEPENDENT, TYPE_FIXED_DEPENDENT));
          set_type(z, TYPE_FIXED_DEPENDENT);
          c = fraction_to_fixed(c);
        }
        zl = dep_add_multiple(dep_list(z), div_to_fixed(c, -v), s, TYPE_FIXED_DEPENDENT,
                              TYPE_FIXED_DEPENDENT);
      }
      set_dep_list(z, zl);
      if (dep_var(zl) == NULL_POINTER) make_var_known(z, zl);
      release_node(r, DEP_NODE_SIZE);
    }
  };
  apply(kinds[0].others);
  apply(kinds[1].others);
  release_dep_list(s);
  rescale_if_pending();
  report_pending_overflow();
}

void release_dependent_value(Pointer p) {
  const int t = type(p);
  if (t == TYPE_INDEPENDENT) {
    independent_vanishes(p);
  } else if (t == TYPE_DEPENDENT || t == TYPE_FIXED_DEPENDENT) {
    const Pointer list = dep_list(p);
    // Unthreading reads the ring links in the final node, so it must come before the list is
    // released.
    unthread_dependent(p);
    release_dep_list(list);
    set_dep_list(p, NULL_POINTER);
  } else if (t == TYPE_UNKNOWN_BOOLEAN || t == TYPE_UNKNOWN_STRING || t == TYPE_UNKNOWN_PEN ||
             t == TYPE_UNKNOWN_PATH || t == TYPE_UNKNOWN_PICTURE) {
    ring_remove(p);
  } else if (t == TYPE_PEN || t == TYPE_PICTURE) {
    // Nibs and images arrive with the next layer; none can have been made yet.
    assert(false && "nib and image values arrive with the raster layer");
  } else {
    stop_internal(msg::WHERE_RECYCLE);
  }
}

// Signs are printed apart from magnitudes, a coefficient of one is left out, and a zero constant
// appears only when it is the whole list. Terms -1/2 and 1 with constant 0 print as -0.5x+y.
void print_dep_list(Pointer p, int t) {
  const Pointer first = p;
  for (;; p = link(p)) {
    const Pointer x = dep_var(p);
    int32_t v = magnitude(dep_coef(p));
    if (x == NULL_POINTER) {
      if (v != 0 || p == first) {
        if (dep_coef(p) > 0 && p != first) put_char('+');
        put_fixed(dep_coef(p));
      }
      return;
    }
    if (dep_coef(p) < 0) {
      put_char('-');
    } else if (p != first) {
      put_char('+');
    }
    if (t == TYPE_DEPENDENT) v = fraction_to_fixed(v);
    if (v != FIXED_ONE) put_fixed(v);
    if (type(x) != TYPE_INDEPENDENT) stop_internal(msg::WHERE_DEP_PRINT);
    print_name_of_variable(x);
    print_factor_marks(x);
  }
}

}  // namespace vl
