// The two allocators of the word memory and its fixed locations.
#include "typesetter/memory.h"

#include <algorithm>

#include "typesetter/equivalents.h"
#include "typesetter/errors.h"
#include "typesetter/input_context.h"
#include "typesetter/nodes.h"
#include "typesetter/strings/capacities.h"

namespace zav {

MemoryState memory;

static_assert(PERMANENT_GLUE_WORDS == NODE_GLUE_SPEC_SIZE);

namespace {

// Links block p into the ring just before memory.free_ring_start.
void insert_before_start(Pointer p) {
  const Pointer q = ring_prev(memory.free_ring_start);
  set_info(p + 1, q);
  set_link(p + 1, memory.free_ring_start);
  set_info(memory.free_ring_start + 1, p);
  set_link(q + 1, p);
}

// Takes block q out of the ring.
void unlink_block(Pointer q) {
  const Pointer next = ring_next(q);
  const Pointer prev = ring_prev(q);
  set_link(prev + 1, next);
  set_info(next + 1, prev);
}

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

  // One free block of 1000 words, alone in the ring; the word above it ends the area.
  memory.free_ring_start = FIRST_FREE_BLOCK;
  set_link(memory.free_ring_start, FREE_BLOCK_MARK);
  set_info(memory.free_ring_start, INITIAL_LOW_TOP - FIRST_FREE_BLOCK);
  set_info(memory.free_ring_start + 1, memory.free_ring_start);
  set_link(memory.free_ring_start + 1, memory.free_ring_start);
  memory.low_top = INITIAL_LOW_TOP;
  set_link(memory.low_top, NULL_POINTER);
  set_info(memory.low_top, NULL_POINTER);

  // The fixed words of the one-word area (all zero but these).
  memory.high_bottom = HIGH_FIXED_START;
  memory.high_top = WORD_MEMORY_TOP;
  memory.word_free_list = NULL_POINTER;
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

  memory.variable_words_used = FIRST_FREE_BLOCK;
  memory.one_word_cells_used = WORD_MEMORY_TOP - HIGH_FIXED_START + 1;
  memory.scratch_pointer = NULL_POINTER;
}

int32_t memory_words_in_use() {
  return (memory.low_top - WORD_MEMORY_BOTTOM) + (memory.high_top - memory.high_bottom) + 2;
}

int32_t memory_words_available() { return memory.high_top + 1 - WORD_MEMORY_BOTTOM; }

Pointer alloc_word() {
  Pointer p = memory.word_free_list;
  if (p != NULL_POINTER) {
    memory.word_free_list = link(p);
  } else {
    --memory.high_bottom;
    p = memory.high_bottom;
    if (memory.high_bottom <= memory.low_top) {
      show_runaway();
      stop_capacity(msg::CAP_MAIN_MEMORY, MAIN_MEMORY_CAPACITY);
    }
  }
  set_link(p, NULL_POINTER);
  ++memory.one_word_cells_used;
  return p;
}

void release_word(Pointer p) {
  set_link(p, memory.word_free_list);
  memory.word_free_list = p;
  --memory.one_word_cells_used;
}

void release_word_list(Pointer p) {
  if (p == NULL_POINTER) return;
  Pointer last = p;
  --memory.one_word_cells_used;
  while (link(last) != NULL_POINTER) {
    last = link(last);
    --memory.one_word_cells_used;
  }
  set_link(last, memory.word_free_list);
  memory.word_free_list = p;
}

Pointer alloc_node(int32_t s) {
  for (;;) {
    Pointer p = memory.free_ring_start;
    do {
      // Merge the free blocks that follow p. The loop below ends at memory.free_ring_start, which
      // is re-read after every merge: a merged block may have been the entry point.
      Pointer q = p + block_size(p);
      while (is_free_block(q)) {
        if (q == memory.free_ring_start) memory.free_ring_start = ring_next(q);
        unlink_block(q);
        q += block_size(q);
      }
      const Pointer r = q - s;
      if (r > p + 1) {  // take the node from the top of the block
        set_info(p, r - p);
        memory.free_ring_start = p;
        set_link(r, NULL_POINTER);
        memory.variable_words_used += s;
        return r;
      }
      if (r == p && ring_next(p) != p) {  // the block fits exactly and is not the last one
        memory.free_ring_start = ring_next(p);
        unlink_block(p);
        set_link(p, NULL_POINTER);
        memory.variable_words_used += s;
        return p;
      }
      set_info(p, q - p);
      p = ring_next(p);
    } while (p != memory.free_ring_start);

    if (s == SORT_REQUEST) return POINTER_MAX;
    if (memory.low_top + 2 < memory.high_bottom && memory.low_top + 2 <= POINTER_MAX) {
      // Grow the variable-size area into the free middle.
      Pointer t = memory.high_bottom - memory.low_top >= 1998
                      ? memory.low_top + 1000
                      : memory.low_top + 1 + (memory.high_bottom - memory.low_top) / 2;
      t = std::min(t, POINTER_MAX);
      const Pointer q = memory.low_top;
      set_link(q, FREE_BLOCK_MARK);
      set_info(q, t - q);
      insert_before_start(q);
      memory.free_ring_start = q;
      memory.low_top = t;
      set_link(memory.low_top, NULL_POINTER);
      set_info(memory.low_top, NULL_POINTER);
      continue;
    }
    stop_capacity(msg::CAP_MAIN_MEMORY, MAIN_MEMORY_CAPACITY);
  }
}

void release_node(Pointer p, int32_t s) {
  set_info(p, s);
  set_link(p, FREE_BLOCK_MARK);
  insert_before_start(p);
  memory.variable_words_used -= s;
}

void sort_free_ring() {
  alloc_node(SORT_REQUEST);  // merges every pair of adjacent free blocks
  // Insertion sort of the forward links; POINTER_MAX ends the growing sorted chain.
  Pointer p = ring_next(memory.free_ring_start);
  set_link(memory.free_ring_start + 1, POINTER_MAX);
  const Pointer old_start = memory.free_ring_start;
  while (p != old_start) {
    if (p < memory.free_ring_start) {
      const Pointer q = p;
      p = ring_next(q);
      set_link(q + 1, memory.free_ring_start);
      memory.free_ring_start = q;
    } else {
      Pointer q = memory.free_ring_start;
      while (ring_next(q) < p) q = ring_next(q);
      const Pointer r = ring_next(p);
      set_link(p + 1, ring_next(q));
      set_link(q + 1, p);
      p = r;
    }
  }
  // Restore the backward links and close the ring.
  p = memory.free_ring_start;
  while (ring_next(p) != POINTER_MAX) {
    set_info(ring_next(p) + 1, p);
    p = ring_next(p);
  }
  set_link(p + 1, memory.free_ring_start);
  set_info(memory.free_ring_start + 1, p);
}

}  // namespace zav
