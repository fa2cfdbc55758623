// The box display: one line per node with the nesting prefix, the depth and breadth limits,
// the forms of the glue setting, and the short display's font changes.
#include "typesetter/display.h"

#include <string>

#include "typesetter/equivalents.h"
#include "typesetter/nodes.h"
#include "typesetter/packaging.h"
#include "typesetter/page_builder.h"
#include "typesetter/print.h"
#include "typesetter/test_support.h"

namespace zav {
namespace {

// Builds small node lists by hand, runs one display routine on them and compares its whole
// terminal text with a literal. The fixture supplies two one-character fonts, generous display
// limits and static builders. Nodes pass from chr() and glue() through chain() into box(), so a
// test ends by releasing the outermost node or the head of its list. Several tests loop over
// cases, which works because terminal() hands back just the text printed since its last call.
constexpr Fixed16 PT = FIXED_ONE;

class DisplayTest : public TypesetterTest {
 protected:
  void SetUp() override {
    TypesetterTest::SetUp();
    // Each font holds one character, so A goes with font 1 and B with font 2. The names f1 and g2
    // are what the display prints after the backslash.
    define_test_font(1, 0, 10 * PT, 10 * PT, "f1", {{'A', 10 * PT, 7 * PT, 1 * PT}});
    define_test_font(2, 0, 10 * PT, 10 * PT, "g2", {{'B', 10 * PT, 6 * PT, 2 * PT}});
    set_int_par(IPAR_BOX_DISPLAY_LEVELS, 100);
    set_int_par(IPAR_BOX_DISPLAY_ITEMS, 100);
  }
  // The link is cleared by hand because chain() writes just the links between nodes, and the last
  // node has to end the list itself.
  static Pointer chr(int f, int c) {
    const Pointer p = alloc_word();
    set_char_font(p, f);
    set_char_code(p, c);
    set_link(p, NULL_POINTER);
    return p;
  }
  static Pointer box(int kind, Fixed16 h, Fixed16 d, Fixed16 w, Pointer contents) {
    const Pointer b = make_empty_box();
    set_type(b, kind);
    set_height(b, h);
    set_depth(b, d);
    set_width(b, w);
    set_list(b, contents);
    return b;
  }
  // Links the nodes in the order given by overwriting the link of each but the last. Pass single
  // nodes: one that already heads a list would lose what follows it. No nodes give NULL_POINTER.
  static Pointer chain(std::initializer_list<Pointer> nodes) {
    Pointer head = NULL_POINTER, tail = NULL_POINTER;
    for (Pointer p : nodes) {
      if (head == NULL_POINTER) head = p; else set_link(tail, p);
      tail = p;
    }
    return head;
  }
  static Pointer glue(Fixed16 w, Fixed16 st, int order) {
    // The shared zero glue is copied before it is changed, since other glue uses the same
    // specification.
    const Pointer spec = copy_glue_spec(LOC_GLUE_ZERO);
    set_width(spec, w);
    set_stretch(spec, st);
    set_stretch_order(spec, order);
    const Pointer g = make_glue(spec);
    // The glue node holds a reference of its own, so giving up the one from the copy leaves the
    // node as the sole owner.
    glue_spec_release(spec);
    return g;
  }
  // An hbox set to stretch by 3/2, holding a character, glue, a gap, a penalty, a rule and a
  // shifted vbox with a rule inside.
  static Pointer sample() {
    Pointer rule = make_rule();
    set_depth(rule, PT);
    set_width(rule, 3 * PT);
    Pointer inner_rule = make_rule();
    set_height(inner_rule, PT);
    set_depth(inner_rule, 0);
    set_width(inner_rule, 5 * PT);
    Pointer inner = box(NODE_VBOX, 4 * PT, 0, 5 * PT, inner_rule);
    set_shift(inner, PT);
    Pointer k = make_kern(2 * PT);
    set_subtype(k, NODE_KERN_EXPLICIT);
    Pointer b = box(NODE_HBOX, 7 * PT, 2 * PT, 30 * PT,
                    chain({chr(1, 'A'), glue(10 * PT, 5 * PT, ORDER_NORMAL), k, make_penalty(100),
                           rule, inner}));
    // Sign and ratio are stored directly rather than worked out by packing the list; 3/2 gives the
    // text 1.5.
    set_glue_sign(b, SET_SIGN_STRETCHING);
    set_glue_ratio(b, GlueRatio(3, 2));
    return b;
  }
};

TEST_F(DisplayTest, NodesOneLinePerItemWithTheNestingPrefix) {
  const Pointer b = sample();
  show_box(b);
  EXPECT_EQ(terminal(),
            "\n\\hbox(7.0+2.0)x30.0, glue set 1.5"
            "\n.\\f1 A"
            "\n.\\glue 10.0pt stretch 5.0pt"
            "\n.\\gap 2.0"
            "\n.\\breakpenalty 100"
            "\n.\\rule(*+1.0)x3.0"
            "\n.\\vbox(4.0+0.0)x5.0, shifted 1.0"
            "\n..\\rule(1.0+0.0)x5.0\n");
  release_node_list(b);
}

TEST_F(DisplayTest, DepthAndBreadthLimits) {
  struct Case {
    int32_t levels, items;
    const char* shown;
  } cases[] = {
      // Three items of six, then the list is cut short.
      {100, 3, "\n\\hbox(7.0+2.0)x30.0, glue set 1.5\n.\\f1 A\n.\\glue 10.0pt stretch 5.0pt"
               "\n.\\gap 2.0\n.etc.\n"},
      // Not positive: five items.
      {100, 0, "\n\\hbox(7.0+2.0)x30.0, glue set 1.5\n.\\f1 A\n.\\glue 10.0pt stretch 5.0pt"
               "\n.\\gap 2.0\n.\\breakpenalty 100\n.\\rule(*+1.0)x3.0\n.etc.\n"},
      // No level below the outer box: its contents are one mark.
      {0, 100, "\n\\hbox(7.0+2.0)x30.0, glue set 1.5 []\n"},
      // One level: the inner box is shown, its contents are not.
      {1, 100, "\n\\hbox(7.0+2.0)x30.0, glue set 1.5\n.\\f1 A\n.\\glue 10.0pt stretch 5.0pt"
               "\n.\\gap 2.0\n.\\breakpenalty 100\n.\\rule(*+1.0)x3.0"
               "\n.\\vbox(4.0+0.0)x5.0, shifted 1.0 []\n"},
  };
  const Pointer b = sample();
  for (const Case& c : cases) {
    set_int_par(IPAR_BOX_DISPLAY_LEVELS, c.levels);
    set_int_par(IPAR_BOX_DISPLAY_ITEMS, c.items);
    show_box(b);
    EXPECT_EQ(terminal(), c.shown) << c.levels << " " << c.items;
  }
  release_node_list(b);
}

TEST_F(DisplayTest, GlueSettingForms) {
  // The tail is what follows the box's dimensions. The cases around 20000 fix the bound: 20000
  // itself is printed in full, 20001 becomes "> 20000.0", and -30000 becomes "< -20000.0" behind
  // the dash that marks shrinking. The ratio 16385 shows that the value is not held to the
  // dimension range.
  struct Case {
    int sign, order;
    int32_t num, den;
    const char* tail;
  } cases[] = {
      {SET_SIGN_STRETCHING, ORDER_NORMAL, 3, 2, ", glue set 1.5"},
      {SET_SIGN_SHRINKING, ORDER_NORMAL, 1, 4, ", glue set - 0.25"},
      {SET_SIGN_STRETCHING, ORDER_FIL, 1, 1, ", glue set 1.0ful"},
      {SET_SIGN_STRETCHING, ORDER_FILLL, 5, 2, ", glue set 2.5fulll"},
      {SET_SIGN_STRETCHING, ORDER_NORMAL, 40000, 1, ", glue set > 20000.0"},
      {SET_SIGN_STRETCHING, ORDER_FILL, 20001, 1, ", glue set > 20000.0full"},
      {SET_SIGN_STRETCHING, ORDER_NORMAL, 20000, 1, ", glue set 20000.0"},
      {SET_SIGN_STRETCHING, ORDER_NORMAL, 16385, 1, ", glue set 16385.0"},
      {SET_SIGN_SHRINKING, ORDER_NORMAL, -30000, 1, ", glue set - < -20000.0"},
      {SET_SIGN_STRETCHING, ORDER_NORMAL, 0, 1, ""},   // a zero ratio shows no setting
      {SET_SIGN_NONE, ORDER_NORMAL, 3, 2, ""},         // nor does a box that is not set
  };
  for (const Case& c : cases) {
    const Pointer b = box(NODE_HBOX, PT, 0, 2 * PT, NULL_POINTER);
    set_glue_sign(b, c.sign);
    set_glue_order(b, c.order);
    set_glue_ratio(b, GlueRatio(c.num, c.den));
    show_box(b);
    EXPECT_EQ(terminal(), std::string("\n\\hbox(1.0+0.0)x2.0") + c.tail + "\n") << c.num;
    release_node_list(b);
  }
}

TEST_F(DisplayTest, ShortDisplayNamesTheFontWhenItChanges) {
  Pointer d = make_discretionary();
  set_before_break(d, chr(2, 'B'));
  // The count takes in the A right after the discretionary in the list.
  set_replaced_count(d, 1);
  const Pointer list = chain({chr(1, 'A'), chr(1, 'A'), glue(PT, 0, ORDER_NORMAL), chr(2, 'B'),
                              chr(1, 'A'), d, chr(1, 'A'), make_math_shift(0, NODE_MATH_BEFORE),
                              box(NODE_HBOX, 0, 0, 0, NULL_POINTER), make_rule()});
  // Font 0 matches neither test font, so the first character has to name its font. The second A
  // adds no name, while the B of the discretionary leaves font 2 current.
  packaging.short_display_font = 0;
  display_list_briefly(list);
  // The discretionary shows its pre-break B; the A it replaces is skipped.
  EXPECT_EQ(terminal(), "\\f1 AA \\g2 B\\f1 A\\g2 B$[]|");
  release_node_list(list);
}

}  // namespace
}  // namespace zav

namespace zav {
namespace {

TEST_F(DisplayTest, OpenListsShowThePageAndItsInsertionClasses) {
  // A page holding one box and one insertion of class 100, with its insertion record: the
  // class's count register scales the height far beyond the dimension range.
  const Pointer b = box(NODE_HBOX, 7 * PT, 2 * PT, 30 * PT, NULL_POINTER);
  const Pointer ins = alloc_node(NODE_INSERT_SIZE);
  set_type(ins, NODE_INSERT);
  set_subtype(ins, 100);
  set_link(ins, NULL_POINTER);
  set_height(ins, 16383 * PT);
  set_depth(ins, 0);
  set_split_penalty(ins, 0);
  set_insert_list(ins, NULL_POINTER);
  set_split_top_glue(ins, LOC_GLUE_ZERO);
  // The node points at the shared zero glue, so it takes a reference for the later release of the
  // list to give back.
  glue_spec_add_ref(LOC_GLUE_ZERO);
  set_link(LOC_CURRENT_PAGE, b);
  set_link(b, ins);
  page_builder.page_tail = ins;
  page_builder.page_contents = PAGE_CONTENTS_BOX_THERE;
  page_builder.page_so_far[PAGE_GOAL] = 100 * PT;
  // The total is the 7pt height and 2pt depth of the box; the insertion is not counted in it.
  page_builder.page_so_far[PAGE_TOTAL] = 9 * PT;
  page_builder.page_so_far[PAGE_STRETCH_FIL] = 2 * PT;
  const Pointer r = alloc_node(PAGE_INS_NODE_SIZE);
  set_type(r, PAGE_INS_INSERTING);
  set_subtype(r, 100);
  set_height(r, 16383 * PT);
  // The records form a ring: the last one links back to the list head, which is where a walk over
  // them ends.
  set_link(r, LOC_PAGE_INSERT_HEAD);
  set_link(LOC_PAGE_INSERT_HEAD, r);
  // The scaled height would pass the largest dimension, so the expected text stops at 16383.99998.
  set_entry_word(EQ_COUNT_REGISTERS + 100, 100000);
  display_all_lists();
  EXPECT_EQ(terminal(),
            "\n### vertical mode entered at line 0"
            "\n### current page:"
            "\n\\hbox(7.0+2.0)x30.0"
            "\n\\insertion100, natural size 16383.0; split(0.0,0.0); float cost 0"
            "\ntotal height 9.0 stretch 2.0ful"
            "\n goal height 100.0"
            "\n\\insertion100 adds 16383.99998"
            "\npreviousdepth ignored");
  // The ring is closed on its head again before the record is freed, so the list is empty and
  // holds no link to freed memory.
  set_link(LOC_PAGE_INSERT_HEAD, LOC_PAGE_INSERT_HEAD);
  release_node(r, PAGE_INS_NODE_SIZE);
  set_link(LOC_CURRENT_PAGE, NULL_POINTER);
  release_node_list(b);
}

}  // namespace
}  // namespace zav

namespace zav {
namespace {

TEST_F(DisplayTest, EntriesOfEveryRegion) {
  const Pointer spec = copy_glue_spec(LOC_GLUE_ZERO);
  set_width(spec, 12 * PT);
  set_stretch(spec, PT);
  // The table's old glue gives up its reference before the entry is overwritten. The new one is
  // not released here, because the table takes over the reference from the copy.
  glue_spec_release(glue_par(GPAR_BASELINE));
  set_entry_value(EQ_GLUE_PARAMS + GPAR_BASELINE, spec);
  set_dimen_par(DPAR_LINE_WIDTH, 50 * PT);
  struct Case {
    int32_t entry;
    const char* shown;
  } cases[] = {
      {EQ_GLUE_PARAMS + GPAR_BASELINE, "\\gluebaseline=12.0pt stretch 1.0pt"},
      {EQ_GLUE_REGISTERS + 3, "\\glueregister3=0.0pt"},
      {EQ_MATH_GLUE_REGISTERS + 2, "\\mathglueregister2=0.0mu"},
      {EQ_PARAGRAPH_SHAPE, "\\paragraphshape=0"},
      {EQ_BOX_REGISTERS + 5, "\\box5=void"},
      {EQ_CATEGORY_CODES + 'a', "\\categorycode97=11"},
      {EQ_DELIMITER_CODES + 'a', "\\delimitercode97=-1"},
      {EQ_DIMEN_PARAMS + DPAR_LINE_WIDTH, "\\measure=50.0pt"},
      {EQ_DIMEN_REGISTERS + 7, "\\lengthregister7=0.0pt"},
      {EQ_LAST + 1, "?"},
  };
  for (const Case& c : cases) {
    show_entry(c.entry);
    end_line();
    EXPECT_EQ(terminal(), std::string(c.shown) + "\n");
  }
}

}  // namespace
}  // namespace zav
