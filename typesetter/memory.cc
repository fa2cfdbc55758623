// The two allocators of the word memory and its fixed locations.
#include "typesetter/memory.h"

#include <algorithm>

#include "runtime/word_allocator.h"

#include "typesetter/equivalents.h"
#include "typesetter/errors.h"
#include "typesetter/input_stack.h"
#include "typesetter/nodes.h"
#include "typesetter/strings/capacities.h"

namespace zav {

MemoryState memory;

static_assert(PERMANENT_GLUE_WORDS == NODE_GLUE_SPEC_SIZE);

namespace {

constexpr runtime::AllocatorLimits LIMITS{FREE_BLOCK_MARK, WORD_MEMORY_TOP};
runtime::WordAllocator<MemoryWord> allocator{memory.words, memory.allocator, LIMITS};

[[noreturn]] void memory_full() { stop_capacity(msg::CAP_MAIN_MEMORY, MAIN_MEMORY_CAPACITY); }

void make_fixed_glue(Pointer p, Fixed16 stretch_amount, int order, bool shrinks_too) {
  set_glue_ref_count(p, NULL_POINTER + 1);
  set_stretch(p, stretch_amount);
  set_stretch_order(p, order);
  if (shrinks_too) {
    set_shrink(p, FIXED_ONE);
    set_shrink_order(p, order);
  }
}

}  // namespace

void init_memory() {
  std::fill(std::begin(memory.words), std::end(memory.words), MemoryWord{});
  // The five permanent glue specs, each with one reference.
  for (Pointer p = LOC_GLUE_ZERO; p <= LOC_GLUE_INF1_NEGATIVE; p += NODE_GLUE_SPEC_SIZE)
    set_glue_ref_count(p, NULL_POINTER + 1);
  make_fixed_glue(LOC_GLUE_INF1, FIXED_ONE, ORDER_FIL, false);
  make_fixed_glue(LOC_GLUE_INF2, FIXED_ONE, ORDER_FILL, false);
  make_fixed_glue(LOC_GLUE_INF1_BOTH, FIXED_ONE, ORDER_FIL, true);
  make_fixed_glue(LOC_GLUE_INF1_NEGATIVE, -FIXED_ONE, ORDER_FIL, false);

  // The fixed words of the one-word area (all zero but these).
  set_type(LOC_PAGE_INSERT_HEAD, 1);
  set_subtype(LOC_PAGE_INSERT_HEAD, QUARTER_LIMIT);
  set_link(LOC_PAGE_INSERT_HEAD, LOC_PAGE_INSERT_HEAD);
  set_type(LOC_CURRENT_PAGE, NODE_GLUE);
  set_subtype(LOC_CURRENT_PAGE, 0);
  set_type(LOC_ACTIVE_HEAD, 1);
  set_subtype(LOC_ACTIVE_HEAD, 0);
  set_info(LOC_ACTIVE_HEAD + 1, POINTER_MAX);
  set_link(LOC_SPAN_END, QUARTER_LIMIT + 1);
  set_info(LOC_SPAN_END, NULL_POINTER);
  set_info(LOC_OMITTED_TEMPLATE, OMITTED_TEMPLATE_TOKEN);

  // One free block of 1000 words, alone in the ring; the word above it ends the area. The
  // one-word area holds only its fixed words.
  allocator.start(FIRST_FREE_BLOCK, INITIAL_LOW_TOP, HIGH_FIXED_START, WORD_MEMORY_TOP);
  memory.scratch_pointer = NULL_POINTER;
}

int32_t memory_words_in_use() { return allocator.words_in_use(); }

int32_t memory_words_available() { return memory.allocator.high_top + 1 - WORD_MEMORY_BOTTOM; }

Pointer alloc_word() {
  const Pointer p = allocator.alloc_word();
  if (p == runtime::NO_ROOM) {
    show_runaway();
    memory_full();
  }
  return p;
}

void release_word(Pointer p) { allocator.release_word(p); }

void release_word_list(Pointer p) { allocator.release_word_list(p, NULL_POINTER); }

Pointer alloc_node(int32_t s) {
  const Pointer p = allocator.alloc_node(s);
  if (p == runtime::NO_ROOM) memory_full();
  return p;
}

void release_node(Pointer p, int32_t s) { allocator.release_node(p, s); }

void sort_free_ring() { allocator.sort_free_ring(); }

}  // namespace zav
