/*
 * Maps names to value nodes in the shared node memory. A root hangs from its symbol's meaning; the
 * first suffix turns a plain node into a structured one, with a sorted subscript list and a sorted
 * attribute list that meet in one collective node. locate_variable grows this structure along a
 * token list, keeping the collective pattern in step so that new members inherit its type, and
 * print_name_of_variable climbs it back to the root. The release functions take it down again,
 * values before the nodes that hold them. Pairs and transforms keep their parts in big nodes,
 * whose independent parts draw serial numbers from one shared counter.
 */
#include "fontengine/variables.h"

#include <limits>

#include "fontengine/commands.h"
#include "fontengine/dependencies.h"
#include "fontengine/errors.h"
#include "fontengine/internals.h"
#include "fontengine/edges.h"
#include "fontengine/paths.h"
#include "fontengine/pens.h"
#include "fontengine/strings/capacities.h"
#include "fontengine/strings/variables.h"
#include "fontengine/print.h"
#include "fontengine/string_pool.h"
#include "fontengine/symbols.h"
#include "fontengine/token_lists.h"

namespace vl {

VariablesState variables;

void init_variables() { variables = VariablesState{}; }

namespace {

constexpr int32_t SERIAL_STEP = 64;
// The largest counter that can still take a step without overflow: INT32_MAX - 64.
constexpr int32_t SERIAL_LIMIT = std::numeric_limits<int32_t>::max() - SERIAL_STEP;

// The first node of the list after `head` whose key is at least n, with its predecessor;
// the walk stops at `end` (by address) at the latest.
Pointer find_in_list(Pointer head, Pointer end, int32_t n, bool by_subscript, Pointer& prev) {
  // With an empty list or a first key already at n, prev stays at the head, so callers can insert
  // after prev without a special case.
  prev = head;
  Pointer s = link(head);
  while (s != end && (by_subscript ? subscript_value(s) : attribute_symbol(s)) < n) {
    prev = s;
    s = link(s);
  }
  return s;
}

// The attribute node for symbol n of structured node p, inserted when missing.
Pointer find_attribute(Pointer p, int32_t n) {
  Pointer prev;
  Pointer s = find_in_list(self_node(p), LOC_ATTR_END, n, false, prev);
  // The end test comes first: the closing node is a fixed location shared by the attribute lists,
  // never a match.
  if (s == LOC_ATTR_END || attribute_symbol(s) != n) {
    const Pointer q = new_value_node(ATTRIBUTE_NODE_SIZE, TYPE_UNDEFINED, NAME_ATTRIBUTE);
    set_attribute_symbol(q, n);
    set_parent_node(q, p);
    // Linking between prev and s keeps the symbols ascending, which the searches rely on.
    set_link(q, s);
    set_link(prev, q);
    s = q;
  }
  return s;
}

// The structured node p's collective subscript node.
Pointer collective_node(Pointer p) { return link(self_node(p)); }

}  // namespace

int32_t next_serial_number() {
  // Tested before adding, so the signed counter cannot overflow.
  if (variables.serial_counter > SERIAL_LIMIT)
    stop_capacity(msg::CAP_SERIALS, SERIAL_LIMIT / SERIAL_STEP);
  variables.serial_counter += SERIAL_STEP;
  return variables.serial_counter;
}

void make_big_node(Pointer p) {
  const int32_t s = type(p) == TYPE_PAIR ? PAIR_NODE_SIZE : TRANSFORM_NODE_SIZE;
  const Pointer q = alloc_node(s);
  // A pair has 4 / 2 = 2 parts, so kind runs 6, 5; a transform has 6, so it runs 10 down to 5.
  // Going downwards gives the x part the largest serial number.
  for (int kind = NAME_X_PART + s / BIG_PART_SIZE - 1; kind >= NAME_X_PART; --kind) {
    const Pointer part = big_node_part(q, kind);
    set_info(part, 0);
    set_type(part, TYPE_INDEPENDENT);
    set_serial_number(part, next_serial_number());
    set_name_kind(part, kind);
    set_link(part, NULL_POINTER);
  }
  // Must follow the loop: the x part starts at q itself, and its link was just cleared there.
  set_link(q, p);
  set_value(p, q);
}

Pointer make_identity_transform() {
  const Pointer p = new_value_node(VALUE_NODE_SIZE, TYPE_TRANSFORM, NAME_CAPSULE);
  make_big_node(p);
  const Pointer q = value(p);
  for (int kind = NAME_X_PART; kind <= NAME_YY_PART; ++kind) {
    // The parts are new and no dependency list mentions them yet, so they can be made known by
    // overwriting type and serial number directly.
    set_type(big_node_part(q, kind), TYPE_KNOWN);
    set_value(big_node_part(q, kind), 0);
  }
  set_value(big_node_part(q, NAME_XX_PART), FIXED_ONE);
  set_value(big_node_part(q, NAME_YY_PART), FIXED_ONE);
  return p;
}

Pointer make_root(int32_t x) {
  const Pointer p = new_value_node(VALUE_NODE_SIZE, TYPE_UNDEFINED, NAME_ROOT);
  // Root and symbol point at each other: the link holds the symbol's number, from which the name
  // is printed.
  set_link(p, x);
  set_meaning(x, p);
  return p;
}

// The new node r takes over p's place in its list or as the symbol's meaning, while p lives on
// below it as the holder of the variable's own value. Pointers to p as the variable's node are
// therefore out of date afterwards, and callers must go on with the result.
Pointer make_structured(Pointer p) {
  Pointer r;
  switch (name_kind(p)) {
    case NAME_ROOT: {
      r = alloc_node(VALUE_NODE_SIZE);
      set_meaning(link(p), r);
      break;
    }
    case NAME_SUBSCRIPT: {
      // The parent is named by the collective node that ends p's siblings.
      Pointer end = p;
      do end = link(end);
      while (name_kind(end) != NAME_ATTRIBUTE);
      // Links run one way, so p's predecessor is found by a second walk from the head of the list.
      Pointer prev = subscript_list_head(parent_node(end));
      while (link(prev) != p) prev = link(prev);
      r = alloc_node(SUBSCRIPT_NODE_SIZE);
      set_link(prev, r);
      set_subscript_value(r, subscript_value(p));
      break;
    }
    case NAME_ATTRIBUTE: {
      const Pointer parent = parent_node(p);
      Pointer prev = self_node(parent);
      while (link(prev) != p) prev = link(prev);
      r = alloc_node(ATTRIBUTE_NODE_SIZE);
      set_link(prev, r);
      // Copies attribute symbol and parent in one go, so r sorts exactly where p did.
      mem_word(r + ATTRIBUTE_WORD) = mem_word(p + ATTRIBUTE_WORD);
      if (attribute_symbol(p) == COLLECTIVE_SUBSCRIPT) {
        // The collective node also ends the parent's subscript list.
        Pointer q = subscript_list_head(parent);
        while (link(q) != p) q = link(q);
        set_link(q, r);
      }
      break;
    }
    default:
      stop_internal(msg::WHERE_MAKE_STRUCTURED);
  }
  // p's link and name kind must be read here, before p is turned into the inner node below.
  set_link(r, link(p));
  set_info(r, 0);
  set_type(r, TYPE_STRUCTURED);
  set_name_kind(r, name_kind(p));
  set_self_node(r, p);
  set_name_kind(p, NAME_STRUCTURED_ROOT);
  const Pointer q = new_value_node(ATTRIBUTE_NODE_SIZE, TYPE_UNDEFINED, NAME_ATTRIBUTE);
  set_attribute_symbol(q, COLLECTIVE_SUBSCRIPT);
  set_parent_node(q, r);
  // A fresh structure has no subscripts and one attribute, the collective node. Its symbol 0 sorts
  // before the real symbols, so it stays first behind the self node.
  set_link(q, LOC_ATTR_END);
  set_link(p, q);
  // The subscript list starts out as just its end, the same collective node.
  set_first_subscript(r, q);
  return r;
}

// Walks the suffixes with two pointers, p for the variable named and pp for its pattern. For
// x3.left they end at x3.left and x[].left, and both paths are created where missing. A null
// result can come after some suffixes were handled; nodes made up to then stay in place.
Pointer locate_variable(Pointer t) {
  const int32_t symbol = info(t);
  if (symbol <= 0 || symbol > LAST_SYMBOL || command_code(symbol) % OUTER_FLAG != CMD_VAR_TAG)
    return NULL_POINTER;
  if (meaning(symbol) == NULL_POINTER) make_root(symbol);
  Pointer p = meaning(symbol);
  Pointer pp = p;   // the same name with every subscript collective
  for (t = link(t); t != NULL_POINTER; t = link(t)) {
    if (type(pp) != TYPE_STRUCTURED) {
      // Types above structured are macros, which take no further suffixes here.
      if (type(pp) > TYPE_STRUCTURED) return NULL_POINTER;
      const Pointer ss = make_structured(pp);
      // While both pointers share a node, both must move to the replacement; the old node is now
      // only the value holder.
      if (p == pp) p = ss;
      pp = ss;
    }
    if (type(p) != TYPE_STRUCTURED) p = make_structured(p);
    if (!in_one_word_area(t)) {
      // A subscript: the search ends at the collective node, found by its address, so
      // every subscript value (the largest included) is an ordinary key.
      const int32_t n = value(t);
      pp = collective_node(pp);
      const Pointer end = collective_node(p);
      Pointer prev;
      Pointer s = find_in_list(subscript_list_head(p), end, n, true, prev);
      // Reaching the collective node means n exceeds the subscripts present, so the new node goes
      // just before it.
      if (s == end || subscript_value(s) != n) {
        const Pointer q = new_value_node(SUBSCRIPT_NODE_SIZE, TYPE_UNDEFINED, NAME_SUBSCRIPT);
        set_subscript_value(q, n);
        set_link(q, s);
        set_link(prev, q);
        s = q;
      }
      p = s;
    } else {
      const int32_t n = info(t);
      const Pointer ss = find_attribute(pp, n);
      // On a shared path one search serves both; symbol 0 finds the collective node itself.
      if (pp == p) {
        p = pp = ss;
      } else {
        pp = ss;
        p = find_attribute(p, n);
      }
    }
  }
  // A name that stops at a structured node means its own value, kept in the self node; a macro
  // there has no value to give.
  if (type(pp) >= TYPE_STRUCTURED) {
    if (type(pp) != TYPE_STRUCTURED) return NULL_POINTER;
    pp = self_node(pp);
  }
  if (type(p) == TYPE_STRUCTURED) p = self_node(p);
  // First use of this variable: it copies the pattern's type. If x[] was declared an unknown
  // string, x7 becomes one too; with no declaration, both turn numeric. The null value marks it as
  // not yet set.
  if (type(p) == TYPE_UNDEFINED) {
    if (type(pp) == TYPE_UNDEFINED) {
      set_type(pp, TYPE_NUMERIC);
      set_value(pp, NULL_POINTER);
    }
    set_type(p, type(pp));
    set_value(p, NULL_POINTER);
  }
  return p;
}

void print_name_of_variable(Pointer p) {
  static const char* const part_names[] = {"x", "y", "xx", "xy", "yx", "yy"};
  // Each round prints one part prefix and moves to the owner through the big node's first word.
  while (name_kind(p) >= NAME_X_PART && name_kind(p) <= NAME_YY_PART) {
    put_text(part_names[name_kind(p) - NAME_X_PART]);
    put_string(msg::PART_SUFFIX);
    p = link(big_node_of_part(p));
  }
  if (name_kind(p) == NAME_CAPSULE) {
    put_string(msg::CAPSULE_MARKER);
    // A capsule has no name, so its node address tells it apart.
    put_integer(p);
    return;
  }
  // The name from the inside out, as a token list.
  Pointer list = NULL_POINTER;
  // Climbing meets the last suffix first, and each token is put in front of the list. For
  // stem2left the list grows as left, 2 left, stem 2 left.
  while (name_kind(p) > NAME_SAVED_ROOT) {
    if (name_kind(p) == NAME_SUBSCRIPT) {
      const Pointer q = new_number_token(subscript_value(p));
      set_link(q, list);
      list = q;
      // A subscript node does not store its parent; the collective node ending the list does.
      do p = link(p);
      while (name_kind(p) != NAME_ATTRIBUTE);
    } else if (name_kind(p) == NAME_STRUCTURED_ROOT) {
      p = parent_node(link(p));   // through the collective node to the structured node
      continue;
    } else {
      const Pointer q = new_symbol_token(attribute_symbol(p));
      set_link(q, list);
      list = q;
    }
    p = parent_node(p);
  }
  const Pointer q = new_symbol_token(link(p));
  set_link(q, list);
  list = q;
  if (name_kind(p) == NAME_SAVED_ROOT) put_string(msg::SAVED_MARKER);
  print_token_list(list, NULL_POINTER, std::numeric_limits<int32_t>::max(), 0);
  // The tokens were built just for printing and go back at once.
  release_token_list(list);
}

bool is_interesting(Pointer p) {
  if (internal(INT_TRACE_CAPSULES) > 0) return true;
  int t = name_kind(p);
  // A part counts as a capsule when the variable owning its big node is one.
  if (t >= NAME_X_PART && t <= NAME_YY_PART) t = name_kind(link(big_node_of_part(p)));
  return t != NAME_CAPSULE;
}

// Gives the type an unset variable of the same sort would have, so known and unknown forms fall
// together.
int unknown_type_of(Pointer p) {
  const int t = type(p);
  switch (t) {
    case TYPE_UNDEFINED:
    case TYPE_NO_VALUE:
      return TYPE_UNDEFINED;
    case TYPE_BOOLEAN:
    case TYPE_UNKNOWN_BOOLEAN:
      return TYPE_UNKNOWN_BOOLEAN;
    case TYPE_STRING:
    case TYPE_UNKNOWN_STRING:
      return TYPE_UNKNOWN_STRING;
    case TYPE_PEN:
    case TYPE_UNKNOWN_PEN:
    case TYPE_PENDING_PEN:
      return TYPE_UNKNOWN_PEN;
    case TYPE_PATH:
    case TYPE_UNKNOWN_PATH:
      return TYPE_UNKNOWN_PATH;
    case TYPE_PICTURE:
    case TYPE_UNKNOWN_PICTURE:
      return TYPE_UNKNOWN_PICTURE;
    case TYPE_TRANSFORM:
    case TYPE_PAIR:
    case TYPE_NUMERIC:
      return t;
    default:   // known, dependent, fixed-dependent and independent values are numeric
      return TYPE_NUMERIC;
  }
}

// Gives up what the value owns, but not p's node, which the caller keeps or frees.
void release_value(Pointer p) {
  switch (type(p)) {
    case TYPE_STRING:
      delete_string_ref(value(p));
      break;
    case TYPE_PATH:
    // A pending pen still holds a path, so it is released as one.
    case TYPE_PENDING_PEN:
      if (value(p) != NULL_POINTER) release_path(value(p));
      break;
    case TYPE_PEN:
      drop_pen_reference(value(p));
      break;
    case TYPE_PICTURE:
      release_picture(value(p));
      break;
    case TYPE_PAIR:
    case TYPE_TRANSFORM:
      // Null means the pair or transform never got its big node.
      if (value(p) != NULL_POINTER) {
        const Pointer q = value(p);
        const int32_t s = type(p) == TYPE_PAIR ? PAIR_NODE_SIZE : TRANSFORM_NODE_SIZE;
        // Parts lie two words apart. Each is released before the block, so independent parts leave
        // the dependency lists while their nodes still exist.
        for (int32_t k = 0; k < s; k += BIG_PART_SIZE) release_value(q + k);
        release_node(q, s);
      }
      break;
    case TYPE_UNSUFFIXED_MACRO:
    case TYPE_SUFFIXED_MACRO:
      release_macro(value(p));
      break;
    case TYPE_UNDEFINED:
    case TYPE_NO_VALUE:
    case TYPE_BOOLEAN:
    case TYPE_NUMERIC:
    case TYPE_KNOWN:
      break;
    default:   // an independent variable leaves every dependency list that mentions it
      release_dependent_value(p);
      break;
  }
  set_type(p, TYPE_UNDEFINED);
}

// Clears everything under p and leaves p itself as an undefined node, still linked in its list;
// the caller decides about that node.
void release_below_variable(Pointer p) {
  if (type(p) != TYPE_STRUCTURED) {
    release_value(p);
    return;
  }
  Pointer q = first_subscript(p);
  // Subscripts go first, because the loop recognises its end by the collective node, which is
  // freed only with the attributes.
  while (name_kind(q) == NAME_SUBSCRIPT) {
    release_below_variable(q);
    const Pointer r = q;
    q = link(q);
    release_node(r, SUBSCRIPT_NODE_SIZE);
  }
  const Pointer r = self_node(p);
  // The way to the attributes runs through the self node, so it is read before that node is freed.
  q = link(r);
  release_value(r);
  // The self node is the one that was there before structuring, so its size follows from p's kind:
  // two words for a root, three for a subscript or attribute.
  release_node(r, name_kind(p) <= NAME_SAVED_ROOT ? VALUE_NODE_SIZE : SUBSCRIPT_NODE_SIZE);
  // The collective node is present in every structure, so there is at least one round.
  do {
    release_below_variable(q);
    const Pointer a = q;
    q = link(q);
    release_node(a, ATTRIBUTE_NODE_SIZE);
  } while (q != LOC_ATTR_END);
  set_type(p, TYPE_UNDEFINED);
}

void release_variable(Pointer p, Pointer t, bool discard_suffixes) {
  while (t != NULL_POINTER) {
    // A suffix below a plain value names nothing, so there is nothing to release.
    if (type(p) != TYPE_STRUCTURED) return;
    const int32_t n = info(t);
    t = link(t);
    if (n == COLLECTIVE_SUBSCRIPT) {
      // The rest of the list applies to every subscript; at its end plain members go.
      Pointer prev = subscript_list_head(p);
      Pointer q = link(prev);
      while (name_kind(q) == NAME_SUBSCRIPT) {
        release_variable(q, t, discard_suffixes);
        // Tested after the call, which may have turned a structured member into an undefined one.
        // A member still structured stays, since its suffixes were not discarded.
        if (t == NULL_POINTER && type(q) != TYPE_STRUCTURED) {
          set_link(prev, link(q));
          release_node(q, SUBSCRIPT_NODE_SIZE);
        } else {
          prev = q;
        }
        q = link(prev);
      }
    }
    // For a collective suffix this finds the collective node, so the pattern is released after its
    // members. The loop has no end test and needs the closing node's symbol to be at least n.
    Pointer a = link(self_node(p));
    while (attribute_symbol(a) < n) a = link(a);
    if (attribute_symbol(a) != n) return;
    p = a;
  }
  if (discard_suffixes) {
    release_below_variable(p);
  } else {
    // Only the variable's own value goes; longer names below it keep theirs.
    release_value(type(p) == TYPE_STRUCTURED ? self_node(p) : p);
  }
}

}  // namespace vl
