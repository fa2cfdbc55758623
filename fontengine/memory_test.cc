/*
 * Checks the allocator for multi-word nodes and one-word cells through what a caller can observe:
 * returned addresses, links and usage counters. The fixture starts the engine before each test,
 * and counter checks compare with a value read when the test begins, so they do not depend on what
 * start-up allocates. One test resets memory to a single free block, and another walks the ring of
 * free blocks link by link.
 */
#include "fontengine/memory.h"

#include <gtest/gtest.h>

#include <set>

#include "fontengine/test_support.h"

namespace vl {
namespace {

class MemoryTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::start_engine(); }
};

TEST_F(MemoryTest, NodesComeFromTheTopOfAFreeBlockAndReturn) {
  const int32_t used = memory.allocator.variable_words_used;
  const Pointer a = alloc_node(4);
  const Pointer b = alloc_node(4);
  EXPECT_EQ(b, a - 4);   // consecutive allocations walk down the same block
  EXPECT_EQ(link(a), NULL_POINTER);
  EXPECT_EQ(memory.allocator.variable_words_used, used + 8);
  release_node(b, 4);
  release_node(a, 4);
  EXPECT_EQ(memory.allocator.variable_words_used, used);
  // Freed neighbours merge again on the next search.
  const Pointer c = alloc_node(8);
  // Since b is a - 4, the two bounds leave c == b as the one passing address: the 8 words must be
  // the two freed nodes joined.
  EXPECT_GE(c, b);
  EXPECT_LE(c + 8, a + 4);
}

TEST_F(MemoryTest, TheLastBlockIsNeverGivenAwayWhole) {
  init_memory();  // a single free block of 1000 words
  const Pointer top = memory.allocator.low_top;
  const Pointer p = alloc_node(1000);
  EXPECT_GT(memory.allocator.low_top, top);  // the area grew instead of emptying the ring
  EXPECT_GE(p, LOC_FIRST_FREE);
  EXPECT_LE(p + 1000, memory.allocator.low_top);
}

TEST_F(MemoryTest, NodesNeverOverlap) {
  std::set<Pointer> words;
  for (int k = 0; k < 3000; ++k) {
    const int32_t size = 2 + k % 11;
    const Pointer p = alloc_node(size);
    for (int32_t w = p; w < p + size; ++w) EXPECT_TRUE(words.insert(w).second) << w;
    // The freed words leave the set, or a later node placed there would count as an overlap.
    if (k % 3 == 0) {
      release_node(p, size);
      for (int32_t w = p; w < p + size; ++w) words.erase(w);
    }
  }
  for (Pointer w : words) EXPECT_LT(w, memory.allocator.high_bottom);
}

TEST_F(MemoryTest, SortingTheFreeRingOrdersItByAddress) {
  Pointer p[6];
  for (auto& q : p) q = alloc_node(3);
  for (int k : {4, 0, 2}) release_node(p[k], 3);
  sort_free_ring();
  Pointer q = memory.allocator.free_ring_start;
  int blocks = 0;
  do {
    const Pointer next = ring_next(q);
    // The last block links back to the first, so that one step may go down in address.
    if (next != memory.allocator.free_ring_start) {
      EXPECT_LT(q, next);
    }
    EXPECT_EQ(ring_prev(next), q);
    q = next;
    // The count ends the walk after 100 blocks, so a ring that misses its start fails below
    // instead of looping forever.
    ++blocks;
  } while (q != memory.allocator.free_ring_start && blocks < 100);
  EXPECT_EQ(q, memory.allocator.free_ring_start);
}

TEST_F(MemoryTest, OneWordCellsAreReusedAndCounted) {
  const int32_t used = memory.allocator.one_word_cells_used;
  const Pointer a = alloc_word();
  const Pointer b = alloc_word();
  set_link(a, b);
  EXPECT_EQ(memory.allocator.one_word_cells_used, used + 2);
  release_word_list(a);
  EXPECT_EQ(memory.allocator.one_word_cells_used, used);
  EXPECT_EQ(alloc_word(), a);
  EXPECT_EQ(alloc_word(), b);
}

TEST_F(MemoryTest, MixedListsReleaseBothKinds) {
  const int32_t words = memory.allocator.variable_words_used,
                cells = memory.allocator.one_word_cells_used;
  const Pointer a = alloc_word();
  const Pointer b = alloc_node(2);
  set_link(a, b);
  set_link(b, alloc_word());
  release_mixed_list(a);
  EXPECT_EQ(memory.allocator.variable_words_used, words);
  EXPECT_EQ(memory.allocator.one_word_cells_used, cells);
}

TEST_F(MemoryTest, ExhaustionIsACapacityStop) {
  // The loop has no exit of its own; EXPECT_EXIT runs it in a child process, so the exit does not
  // end the test program.
  EXPECT_EXIT(
      {
        for (;;) alloc_node(1000);
      },
      ::testing::ExitedWithCode(1), "");
}

}  // namespace
}  // namespace vl
