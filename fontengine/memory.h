// The font engine's word memory: one array of 64-bit words holding every node, token list and
// value. Nodes of two or more words come from the variable-size area at the bottom, one-word
// cells from the one-word area at the top; the two areas grow towards each other.
#pragma once
#include <cstdint>

#include "fontengine/sizes.h"

namespace vl {

// A word seen as two 32-bit halves, `info` and `link`; the integer view of a word is its
// `info` half. In `info`, the low byte is the `type` (a knot's `in_type`) and the next byte
// the `name_kind` (a knot's `out_type`).
struct MemoryWord {
  int32_t lh = 0;
  int32_t rh = 0;
};

extern MemoryWord mem[MEM_LAST + 1];

using Pointer = int32_t;

constexpr int32_t FREE_MARK = MAX_HALF;   // in the link of a free block's first word
constexpr Pointer NO_LIST = 1;            // a second nothing-value, differing from null

// Fixed locations.
constexpr Pointer LOC_POINT_PEN_OFFSET = 0;
constexpr Pointer LOC_POINT_PEN = 3;
constexpr Pointer LOC_DEPENDENT_RING = 13;
constexpr Pointer LOC_ZERO_NODE = 15;
constexpr Pointer LOC_SCRATCH_NODE = 17;
constexpr Pointer LOC_ATTR_END = 17;
constexpr Pointer LOC_INFINITE_NODE = 19;
constexpr Pointer LOC_BAD_DEFINITION_ROOT = 21;
constexpr Pointer LOC_FIRST_FREE = 23;
constexpr int32_t LOC_STATIC_END = 23;    // words below this are fixed
constexpr Pointer ROW_END = MEM_LAST;
constexpr Pointer LOC_SCRATCH_HEAD = MEM_LAST - 1;
constexpr Pointer LOC_SCRATCH_HEAD2 = MEM_LAST - 2;

inline int32_t& info(Pointer p) { return mem[p].lh; }
inline int32_t& link(Pointer p) { return mem[p].rh; }
inline int32_t& word_int(Pointer p) { return mem[p].lh; }
inline int type(Pointer p) { return mem[p].lh & 0xFF; }
inline int name_kind(Pointer p) { return (mem[p].lh >> 8) & 0xFF; }
inline void set_type(Pointer p, int t) { mem[p].lh = (mem[p].lh & ~0xFF) | (t & 0xFF); }
inline void set_name_kind(Pointer p, int n) {
  mem[p].lh = (mem[p].lh & ~0xFF00) | ((n & 0xFF) << 8);
}
inline int32_t& value(Pointer p) { return mem[p + 1].lh; }

// A free block: its size in the info half, its ring neighbours in the second word.
inline int32_t& block_size(Pointer p) { return mem[p].lh; }
inline int32_t& ring_prev(Pointer p) { return mem[p + 1].lh; }
inline int32_t& ring_next(Pointer p) { return mem[p + 1].rh; }
inline bool is_free_block(Pointer p) { return mem[p].rh == FREE_MARK; }

extern Pointer low_top;          // top of the variable-size area
extern Pointer high_bottom;      // bottom of the one-word area
extern Pointer high_top;         // top of the one-word area
extern Pointer free_ring_start;
extern Pointer word_free_list;
extern int32_t variable_words_used;
extern int32_t one_word_cells_used;

// The memory of a fresh initializing run: the fixed locations and one free block.
void init_memory();

Pointer alloc_node(int32_t s);   // s >= 2 words; its first word's link is null
void release_node(Pointer p, int32_t s);
Pointer alloc_word();
void release_word(Pointer p);
void release_word_list(Pointer p);   // a list of one-word cells
void release_mixed_list(Pointer p);  // one-word cells and two-word nodes
void sort_free_ring();               // merged and in address order, before a base file is written

// Called when the one-word area meets the variable-size area, before the capacity stop (the
// input layer shows the runaway text there).
extern void (*show_runaway_hook)();

// Words in use for the statistics.
int32_t memory_words_in_use();

}  // namespace vl
