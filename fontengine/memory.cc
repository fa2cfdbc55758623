#include "fontengine/memory.h"

#include "fontengine/errors.h"
#include "fontengine/strings/capacities.h"
#include "fontengine/symbols.h"
#include "fontengine/values.h"

namespace vl {

MemoryWord mem[MEM_LAST + 1];
Pointer low_top = 0;
Pointer high_bottom = 0;
Pointer high_top = 0;
Pointer free_ring_start = 0;
Pointer word_free_list = 0;
int32_t variable_words_used = 0;
int32_t one_word_cells_used = 0;
void (*show_runaway_hook)() = nullptr;

namespace {

constexpr int32_t MERGE_ONLY = int32_t{1} << 30;   // a request that only merges free blocks
constexpr int32_t FIRST_LOW_TOP = 1023;

void unlink_block(Pointer q) {
  const Pointer next = ring_next(q), prev = ring_prev(q);
  ring_prev(next) = prev;
  ring_next(prev) = next;
}

}  // namespace

void init_memory() {
  for (Pointer k = 0; k <= FIRST_LOW_TOP; ++k) mem[k] = MemoryWord{};
  // The null pen: one offset at (0, 0) in every octant.
  for (int k = 1; k <= 8; ++k) mem[LOC_POINT_PEN + k] = MemoryWord{1, LOC_POINT_PEN_OFFSET};
  link(LOC_DEPENDENT_RING) = LOC_DEPENDENT_RING;
  mem[LOC_DEPENDENT_RING + 1].lh = LOC_DEPENDENT_RING;
  set_type(LOC_ZERO_NODE, TYPE_KNOWN);
  set_name_kind(LOC_SCRATCH_NODE, NAME_CAPSULE);
  attribute_symbol(LOC_ATTR_END) = ATTR_END_SYMBOL;
  parent_node(LOC_ATTR_END) = NULL_POINTER;
  value(LOC_INFINITE_NODE) = int32_t{1} << 30;
  set_name_kind(LOC_BAD_DEFINITION_ROOT, NAME_ROOT);
  link(LOC_BAD_DEFINITION_ROOT) = SYM_BAD_VARIABLE_DEFINITION;
  free_ring_start = LOC_FIRST_FREE;
  block_size(LOC_FIRST_FREE) = FIRST_LOW_TOP - LOC_FIRST_FREE;
  link(LOC_FIRST_FREE) = FREE_MARK;
  ring_prev(LOC_FIRST_FREE) = ring_next(LOC_FIRST_FREE) = LOC_FIRST_FREE;
  low_top = FIRST_LOW_TOP;
  high_top = MEM_LAST;
  high_bottom = MEM_LAST - 2;
  for (Pointer k = high_bottom; k <= MEM_LAST; ++k) mem[k] = MemoryWord{};
  word_free_list = NULL_POINTER;
  variable_words_used = LOC_STATIC_END;
  one_word_cells_used = 3;
}

Pointer alloc_node(int32_t s) {
  for (;;) {
    Pointer p = free_ring_start;
    do {
      // Merge the free blocks that follow p in memory, then try to carve s words out of it.
      Pointer q = p + block_size(p);
      while (is_free_block(q)) {
        if (q == free_ring_start) free_ring_start = ring_next(q);
        unlink_block(q);
        q += block_size(q);
      }
      const int32_t r = q - s;   // s may be MERGE_ONLY: r is then far below p
      if (r > p + 1) {
        block_size(p) = r - p;
        free_ring_start = p;
        link(r) = NULL_POINTER;
        variable_words_used += s;
        return r;
      }
      if (r == p && ring_next(p) != p) {
        free_ring_start = ring_next(p);
        unlink_block(p);
        link(p) = NULL_POINTER;
        variable_words_used += s;
        return p;
      }
      block_size(p) = q - p;
      p = ring_next(p);
    } while (p != free_ring_start);
    if (s == MERGE_ONLY) return MAX_HALF;
    if (low_top + 2 >= high_bottom || low_top + 2 > MAX_HALF)
      stop_capacity(msg::CAP_MEMORY, MEM_SIZE_REPORTED);
    // Grow the variable-size area into the untouched middle of memory.
    Pointer t = high_bottom - low_top >= 1998 ? low_top + 1000
                                             : low_top + 1 + (high_bottom - low_top) / 2;
    if (t > MAX_HALF) t = MAX_HALF;
    const Pointer q = low_top;
    const Pointer prev = ring_prev(free_ring_start);
    ring_next(prev) = q;
    ring_prev(free_ring_start) = q;
    ring_next(q) = free_ring_start;
    ring_prev(q) = prev;
    link(q) = FREE_MARK;
    block_size(q) = t - q;
    low_top = t;
    mem[low_top] = MemoryWord{};
    free_ring_start = q;
  }
}

void release_node(Pointer p, int32_t s) {
  block_size(p) = s;
  link(p) = FREE_MARK;
  const Pointer prev = ring_prev(free_ring_start);
  ring_prev(p) = prev;
  ring_next(p) = free_ring_start;
  ring_prev(free_ring_start) = p;
  ring_next(prev) = p;
  variable_words_used -= s;
}

Pointer alloc_word() {
  Pointer p = word_free_list;
  if (p != NULL_POINTER) {
    word_free_list = link(p);
  } else if (high_top < MEM_LAST) {
    p = ++high_top;
  } else {
    p = --high_bottom;
    if (high_bottom <= low_top) {
      if (show_runaway_hook != nullptr) show_runaway_hook();
      stop_capacity(msg::CAP_MEMORY, MEM_SIZE_REPORTED);
    }
  }
  link(p) = NULL_POINTER;
  ++one_word_cells_used;
  return p;
}

void release_word(Pointer p) {
  link(p) = word_free_list;
  word_free_list = p;
  --one_word_cells_used;
}

void release_word_list(Pointer p) {
  if (p < high_bottom || p == ROW_END) return;
  Pointer last = p;
  for (;;) {
    --one_word_cells_used;
    const Pointer next = link(last);
    if (next < high_bottom || next == ROW_END) break;
    last = next;
  }
  link(last) = word_free_list;
  word_free_list = p;
}

void release_mixed_list(Pointer p) {
  while (p != NULL_POINTER) {
    const Pointer q = p;
    p = link(p);
    if (q < high_bottom) {
      release_node(q, 2);
    } else {
      release_word(q);
    }
  }
}

void sort_free_ring() {
  alloc_node(MERGE_ONLY);
  // Insertion sort through the forward links; MAX_HALF ends the growing sorted list.
  Pointer p = ring_next(free_ring_start);
  ring_next(free_ring_start) = MAX_HALF;
  const Pointer old_start = free_ring_start;
  while (p != old_start) {
    if (p < free_ring_start) {
      const Pointer q = p;
      p = ring_next(q);
      ring_next(q) = free_ring_start;
      free_ring_start = q;
    } else {
      Pointer q = free_ring_start;
      while (ring_next(q) < p) q = ring_next(q);
      const Pointer r = ring_next(p);
      ring_next(p) = ring_next(q);
      ring_next(q) = p;
      p = r;
    }
  }
  p = free_ring_start;
  while (ring_next(p) != MAX_HALF) {
    ring_prev(ring_next(p)) = p;
    p = ring_next(p);
  }
  ring_next(p) = free_ring_start;
  ring_prev(free_ring_start) = p;
}

int32_t memory_words_in_use() { return low_top + high_top - high_bottom + 2; }

}  // namespace vl
