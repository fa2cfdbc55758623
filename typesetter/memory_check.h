// Test support: checks the invariants of the word memory against the nodes a test holds.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "typesetter/memory.h"

namespace zav {

// The variable-size nodes (address -> size) and one-word cells a test has taken and not given
// back. Every check compares the allocator's state with this record.
struct LiveMemory {
  std::map<Pointer, int32_t> nodes;
  int32_t words = 0;

  Pointer take(int32_t s) {
    const Pointer p = alloc_node(s);
    nodes[p] = s;
    return p;
  }
  void give(Pointer p) {
    release_node(p, nodes.at(p));
    nodes.erase(p);
  }
};

// The blocks tile the variable-size area, the ring holds exactly the free blocks, the one-word
// free list lies inside the one-word area, and the counters match.
inline ::testing::AssertionResult memory_is_consistent(const LiveMemory& live) {
  std::set<Pointer> free_blocks;
  int64_t live_words = 0;
  Pointer p = FIRST_FREE_BLOCK;
  while (p < memory.allocator.low_top) {
    if (is_free_block(p)) {
      if (block_size(p) < 2) return ::testing::AssertionFailure() << "free block of size < 2 at " << p;
      free_blocks.insert(p);
      p += block_size(p);
    } else {
      auto it = live.nodes.find(p);
      if (it == live.nodes.end()) return ::testing::AssertionFailure() << "unknown block at " << p;
      live_words += it->second;
      p += it->second;
    }
  }
  if (p != memory.allocator.low_top)
    return ::testing::AssertionFailure() << "blocks overrun the area top " << memory.allocator.low_top;
  if (info(memory.allocator.low_top) != NULL_POINTER || link(memory.allocator.low_top) != NULL_POINTER)
    return ::testing::AssertionFailure() << "the word at the area top is not empty";
  for (const auto& [q, s] : live.nodes)
    if (q < FIRST_FREE_BLOCK || q + s > memory.allocator.low_top)
      return ::testing::AssertionFailure() << "node outside";

  std::set<Pointer> ring;
  Pointer q = memory.allocator.free_ring_start;
  do {
    if (!free_blocks.count(q)) return ::testing::AssertionFailure() << "ring holds non-free " << q;
    if (!ring.insert(q).second) return ::testing::AssertionFailure() << "ring revisits " << q;
    if (ring_prev(ring_next(q)) != q) return ::testing::AssertionFailure() << "bad back link at " << q;
    q = ring_next(q);
  } while (q != memory.allocator.free_ring_start);
  if (ring != free_blocks)
    return ::testing::AssertionFailure() << "ring has " << ring.size() << " blocks, area has "
                                         << free_blocks.size() << " free";

  if (memory.allocator.variable_words_used != FIRST_FREE_BLOCK + live_words)
    return ::testing::AssertionFailure()
           << "memory.allocator.variable_words_used " << memory.allocator.variable_words_used;

  int32_t free_cells = 0;
  for (Pointer c = memory.allocator.word_free_list; c != NULL_POINTER; c = link(c)) {
    if (c < memory.allocator.high_bottom || c >= HIGH_FIXED_START)
      return ::testing::AssertionFailure() << "free cell outside the one-word area: " << c;
    if (++free_cells > HIGH_FIXED_START) return ::testing::AssertionFailure() << "free list loops";
  }
  if (free_cells + live.words != HIGH_FIXED_START - memory.allocator.high_bottom)
    return ::testing::AssertionFailure() << "one-word cells unaccounted for";
  if (memory.allocator.one_word_cells_used != (WORD_MEMORY_TOP - HIGH_FIXED_START + 1) + live.words)
    return ::testing::AssertionFailure()
           << "memory.allocator.one_word_cells_used " << memory.allocator.one_word_cells_used;
  if (memory.allocator.high_bottom <= memory.allocator.low_top)
    return ::testing::AssertionFailure() << "the areas overlap";
  return ::testing::AssertionSuccess();
}

}  // namespace zav
