/*
 * Checks that pushing saves the enclosing level unchanged, that popping brings it back and returns
 * the head cell, and that the nest stops at its limit. The tests act on the global nest and count
 * the one-word cells in use to see that a push and a pop balance.
 */
#include "typesetter/mode_nest.h"

#include "typesetter/equivalents.h"
#include "typesetter/input_stack.h"
#include "typesetter/test_support.h"

namespace zav {
namespace {

using ModeNestTest = TypesetterTest;

TEST_F(ModeNestTest, StartsInOuterVerticalModeOnTheContributionList) {
  EXPECT_EQ(current_mode(), MODE_VERTICAL);
  EXPECT_EQ(mode_nest.current.list_head, LOC_CONTRIBUTION_HEAD);
  EXPECT_EQ(mode_nest.current.list_tail, LOC_CONTRIBUTION_HEAD);
  EXPECT_EQ(previous_depth(), -1000 * 65536);
  EXPECT_EQ(mode_nest.depth, 0);
}

TEST_F(ModeNestTest, PushAndPopKeepTheOuterLevels) {
  input_stack.current_line = 17;  // the line the input stands at
  const int32_t cells = memory.allocator.one_word_cells_used;
  push_mode();
  mode_nest.current.mode = -MODE_HORIZONTAL;
  // Both values go into the auxiliary word that still holds the outer level's previous depth. The
  // outer level gets its depth back on popping because the push saved a copy.
  set_space_factor(1000);
  set_list_language(3);
  EXPECT_NE(mode_nest.current.list_head, LOC_CONTRIBUTION_HEAD);
  EXPECT_EQ(mode_nest.current.list_tail, mode_nest.current.list_head);
  EXPECT_EQ(mode_nest.current.start_line, 17);
  EXPECT_EQ(space_factor(), 1000);
  EXPECT_EQ(list_language(), 3);
  EXPECT_EQ(mode_nest.levels[0].mode, MODE_VERTICAL);
  pop_mode();
  EXPECT_EQ(current_mode(), MODE_VERTICAL);
  EXPECT_EQ(previous_depth(), PREV_DEPTH_IGNORED);
  EXPECT_EQ(memory.allocator.one_word_cells_used, cells);
}

TEST_F(ModeNestTest, FortyLevelsFitAndTheCurrentOneCanBeStoredAboveThem) {
  for (int k = 0; k < MODE_NEST_SIZE; ++k) push_mode();
  EXPECT_EQ(mode_nest.depth, 40);
  mode_nest.current.mode = MODE_MATH;
  store_current_level();  // the display of all lists does this at depth 40
  EXPECT_EQ(mode_nest.levels[40].mode, MODE_MATH);
  // The forty pushes started from depths 0 to 39, so the largest depth pushed from is 39 although
  // the nest is now 40 deep.
  EXPECT_EQ(max_nest_used(), 39);
  interaction_mode = INTERACT_SCROLL;
  auto one_more = [] {
    runtime::terminal_out = stderr;
    push_mode();
  };
  // The failing push runs in a child process, so the nest here is still 40 deep and the pops below
  // can unwind it.
  EXPECT_EXIT(one_more(), testing::ExitedWithCode(1), "\\[mode nest=40\\]");
  for (int k = 0; k < MODE_NEST_SIZE; ++k) pop_mode();
  EXPECT_EQ(mode_nest.current.list_head, LOC_CONTRIBUTION_HEAD);
}

}  // namespace
}  // namespace zav
