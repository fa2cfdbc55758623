// The page builder: moves material from the contribution list to the current page, finds the
// best place to break it, fills the insertion classes, and hands the page to the output routine
// or ships it; and vertical splitting, which cuts a given height off a vertical list.
#pragma once
#include <cstdint>

#include "typesetter/memory.h"

namespace zav {

// What the current page holds so far.
constexpr int PAGE_CONTENTS_EMPTY = 0;
constexpr int PAGE_CONTENTS_INSERTS_ONLY = 1;
constexpr int PAGE_CONTENTS_BOX_THERE = 2;

// The cost of a page break that must not be taken, and of one beyond the goal.
constexpr int32_t PAGE_COST_AWFUL = 1073741823;
constexpr int32_t PAGE_DEPLORABLE = 100000;

// Records of the insertion ring that starts and ends at LOC_PAGE_INSERT_HEAD, one per class
// on the current page, in increasing class order. `subtype` is the class (the box number),
// `type` whether the class still takes material or has been split.
constexpr int PAGE_INS_INSERTING = 0;
constexpr int PAGE_INS_SPLIT_UP = 1;
constexpr int32_t PAGE_INS_NODE_SIZE = 4;
// Height of the class's material so far (word 3, as in boxes).
inline Pointer broken_at(Pointer r) { return link(r + 1); }       // split: where it falls
inline void set_broken_at(Pointer r, Pointer q) { set_link(r + 1, q); }
inline Pointer broken_insert(Pointer r) { return info(r + 1); }   // split: the insertion node
inline void set_broken_insert(Pointer r, Pointer q) { set_info(r + 1, q); }
inline Pointer last_insert(Pointer r) { return link(r + 2); }     // last insertion node seen
inline void set_last_insert(Pointer r, Pointer q) { set_link(r + 2, q); }
inline Pointer best_insert(Pointer r) { return info(r + 2); }     // last one of the best break
inline void set_best_insert(Pointer r, Pointer q) { set_info(r + 2, q); }

struct PageBuilderState {
  Pointer page_tail = LOC_CURRENT_PAGE;  // last node of the current page
  int page_contents = PAGE_CONTENTS_EMPTY;  // PAGE_CONTENTS_...
  Fixed16 page_max_depth = 0;            // the page's depth limit, fixed when the page starts
  Pointer best_page_break = NULL_POINTER;  // the node of the best break so far
  int32_t least_page_cost = 0;           // its cost
  Fixed16 best_size = 0;                 // the page goal at the best break
  Fixed16 page_so_far[8] = {};           // goal, total, stretch by order, shrink, depth
                                         // (indexed by PAGE_GOAL .. PAGE_DEPTH)
  Pointer last_glue = POINTER_MAX;       // spec of the last glue contributed, or POINTER_MAX
  int32_t last_penalty = 0;              // value of the last penalty contributed
  Fixed16 last_kern = 0;                 // width of the last kern contributed
  int32_t insert_penalties = 0;          // penalties of split insertions, and held-over counts
  bool output_active = false;            // the output routine is running
  int32_t dead_cycles = 0;               // outputs in a row that shipped nothing
  Fixed16 split_extent = 0;              // height of the best break find_vertical_break found
  bool shrink_error_given = false;       // reserved: the page reports each infinite shrink
};
extern PageBuilderState page_builder;

// An empty page and an empty insertion ring.
void init_page_builder();

// The contribution list's tail: the outer vertical list's tail.
Pointer& contribution_tail();

// Moves everything from the contribution list to the current page, breaking the page when it
// is full or a break is forced; nothing happens while the output routine runs.
void run_page_builder();
// Starts the totals of a new page with contents state s.
void start_page_totals(int s);
// Breaks the page at the best break (c: the node that made the break fire) and hands the page
// to the output routine, or ships it.
void break_page_now(Pointer c);
// The best place to break vertical list p to height h with depth at most d (null: the end);
// the height there is left in page_builder.split_extent.
Pointer find_vertical_break(Pointer p, Fixed16 h, Fixed16 d);
// The box-splitting command: cuts height h off box register n and returns it packed (null
// when the register is void or not a vertical box).
Pointer split_box(int n, Fixed16 h);
// Drops the glue, gaps and penalties at the top of list p and puts split-top glue before its
// first box or rule; returns the list.
Pointer prune_top(Pointer p);
// The output routine's group has ended: its list and the held insertions go back in front of
// the contributions.
void resume_after_output();

}  // namespace zav
