// Pushing and popping the levels of the mode nest.
#include "typesetter/mode_nest.h"

#include "typesetter/equivalents.h"
#include "typesetter/errors.h"
#include "typesetter/strings/capacities.h"

namespace zav {

ModeLevel mode_levels[MODE_NEST_SIZE + 1];
ModeLevel current_list;
int mode_depth = 0;
int mode_depth_max = 0;
int shown_mode = 0;

namespace {
int32_t no_line() { return 0; }
int32_t (*line_number_source)() = no_line;
}  // namespace

void set_line_number_source(int32_t (*current_line)()) {
  line_number_source = current_line != nullptr ? current_line : no_line;
}

int max_nest_used() { return mode_depth_max; }

void init_mode_nest() {
  mode_depth = 0;
  mode_depth_max = 0;
  shown_mode = 0;
  current_list = ModeLevel{};
  current_list.mode = MODE_VERTICAL;
  current_list.list_head = LOC_CONTRIBUTION_HEAD;
  current_list.list_tail = LOC_CONTRIBUTION_HEAD;
  set_previous_depth(PREV_DEPTH_IGNORED);
}

void push_mode() {
  if (mode_depth > mode_depth_max) {
    mode_depth_max = mode_depth;
    if (mode_depth == MODE_NEST_SIZE) stop_capacity(msg::CAP_SEMANTIC_NEST, MODE_NEST_SIZE);
  }
  mode_levels[mode_depth] = current_list;
  ++mode_depth;
  current_list.list_head = alloc_word();
  current_list.list_tail = current_list.list_head;
  current_list.paragraph_lines = 0;
  current_list.start_line = line_number_source();
}

void pop_mode() {
  release_word(current_list.list_head);
  --mode_depth;
  current_list = mode_levels[mode_depth];
}

void store_current_level() { mode_levels[mode_depth] = current_list; }

}  // namespace zav
