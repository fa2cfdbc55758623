// Value types and name kinds of value nodes, and the fields of the nodes that make up a
// variable: roots, subscripts, attributes, structured nodes and big nodes.
#pragma once
#include <cstdint>

#include "fontengine/memory.h"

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

// Subscript nodes: the subscript in word 2.
inline int32_t& subscript_value(Pointer p) { return mem[p + 2].lh; }
// Attribute nodes: the attribute's symbol and the node it belongs to, in word 2.
inline int32_t& attribute_symbol(Pointer p) { return mem[p + 2].lh; }
inline int32_t& parent_node(Pointer p) { return mem[p + 2].rh; }
// Structured nodes: the node keeping the variable's own value, and the subscript list.
inline int32_t& self_node(Pointer p) { return mem[p + 1].lh; }
inline int32_t& first_subscript(Pointer p) { return mem[p + 1].rh; }
// The independent-variable serial number of a value node.
inline int32_t& serial_number(Pointer p) { return mem[p + 1].lh; }

constexpr int32_t COLLECTIVE_SUBSCRIPT = 0;   // the attribute symbol of the collective node
constexpr int32_t ATTR_END_SYMBOL = 9770;     // larger than every symbol

}  // namespace vl
