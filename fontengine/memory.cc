/*
 * Lays out the fixed nodes of the word memory and hands out the rest through one allocator, whose
 * boundaries and counts live in memory.allocator. init_memory must run before anything is
 * allocated. The allocation functions turn a lack of room into a capacity stop, so callers need
 * not test the result.
 */
#include "fontengine/memory.h"

#include "fontengine/errors.h"
#include "fontengine/strings/capacities.h"
#include "fontengine/input_stack.h"
#include "fontengine/symbols.h"
#include "fontengine/values.h"

namespace vl {

MemoryState memory;

namespace {

constexpr runtime::AllocatorLimits LIMITS{FREE_MARK, WORD_MEMORY_TOP};
runtime::WordAllocator<MemoryWord> allocator{memory.words, memory.allocator, LIMITS};

[[noreturn]] void memory_full() { stop_capacity(msg::CAP_MEMORY, MEM_SIZE_REPORTED); }

}  // namespace

void init_memory() {
  for (Pointer k = 0; k <= INITIAL_LOW_TOP; ++k) mem_word(k) = MemoryWord{};
  // The null pen: in every octant one offset, the one at (0, 0).
  for (int octant = 1; octant <= 8; ++octant) {
    // Each octant's word holds the offset count, 1, and links to the one offset node that all
    // eight share.
    set_info(LOC_POINT_PEN + octant, 1);
    set_link(LOC_POINT_PEN + octant, LOC_POINT_PEN_OFFSET);
  }
  // The ring of dependent values, empty: the head is its own next and previous node.
  set_link(LOC_DEPENDENT_RING, LOC_DEPENDENT_RING);
  set_prev_dependent(LOC_DEPENDENT_RING, LOC_DEPENDENT_RING);
  set_type(LOC_ZERO_NODE, TYPE_KNOWN);
  set_name_kind(LOC_SCRATCH_NODE, NAME_CAPSULE);
  // LOC_ATTR_END is the same node as LOC_SCRATCH_NODE, so these fields must leave the name kind
  // set above intact.
  set_attribute_symbol(LOC_ATTR_END, ATTR_END_SYMBOL);
  set_parent_node(LOC_ATTR_END, NULL_POINTER);
  set_value(LOC_INFINITE_NODE, int32_t{1} << 30);
  set_name_kind(LOC_BAD_DEFINITION_ROOT, NAME_ROOT);
  set_link(LOC_BAD_DEFINITION_ROOT, SYM_BAD_VARIABLE_DEFINITION);
  // Only the two end areas are cleared; the words between INITIAL_LOW_TOP and INITIAL_HIGH_BOTTOM
  // are not touched here.
  for (Pointer k = INITIAL_HIGH_BOTTOM; k <= WORD_MEMORY_TOP; ++k) mem_word(k) = MemoryWord{};
  allocator.start(LOC_FIRST_FREE, INITIAL_LOW_TOP, INITIAL_HIGH_BOTTOM, WORD_MEMORY_TOP);
}

Pointer alloc_node(int32_t s) {
  const Pointer p = allocator.alloc_node(s);
  if (p == runtime::NO_ROOM) memory_full();
  return p;
}

void release_node(Pointer p, int32_t s) { allocator.release_node(p, s); }

Pointer alloc_word() {
  const Pointer p = allocator.alloc_word();
  if (p == runtime::NO_ROOM) {
    // Has to come first, since memory_full does not return.
    show_runaway();
    memory_full();
  }
  return p;
}

void release_word(Pointer p) { allocator.release_word(p); }

void release_word_list(Pointer p) { allocator.release_word_list(p, ROW_END); }

void release_mixed_list(Pointer p) {
  while (p != NULL_POINTER) {
    const Pointer q = p;
    // The link is read before q is released, because releasing a cell may overwrite it.
    p = link(p);
    if (in_one_word_area(q)) {
      release_word(q);
    } else {
      // Whatever lies below the one-word area is taken to be exactly two words long, so larger
      // nodes must not be in the list.
      release_node(q, 2);
    }
  }
}

void sort_free_ring() { allocator.sort_free_ring(); }

int32_t memory_words_in_use() { return allocator.words_in_use(); }

}  // namespace vl
