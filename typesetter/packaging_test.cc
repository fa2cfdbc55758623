// Packing boxes built from nodes: the glue setting, the badness, the reports, the overfull rule,
// the depth limit, interline glue and migration.
#include "typesetter/packaging.h"

#include <string>

#include "typesetter/equivalents.h"
#include "typesetter/mode_nest.h"
#include "typesetter/nodes.h"
#include "typesetter/test_support.h"

namespace zav {
namespace {

constexpr Fixed16 PT = FIXED_ONE;

// The two test characters differ in height and depth (A is 7pt + 1pt, B is 6pt + 2pt), so a row of
// both takes its height from A and its depth from B, and a mix-up of the two shows at once.
class PackagingTest : public TypesetterTest {
 protected:
  void SetUp() override {
    TypesetterTest::SetUp();
    define_test_font(1, 0, 10 * PT, 10 * PT, "f1",
                     {{'A', 10 * PT, 7 * PT, 1 * PT}, {'B', 10 * PT, 6 * PT, 2 * PT}});
    // With both limits at 10000 the badness values up to 800 used below stay silent; a test that
    // expects such a report lowers the limit itself.
    set_int_par(IPAR_HBOX_BADNESS_LIMIT, 10000);
    set_int_par(IPAR_VBOX_BADNESS_LIMIT, 10000);
  }
  static Pointer chr(int c) {
    const Pointer p = alloc_word();
    set_char_font(p, 1);
    set_char_code(p, c);
    // The null link ends any list whose last node is a character, because chain() links neighbours
    // only and never terminates the last node.
    set_link(p, NULL_POINTER);
    return p;
  }
  static Pointer glue(Fixed16 w, Fixed16 st, Fixed16 sh, int st_order = ORDER_NORMAL) {
    // The zero glue is shared, so the values are set on a copy. Shrink stays of normal order
    // whatever st_order is.
    const Pointer spec = copy_glue_spec(LOC_GLUE_ZERO);
    set_width(spec, w);
    set_stretch(spec, st);
    set_shrink(spec, sh);
    set_stretch_order(spec, st_order);
    set_shrink_order(spec, ORDER_NORMAL);
    const Pointer g = make_glue(spec);
    glue_spec_release(spec);  // the node holds the only reference now
    return g;
  }
  // Links the nodes in the order given and returns the first, or NULL_POINTER for no nodes. The
  // last node must already have a null link.
  static Pointer chain(std::initializer_list<Pointer> nodes) {
    Pointer head = NULL_POINTER, tail = NULL_POINTER;
    for (Pointer p : nodes) {
      if (head == NULL_POINTER) head = p; else set_link(tail, p);
      tail = p;
    }
    return head;
  }
  // A, glue 10pt plus 10pt minus 5pt, B: natural width 30pt.
  static Pointer word_pair() { return chain({chr('A'), glue(10 * PT, 10 * PT, 5 * PT), chr('B')}); }
};

// The size is the final width in SIZE_EXACT rows and an addition to the natural 30pt in SIZE_PLUS
// rows. Adding 20pt thus asks 10pt of stretch to fill 20pt: the ratio is 2 and the badness 100 * 2
// * 2 * 2 = 800.
TEST_F(PackagingTest, GlueSettingAndBadnessOfARowBox) {
  struct Case {
    Fixed16 size;
    int mode;
    int sign;
    GlueRatio ratio;
    int32_t badness;
  } cases[] = {
      {0, SIZE_PLUS, SET_SIGN_NONE, GlueRatio::zero(), 0},                 // natural
      {30 * PT, SIZE_EXACT, SET_SIGN_NONE, GlueRatio::zero(), 0},         // exactly natural
      {40 * PT, SIZE_EXACT, SET_SIGN_STRETCHING, GlueRatio(10 * PT, 10 * PT), 100},
      {20 * PT, SIZE_PLUS, SET_SIGN_STRETCHING, GlueRatio(20 * PT, 10 * PT), 800},
      {35 * PT, SIZE_EXACT, SET_SIGN_STRETCHING, GlueRatio(5 * PT, 10 * PT), compute_badness(5 * PT, 10 * PT)},
      {55 * PT / 2, SIZE_EXACT, SET_SIGN_SHRINKING, GlueRatio(5 * PT / 2, 5 * PT), compute_badness(5 * PT / 2, 5 * PT)},
      {25 * PT, SIZE_EXACT, SET_SIGN_SHRINKING, GlueRatio(5 * PT, 5 * PT), 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    // Each case needs a new list, since releasing the box at the end of the round frees its
    // contents too.
    const Pointer b = pack_hbox(word_pair(), c.size, c.mode);
    EXPECT_EQ(width(b), c.mode == SIZE_EXACT ? c.size : 30 * PT + c.size);
    EXPECT_EQ(height(b), 7 * PT);
    EXPECT_EQ(depth(b), 2 * PT);
    EXPECT_EQ(glue_sign(b), c.sign);
    EXPECT_EQ(glue_order(b), ORDER_NORMAL);
    EXPECT_EQ(glue_ratio(b), c.ratio);
    EXPECT_EQ(packaging.recent_badness, c.badness);
    release_node_list(b);
  }
  // Glue set at halves: a stretch of 5pt over 10pt gives each point of stretch half a point.
  EXPECT_EQ(glue_ratio_times(10 * PT, GlueRatio(5 * PT, 10 * PT)), 5 * PT);
  EXPECT_EQ(terminal(), "");
}

TEST_F(PackagingTest, InfiniteStretchTakesTheHighestOrderAndIsNeverReported) {
  // At limit 0 even a small finite badness would be reported, so silence shows that infinite
  // stretch counts as badness 0.
  set_int_par(IPAR_HBOX_BADNESS_LIMIT, 0);
  const Pointer items = chain({chr('A'), glue(0, 3 * PT, 0), glue(0, 2 * PT, 0, ORDER_FIL)});
  const Pointer b = pack_hbox(items, 50 * PT, SIZE_EXACT);
  EXPECT_EQ(glue_order(b), ORDER_FIL);
  EXPECT_EQ(glue_sign(b), SET_SIGN_STRETCHING);
  // A takes 10pt of the 50pt, and the missing 40pt are shared over the 2pt of the higher order
  // alone; the 3pt of ordinary stretch do not enter the ratio.
  EXPECT_EQ(glue_ratio(b), GlueRatio(40 * PT, 2 * PT));
  EXPECT_EQ(packaging.recent_badness, 0);
  // An empty list packed wider has nothing to stretch and is not reported either.
  const Pointer e = pack_hbox(NULL_POINTER, 5 * PT, SIZE_EXACT);
  EXPECT_EQ(glue_sign(e), SET_SIGN_NONE);
  EXPECT_EQ(glue_ratio(e), GlueRatio::zero());
  EXPECT_EQ(terminal(), "");
  release_node_list(b);
  release_node_list(e);
}

// Each limit in the table is one below the badness of its case, the highest value that still gives
// a report. Stretching is called loose at badness 100 and underfull at 800; shrinking by the full
// 5pt is called tight.
TEST_F(PackagingTest, ReportsNameTheBadnessAndTheLine) {
  struct Case {
    Fixed16 size;
    int32_t limit;
    const char* head;
  } cases[] = {
      {50 * PT, 799, "Underfull \\rowbox (badness 800) detected at line 0"},
      {40 * PT, 99, "Loose \\rowbox (badness 100) detected at line 0"},
      {25 * PT, 99, "Tight \\rowbox (badness 100) detected at line 0"},
  };
  for (const Case& c : cases) {
    set_int_par(IPAR_HBOX_BADNESS_LIMIT, c.limit);
    const Pointer b = pack_hbox(word_pair(), c.size, SIZE_EXACT);
    const std::string shown = terminal();
    // The comparison stops where the full display of the box begins, leaving the message and the
    // short display, in which the glue appears as a space.
    EXPECT_EQ(shown.substr(0, shown.find("\\hbox")), std::string("\n") + c.head + "\n\\f1 A B\n\n") << shown;
    release_node_list(b);
  }
  // Not above the limit: no report.
  set_int_par(IPAR_HBOX_BADNESS_LIMIT, 800);
  release_node_list(pack_hbox(word_pair(), 50 * PT, SIZE_EXACT));
  // Reading terminal() also empties it, so the reports read in the loop above do not show up here.
  EXPECT_EQ(terminal(), "");
  // Lines of a paragraph are reported with the paragraph's first line.
  set_int_par(IPAR_HBOX_BADNESS_LIMIT, 0);
  // A positive first line selects the paragraph wording. The second number of the range is 0, the
  // same line that the reports above name.
  packaging.report_first_line = 12;
  release_node_list(pack_hbox(word_pair(), 40 * PT, SIZE_EXACT));
  // The match is at position 1 because the report starts with a newline.
  EXPECT_EQ(terminal().substr(0, 60).find("Loose \\rowbox (badness 100) in paragraph at lines 12--0\n"), 1u);
}

// The natural 30pt must lose 10pt, but only 5pt of shrink exist. The excess of 5pt is compared
// with the fuzz: above it the box gets a rule, at or below it the box gets none.
TEST_F(PackagingTest, OverfullBoxGetsTheRuleOnlyBeyondTheFuzz) {
  set_dimen_par(DPAR_OVERFULL_RULE_WIDTH, 5 * PT);
  set_dimen_par(DPAR_HBOX_FUZZ, PT);
  // 10pt of shrink needed, 5pt there: 5pt too wide.
  Pointer b = pack_hbox(word_pair(), 20 * PT, SIZE_EXACT);
  EXPECT_EQ(packaging.recent_badness, BADNESS_OVERFULL);
  // Finite shrink is never used beyond its full amount, so the ratio stops at one and the
  // remaining 5pt stick out.
  EXPECT_EQ(glue_ratio(b), GlueRatio::one());
  std::string shown = terminal();
  // The bar after B in the short display is the overfull rule that was added to the list.
  EXPECT_EQ(shown.substr(0, shown.find("\\hbox")), "\nOverfull \\rowbox (5.0pt too wide) detected at line 0\n\\f1 A B|\n\n");
  Pointer last = list(b);
  while (link(last) != NULL_POINTER) last = link(last);
  ASSERT_EQ(zav::type(last), NODE_RULE);
  EXPECT_EQ(width(last), 5 * PT);
  EXPECT_EQ(height(last), RUNNING_DIMEN);
  release_node_list(b);
  // Within the fuzz: neither rule nor report, unless the badness limit is below 100, which
  // reports without a rule.
  set_dimen_par(DPAR_HBOX_FUZZ, 5 * PT);
  // The excess equals the fuzz exactly, which still counts as within it.
  b = pack_hbox(word_pair(), 20 * PT, SIZE_EXACT);
  EXPECT_EQ(terminal(), "");
  release_node_list(b);
  set_int_par(IPAR_HBOX_BADNESS_LIMIT, 99);
  b = pack_hbox(word_pair(), 20 * PT, SIZE_EXACT);
  shown = terminal();
  EXPECT_EQ(shown.substr(0, shown.find("\\hbox")), "\nOverfull \\rowbox (5.0pt too wide) detected at line 0\n\\f1 A B\n\n");
  EXPECT_EQ(link(link(link(list(b)))), NULL_POINTER);  // A, glue, B and nothing after
  release_node_list(b);
}

// The same list is packed three times, so the box around it is taken off between packings without
// freeing the contents.
TEST_F(PackagingTest, StackBoxHeightDepthLimitAndReport) {
  auto box = [](Fixed16 h, Fixed16 d, Fixed16 w) {
    const Pointer b = make_empty_box();
    set_height(b, h);
    set_depth(b, d);
    set_width(b, w);
    return b;
  };
  const Pointer items = chain({box(8 * PT, 2 * PT, 20 * PT), glue(4 * PT, 2 * PT, PT), box(8 * PT, 3 * PT, 30 * PT)});
  Pointer v = pack_vbox(items, 0, SIZE_PLUS);
  EXPECT_EQ(height(v), 22 * PT);  // 8 + 2 + 4 + 8
  EXPECT_EQ(depth(v), 3 * PT);
  // A vertical box is as wide as its widest item, here the second box.
  EXPECT_EQ(width(v), 30 * PT);
  const Pointer inner = list(v);
  // The list is detached first; otherwise releasing v would free the nodes that the next packing
  // uses.
  set_list(v, NULL_POINTER);
  release_node_list(v);
  // The depth limit moves the rest of the last depth into the height.
  v = pack_vbox(inner, 0, SIZE_PLUS, PT);
  // The last box is 3pt deep and 1pt is allowed, so 2pt move up: 22 + 2 = 24pt, and the total
  // extent stays 25pt.
  EXPECT_EQ(height(v), 24 * PT);
  EXPECT_EQ(depth(v), PT);
  set_list(v, NULL_POINTER);
  release_node_list(v);
  set_int_par(IPAR_VBOX_BADNESS_LIMIT, 100);
  // With the depth limited to 1pt the natural height is 24pt. Reaching 28pt needs twice the
  // available stretch, which gives badness 800, above the limit of 100.
  v = pack_vbox(inner, 28 * PT, SIZE_EXACT, PT);  // 4pt over 2pt of stretch
  EXPECT_EQ(packaging.recent_badness, 800);
  EXPECT_EQ(terminal().substr(0, 54), "\nUnderfull \\stackbox (badness 800) detected at line 0\n");
  // The list was not detached this time, so it goes together with the box.
  release_node_list(v);
}

TEST_F(PackagingTest, InterlineGlueGivesTheBaselineDistance) {
  const Pointer baseline = glue_par(GPAR_BASELINE);
  set_width(baseline, 12 * PT);
  // With limit 0 the baseline glue is used as long as its computed width is not negative.
  set_dimen_par(DPAR_INTERLINE_LIMIT, 0);
  auto box = [](Fixed16 h, Fixed16 d) {
    const Pointer b = make_empty_box();
    set_height(b, h);
    set_depth(b, d);
    return b;
  };
  set_previous_depth(PREV_DEPTH_IGNORED);
  const Pointer first = box(8 * PT, 2 * PT);
  append_with_interline(first);
  EXPECT_EQ(link(mode_nest.current.list_head), first);  // no glue before the first box
  const Pointer second = box(7 * PT, 3 * PT);
  append_with_interline(second);
  const Pointer g1 = link(first);
  ASSERT_EQ(zav::type(g1), NODE_GLUE);
  // The subtype names the glue parameter the node came from, stored as the parameter's number plus
  // one.
  EXPECT_EQ(subtype(g1), GPAR_BASELINE + 1);
  EXPECT_EQ(width(glue_spec(g1)), 3 * PT);  // 12 - 2 - 7: baselines 12pt apart
  EXPECT_EQ(link(g1), second);
  // Closer than the limit allows: the interline glue instead.
  const Pointer tall = box(10 * PT, 0);
  append_with_interline(tall);
  const Pointer g2 = link(second);
  // The baseline glue would be 12 - 3 - 10 = -1pt wide, below the limit of 0.
  EXPECT_EQ(subtype(g2), GPAR_INTERLINE + 1);
  // This glue shares the parameter's own spec, while the baseline glue above has a spec with a
  // computed width.
  EXPECT_EQ(glue_spec(g2), glue_par(GPAR_INTERLINE));
  EXPECT_EQ(previous_depth(), 0);
  EXPECT_EQ(mode_nest.current.list_tail, tall);
}

TEST_F(PackagingTest, MigratedMaterialLeavesTheRowAndIsAppendedOnlyWhenThere) {
  const Pointer adjust = alloc_node(NODE_SMALL_SIZE);
  set_type(adjust, NODE_ADJUST);
  set_subtype(adjust, 0);
  const Pointer moved = make_kern(3 * PT);
  set_adjust_list(adjust, moved);
  const Pointer a = chr('A');
  set_link(a, adjust);
  const Pointer b = chr('B');
  set_link(adjust, b);
  // A non-null tail switches migration on. Starting at the list head means that nothing has been
  // moved yet.
  packaging.migration_tail = LOC_ADJUSTMENTS_HEAD;
  const Pointer box = pack_hbox(a, 0, SIZE_PLUS);
  // The adjustment node is gone from between A and B, and only its inner list was kept.
  EXPECT_EQ(link(list(box)), b);
  EXPECT_EQ(link(LOC_ADJUSTMENTS_HEAD), moved);
  EXPECT_EQ(packaging.migration_tail, moved);
  const Pointer head = mode_nest.current.list_head;
  append_migrated_material();
  EXPECT_EQ(link(head), moved);
  EXPECT_EQ(mode_nest.current.list_tail, moved);
  EXPECT_EQ(packaging.migration_tail, NULL_POINTER);
  // Nothing moved: the list stays as it is.
  packaging.migration_tail = LOC_ADJUSTMENTS_HEAD;
  // With no adjustment in the row the tail still equals the head, which is how the append knows
  // there is nothing to add.
  release_node_list(pack_hbox(chr('A'), 0, SIZE_PLUS));
  append_migrated_material();
  EXPECT_EQ(mode_nest.current.list_tail, moved);
  EXPECT_EQ(link(moved), NULL_POINTER);
  release_node_list(box);
}

}  // namespace
}  // namespace zav
