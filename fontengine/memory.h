// The font engine's word memory: one array of 64-bit words holding every node, token list and
// value. Nodes of two or more words come from the variable-size area at the bottom, one-word
// cells from the one-word area at the top; the two areas grow towards each other.
#pragma once
#include <cstdint>

#include "fontengine/sizes.h"
#include "runtime/memory_word.h"
#include "runtime/word_allocator.h"

namespace vl {

using Pointer = int32_t;

// One memory word (runtime/memory_word.h): `info` and `link`, the integer view being `info`.
// Within `info`, `type` is the low byte (bits 0..7; a knot's in-side type) and `name_kind` the
// next byte (bits 8..15; a knot's out-side type).
class MemoryWord : public runtime::WordHalves<MemoryWord> {
 public:
  constexpr int type() const { return first_byte(0); }
  constexpr void set_type(int v) { set_first_byte(0, v); }
  constexpr int name_kind() const { return first_byte(8); }
  constexpr void set_name_kind(int v) { set_first_byte(8, v); }
};

// The memory: its words and the allocator's boundaries and counts.
struct MemoryState {
  MemoryWord words[WORD_MEMORY_TOP + 1];  // every node, token and value
  runtime::AllocatorState allocator;      // the areas, the free ring and list, the counts
};
extern MemoryState memory;

constexpr int32_t FREE_MARK = MAX_HALF;   // in the link of a free block's first word
constexpr Pointer NO_LIST = 1;            // a second nothing-value, differing from null

// Fixed locations at the bottom, in address order, each following the one before.
constexpr int32_t COORDINATE_NODE_SIZE = 3;  // a pen offset: previous, next, x and y
constexpr int32_t PEN_NODE_SIZE = 10;        // a pen: its header and one word per octant
constexpr int32_t FIXED_NODE_SIZE = 2;       // each fixed value node below
constexpr int32_t FIRST_BLOCK_SIZE = 1000;   // the free block of a fresh memory
constexpr Pointer LOC_POINT_PEN_OFFSET = 0;
constexpr Pointer LOC_POINT_PEN = LOC_POINT_PEN_OFFSET + COORDINATE_NODE_SIZE;
constexpr Pointer LOC_DEPENDENT_RING = LOC_POINT_PEN + PEN_NODE_SIZE;
constexpr Pointer LOC_ZERO_NODE = LOC_DEPENDENT_RING + FIXED_NODE_SIZE;
constexpr Pointer LOC_SCRATCH_NODE = LOC_ZERO_NODE + FIXED_NODE_SIZE;
constexpr Pointer LOC_ATTR_END = LOC_SCRATCH_NODE;  // ends every attribute list
constexpr Pointer LOC_INFINITE_NODE = LOC_SCRATCH_NODE + FIXED_NODE_SIZE;
constexpr Pointer LOC_BAD_DEFINITION_ROOT = LOC_INFINITE_NODE + FIXED_NODE_SIZE;
constexpr Pointer LOC_FIRST_FREE = LOC_BAD_DEFINITION_ROOT + FIXED_NODE_SIZE;
constexpr int32_t LOC_STATIC_END = LOC_FIRST_FREE;  // words below this are fixed
constexpr Pointer INITIAL_LOW_TOP = LOC_FIRST_FREE + FIRST_BLOCK_SIZE;
// Fixed locations at the top; the lowest of them starts the one-word area.
constexpr Pointer ROW_END = WORD_MEMORY_TOP;
constexpr Pointer LOC_SCRATCH_HEAD = WORD_MEMORY_TOP - 1;
constexpr Pointer LOC_SCRATCH_HEAD2 = WORD_MEMORY_TOP - 2;
constexpr Pointer INITIAL_HIGH_BOTTOM = LOC_SCRATCH_HEAD2;
static_assert(LOC_POINT_PEN == 3 && LOC_DEPENDENT_RING == 13 && LOC_ZERO_NODE == 15 &&
              LOC_ATTR_END == 17 && LOC_INFINITE_NODE == 19 && LOC_BAD_DEFINITION_ROOT == 21 &&
              LOC_FIRST_FREE == 23 && INITIAL_LOW_TOP == 1023);
static_assert(ROW_END == 262140 && INITIAL_HIGH_BOTTOM == 262138);

// Whole-word and field access by pointer.
inline MemoryWord& mem_word(Pointer p) { return memory.words[p]; }
inline int32_t info(Pointer p) { return memory.words[p].info(); }
inline void set_info(Pointer p, int32_t v) { memory.words[p].set_info(v); }
inline int32_t link(Pointer p) { return memory.words[p].link(); }
inline void set_link(Pointer p, int32_t v) { memory.words[p].set_link(v); }
inline int32_t word_int(Pointer p) { return memory.words[p].int_value(); }
inline void set_word_int(Pointer p, int32_t v) { memory.words[p].set_int(v); }
inline int type(Pointer p) { return memory.words[p].type(); }
inline void set_type(Pointer p, int t) { memory.words[p].set_type(t); }
inline int name_kind(Pointer p) { return memory.words[p].name_kind(); }
inline void set_name_kind(Pointer p, int n) { memory.words[p].set_name_kind(n); }

// A value node's value (or an independent variable's serial number) is the integer of its
// second word.
constexpr int32_t VALUE_WORD = 1;
inline int32_t value(Pointer p) { return word_int(p + VALUE_WORD); }
inline void set_value(Pointer p, int32_t v) { set_word_int(p + VALUE_WORD, v); }

// Whether p lies in the one-word area (a symbol token, a group mark, a list cell).
inline bool in_one_word_area(Pointer p) { return p >= memory.allocator.high_bottom; }

// The free-block view of the variable-size area.
inline bool is_free_block(Pointer p) { return link(p) == FREE_MARK; }
inline int32_t block_size(Pointer p) { return info(p); }
inline Pointer ring_prev(Pointer p) { return info(p + runtime::RING_WORD); }
inline Pointer ring_next(Pointer p) { return link(p + runtime::RING_WORD); }

// The memory of a fresh initializing run: the fixed locations and one free block.
void init_memory();

Pointer alloc_node(int32_t s);   // s >= 2 words; its first word's link is null
void release_node(Pointer p, int32_t s);
Pointer alloc_word();
void release_word(Pointer p);
void release_word_list(Pointer p);  // a list of one-word cells, ending below the area or at ROW_END
void release_mixed_list(Pointer p);  // one-word cells and two-word nodes
void sort_free_ring();               // merged and in address order, before a base file is written

// Words in use for the statistics.
int32_t memory_words_in_use();

}  // namespace vl
