// Linear dependencies: every unknown numeric is independent or a linear combination of
// independent ones plus a constant. The combinations are dependency lists; equations eliminate
// one independent variable at a time and carry the substitution into every list. This module
// holds the list arithmetic with its zero thresholds, the solution of one linear equation, the
// rescaling of independents whose coefficients grow too large, what happens when an
// independent vanishes, and the printing of lists.
//
// A dependency list is a chain of two-word nodes: `info` the value node of an independent
// variable (null in the last node), `link` the next node, `value` the coefficient (the last
// node's value is the constant term, a Fixed16). The nodes are in strictly decreasing order of
// their variables' serial numbers. TYPE_DEPENDENT lists have Fraction28 coefficients,
// TYPE_FIXED_DEPENDENT lists Fixed16 ones. Every dependent variable is threaded into the ring
// headed by LOC_DEPENDENT_RING through the link of its list's last node and `prev_dependent`.
#pragma once
#include <cstdint>

#include "fontengine/arithmetic.h"
#include "fontengine/memory.h"

namespace vl {

constexpr int32_t DEP_NODE_SIZE = 2;
constexpr int32_t FRAC_DROP_LIMIT = 2685;   // a summed Fraction28 coefficient below this goes
constexpr int32_t FRAC_NEW_LIMIT = 1342;    // a new or scaled one at most this goes
constexpr int32_t FIXED_DROP_LIMIT = 8;     // the same for Fixed16 coefficients
constexpr int32_t FIXED_NEW_LIMIT = 4;
constexpr int32_t COEF_LIMIT = 626349396;   // a coefficient beyond this is too large
constexpr int32_t LARGEST_KNOWN = 268435455;  // a known value beyond this may be warned about
constexpr int32_t EQUATION_SLACK = 64;      // a leftover beyond this makes an equation inconsistent
constexpr int32_t SCALE_COUNT_MASK = 63;    // the low bits of a serial number: the scale count

// The independent variable of a list node (null in the last node) and its coefficient.
inline Pointer dep_var(Pointer p) { return info(p); }
inline void set_dep_var(Pointer p, Pointer x) { set_info(p, x); }
inline int32_t dep_coef(Pointer p) { return value(p); }
inline void set_dep_coef(Pointer p, int32_t v) { set_value(p, v); }
// The list of a dependent variable is in the link half of its value word (the info half keeps
// its predecessor in the ring of dependents), so that word acts as the list's head.
inline Pointer dep_list(Pointer p) { return link(p + VALUE_WORD); }
inline void set_dep_list(Pointer p, Pointer q) { set_link(p + VALUE_WORD, q); }
inline Pointer dep_list_head(Pointer p) { return p + VALUE_WORD; }
inline int scale_count(Pointer x) { return value(x) & SCALE_COUNT_MASK; }

struct DependenciesState {
  Pointer last_list_node = NULL_POINTER;  // the last node of the list the latest operation made
  bool mark_large_coefs = true;   // too-large coefficients are noted (off while an equation's
                                  // two sides are combined)
  Pointer rescale_list = NULL_POINTER;  // one-word cells naming the independents whose
                                        // coefficients grew too large, waiting to be rescaled
};
extern DependenciesState dependencies;

void init_dependencies();

// True while some independent waits to be rescaled.
inline bool rescale_pending() { return dependencies.rescale_list != NULL_POINTER; }

// List arithmetic: each takes and returns a list's first node and sets `last_list_node`.
// The largest coefficient magnitude of p, its constant excluded.
int32_t dep_max_coef(Pointer p);
// p + f*q, p of type t and q of type tq; p's nodes are reused, q is left as it was.
Pointer dep_add_multiple(Pointer p, int32_t f, Pointer q, int t, int tq);
// p + q, both of type t.
Pointer dep_add(Pointer p, Pointer q, int t);
// p*v, p of type t0, the result of type t1; v is a Fixed16 when v_is_fixed, else a Fraction28.
Pointer dep_scale(Pointer p, int32_t v, int t0, int t1, bool v_is_fixed);
// p/v for a Fixed16 v, p of type t0, the result of type t1.
Pointer dep_divide(Pointer p, int32_t v, int t0, int t1);
// p (type t) with the independent x replaced by the TYPE_DEPENDENT list q.
Pointer dep_substitute(Pointer p, Pointer x, Pointer q, int t);
// A list of the constant v alone; 1*x + 0 for an independent x (scaled down by its scale
// count); a copy of list p.
Pointer dep_constant(int32_t v);
Pointer dep_single(Pointer x);
Pointer dep_copy(Pointer p);
// Negates every coefficient and the constant of p in place.
void dep_negate(Pointer p);
// Every coefficient of TYPE_DEPENDENT list p becomes a Fixed16 (rounded), in place.
void dep_to_fixed(Pointer p);
// The last node (the constant) of list p.
Pointer dep_final(Pointer p);
// Frees every node of list p.
void release_dep_list(Pointer p);

// Gives x the list p and threads it in after the head of the ring of dependents.
void make_dependent(Pointer x, Pointer p);
// Takes dependent x out of the ring of dependents (its list is left to the caller).
void unthread_dependent(Pointer x);
// Makes dependent x known with the constant of its list's last node `final_node`.
void make_var_known(Pointer x, Pointer final_node);
// Solves the equation that list p (of type t, with at least one variable) equals 0.
void solve_linear(Pointer p, int t);
// Quarters the coefficients of every independent waiting to be rescaled.
void rescale_independents();
// Rescales when some independent waits for it; called after operations and equations.
inline void rescale_if_pending() {
  if (rescale_pending()) rescale_independents();
}
// The error for a known value too large, when the warning internal is positive.
void warn_too_large(Fixed16 v);

// An independent variable x leaves every list that mentions it (its value node is being
// released): one dependent that mentions it becomes independent in its place.
void independent_vanishes(Pointer x);

// Releases the value of p when it is one the dependency layer keeps track of: an independent
// numeric (every dependency list that mentions it is rewritten), a dependent one, an unknown
// value waiting in the ring of its equation, a pen or a picture.
void release_dependent_value(Pointer p);

// Prints list p of type t: terms with their coefficients and variable names, then the constant.
void print_dep_list(Pointer p, int t);

}  // namespace vl
