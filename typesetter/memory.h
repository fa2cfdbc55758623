// The typesetter's word memory: one array of 8-byte words that holds every node, token list and
// glue specification, addressed by index (0 is the null pointer). Variable-size blocks come from
// a ring of free blocks at the bottom, single words from a free list at the top; the two areas
// grow towards each other. Node kinds and their layouts are in nodes.h.
#pragma once
#include <cstdint>

#include "runtime/memory_word.h"
#include "runtime/word_allocator.h"
#include "typesetter/arithmetic.h"
#include "typesetter/sizes.h"

namespace zav {

using Pointer = int32_t;

// One memory word (runtime/memory_word.h): `info` and `link`. Within the first half, `type` is
// byte 3 (bits 24..31) and `subtype` byte 2 (bits 16..23); the four bytes b0..b3 are bytes 3, 2,
// 1, 0. A GlueRatio takes both halves.
class MemoryWord : public runtime::WordHalves<MemoryWord> {
 public:
  constexpr Fixed16 fixed() const { return int_value(); }
  constexpr void set_fixed(Fixed16 v) { set_int(v); }

  constexpr int type() const { return byte(0); }
  constexpr void set_type(int v) { set_byte(0, v); }
  constexpr int subtype() const { return byte(1); }
  constexpr void set_subtype(int v) { set_byte(1, v); }

  // b0 (k = 0) .. b3 (k = 3): b0 is the byte of `type`, b1 that of `subtype`.
  constexpr int byte(int k) const { return first_byte(shift_of(k)); }
  constexpr void set_byte(int k, int v) { set_first_byte(shift_of(k), v); }

  constexpr GlueRatio glue_ratio() const {
    return GlueRatio(static_cast<int32_t>(first_), static_cast<int32_t>(second_));
  }
  constexpr void set_glue_ratio(GlueRatio r) {
    first_ = static_cast<uint32_t>(r.numerator());
    second_ = static_cast<uint32_t>(r.denominator());
  }

 private:
  static constexpr uint32_t shift_of(int k) { return static_cast<uint32_t>(24 - 8 * k); }
};

constexpr int32_t QUARTER_LIMIT = 255;          // an 8-bit field holds 0..255
constexpr int32_t FREE_BLOCK_MARK = POINTER_MAX;               // `link` of word 0 of a free block
constexpr int32_t MAIN_MEMORY_CAPACITY = WORD_MEMORY_TOP + 1;  // reported by capacity stops

// Fixed locations. The bottom of memory holds five permanent glue specs of four words each.
constexpr int32_t PERMANENT_GLUE_WORDS = 4;
constexpr Pointer LOC_GLUE_ZERO = WORD_MEMORY_BOTTOM;
constexpr Pointer LOC_GLUE_INF1 = LOC_GLUE_ZERO + PERMANENT_GLUE_WORDS;
constexpr Pointer LOC_GLUE_INF2 = LOC_GLUE_INF1 + PERMANENT_GLUE_WORDS;
constexpr Pointer LOC_GLUE_INF1_BOTH = LOC_GLUE_INF2 + PERMANENT_GLUE_WORDS;
constexpr Pointer LOC_GLUE_INF1_NEGATIVE = LOC_GLUE_INF1_BOTH + PERMANENT_GLUE_WORDS;
// The last fixed word of the variable-size area, and the free block above it.
constexpr int32_t LOW_FIXED_END = LOC_GLUE_INF1_NEGATIVE + PERMANENT_GLUE_WORDS - 1;
constexpr int32_t FIRST_FREE_BLOCK = LOW_FIXED_END + 1;
constexpr int32_t INITIAL_FREE_WORDS = 1000;  // the one free block of a fresh memory
constexpr int32_t INITIAL_LOW_TOP = FIRST_FREE_BLOCK + INITIAL_FREE_WORDS;
// The one-word heads and cells at the top of memory.
constexpr Pointer LOC_PAGE_INSERT_HEAD = WORD_MEMORY_TOP;
constexpr Pointer LOC_CONTRIBUTION_HEAD = WORD_MEMORY_TOP - 1;
constexpr Pointer LOC_CURRENT_PAGE = WORD_MEMORY_TOP - 2;
constexpr Pointer LOC_SCRATCH_HEAD = WORD_MEMORY_TOP - 3;
constexpr Pointer LOC_HOLDING_HEAD = WORD_MEMORY_TOP - 4;
constexpr Pointer LOC_ADJUSTMENTS_HEAD = WORD_MEMORY_TOP - 5;
constexpr Pointer LOC_ACTIVE_HEAD = WORD_MEMORY_TOP - 7;  // two words
constexpr Pointer LOC_PREAMBLE_HEAD = WORD_MEMORY_TOP - 8;
constexpr Pointer LOC_SPAN_END = WORD_MEMORY_TOP - 9;
constexpr Pointer LOC_OMITTED_TEMPLATE = WORD_MEMORY_TOP - 10;
constexpr Pointer LOC_EMPTY_LIST = WORD_MEMORY_TOP - 11;
constexpr Pointer LOC_LIGATURE_SCRATCH = WORD_MEMORY_TOP - 12;
constexpr Pointer LOC_SCRATCH_CELL = LOC_LIGATURE_SCRATCH;
constexpr Pointer LOC_BACKUP_LIST = WORD_MEMORY_TOP - 13;
constexpr int32_t HIGH_FIXED_START = LOC_BACKUP_LIST;  // lowest fixed word of the one-word area

static_assert(LOC_GLUE_INF1_NEGATIVE == 16 && LOW_FIXED_END == 19 && INITIAL_LOW_TOP == 1020);
static_assert(LOC_PAGE_INSERT_HEAD == 262140 && LOC_ACTIVE_HEAD == 262133 &&
              LOC_SPAN_END == 262131 && LOC_OMITTED_TEMPLATE == 262130 &&
              HIGH_FIXED_START == 262127);

// The word memory and the state of its two allocators.
struct MemoryState {
  MemoryWord words[WORD_MEMORY_TOP + 1];  // every node, token list and glue specification
  runtime::AllocatorState allocator;      // the areas' boundaries, the free ring and free cells,
                                          // and the counts of words in use
  Pointer scratch_pointer = NULL_POINTER; // left for callers by make_private_param_glue
};
extern MemoryState memory;

// Whole-word and field access by pointer.
inline MemoryWord& mem_word(Pointer p) { return memory.words[p]; }
inline int32_t link(Pointer p) { return memory.words[p].link(); }
inline void set_link(Pointer p, int32_t v) { memory.words[p].set_link(v); }
inline int32_t info(Pointer p) { return memory.words[p].info(); }
inline void set_info(Pointer p, int32_t v) { memory.words[p].set_info(v); }
inline int type(Pointer p) { return memory.words[p].type(); }
inline void set_type(Pointer p, int v) { memory.words[p].set_type(v); }
inline int subtype(Pointer p) { return memory.words[p].subtype(); }
inline void set_subtype(Pointer p, int v) { memory.words[p].set_subtype(v); }
inline int32_t word_int(Pointer p) { return memory.words[p].int_value(); }
inline void set_word_int(Pointer p, int32_t v) { memory.words[p].set_int(v); }

inline bool is_char_node(Pointer p) { return p >= memory.allocator.high_bottom; }

// A fresh memory: the fixed locations, one free block of 1000 words, no one-word cells in use.
void init_memory();
// Statistics for the end of the run: words in use, and words there are.
int32_t memory_words_in_use();
int32_t memory_words_available();

// One-word cells.
Pointer alloc_word();
void release_word(Pointer p);
void release_word_list(Pointer p);

// Variable-size blocks of two or more words; the caller remembers the size.
Pointer alloc_node(int32_t s);
void release_node(Pointer p, int32_t s);
// Merges adjacent free blocks and relinks the ring in address order (before dumping).
void sort_free_ring();

// The free-block view of the variable-size area.
inline bool is_free_block(Pointer p) { return link(p) == FREE_BLOCK_MARK; }
inline int32_t block_size(Pointer p) { return info(p); }
inline Pointer ring_prev(Pointer p) { return info(p + runtime::RING_WORD); }
inline Pointer ring_next(Pointer p) { return link(p + runtime::RING_WORD); }

}  // namespace zav
