#include "runtime/word_allocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

namespace runtime {
namespace {

// A word with the two halves the allocator works on.
class Word {
 public:
  int32_t info() const { return info_; }
  void set_info(int32_t v) { info_ = v; }
  int32_t link() const { return link_; }
  void set_link(int32_t v) { link_ = v; }

 private:
  int32_t info_ = 0;
  int32_t link_ = 0;
};

// A memory of 4000 words: fixed words 0..9, one free block 10..109 below low_top = 110, the
// one-word area 3996..3999 in use at the top.
constexpr int32_t TOP = 3999;
constexpr int32_t MARK = 100000;
constexpr int32_t FIRST_FREE = 10;
constexpr int32_t LOW_TOP = 110;
constexpr int32_t HIGH_BOTTOM = 3996;

class WordAllocatorTest : public ::testing::Test {
 protected:
  void SetUp() override { alloc.start(FIRST_FREE, LOW_TOP, HIGH_BOTTOM, TOP); }

  // The free blocks in ring order from the entry point, after checking the backward links.
  std::vector<int32_t> ring() const {
    std::vector<int32_t> blocks;
    int32_t p = state.free_ring_start;
    do {
      EXPECT_TRUE(alloc.is_free_block(p)) << p;
      EXPECT_EQ(alloc.ring_prev(alloc.ring_next(p)), p);
      blocks.push_back(p);
      p = alloc.ring_next(p);
    } while (p != state.free_ring_start && blocks.size() < 100);
    return blocks;
  }
  int32_t free_words() const {
    int32_t n = 0;
    for (int32_t p : ring()) n += alloc.block_size(p);
    return n;
  }

  std::vector<Word> words = std::vector<Word>(TOP + 1);
  AllocatorState state;
  WordAllocator<Word> alloc{words.data(), state, AllocatorLimits{MARK, TOP}};
};

TEST_F(WordAllocatorTest, AFreshMemoryHasOneBlockAndCountsItsFixedWords) {
  EXPECT_EQ(ring(), std::vector<int32_t>{FIRST_FREE});
  EXPECT_EQ(alloc.block_size(FIRST_FREE), LOW_TOP - FIRST_FREE);
  EXPECT_EQ(state.variable_words_used, FIRST_FREE);
  EXPECT_EQ(state.one_word_cells_used, TOP - HIGH_BOTTOM + 1);
  EXPECT_EQ(alloc.words_in_use(), LOW_TOP + TOP - HIGH_BOTTOM + 2);
}

TEST_F(WordAllocatorTest, NodesAreCarvedFromTheTopOfABlock) {
  words[LOW_TOP - 5].set_link(77);  // the node's first link is cleared
  const int32_t a = alloc.alloc_node(5);
  const int32_t b = alloc.alloc_node(3);
  EXPECT_EQ(a, LOW_TOP - 5);
  EXPECT_EQ(b, a - 3);
  EXPECT_EQ(words[a].link(), 0);
  EXPECT_EQ(alloc.block_size(FIRST_FREE), LOW_TOP - FIRST_FREE - 8);
  EXPECT_EQ(state.variable_words_used, FIRST_FREE + 8);
  alloc.release_node(a, 5);
  EXPECT_EQ(state.variable_words_used, FIRST_FREE + 3);
  EXPECT_EQ(ring(), (std::vector<int32_t>{FIRST_FREE, a}));
}

TEST_F(WordAllocatorTest, AnExactFitTakesTheWholeBlockUnlessItIsTheLast) {
  const int32_t x = alloc.alloc_node(90);  // leaves 10 words in the first block
  const int32_t a = alloc.alloc_node(4);
  const int32_t b = alloc.alloc_node(4);  // leaves 2 words, and keeps them apart from a
  EXPECT_EQ(x, LOW_TOP - 90);
  EXPECT_EQ(b, FIRST_FREE + 2);
  alloc.release_node(a, 4);
  EXPECT_EQ(alloc.alloc_node(4), a);  // a whole block, taken out of the ring
  EXPECT_EQ(ring(), std::vector<int32_t>{FIRST_FREE});
  // The first block is now the ring's only one: the exact fit is refused and the area grows.
  ASSERT_EQ(alloc.block_size(FIRST_FREE), 2);
  const int32_t c = alloc.alloc_node(2);
  EXPECT_EQ(state.low_top, LOW_TOP + GROWTH_STEP);
  EXPECT_EQ(c, state.low_top - 2);
  EXPECT_EQ(alloc.block_size(FIRST_FREE), 2);
}

TEST_F(WordAllocatorTest, NeighbouringFreeBlocksMergeWhileSearching) {
  const int32_t x = alloc.alloc_node(58);  // leaves 42 words in the first block
  const int32_t a = alloc.alloc_node(10);
  const int32_t b = alloc.alloc_node(10);
  const int32_t c = alloc.alloc_node(10);
  const int32_t fence = alloc.alloc_node(2);  // leaves 10 words, kept apart from c
  alloc.release_node(b, 10);
  alloc.release_node(a, 10);
  alloc.release_node(c, 10);
  ASSERT_EQ(ring().size(), 4u);
  // No block has 25 words, but c, b and a lie side by side (c + 10 = b, b + 10 = a): the
  // search merges them and carves the node from the top of the merged block.
  const int32_t d = alloc.alloc_node(25);
  EXPECT_EQ(d, a + 10 - 25);
  EXPECT_EQ(alloc.block_size(c), 5);
  EXPECT_EQ(state.free_ring_start, c);
  EXPECT_EQ(ring(), (std::vector<int32_t>{c, FIRST_FREE}));
  EXPECT_EQ(alloc.block_size(FIRST_FREE), fence - FIRST_FREE);
  EXPECT_EQ(state.low_top, LOW_TOP);  // no growth was needed
  EXPECT_EQ(x, a + 10);
}

TEST_F(WordAllocatorTest, TheAreaGrowsIntoTheMiddleByStepsThenByHalves) {
  // The tops the area passes through: GROWTH_STEP words at a time while the middle is wide,
  // then half of what is left, until only two words separate it from the one-word area.
  std::vector<int32_t> model{LOW_TOP};
  while (model.back() + 2 < HIGH_BOTTOM) {
    const int32_t middle = HIGH_BOTTOM - model.back();
    model.push_back(model.back() + (middle >= 2 * GROWTH_STEP - 2 ? GROWTH_STEP : 1 + middle / 2));
  }
  std::vector<int32_t> seen{state.low_top};
  while (alloc.alloc_node(2) != NO_ROOM) {
    if (state.low_top != seen.back()) seen.push_back(state.low_top);
  }
  // Every top seen is one of the model's, in order (one request may grow more than once).
  size_t k = 0;
  for (int32_t top : seen) {
    while (k < model.size() && model[k] != top) ++k;
    EXPECT_LT(k, model.size()) << top;
  }
  EXPECT_EQ(seen.back(), model.back());
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen[1], LOW_TOP + GROWTH_STEP);
  EXPECT_EQ(seen[2], LOW_TOP + 2 * GROWTH_STEP);
  // Exhaustion is reported, not acted on: the area stays below the one-word area.
  EXPECT_LT(state.low_top, state.high_bottom);
  EXPECT_EQ(state.high_bottom, HIGH_BOTTOM);
}

TEST_F(WordAllocatorTest, NodesNeverOverlapAndAllWordsReturn) {
  std::set<int32_t> used;
  std::vector<std::pair<int32_t, int32_t>> live;
  for (int k = 0; k < 450; ++k) {
    const int32_t size = 2 + k % 9;
    const int32_t p = alloc.alloc_node(size);
    ASSERT_NE(p, NO_ROOM);
    for (int32_t w = p; w < p + size; ++w) ASSERT_TRUE(used.insert(w).second) << w;
    live.emplace_back(p, size);
    if (k % 3 == 0) {
      const auto [q, s] = live[live.size() / 2];
      live.erase(live.begin() + static_cast<long>(live.size() / 2));
      alloc.release_node(q, s);
      for (int32_t w = q; w < q + s; ++w) used.erase(w);
    }
  }
  for (int32_t w : used) EXPECT_LT(w, state.low_top);
  for (const auto& [q, s] : live) alloc.release_node(q, s);
  EXPECT_EQ(state.variable_words_used, FIRST_FREE);
  alloc.sort_free_ring();
  EXPECT_EQ(free_words(), state.low_top - FIRST_FREE);
}

TEST_F(WordAllocatorTest, SortingMergesAndOrdersTheRingByAddress) {
  int32_t p[8];
  for (auto& q : p) q = alloc.alloc_node(3);  // p[0] highest, each 3 words below the one before
  for (int k : {5, 1, 6, 3}) alloc.release_node(p[k], 3);
  const int32_t used = state.variable_words_used;
  EXPECT_EQ(alloc.alloc_node(MERGE_ONLY), MARK);  // merges only: no count changes
  EXPECT_EQ(state.variable_words_used, used);
  alloc.sort_free_ring();
  // p[6] and p[5] are neighbours (p[6] + 3 = p[5]) and merge; p[3] and p[1] stay apart. The
  // ring runs upwards from the lowest block.
  EXPECT_EQ(state.free_ring_start, FIRST_FREE);
  EXPECT_EQ(ring(), (std::vector<int32_t>{FIRST_FREE, p[6], p[3], p[1]}));
  EXPECT_EQ(alloc.block_size(p[6]), 6);
  EXPECT_EQ(alloc.block_size(p[3]), 3);
  EXPECT_EQ(alloc.block_size(p[1]), 3);
  EXPECT_EQ(state.variable_words_used, FIRST_FREE + 4 * 3);
}

TEST_F(WordAllocatorTest, OneWordCellsComeFromTheFreeListThenTheArea) {
  const int32_t a = alloc.alloc_word();
  const int32_t b = alloc.alloc_word();
  EXPECT_EQ(a, HIGH_BOTTOM - 1);
  EXPECT_EQ(b, HIGH_BOTTOM - 2);
  EXPECT_EQ(state.one_word_cells_used, TOP - HIGH_BOTTOM + 3);
  words[a].set_link(b);
  words[b].set_link(0);
  alloc.release_word_list(a, TOP);
  EXPECT_EQ(state.one_word_cells_used, TOP - HIGH_BOTTOM + 1);
  EXPECT_EQ(alloc.alloc_word(), a);
  EXPECT_EQ(alloc.alloc_word(), b);
  EXPECT_EQ(words[b].link(), 0);
}

TEST_F(WordAllocatorTest, AWordListEndsBelowTheAreaOrAtItsEndMarker) {
  // Cells a -> b -> TOP: with TOP as the end marker only a and b are freed; a list ending in
  // a node of the variable-size area ends there.
  const int32_t a = alloc.alloc_word();
  const int32_t b = alloc.alloc_word();
  words[a].set_link(b);
  words[b].set_link(TOP);
  const int32_t cells = state.one_word_cells_used;
  alloc.release_word_list(a, TOP);
  EXPECT_EQ(state.one_word_cells_used, cells - 2);
  EXPECT_EQ(state.word_free_list, a);
  EXPECT_EQ(words[b].link(), 0);  // the freed stretch ends the (empty) free list before it
  const int32_t c = alloc.alloc_word();
  const int32_t node = alloc.alloc_node(2);
  words[c].set_link(node);
  alloc.release_word_list(c, TOP);
  EXPECT_EQ(state.word_free_list, c);
  EXPECT_EQ(words[c].link(), b);
  alloc.release_word_list(node, TOP);  // not a cell: nothing happens
  EXPECT_EQ(state.word_free_list, c);
}

TEST_F(WordAllocatorTest, TheOneWordAreaRisesToTheTopBeforeGrowingDown) {
  // Below the memory's top, high_top rises first (after a dump loaded with a lower top).
  state.high_top = TOP - 2;
  EXPECT_EQ(alloc.alloc_word(), TOP - 1);
  EXPECT_EQ(alloc.alloc_word(), TOP);
  EXPECT_EQ(alloc.alloc_word(), HIGH_BOTTOM - 1);
}

TEST_F(WordAllocatorTest, ExhaustingTheOneWordAreaIsReported) {
  int32_t cells = 0;
  int32_t p;
  while ((p = alloc.alloc_word()) != NO_ROOM) {
    ASSERT_GT(p, LOW_TOP);
    ++cells;
  }
  EXPECT_EQ(cells, HIGH_BOTTOM - LOW_TOP - 1);
  EXPECT_EQ(state.high_bottom, state.low_top);  // lowered onto the variable-size area
  // A block request cannot grow the area any more either.
  const int32_t rest = alloc.block_size(FIRST_FREE);
  EXPECT_EQ(alloc.alloc_node(rest + 1), NO_ROOM);
}

}  // namespace
}  // namespace runtime
