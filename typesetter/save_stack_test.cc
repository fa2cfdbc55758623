/*
 * Checks that a group end undoes local definitions, keeps global ones, hands back saved tokens in
 * order and releases what inner meanings owned, and that reaching a limit stops the run. The tests
 * drive the save stack through its public functions and then look at the equivalents, the stack
 * counters, the terminal text and the allocator counts. Fatal stops run as death tests, in a child
 * process, so the test itself continues with its own state.
 */
#include "typesetter/save_stack.h"

#include <deque>

#include "typesetter/input_stack.h"
#include "typesetter/name_table.h"
#include "typesetter/nodes.h"
#include "typesetter/test_support.h"

namespace zav {
namespace {

// The tokens put back into the input, in the order they will be read; none wait afterwards.
std::deque<int32_t> take_reread() {
  // Each input level holds one put-back token at first_pos; popping it uncovers the next one to be
  // read.
  std::deque<int32_t> reread;
  while (input_stack.input_depth > 0) {
    reread.push_back(info(current_input().first_pos));
    pop_token_list();
  }
  return reread;
}

class SaveStackTest : public TypesetterTest {
 protected:
  static constexpr int32_t X = EQ_ONE_CHAR_NAMES + 'x';
  static constexpr int32_t COUNT5 = EQ_COUNT_REGISTERS + 5;
};

TEST_F(SaveStackTest, RestoringAndKeepingAcrossNestedGroups) {
  define_word(COUNT5, 1);  // level 1: no save
  // X has no meaning at level 1 yet, so the levels differ, but define saves only inside groups and
  // the stack stays empty.
  define(X, CMD_CHAR_CONSTANT, 'a');
  EXPECT_EQ(save_stack.top, 0);
  open_group(GROUP_SIMPLE);                 // level 2 never touches the register
  open_group(GROUP_HBOX);                   // level 3
  EXPECT_EQ(save_stack.current_level, 3);
  EXPECT_EQ(save_stack.current_group, GROUP_HBOX);
  define_word(COUNT5, 3);
  define_word(COUNT5, 4);                   // saved once only
  define(X, CMD_CHAR_CONSTANT, 'b');
  define(X, CMD_CHAR_CONSTANT, 'c');
  EXPECT_EQ(save_stack.top, 2 + 2 + 2);  // two boundaries, two saved words with their entries
  define_global(EQ_ONE_CHAR_NAMES + 'y', CMD_CHAR_CONSTANT, 'g');
  define_word_global(EQ_COUNT_REGISTERS + 6, 66);
  close_group();
  EXPECT_EQ(save_stack.current_level, 2);
  EXPECT_EQ(save_stack.current_group, GROUP_SIMPLE);
  EXPECT_EQ(count_register(5), 1);
  EXPECT_EQ(equivalents.word_levels[COUNT5], 1);
  EXPECT_EQ(entry_value(X), 'a');
  EXPECT_EQ(entry_level(X), 1);
  EXPECT_EQ(entry_value(EQ_ONE_CHAR_NAMES + 'y'), 'g');
  EXPECT_EQ(count_register(6), 66);
  close_group();
  EXPECT_EQ(count_register(5), 1);
  EXPECT_EQ(entry_value(X), 'a');
  EXPECT_EQ(save_stack.top, 0);
  EXPECT_EQ(save_stack.current_group, GROUP_BOTTOM);
  // The checks saw 0, 1, 2 and 4. The last save raised the top to 6, and no later push looked at
  // it.
  EXPECT_EQ(max_save_stack_used(), 4);  // the top as the room test saw it before the last push
}

TEST_F(SaveStackTest, GlobalDefinitionInsideAGroupIsKeptAndTraced) {
  set_int_par(IPAR_TRACE_RESTORES, 1);
  open_group(GROUP_SIMPLE);
  define(X, CMD_CHAR_CONSTANT, 'l');
  define_global(X, CMD_CHAR_CONSTANT, 'g');
  define_word(COUNT5, 7);
  close_group();
  EXPECT_EQ(entry_value(X), 'g');
  EXPECT_EQ(count_register(5), 0);
  // The register was saved last, so it is popped and traced first. X shows the kept global value:
  // 'g' is hexadecimal 67.
  EXPECT_EQ(terminal(), "{restoring \\countregister5=0}\n{keeping \\x=\\character\"67}\n");
}

TEST_F(SaveStackTest, UndefinedMeaningsComeBackUndefined) {
  open_group(GROUP_SIMPLE);
  define(X, CMD_CHAR_CONSTANT, 'q');
  close_group();
  // The whole undefined word is copied back, so the level returns together with the command.
  EXPECT_EQ(entry_command(X), CMD_UNDEFINED);
  EXPECT_EQ(entry_level(X), LEVEL_UNDEFINED);
}

TEST_F(SaveStackTest, AfterGroupTokensAreReadInTheOrderSaved) {
  reinsert_after_group(1000);  // outside groups: nothing is kept
  EXPECT_EQ(save_stack.top, 0);
  open_group(GROUP_SIMPLE);
  open_group(GROUP_SIMPLE);
  reinsert_after_group(1001);  // belongs to the inner group
  close_group();
  // Draining the input here keeps 1001 out of what the outer group end puts back.
  EXPECT_EQ(take_reread(), (std::deque<int32_t>{1001}));
  for (int32_t t : {2001, 2002, 2003}) reinsert_after_group(t);
  // A value saved between tokens must not disturb their order: it is restored after 2004 is put
  // back and before 2003 is.
  define_word(COUNT5, 9);
  reinsert_after_group(2004);
  close_group();
  EXPECT_EQ(take_reread(), (std::deque<int32_t>{2001, 2002, 2003, 2004}));
  EXPECT_EQ(count_register(5), 0);
}

TEST_F(SaveStackTest, GroupEndReleasesWhatTheInnerMeaningsOwned) {
  // Taken before the first allocation, so equal counts at the end mean that all nodes and cells
  // made here were given back.
  const int32_t vars = memory.allocator.variable_words_used, cells = memory.allocator.one_word_cells_used;
  open_group(GROUP_SIMPLE);
  const Pointer spec = copy_glue_spec(LOC_GLUE_INF1);
  define(EQ_GLUE_REGISTERS + 3, CMD_GLUE_VALUE, spec);
  const Pointer box = make_empty_box();
  set_list(box, make_kern(5));
  define(EQ_BOX_REGISTERS + 3, CMD_BOX_VALUE, box);
  // A token register holding a list is a macro meaning, so replacing it frees the list.
  const Pointer toks = alloc_word();
  set_token_ref_count(toks, NULL_POINTER);
  set_link(toks, alloc_word());
  define(EQ_TOKEN_REGISTERS + 3, CMD_MACRO, toks);
  const Pointer toks2 = alloc_word();
  set_token_ref_count(toks2, NULL_POINTER);
  define(EQ_TOKEN_REGISTERS + 3, CMD_MACRO, toks2);  // same level: the first list goes
  // A paragraph shape of two lines (2n + 1 words); then an empty one, which owns nothing.
  const Pointer shape = alloc_node(5);
  set_info(shape, 2);
  define(EQ_PARAGRAPH_SHAPE, CMD_SHAPE_VALUE, shape);
  // The level is the same, so the old shape is released at once: its info of 2 gives 2 + 2 + 1 = 5
  // words, the size allocated above.
  define(EQ_PARAGRAPH_SHAPE, CMD_SHAPE_VALUE, NULL_POINTER);
  close_group();
  EXPECT_EQ(glue_register(3), LOC_GLUE_ZERO);
  EXPECT_EQ(box_register(3), NULL_POINTER);
  EXPECT_EQ(entry_command(EQ_TOKEN_REGISTERS + 3), CMD_UNDEFINED);
  EXPECT_EQ(paragraph_shape(), NULL_POINTER);
  EXPECT_EQ(memory.allocator.variable_words_used, vars);
  EXPECT_EQ(memory.allocator.one_word_cells_used, cells);
}

class SaveStackDeathTest : public SaveStackTest {
 protected:
  void SetUp() override {
    SaveStackTest::SetUp();
    interaction_mode = INTERACT_SCROLL;
  }
};

TEST_F(SaveStackDeathTest, TwoHundredFiftyFiveLevelsAreTheLimit) {
  // The level starts at 1, so 254 groups bring it to 255.
  for (int k = 0; k < 254; ++k) open_group(GROUP_SIMPLE);
  EXPECT_EQ(save_stack.current_level, 255);
  auto one_more = [] {
    // A death test matches what the child writes to stderr, so the terminal output has to go
    // there.
    runtime::terminal_out = stderr;
    open_group(GROUP_SIMPLE);
  };
  EXPECT_EXIT(one_more(), testing::ExitedWithCode(1), "\\[group nesting=255\\]");
  // The stop happened in the child, so this process still has its 254 groups to close.
  for (int k = 0; k < 254; ++k) close_group();
  EXPECT_EQ(save_stack.current_level, LEVEL_OUTERMOST);
  EXPECT_EQ(save_stack.top, 0);
}

TEST_F(SaveStackDeathTest, FullSaveStackAndUnmatchedGroupEndStop) {
  auto fill = [] {
    runtime::terminal_out = stderr;
    open_group(GROUP_SIMPLE);
    for (int32_t k = 0;; ++k) {
      // A register is saved once per level, so a new group is opened after each round of 256. A
      // round takes 1 + 256 * 2 = 513 entries, which fills 4000 in the eighth group, long before
      // the level limit.
      define_word(EQ_COUNT_REGISTERS + k % 256, k);
      if (k % 256 == 255) open_group(GROUP_SIMPLE);
    }
  };
  EXPECT_EXIT(fill(), testing::ExitedWithCode(1), "\\[save stack=4000\\]");
  auto close_outside = [] {
    runtime::terminal_out = stderr;
    close_group();
  };
  EXPECT_EXIT(close_outside(), testing::ExitedWithCode(1), "\\(closing a group\\)");
}

}  // namespace
}  // namespace zav
