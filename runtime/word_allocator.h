// The allocator core of both engines' word memories. Memory is an array of words addressed by
// index; each word has two halves, `info` and `link`. The bottom of the array is the
// variable-size area, ending at `low_top`: blocks of two or more words, the free ones kept in a
// doubly linked ring. The top is the one-word area, from `high_bottom` to `high_top`: single
// cells, the free ones kept in a list through `link`. The untouched middle lies between the two.
//
// A free block p holds its size in info(p) and the mark in link(p); its second word holds the
// ring neighbours, the previous block in info(p + 1) and the next in link(p + 1). Merging of
// neighbouring free blocks is lazy: it happens while searching the ring for a request.
//
// The core never stops the run: a request that cannot be met returns NO_ROOM, and the engine
// makes its own capacity stop with its own message.
#pragma once
#include <cstdint>

namespace runtime {

// The allocation counts and area boundaries, embedded in an engine's memory state.
struct AllocatorState {
  int32_t low_top = 0;              // top word of the variable-size area, just above its blocks
  int32_t high_bottom = 0;          // lowest word of the one-word area
  int32_t high_top = 0;             // highest word of the one-word area
  int32_t free_ring_start = 0;      // the free block where the next search begins
  int32_t word_free_list = 0;       // free one-word cells, linked through `link`; 0 ends it
  int32_t variable_words_used = 0;  // words of the variable-size area in use (for statistics)
  int32_t one_word_cells_used = 0;  // one-word cells in use (for statistics)
};

// What distinguishes one engine's memory from the other's.
struct AllocatorLimits {
  int32_t free_mark;   // `link` of a free block's first word; also the highest address the
                       // variable-size area may grow to
  int32_t memory_top;  // highest word address; `high_top` may rise up to it
};

constexpr int32_t NO_ROOM = -1;                   // a request the memory cannot meet
constexpr int32_t MERGE_ONLY = int32_t{1} << 30;  // a block request that only merges
constexpr int32_t RING_WORD = 1;                  // the word of a free block holding its ring links
constexpr int32_t GROWTH_STEP = 1000;             // words added to the variable-size area at once

// The allocator over an engine's words. `Word` provides info()/set_info()/link()/set_link().
template <class Word>
class WordAllocator {
 public:
  constexpr WordAllocator(Word* words, AllocatorState& state, AllocatorLimits limits)
      : words_(words), state_(state), limits_(limits) {}

  // One free block from `first_free` up to `low_top`, alone in the ring; the word at `low_top`
  // cleared; the one-word area from `high_bottom` to `high_top` in use and no free cells. The
  // words below `first_free` count as used.
  void start(int32_t first_free, int32_t low_top, int32_t high_bottom, int32_t high_top) {
    AllocatorState& s = state_;
    s.free_ring_start = first_free;
    set_block_size(first_free, low_top - first_free);
    words_[first_free].set_link(limits_.free_mark);
    set_ring_prev(first_free, first_free);
    set_ring_next(first_free, first_free);
    s.low_top = low_top;
    words_[low_top].set_info(0);
    words_[low_top].set_link(0);
    s.high_bottom = high_bottom;
    s.high_top = high_top;
    s.word_free_list = 0;
    s.variable_words_used = first_free;
    s.one_word_cells_used = high_top - high_bottom + 1;
  }

  // A block of `size` >= 2 words whose first word's link is 0; NO_ROOM when neither the ring
  // nor the growth of the area has room. The block is carved from the top of the first free
  // block found big enough, or is a whole free block of exactly that size unless it is the
  // ring's last. A MERGE_ONLY request merges every pair of neighbouring free blocks and
  // returns `free_mark`.
  int32_t alloc_node(int32_t size) {
    AllocatorState& s = state_;
    for (;;) {
      int32_t p = s.free_ring_start;
      do {
        // Merge the free blocks that follow p. The walk ends at free_ring_start, which is
        // re-read after every merge: a merged block may have been the entry point.
        int32_t q = p + block_size(p);
        while (is_free_block(q)) {
          if (q == s.free_ring_start) s.free_ring_start = ring_next(q);
          unlink_block(q);
          q += block_size(q);
        }
        const int32_t r = q - size;  // for MERGE_ONLY far below p
        if (r > p + 1) {             // carve the node from the top of the block
          set_block_size(p, r - p);
          s.free_ring_start = p;
          return hand_out(r, size);
        }
        if (r == p && ring_next(p) != p) {  // an exact fit, and not the ring's last block
          s.free_ring_start = ring_next(p);
          unlink_block(p);
          return hand_out(p, size);
        }
        set_block_size(p, q - p);
        p = ring_next(p);
      } while (p != s.free_ring_start);

      if (size == MERGE_ONLY) return limits_.free_mark;
      if (!grow_low_area()) return NO_ROOM;
    }
  }

  // Returns block p of `size` words to the ring, just before its entry point.
  void release_node(int32_t p, int32_t size) {
    set_block_size(p, size);
    words_[p].set_link(limits_.free_mark);
    insert_before_start(p);
    state_.variable_words_used -= size;
  }

  // A one-word cell with link 0: a free one, else one above `high_top` while that is below the
  // memory's top, else one more below `high_bottom`. NO_ROOM when the one-word area would meet
  // the variable-size area; `high_bottom` has then been lowered onto it (the run stops).
  int32_t alloc_word() {
    AllocatorState& s = state_;
    int32_t p = s.word_free_list;
    if (p != 0) {
      s.word_free_list = words_[p].link();
    } else if (s.high_top < limits_.memory_top) {
      p = ++s.high_top;
    } else {
      p = --s.high_bottom;
      if (s.high_bottom <= s.low_top) return NO_ROOM;
    }
    words_[p].set_link(0);
    ++s.one_word_cells_used;
    return p;
  }

  void release_word(int32_t p) {
    words_[p].set_link(state_.word_free_list);
    state_.word_free_list = p;
    --state_.one_word_cells_used;
  }

  // Frees the list of one-word cells that starts at p. The list ends at the first link that
  // lies below the one-word area (0 does) or equals `end`; nothing is freed when p itself does.
  void release_word_list(int32_t p, int32_t end) {
    if (!continues_cell_list(p, end)) return;
    int32_t last = p;
    for (;;) {
      --state_.one_word_cells_used;
      const int32_t next = words_[last].link();
      if (!continues_cell_list(next, end)) break;
      last = next;
    }
    words_[last].set_link(state_.word_free_list);
    state_.word_free_list = p;
  }

  // Merges neighbouring free blocks and relinks the ring in address order, the lowest block
  // becoming the entry point (so that a dump of memory is independent of the run's history).
  void sort_free_ring() {
    AllocatorState& s = state_;
    alloc_node(MERGE_ONLY);
    // Insertion sort through the forward links; free_mark ends the growing sorted chain.
    const int32_t end = limits_.free_mark;
    int32_t p = ring_next(s.free_ring_start);
    set_ring_next(s.free_ring_start, end);
    const int32_t old_start = s.free_ring_start;
    while (p != old_start) {
      if (p < s.free_ring_start) {
        const int32_t q = p;
        p = ring_next(q);
        set_ring_next(q, s.free_ring_start);
        s.free_ring_start = q;
      } else {
        int32_t q = s.free_ring_start;
        while (ring_next(q) < p) q = ring_next(q);
        const int32_t r = ring_next(p);
        set_ring_next(p, ring_next(q));
        set_ring_next(q, p);
        p = r;
      }
    }
    // Restore the backward links and close the ring.
    p = s.free_ring_start;
    while (ring_next(p) != end) {
      set_ring_prev(ring_next(p), p);
      p = ring_next(p);
    }
    set_ring_next(p, s.free_ring_start);
    set_ring_prev(s.free_ring_start, p);
  }

  // Words of both areas, counting the two area boundary words, for the statistics.
  int32_t words_in_use() const { return state_.low_top + state_.high_top - state_.high_bottom + 2; }

  // The free-block view of a word.
  bool is_free_block(int32_t p) const { return words_[p].link() == limits_.free_mark; }
  int32_t block_size(int32_t p) const { return words_[p].info(); }
  int32_t ring_prev(int32_t p) const { return words_[p + RING_WORD].info(); }
  int32_t ring_next(int32_t p) const { return words_[p + RING_WORD].link(); }

 private:
  void set_block_size(int32_t p, int32_t n) { words_[p].set_info(n); }
  void set_ring_prev(int32_t p, int32_t q) { words_[p + RING_WORD].set_info(q); }
  void set_ring_next(int32_t p, int32_t q) { words_[p + RING_WORD].set_link(q); }

  bool continues_cell_list(int32_t p, int32_t end) const {
    return p >= state_.high_bottom && p != end;
  }

  int32_t hand_out(int32_t p, int32_t size) {
    words_[p].set_link(0);
    state_.variable_words_used += size;
    return p;
  }

  // Links block p into the ring just before free_ring_start.
  void insert_before_start(int32_t p) {
    const int32_t start = state_.free_ring_start;
    const int32_t prev = ring_prev(start);
    set_ring_prev(p, prev);
    set_ring_next(p, start);
    set_ring_prev(start, p);
    set_ring_next(prev, p);
  }

  // Takes block q out of the ring.
  void unlink_block(int32_t q) {
    const int32_t next = ring_next(q), prev = ring_prev(q);
    set_ring_prev(next, prev);
    set_ring_next(prev, next);
  }

  // Moves `low_top` up into the untouched middle, by GROWTH_STEP words while the middle is
  // wide, else by half of it; the new words become a free block at the ring's entry point.
  // False when the middle is too narrow or the area has reached `free_mark`.
  bool grow_low_area() {
    AllocatorState& s = state_;
    if (s.low_top + 2 >= s.high_bottom || s.low_top + 2 > limits_.free_mark) return false;
    int32_t t = s.high_bottom - s.low_top >= 2 * GROWTH_STEP - 2
                    ? s.low_top + GROWTH_STEP
                    : s.low_top + 1 + (s.high_bottom - s.low_top) / 2;
    if (t > limits_.free_mark) t = limits_.free_mark;
    const int32_t q = s.low_top;
    words_[q].set_link(limits_.free_mark);
    set_block_size(q, t - q);
    insert_before_start(q);
    s.free_ring_start = q;
    s.low_top = t;
    words_[t].set_info(0);
    words_[t].set_link(0);
    return true;
  }

  Word* words_;
  AllocatorState& state_;
  AllocatorLimits limits_;
};

}  // namespace runtime
