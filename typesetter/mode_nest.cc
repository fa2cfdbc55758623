// Pushing and popping the levels of the mode nest.
#include "typesetter/mode_nest.h"

#include "typesetter/equivalents.h"
#include "typesetter/errors.h"
#include "typesetter/input_stack.h"
#include "typesetter/strings/capacities.h"

namespace zav {

ModeNestState mode_nest;

int max_nest_used() { return mode_nest.depth_max; }

void init_mode_nest() {
  mode_nest.depth = 0;
  mode_nest.depth_max = 0;
  mode_nest.shown_mode = 0;
  mode_nest.current = ModeLevel{};
  mode_nest.current.mode = MODE_VERTICAL;
  mode_nest.current.list_head = LOC_CONTRIBUTION_HEAD;
  mode_nest.current.list_tail = LOC_CONTRIBUTION_HEAD;
  // The depth is kept in the current level's auxiliary word, so it has to be set after the level
  // is reset.
  set_previous_depth(PREV_DEPTH_IGNORED);
}

void push_mode() {
  // Depth rises by one per push, so 40 first arrives here as a new maximum over 39, and the stop
  // comes before anything is stored.
  if (mode_nest.depth > mode_nest.depth_max) {
    mode_nest.depth_max = mode_nest.depth;
    if (mode_nest.depth == MODE_NEST_SIZE) stop_capacity(msg::CAP_SEMANTIC_NEST, MODE_NEST_SIZE);
  }
  mode_nest.levels[mode_nest.depth] = mode_nest.current;
  ++mode_nest.depth;
  mode_nest.current.list_head = alloc_word();
  mode_nest.current.list_tail = mode_nest.current.list_head;
  mode_nest.current.paragraph_lines = 0;
  mode_nest.current.start_line = input_stack.current_line;
}

void pop_mode() {
  // The head cell must go back before the restore overwrites its address. Nodes linked behind it
  // are not released, so the caller takes them over first. The outermost level must not be popped:
  // its head is a fixed cell.
  release_word(mode_nest.current.list_head);
  --mode_nest.depth;
  mode_nest.current = mode_nest.levels[mode_nest.depth];
}

void store_current_level() { mode_nest.levels[mode_nest.depth] = mode_nest.current; }

}  // namespace zav
