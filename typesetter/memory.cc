// The two allocators of the word memory and its fixed locations.
#include "typesetter/memory.h"

#include <algorithm>

#include "typesetter/errors.h"
#include "typesetter/nodes.h"
#include "typesetter/strings/capacities.h"

namespace zav {

MemoryWord word_memory[WORD_MEMORY_TOP + 1];
Pointer low_top = INITIAL_LOW_TOP;
Pointer high_bottom = HIGH_FIXED_START;
Pointer high_top = WORD_MEMORY_TOP;
Pointer free_ring_start = FIRST_FREE_BLOCK;
Pointer word_free_list = NULL_POINTER;
int32_t variable_words_used = FIRST_FREE_BLOCK;
int32_t one_word_cells_used = WORD_MEMORY_TOP - HIGH_FIXED_START + 1;
Pointer scratch_pointer = NULL_POINTER;

namespace {

void (*runaway_display)() = nullptr;

// Links block p into the ring just before free_ring_start.
void insert_before_start(Pointer p) {
  const Pointer q = ring_prev(free_ring_start);
  set_info(p + 1, q);
  set_link(p + 1, free_ring_start);
  set_info(free_ring_start + 1, p);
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

void set_runaway_display(void (*show)()) { runaway_display = show; }

void init_memory() {
  std::fill(std::begin(word_memory), std::end(word_memory), MemoryWord{});
  // The five permanent glue specs, each with one reference.
  for (Pointer p = LOC_GLUE_ZERO; p <= LOC_GLUE_INF1_NEGATIVE; p += NODE_GLUE_SPEC_SIZE)
    set_glue_ref_count(p, NULL_POINTER + 1);
  make_fixed_glue(LOC_GLUE_INF1, FIXED_ONE, ORDER_FIL, false);
  make_fixed_glue(LOC_GLUE_INF2, FIXED_ONE, ORDER_FILL, false);
  make_fixed_glue(LOC_GLUE_INF1_BOTH, FIXED_ONE, ORDER_FIL, true);
  make_fixed_glue(LOC_GLUE_INF1_NEGATIVE, -FIXED_ONE, ORDER_FIL, false);

  // One free block of 1000 words, alone in the ring; the word above it ends the area.
  free_ring_start = FIRST_FREE_BLOCK;
  set_link(free_ring_start, FREE_BLOCK_MARK);
  set_info(free_ring_start, INITIAL_LOW_TOP - FIRST_FREE_BLOCK);
  set_info(free_ring_start + 1, free_ring_start);
  set_link(free_ring_start + 1, free_ring_start);
  low_top = INITIAL_LOW_TOP;
  set_link(low_top, NULL_POINTER);
  set_info(low_top, NULL_POINTER);

  // The fixed words of the one-word area (all zero but these).
  high_bottom = HIGH_FIXED_START;
  high_top = WORD_MEMORY_TOP;
  word_free_list = NULL_POINTER;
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

  variable_words_used = FIRST_FREE_BLOCK;
  one_word_cells_used = WORD_MEMORY_TOP - HIGH_FIXED_START + 1;
  scratch_pointer = NULL_POINTER;
}

int32_t memory_words_in_use() {
  return (low_top - WORD_MEMORY_BOTTOM) + (high_top - high_bottom) + 2;
}

int32_t memory_words_available() { return high_top + 1 - WORD_MEMORY_BOTTOM; }

Pointer alloc_word() {
  Pointer p = word_free_list;
  if (p != NULL_POINTER) {
    word_free_list = link(p);
  } else {
    --high_bottom;
    p = high_bottom;
    if (high_bottom <= low_top) {
      if (runaway_display != nullptr) runaway_display();
      stop_capacity(msg::CAP_MAIN_MEMORY, MAIN_MEMORY_CAPACITY);
    }
  }
  set_link(p, NULL_POINTER);
  ++one_word_cells_used;
  return p;
}

void release_word(Pointer p) {
  set_link(p, word_free_list);
  word_free_list = p;
  --one_word_cells_used;
}

void release_word_list(Pointer p) {
  if (p == NULL_POINTER) return;
  Pointer last = p;
  --one_word_cells_used;
  while (link(last) != NULL_POINTER) {
    last = link(last);
    --one_word_cells_used;
  }
  set_link(last, word_free_list);
  word_free_list = p;
}

Pointer alloc_node(int32_t s) {
  for (;;) {
    Pointer p = free_ring_start;
    do {
      // Merge the free blocks that follow p. The loop below ends at free_ring_start, which is
      // re-read after every merge: a merged block may have been the entry point.
      Pointer q = p + block_size(p);
      while (is_free_block(q)) {
        if (q == free_ring_start) free_ring_start = ring_next(q);
        unlink_block(q);
        q += block_size(q);
      }
      const Pointer r = q - s;
      if (r > p + 1) {  // take the node from the top of the block
        set_info(p, r - p);
        free_ring_start = p;
        set_link(r, NULL_POINTER);
        variable_words_used += s;
        return r;
      }
      if (r == p && ring_next(p) != p) {  // the block fits exactly and is not the last one
        free_ring_start = ring_next(p);
        unlink_block(p);
        set_link(p, NULL_POINTER);
        variable_words_used += s;
        return p;
      }
      set_info(p, q - p);
      p = ring_next(p);
    } while (p != free_ring_start);

    if (s == SORT_REQUEST) return POINTER_MAX;
    if (low_top + 2 < high_bottom && low_top + 2 <= POINTER_MAX) {
      // Grow the variable-size area into the free middle.
      Pointer t = high_bottom - low_top >= 1998 ? low_top + 1000
                                                : low_top + 1 + (high_bottom - low_top) / 2;
      t = std::min(t, POINTER_MAX);
      const Pointer q = low_top;
      set_link(q, FREE_BLOCK_MARK);
      set_info(q, t - q);
      insert_before_start(q);
      free_ring_start = q;
      low_top = t;
      set_link(low_top, NULL_POINTER);
      set_info(low_top, NULL_POINTER);
      continue;
    }
    stop_capacity(msg::CAP_MAIN_MEMORY, MAIN_MEMORY_CAPACITY);
  }
}

void release_node(Pointer p, int32_t s) {
  set_info(p, s);
  set_link(p, FREE_BLOCK_MARK);
  insert_before_start(p);
  variable_words_used -= s;
}

void sort_free_ring() {
  alloc_node(SORT_REQUEST);  // merges every pair of adjacent free blocks
  // Insertion sort of the forward links; POINTER_MAX ends the growing sorted chain.
  Pointer p = ring_next(free_ring_start);
  set_link(free_ring_start + 1, POINTER_MAX);
  const Pointer old_start = free_ring_start;
  while (p != old_start) {
    if (p < free_ring_start) {
      const Pointer q = p;
      p = ring_next(q);
      set_link(q + 1, free_ring_start);
      free_ring_start = q;
    } else {
      Pointer q = free_ring_start;
      while (ring_next(q) < p) q = ring_next(q);
      const Pointer r = ring_next(p);
      set_link(p + 1, ring_next(q));
      set_link(q + 1, p);
      p = r;
    }
  }
  // Restore the backward links and close the ring.
  p = free_ring_start;
  while (ring_next(p) != POINTER_MAX) {
    set_info(ring_next(p) + 1, p);
    p = ring_next(p);
  }
  set_link(p + 1, free_ring_start);
  set_info(free_ring_start + 1, p);
}

}  // namespace zav
