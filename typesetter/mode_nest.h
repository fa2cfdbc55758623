// The mode nest: the stack of lists being built, one level per open mode. The innermost level
// is `current`, held outside the stack.
#pragma once
#include <cstdint>

#include "typesetter/commands.h"
#include "typesetter/memory.h"

namespace zav {

// The previous depth that means "no box yet": -1000 points.
constexpr Fixed16 PREV_DEPTH_IGNORED = -65536000;

struct ModeLevel {
  int16_t mode = 0;        // MODE_VERTICAL, MODE_HORIZONTAL, MODE_MATH, negated for inner forms
  Pointer list_head = 0;   // one-word head cell of the list
  Pointer list_tail = 0;   // last node of the list
  int32_t paragraph_lines = 0;  // vertical: lines of the last paragraph; horizontal: the packed
                                // hyphenation setting (left min * 64 + right min) * 65536 + language
  int32_t start_line = 0;  // line where the level began; negative while an output routine runs
  MemoryWord aux_value;    // vertical: previous depth (int); horizontal: space factor (info) and
                           // current language (link); math: the pending fraction atom (int)
};

struct ModeNestState {
  // MODE_NEST_SIZE saved levels, plus one: the display of all lists stores the current level at
  // levels[depth], which reaches MODE_NEST_SIZE.
  ModeLevel levels[MODE_NEST_SIZE + 1];
  ModeLevel current;   // the innermost level, held outside the stack
  int depth = 0;       // levels saved below the current one
  int depth_max = 0;   // largest depth pushed from
  int shown_mode = 0;  // the mode command tracing showed last
};
extern ModeNestState mode_nest;

inline int current_mode() { return mode_nest.current.mode; }
inline Fixed16 previous_depth() { return mode_nest.current.aux_value.int_value(); }
inline void set_previous_depth(Fixed16 d) { mode_nest.current.aux_value.set_int(d); }
inline int32_t space_factor() { return mode_nest.current.aux_value.info(); }
inline void set_space_factor(int32_t f) { mode_nest.current.aux_value.set_info(f); }
inline int32_t list_language() { return mode_nest.current.aux_value.link(); }
inline void set_list_language(int32_t l) { mode_nest.current.aux_value.set_link(l); }
inline Pointer pending_fraction() { return mode_nest.current.aux_value.int_value(); }
inline void set_pending_fraction(Pointer p) { mode_nest.current.aux_value.set_int(p); }

// Outer vertical mode on the contribution list, nothing pushed.
void init_mode_nest();
// Opens a new level: fresh head cell, no paragraph lines, the current input line; mode and
// auxiliary value stay until the caller sets them. Capacity stop when 40 levels are saved.
void push_mode();
// Releases the head cell and returns to the enclosing level.
void pop_mode();
// Stores the current level at levels[depth], so that all levels can be read in one array.
void store_current_level();

// The largest depth pushed from, for the statistics.
int max_nest_used();

}  // namespace zav
