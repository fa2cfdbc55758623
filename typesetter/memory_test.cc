/*
 * Drives the word memory's two allocators through fixed and random sequences and compares the
 * resulting addresses, ring and counters with exact expectations. A LiveMemory records the nodes
 * and cells a test holds, and memory_is_consistent walks the whole area against that record, so
 * the record must follow each allocation before a check. The expected addresses assume the fresh
 * layout of one free block at 20..1019, which the fixture supplies. The death tests run both areas
 * full and expect the capacity stop.
 */
#include "typesetter/memory.h"

#include <random>

#include "typesetter/memory_check.h"
#include "typesetter/nodes.h"
#include "typesetter/test_support.h"

namespace zav {
namespace {

using MemoryTest = TypesetterTest;

TEST_F(MemoryTest, FreshMemoryHasTheFixedLocations) {
  LiveMemory live;
  EXPECT_TRUE(memory_is_consistent(live));
  EXPECT_EQ(memory.allocator.low_top, 1020);
  EXPECT_EQ(memory.allocator.free_ring_start, 20);
  EXPECT_EQ(block_size(20), 1000);
  // 1020 words low, 262140 - 262127 + 2 high.
  EXPECT_EQ(memory_words_in_use(), 1035);
  EXPECT_EQ(memory_words_available(), 262141);
  struct Spec { Pointer p; Fixed16 stretch; int stretch_order; Fixed16 shrink; int shrink_order; };
  for (const Spec& s : {Spec{LOC_GLUE_ZERO, 0, 0, 0, 0}, Spec{LOC_GLUE_INF1, 65536, 1, 0, 0},
                        Spec{LOC_GLUE_INF2, 65536, 2, 0, 0}, Spec{LOC_GLUE_INF1_BOTH, 65536, 1, 65536, 1},
                        Spec{LOC_GLUE_INF1_NEGATIVE, -65536, 1, 0, 0}}) {
    EXPECT_EQ(width(s.p), 0) << s.p;
    EXPECT_EQ(stretch(s.p), s.stretch) << s.p;
    EXPECT_EQ(stretch_order(s.p), s.stretch_order) << s.p;
    EXPECT_EQ(shrink(s.p), s.shrink) << s.p;
    EXPECT_EQ(shrink_order(s.p), s.shrink_order) << s.p;
  }
  EXPECT_EQ(link(LOC_PAGE_INSERT_HEAD), LOC_PAGE_INSERT_HEAD);
  EXPECT_EQ(subtype(LOC_PAGE_INSERT_HEAD), 255);
  EXPECT_EQ(zav::type(LOC_CURRENT_PAGE), NODE_GLUE);
  EXPECT_EQ(info(LOC_ACTIVE_HEAD + 1), POINTER_MAX);
  EXPECT_EQ(link(LOC_SPAN_END), 256);
  EXPECT_EQ(info(LOC_OMITTED_TEMPLATE), 4095 + 10019);
}

// The steps overlap on purpose: type and subtype overwrite the upper two bytes of the info just
// stored, so 0x00123456 becomes 0xABCD3456 while the low bytes 0x34 and 0x56 stay.
TEST_F(MemoryTest, WordViewsAreBitPositions) {
  MemoryWord w;
  w.set_info(0x00123456);
  w.set_type(0xAB);
  w.set_subtype(0xCD);
  w.set_link(777);
  EXPECT_EQ(w.info(), static_cast<int32_t>(0xABCD3456u));
  EXPECT_EQ(w.byte(0), 0xAB);
  EXPECT_EQ(w.byte(1), 0xCD);
  EXPECT_EQ(w.byte(2), 0x34);
  EXPECT_EQ(w.byte(3), 0x56);
  EXPECT_EQ(w.link(), 777);
  // An int value lies in the same half as type, so -2 (0xFFFFFFFE) reads back as type 0xFF. A glue
  // ratio then takes both halves and replaces the link as well.
  w.set_int(-2);
  EXPECT_EQ(w.type(), 0xFF);
  EXPECT_EQ(w.int_value(), -2);
  w.set_glue_ratio(GlueRatio(-3, 7));
  EXPECT_EQ(w.glue_ratio(), GlueRatio(-3, 7));
  EXPECT_EQ(w.first_half(), static_cast<uint32_t>(-3));
  EXPECT_EQ(w.second_half(), 7u);
}

// The free block covers 20..1019. Cutting ten words from its upper end gives 1010, then 1000, and
// the block keeps its address 20 while only its size shrinks.
TEST_F(MemoryTest, AllocationComesFromTheTopOfTheBlock) {
  LiveMemory live;
  const Pointer a = live.take(10);
  const Pointer b = live.take(10);
  EXPECT_EQ(a, 1010);
  EXPECT_EQ(b, 1000);
  EXPECT_EQ(link(a), NULL_POINTER);
  EXPECT_TRUE(memory_is_consistent(live));
  live.give(a);
  EXPECT_TRUE(memory_is_consistent(live));
  // The freed block joins the ring behind the entry point, which stays at the large block.
  EXPECT_EQ(memory.allocator.free_ring_start, 20);
  // The entry block now covers 20..999, so its upper ten words begin at 990, although the freed
  // block at 1010 would fit exactly.
  EXPECT_EQ(live.take(10), 990);
  // From a block that fits exactly, the node is the whole block.
  memory.allocator.free_ring_start = a;
  // With the entry moved to the ten-word block at 1010, nothing is left over after the cut. The
  // block leaves the ring, and the entry must move on to a block that is still free, here 20.
  EXPECT_EQ(live.take(10), a);
  EXPECT_EQ(memory.allocator.free_ring_start, 20);
  EXPECT_TRUE(memory_is_consistent(live));
}

TEST_F(MemoryTest, TheOnlyBlockIsNeverTakenWholeSoTheAreaGrows) {
  LiveMemory live;
  // Block 20 has exactly 1000 words, but taking it would leave the ring empty. The area grows by
  // 1000 words instead, and the node is the new stretch 1020..2019.
  EXPECT_EQ(live.take(1000), 1020);
  EXPECT_EQ(memory.allocator.low_top, 2020);
  EXPECT_EQ(block_size(20), 1000);
  EXPECT_TRUE(memory_is_consistent(live));
}

TEST_F(MemoryTest, SearchEndsWhenTheEntryBlockIsMergedAway) {
  LiveMemory live;
  live.take(10);                  // 1010
  const Pointer b = live.take(10);  // 1000
  const Pointer c = live.take(10);  // 990
  live.give(c);
  live.give(b);
  // The entry point is the upper of two adjacent free blocks; the search merges it into the
  // lower one on its way round the ring.
  memory.allocator.free_ring_start = b;
  EXPECT_TRUE(memory_is_consistent(live));
  // No free block holds 2000 words, so the search goes round the whole ring and merges 20..989,
  // 990..999 and 1000..1009 into one block of 990. Block 1000, where it began, is then gone from
  // the ring, so the search cannot wait to meet it again.
  const Pointer big = live.take(2000);
  EXPECT_TRUE(memory_is_consistent(live));
  // The node at 1010..1019 is still held, so new space above 1020 cannot merge with the free block
  // below it.
  EXPECT_GE(big, 1020);
  EXPECT_EQ(block_size(20), 990);  // 20..1009 merged
}

TEST_F(MemoryTest, OneWordCellsComeFromTheFreeListFirst) {
  LiveMemory live;
  const Pointer p = alloc_word();
  const Pointer q = alloc_word();
  live.words = 2;
  EXPECT_EQ(p, HIGH_FIXED_START - 1);
  EXPECT_EQ(q, HIGH_FIXED_START - 2);
  EXPECT_TRUE(memory_is_consistent(live));
  // The two cells become a list q, p that ends at the null link of p. Released as a whole, it is
  // handed out again in list order, and the lower bound of the one-word area does not move.
  set_link(q, p);
  release_word_list(q);
  live.words = 0;
  EXPECT_TRUE(memory_is_consistent(live));
  EXPECT_EQ(alloc_word(), q);
  EXPECT_EQ(alloc_word(), p);
  live.words = 2;
  EXPECT_EQ(memory.allocator.high_bottom, HIGH_FIXED_START - 2);
  EXPECT_TRUE(memory_is_consistent(live));
}

TEST_F(MemoryTest, RandomScenarioKeepsTheInvariantsAtEveryStep) {
  LiveMemory live;
  std::vector<Pointer> cells;
  // A fixed seed makes the sequence repeatable, so the step number in a failure message leads back
  // to the same state.
  std::mt19937 rng(20240611);
  for (int step = 0; step < 4000; ++step) {
    const int action = static_cast<int>(rng() % 100);
    if (action < 40) {
      // Three actions in a hundred ask for 400 to 1899 words, which forces growth and merging; the
      // others ask for 2 to 41, which fragments the area.
      const int32_t s = action < 3 ? 400 + static_cast<int32_t>(rng() % 1500) : 2 + static_cast<int32_t>(rng() % 40);
      live.take(s);
    } else if (action < 75 && !live.nodes.empty()) {
      auto it = live.nodes.begin();
      std::advance(it, rng() % live.nodes.size());
      live.give(it->first);
    } else if (action < 88) {
      cells.push_back(alloc_word());
      ++live.words;
    } else if (action < 98 && !cells.empty()) {
      const size_t k = rng() % cells.size();
      release_word(cells[k]);
      cells.erase(cells.begin() + static_cast<long>(k));
      --live.words;
    } else {
      // This branch takes actions 98 and 99, and also 88 to 97 when no cell is held.
      sort_free_ring();
      // In address order, and no two free blocks are neighbours any more.
      Pointer q = memory.allocator.free_ring_start;
      do {
        const Pointer n = ring_next(q);
        // The last block links back to the first, so the address order is not tested across that
        // wrap.
        if (n != memory.allocator.free_ring_start) {
          ASSERT_LT(q, n) << "step " << step;
        }
        // For the topmost block this may read the word at the area top. That word is kept empty,
        // so it does not count as a free block.
        ASSERT_FALSE(is_free_block(q + block_size(q))) << "step " << step;
        q = n;
      } while (q != memory.allocator.free_ring_start);
    }
    ASSERT_TRUE(memory_is_consistent(live)) << "step " << step;
  }
}

TEST_F(MemoryTest, SortingMakesTheLowestBlockTheEntry) {
  LiveMemory live;
  std::vector<Pointer> held;
  for (int k = 0; k < 8; ++k) held.push_back(live.take(5));
  // The eight nodes lie at 1015 down to 980 in steps of five. Freeing 1010, 985 and 1000 leaves a
  // held node between any two free blocks, so sorting can merge none and the ring becomes 20, 985,
  // 1000, 1010.
  for (int k : {1, 6, 3}) live.give(held[k]);  // blocks freed out of address order
  sort_free_ring();
  EXPECT_TRUE(memory_is_consistent(live));
  std::vector<Pointer> order;
  Pointer q = memory.allocator.free_ring_start;
  do {
    order.push_back(q);
    q = ring_next(q);
  } while (q != memory.allocator.free_ring_start);
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
  EXPECT_EQ(order.front(), 20);
}

class MemoryDeathTest : public TypesetterTest {
 protected:
  void SetUp() override {
    // The base set-up runs first, so that it cannot overwrite the interaction mode chosen here.
    TypesetterTest::SetUp();
    interaction_mode = INTERACT_SCROLL;
  }
};

TEST_F(MemoryDeathTest, ExhaustionStopsWithTheMainMemorySize) {
  auto fill_with_nodes = [] {
    // The exit check matches its pattern against standard error, so the message must go there. The
    // endless loop runs in a child process and leaves this process's memory as it was.
    runtime::terminal_out = stderr;
    for (;;) alloc_node(5000);
  };
  EXPECT_EXIT(fill_with_nodes(), testing::ExitedWithCode(1), "main memory=262141\\]");
  auto fill_with_words = [] {
    runtime::terminal_out = stderr;
    for (;;) alloc_word();
  };
  EXPECT_EXIT(fill_with_words(), testing::ExitedWithCode(1),
              "capacity exceeded \\[main memory=262141\\]");
}

TEST_F(MemoryDeathTest, TheAreasMeetWhereverTheyGrowFrom) {
  // Words first, then nodes: the variable-size area grows in halves of what is left.
  auto meet = [] {
    runtime::terminal_out = stderr;
    // The cells lower the one-word area to 262127 - 200000 = 62127, so the nodes that follow run
    // out of room far below the top of memory.
    for (int k = 0; k < 200000; ++k) alloc_word();
    for (;;) alloc_node(100);
  };
  EXPECT_EXIT(meet(), testing::ExitedWithCode(1), "main memory=262141");
}

}  // namespace
}  // namespace zav
