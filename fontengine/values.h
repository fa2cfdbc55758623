// Value types and name kinds of value nodes, and the fields of the nodes that make up a
// variable: roots, subscripts, attributes, structured nodes and big nodes.
#pragma once
#include <cstdint>

#include "fontengine/memory.h"
#include "fontengine/symbols.h"

namespace vl {

constexpr int TYPE_UNDEFINED = 0;
constexpr int TYPE_NO_VALUE = 1;
constexpr int TYPE_BOOLEAN = 2;
constexpr int TYPE_UNKNOWN_BOOLEAN = 3;
constexpr int TYPE_STRING = 4;
constexpr int TYPE_UNKNOWN_STRING = 5;
constexpr int TYPE_PEN = 6;
constexpr int TYPE_UNKNOWN_PEN = 7;
constexpr int TYPE_PENDING_PEN = 8;
constexpr int TYPE_PATH = 9;
constexpr int TYPE_UNKNOWN_PATH = 10;
constexpr int TYPE_PICTURE = 11;
constexpr int TYPE_UNKNOWN_PICTURE = 12;
constexpr int TYPE_TRANSFORM = 13;
constexpr int TYPE_PAIR = 14;
constexpr int TYPE_NUMERIC = 15;
constexpr int TYPE_KNOWN = 16;
constexpr int TYPE_DEPENDENT = 17;
constexpr int TYPE_FIXED_DEPENDENT = 18;
constexpr int TYPE_INDEPENDENT = 19;
constexpr int TYPE_TOKEN_LIST = 20;
constexpr int TYPE_STRUCTURED = 21;
constexpr int TYPE_UNSUFFIXED_MACRO = 22;
constexpr int TYPE_SUFFIXED_MACRO = 23;
constexpr int TYPE_COUNT = 24;

constexpr int NAME_ROOT = 0;
constexpr int NAME_SAVED_ROOT = 1;
constexpr int NAME_STRUCTURED_ROOT = 2;
constexpr int NAME_SUBSCRIPT = 3;
constexpr int NAME_ATTRIBUTE = 4;
constexpr int NAME_X_PART = 5;
constexpr int NAME_Y_PART = 6;
constexpr int NAME_XX_PART = 7;
constexpr int NAME_XY_PART = 8;
constexpr int NAME_YX_PART = 9;
constexpr int NAME_YY_PART = 10;
constexpr int NAME_CAPSULE = 11;
constexpr int NAME_TOKEN = 12;

constexpr int32_t VALUE_NODE_SIZE = 2;
constexpr int32_t SUBSCRIPT_NODE_SIZE = 3;
constexpr int32_t ATTRIBUTE_NODE_SIZE = 3;
constexpr int32_t PAIR_NODE_SIZE = 4;
constexpr int32_t TRANSFORM_NODE_SIZE = 12;

constexpr int32_t BOOLEAN_TRUE = 30;    // the values of a known boolean
constexpr int32_t BOOLEAN_FALSE = 31;

static_assert(VALUE_NODE_SIZE == FIXED_NODE_SIZE, "the fixed locations hold value nodes");

// Subscript and attribute nodes are value nodes with a third word: a subscript node's
// subscript, or an attribute node's attribute symbol (info) and the node it belongs to (link).
constexpr int32_t SUBSCRIPT_WORD = 2;
constexpr int32_t ATTRIBUTE_WORD = 2;
inline int32_t subscript_value(Pointer p) { return info(p + SUBSCRIPT_WORD); }
inline void set_subscript_value(Pointer p, int32_t v) { set_info(p + SUBSCRIPT_WORD, v); }
inline int32_t attribute_symbol(Pointer p) { return info(p + ATTRIBUTE_WORD); }
inline void set_attribute_symbol(Pointer p, int32_t v) { set_info(p + ATTRIBUTE_WORD, v); }
inline Pointer parent_node(Pointer p) { return link(p + ATTRIBUTE_WORD); }
inline void set_parent_node(Pointer p, Pointer q) { set_link(p + ATTRIBUTE_WORD, q); }

// Structured nodes: the node keeping the variable's own value (info of the second word) and
// the first subscript node (its link). That word heads the subscript list: a walk over the
// subscripts may start at it as at a node whose link is the first subscript.
constexpr int32_t STRUCTURE_WORD = 1;
inline Pointer self_node(Pointer p) { return info(p + STRUCTURE_WORD); }
inline void set_self_node(Pointer p, Pointer q) { set_info(p + STRUCTURE_WORD, q); }
inline Pointer first_subscript(Pointer p) { return link(p + STRUCTURE_WORD); }
inline void set_first_subscript(Pointer p, Pointer q) { set_link(p + STRUCTURE_WORD, q); }
inline Pointer subscript_list_head(Pointer p) { return p + STRUCTURE_WORD; }

// The independent-variable serial number of a value node, kept where the value goes.
inline int32_t serial_number(Pointer p) { return value(p); }
inline void set_serial_number(Pointer p, int32_t v) { set_value(p, v); }

// Dependent values form a ring through `link`, each node's predecessor kept in the info half of
// its value word.
inline Pointer prev_dependent(Pointer p) { return info(p + VALUE_WORD); }
inline void set_prev_dependent(Pointer p, Pointer q) { set_info(p + VALUE_WORD, q); }

// The parts of a pair or transform: a big node of two-word value nodes, the part of name kind
// NAME_X_PART first. The big node's first word links back to the variable it belongs to.
constexpr int32_t BIG_PART_SIZE = 2;
inline Pointer big_node_part(Pointer big, int part_kind) {
  return big + BIG_PART_SIZE * (part_kind - NAME_X_PART);
}
// The big node that part p (of name kind NAME_X_PART .. NAME_YY_PART) belongs to.
inline Pointer big_node_of_part(Pointer p) {
  return p - BIG_PART_SIZE * (name_kind(p) - NAME_X_PART);
}

constexpr int32_t COLLECTIVE_SUBSCRIPT = 0;   // the attribute symbol of the collective node
constexpr int32_t ATTR_END_SYMBOL = LAST_SYMBOL + 1;  // larger than every symbol
static_assert(ATTR_END_SYMBOL == 9770);

}  // namespace vl
