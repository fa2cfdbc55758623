// The page builder over hand-built contributions: baselines of the shipped pages read back
// from the page file, the best break, top glue, insertions scaled, held and split, marks, the
// dead-cycle limit; vertical breaks, splitting and pruning.
#include "typesetter/page_builder.h"

#include <string>
#include <vector>

#include "tools/dvidump_decode.h"
#include "typesetter/dvi_output.h"
#include "typesetter/equivalents.h"
#include "typesetter/expansion.h"
#include "typesetter/mode_nest.h"
#include "typesetter/nodes.h"
#include "typesetter/test_support.h"

namespace zav {
namespace {

constexpr Fixed16 PT = FIXED_ONE;

class PageBuilderTest : public TypesetterTest {
 protected:
  void SetUp() override {
    TypesetterTest::SetUp();
    attach_dvi_sink(&sink_, make_string("page.dvi"));
    set_dimen_par(DPAR_PAGE_GOAL_HEIGHT, 30 * PT);
    set_dimen_par(DPAR_PAGE_MAX_DEPTH, 2 * PT);
    set_glue(GPAR_PAGE_TOP, 10 * PT);
    interaction_mode = INTERACT_NONSTOP;
  }
  static void set_glue(int k, Fixed16 w) {
    const Pointer s = copy_glue_spec(LOC_GLUE_ZERO);
    set_width(s, w);
    glue_spec_release(glue_par(k));
    set_entry_value(EQ_GLUE_PARAMS + k, s);
  }
  // A line: a rule 8pt high, 2pt deep, 10pt wide.
  static Pointer line() {
    const Pointer r = make_rule();
    set_height(r, 8 * PT);
    set_depth(r, 2 * PT);
    set_width(r, 10 * PT);
    return r;
  }
  static Pointer gap_glue(Fixed16 w) {
    const Pointer s = copy_glue_spec(LOC_GLUE_ZERO);
    set_width(s, w);
    const Pointer g = make_glue(s);
    glue_spec_release(s);
    return g;
  }
  static Pointer chain(std::initializer_list<Pointer> nodes) {
    Pointer head = NULL_POINTER, tail = NULL_POINTER;
    for (Pointer p : nodes) {
      if (head == NULL_POINTER) head = p; else set_link(tail, p);
      tail = p;
    }
    return head;
  }
  static void contribute(std::initializer_list<Pointer> nodes) {
    for (Pointer p : nodes) {
      set_link(mode_nest.current.list_tail, p);
      mode_nest.current.list_tail = p;
    }
    run_page_builder();
  }
  static Pointer insertion(int n, Fixed16 h, Pointer material) {
    const Pointer p = alloc_node(NODE_INSERT_SIZE);
    set_type(p, NODE_INSERT);
    set_subtype(p, n);
    set_link(p, NULL_POINTER);
    set_height(p, h);
    set_depth(p, 2 * PT);
    set_split_penalty(p, 0);
    set_insert_list(p, material);
    set_split_top_glue(p, LOC_GLUE_ZERO);
    glue_spec_add_ref(LOC_GLUE_ZERO);
    return p;
  }
  static Pointer mark(Pointer tokens) {
    const Pointer p = alloc_node(NODE_SMALL_SIZE);
    set_type(p, NODE_MARK);
    set_subtype(p, 0);
    set_link(p, NULL_POINTER);
    set_mark_tokens(p, tokens);
    return p;
  }
  static Pointer token_list() {
    const Pointer ref = alloc_word();
    set_token_ref_count(ref, 0);
    set_link(ref, NULL_POINTER);
    return ref;
  }
  // Each page of the file, as the positions in points of the bottoms of its rules.
  std::vector<std::string> pages() {
    finish_dvi();
    const dvidump::Decoded d = dvidump::decode(sink_.bytes);
    EXPECT_TRUE(d.ok) << d.fault;
    std::vector<std::string> out;
    for (size_t at = d.text.find(": bop"); at != std::string::npos; at = d.text.find(": bop", at + 1)) {
      const size_t end = d.text.find(": eop", at);
      std::string page;
      for (size_t r = d.text.find("put_rule", at); r < end; r = d.text.find("put_rule", r + 1)) {
        const size_t v = d.text.find(" v=", r) + 3;
        page += (page.empty() ? "" : " ") + std::to_string(std::stol(d.text.substr(v)) / PT);
      }
      out.push_back(page);
    }
    return out;
  }
  runtime::MemorySink sink_;
};

TEST_F(PageBuilderTest, PagesBreakAtTheBestPlaceWithTopGlueAndExactBaselines) {
  // Top glue 10pt less the first line's 8pt; lines 2pt apart; the goal 30pt takes two lines
  // (a third would make 34pt), so each page breaks at the glue after its second line.
  contribute({line(), gap_glue(2 * PT), line(), gap_glue(2 * PT), line(), gap_glue(2 * PT),
              line(), gap_glue(2 * PT), line(), make_penalty(-10000)});
  EXPECT_EQ(link(LOC_CONTRIBUTION_HEAD), NULL_POINTER);
  EXPECT_EQ(pages(), (std::vector<std::string>{"12 24", "12 24", "12"}));
  EXPECT_EQ(terminal().substr(0, 9), "[0] [0] [");
  // Each page's top glue had its own specification: the parameter is untouched.
  EXPECT_EQ(width(glue_par(GPAR_PAGE_TOP)), 10 * PT);
}

TEST_F(PageBuilderTest, DiscardedItemsAtThePageTopAndAKernLeftAtTheEnd) {
  contribute({gap_glue(5 * PT), make_penalty(0), make_kern(3 * PT), line(), make_kern(PT)});
  // Nothing before the line reached the page; the kern at the end waits.
  const Pointer top = link(LOC_CURRENT_PAGE);
  ASSERT_EQ(zav::type(top), NODE_GLUE);
  EXPECT_EQ(width(glue_spec(top)), 2 * PT);
  EXPECT_EQ(zav::type(link(top)), NODE_RULE);
  EXPECT_EQ(link(link(top)), NULL_POINTER);
  ASSERT_EQ(zav::type(link(LOC_CONTRIBUTION_HEAD)), NODE_KERN);
  EXPECT_EQ(page_builder.page_so_far[PAGE_TOTAL], 10 * PT);
}

TEST_F(PageBuilderTest, InsertionsReduceTheGoalByTheirScaledHeightAndTheirGlue) {
  set_entry_word(EQ_COUNT_REGISTERS + 100, 500);
  set_entry_word(EQ_DIMEN_REGISTERS + 100, 100 * PT);
  const Pointer skip = copy_glue_spec(LOC_GLUE_ZERO);
  set_width(skip, 4 * PT);
  set_stretch(skip, 3 * PT);
  set_entry_value(EQ_GLUE_REGISTERS + 100, skip);
  contribute({line(), insertion(100, 20 * PT, line())});
  // 30pt, less the class's glue 4pt, less 20pt scaled by 500/1000 (in whole thousandths of
  // the height: 1310 * 500 scaled points).
  EXPECT_EQ(page_builder.page_so_far[PAGE_GOAL], 26 * PT - 1310 * 500);
  EXPECT_EQ(page_builder.page_so_far[PAGE_STRETCH], 3 * PT);
  contribute({make_penalty(-10000)});
  // The material went into box 100; the page holds no insertion any more.
  const Pointer b = box_register(100);
  ASSERT_NE(b, NULL_POINTER);
  EXPECT_EQ(zav::type(b), NODE_VBOX);
  ASSERT_NE(list(b), NULL_POINTER);
  EXPECT_EQ(zav::type(list(b)), NODE_RULE);
  EXPECT_EQ(height(b), 8 * PT);
  EXPECT_EQ(link(LOC_CURRENT_PAGE), NULL_POINTER);
  EXPECT_EQ(pages(), (std::vector<std::string>{"12"}));
}

TEST_F(PageBuilderTest, ASplitInsertionFillsItsBoxAndHoldsTheRestOver) {
  set_dimen_par(DPAR_PAGE_GOAL_HEIGHT, 100 * PT);
  set_entry_word(EQ_COUNT_REGISTERS + 7, 1000);
  set_entry_word(EQ_DIMEN_REGISTERS + 7, 20 * PT);
  // 34pt of material, 20pt allowed: the best break is the glue after the second line (the two
  // lines fill 20pt exactly, badness 0); the extent includes the depth below it.
  const Pointer material = chain({line(), gap_glue(2 * PT), line(), gap_glue(2 * PT), line()});
  const Pointer second_glue = link(link(link(material)));
  contribute({line(), insertion(7, 34 * PT, material)});
  const Pointer r = link(LOC_PAGE_INSERT_HEAD);
  ASSERT_NE(r, LOC_PAGE_INSERT_HEAD);
  EXPECT_EQ(zav::type(r), PAGE_INS_SPLIT_UP);
  EXPECT_EQ(broken_at(r), second_glue);
  EXPECT_EQ(height(r), 22 * PT);
  EXPECT_EQ(page_builder.page_so_far[PAGE_GOAL], 78 * PT);
  contribute({make_penalty(-10000)});
  // Box 7 holds the two lines; the insertion with the third waits on the new page.
  const Pointer b = box_register(7);
  ASSERT_NE(b, NULL_POINTER);
  EXPECT_EQ(height(b), 20 * PT);
  EXPECT_EQ(depth(b), 2 * PT);
  const Pointer held = link(LOC_CURRENT_PAGE);
  ASSERT_NE(held, NULL_POINTER);
  EXPECT_EQ(zav::type(held), NODE_INSERT);
  EXPECT_EQ(height(held), 10 * PT);  // the split-top glue (0pt) and the third line
  EXPECT_EQ(page_builder.page_contents, PAGE_CONTENTS_INSERTS_ONLY);
  EXPECT_EQ(pages(), (std::vector<std::string>{"12"}));
}

TEST_F(PageBuilderTest, MarksOfAPageBecomeItsFirstAndBottomMarks) {
  const Pointer a = token_list(), b = token_list();
  contribute({line(), mark(a), gap_glue(2 * PT), line(), mark(b), make_penalty(-10000)});
  Pointer* marks = expansion.current_marks;
  EXPECT_EQ(marks[MARK_TOP], NULL_POINTER);
  EXPECT_EQ(marks[MARK_FIRST], a);
  EXPECT_EQ(marks[MARK_BOTTOM], b);
  // A page without marks: the last bottom mark is the top, first and bottom mark.
  contribute({line(), make_penalty(-10000)});
  EXPECT_EQ(marks[MARK_TOP], b);
  EXPECT_EQ(marks[MARK_FIRST], b);
  EXPECT_EQ(marks[MARK_BOTTOM], b);
}

TEST_F(PageBuilderTest, TheDeadCycleLimitShipsThePageItself) {
  const Pointer routine = token_list();
  set_entry_value(TOKS_OUTPUT_TEXT, routine);
  set_int_par(IPAR_MAX_EMPTY_OUTPUTS, 3);
  page_builder.dead_cycles = 3;
  contribute({line(), make_penalty(-10000)});
  const std::string shown = terminal();
  EXPECT_EQ(shown.find("! Output loop---3 consecutive dead cycles."), 0u) << shown;
  EXPECT_FALSE(page_builder.output_active);
  EXPECT_EQ(box_register(255), NULL_POINTER);
  EXPECT_EQ(page_builder.dead_cycles, 0);  // shipping a page starts the count again
  EXPECT_EQ(pages(), (std::vector<std::string>{"12"}));
  set_entry_value(TOKS_OUTPUT_TEXT, NULL_POINTER);
  token_list_release(routine);
}

TEST_F(PageBuilderTest, VerticalBreakLegalityAtTheTopOfAList) {
  struct Case {
    const char* what;
    Pointer first;   // the list begins with this, then a line
    bool breaks_at_first;
  };
  const Case cases[] = {
      {"a leading penalty is a breakpoint", make_penalty(0), true},
      {"a leading kern before glue is one", chain({make_kern(0), gap_glue(0)}), true},
      {"leading glue is not", gap_glue(0), false},
  };
  for (const Case& c : cases) {
    Pointer tail = c.first;
    while (link(tail) != NULL_POINTER) tail = link(tail);
    set_link(tail, line());
    EXPECT_EQ(find_vertical_break(c.first, 0, 2 * PT), c.breaks_at_first ? c.first : NULL_POINTER) << c.what;
    release_node_list(c.first);
  }
}

TEST_F(PageBuilderTest, SplittingAndPruning) {
  set_glue(GPAR_SPLIT_TOP, 10 * PT);
  set_dimen_par(DPAR_SPLIT_DEPTH_LIMIT, 2 * PT);
  // Pruning keeps marks, drops glue, gaps and penalties, and puts split-top glue before the
  // first line (10pt less its height).
  const Pointer m = mark(token_list());
  Pointer p = prune_top(chain({gap_glue(PT), make_penalty(5), m, make_kern(PT), line()}));
  ASSERT_EQ(p, m);
  ASSERT_EQ(zav::type(link(m)), NODE_GLUE);
  EXPECT_EQ(width(glue_spec(link(m))), 2 * PT);
  EXPECT_EQ(zav::type(link(link(m))), NODE_RULE);
  release_node_list(p);
  // A void register splits into nothing, silently; a row box is refused.
  EXPECT_EQ(split_box(3, 10 * PT), NULL_POINTER);
  EXPECT_EQ(terminal(), "");
  set_box_register(3, make_empty_box());
  EXPECT_EQ(split_box(3, 10 * PT), NULL_POINTER);
  EXPECT_EQ(terminal().find("! Only a stack box can be split."), 0u);
  // Three lines 2pt apart split at 20pt: two lines come off, the third stays with top glue.
  release_node_list(box_register(3));
  const Pointer v = make_empty_box();
  set_type(v, NODE_VBOX);
  set_list(v, chain({line(), gap_glue(2 * PT), line(), gap_glue(2 * PT), line()}));
  set_box_register(3, v);
  const Pointer top = split_box(3, 20 * PT);
  ASSERT_NE(top, NULL_POINTER);
  EXPECT_EQ(height(top), 20 * PT);
  EXPECT_EQ(depth(top), 2 * PT);
  const Pointer rest = box_register(3);
  ASSERT_NE(rest, NULL_POINTER);
  EXPECT_EQ(height(rest), 10 * PT);  // split-top glue 2pt and a line of 8pt
  release_node_list(top);
}

}  // namespace
}  // namespace zav
