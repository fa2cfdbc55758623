// Line breaking over hand-built paragraphs of a fixed-width font: the lines chosen, their glue
// settings and the penalties between them, looseness, hanging indentation and shapes, the
// emergency pass, a paragraph without feasible breaks, discretionaries and the trace.
#include "typesetter/line_break.h"

#include <string>

#include "typesetter/display.h"
#include "typesetter/equivalents.h"
#include "typesetter/mode_nest.h"
#include "typesetter/nodes.h"
#include "typesetter/packaging.h"
#include "typesetter/print.h"
#include "typesetter/test_support.h"

namespace zav {
namespace {

constexpr Fixed16 PT = FIXED_ONE;

class LineBreakTest : public TypesetterTest {
 protected:
  void SetUp() override {
    TypesetterTest::SetUp();
    define_test_font(1, 0, 10 * PT, 10 * PT, "f1", {{'x', 10 * PT, 7 * PT, 1 * PT}, {'-', 5 * PT, 3 * PT, 0}});
    set_dimen_par(DPAR_LINE_WIDTH, 50 * PT);
    set_int_par(IPAR_FIRST_PASS_TOLERANCE, 100);
    set_int_par(IPAR_SECOND_PASS_TOLERANCE, 200);
    set_int_par(IPAR_PER_LINE_PENALTY, 10);
    set_int_par(IPAR_HBOX_BADNESS_LIMIT, 10000);
    set_glue_param(GPAR_LAST_LINE_FILL, 0, PT, ORDER_FIL);
    set_glue_param(GPAR_BASELINE, 12 * PT, 0, ORDER_NORMAL);
    word_glue = spec(10 * PT, 5 * PT, ORDER_NORMAL, 3 * PT);
  }
  void TearDown() override {
    glue_spec_release(word_glue);
    TypesetterTest::TearDown();
  }
  static Pointer spec(Fixed16 w, Fixed16 st, int order, Fixed16 sh) {
    const Pointer s = copy_glue_spec(LOC_GLUE_ZERO);
    set_width(s, w);
    set_stretch(s, st);
    set_stretch_order(s, order);
    set_shrink(s, sh);
    return s;
  }
  static void set_glue_param(int k, Fixed16 w, Fixed16 st, int order, Fixed16 sh = 0) {
    glue_spec_release(glue_par(k));
    set_entry_value(EQ_GLUE_PARAMS + k, spec(w, st, order, sh));
  }
  static void append(Pointer p) {
    set_link(mode_nest.current.list_tail, p);
    mode_nest.current.list_tail = p;
  }
  static Pointer chr(int c) {
    const Pointer p = alloc_word();
    set_char_font(p, 1);
    set_char_code(p, c);
    set_link(p, NULL_POINTER);
    return p;
  }
  // Opens a paragraph and appends the words of `text`: 'x' and '-' are characters, a blank is
  // word glue, '/' a discretionary with a hyphen before the break, '|' one with nothing.
  void start(const std::string& text) {
    push_mode();
    mode_nest.current.mode = MODE_HORIZONTAL;
    mode_nest.current.paragraph_lines = 0x830000;
    for (char c : text) {
      if (c == ' ') {
        append(make_glue(word_glue));
      } else if (c == '/' || c == '|') {
        const Pointer d = make_discretionary();
        if (c == '/') set_before_break(d, chr('-'));
        append(d);
      } else {
        append(chr(c));
      }
    }
  }
  void set_paragraph(const std::string& text, int32_t widow = 0) {
    start(text);
    break_paragraph(widow);
  }
  // The vertical list built so far, one item per line: a box by its width, glue setting and
  // characters, a penalty by its value, glue by its width; the list is then released.
  static std::string lines() {
    std::string out;
    Pointer p = link(LOC_CONTRIBUTION_HEAD);
    for (; p != NULL_POINTER; p = link(p)) {
      if (zav::type(p) == NODE_HBOX) {
        out += "box " + std::to_string(width(p) / PT);
        if (shift(p) != 0) out += " >" + std::to_string(shift(p) / PT);
        const GlueRatio r = glue_ratio(p);
        if (glue_sign(p) != SET_SIGN_NONE && r.numerator() != 0)
          out += (glue_sign(p) == SET_SIGN_STRETCHING ? " +" : " -") +
                 std::to_string(glue_ratio_times(1000, r)) + "/1000";
        out += " [";
        for (Pointer q = list(p); q != NULL_POINTER; q = link(q)) {
          if (is_char_node(q))
            out += static_cast<char>(char_code(q));
          else if (zav::type(q) == NODE_GLUE)
            out += subtype(q) == GPAR_RIGHT_MARGIN + 1  ? "R"
                   : subtype(q) == GPAR_LEFT_MARGIN + 1 ? "L"
                   : subtype(q) == GPAR_LAST_LINE_FILL + 1 ? "F"
                                                           : " ";
        }
        out += "]\n";
      } else if (zav::type(p) == NODE_PENALTY) {
        out += "penalty " + std::to_string(penalty(p)) + "\n";
      } else if (zav::type(p) == NODE_GLUE) {
        out += "glue " + std::to_string(width(glue_spec(p)) / PT) + "\n";
      } else {
        out += "?\n";
      }
    }
    release_node_list(link(LOC_CONTRIBUTION_HEAD));
    set_link(LOC_CONTRIBUTION_HEAD, NULL_POINTER);
    mode_nest.current.list_tail = LOC_CONTRIBUTION_HEAD;
    set_previous_depth(PREV_DEPTH_IGNORED);
    mode_nest.current.paragraph_lines = 0;
    return out;
  }
  Pointer word_glue = NULL_POINTER;
};

TEST_F(LineBreakTest, TwoLinesWithTheTraceOfEveryFeasibleBreak) {
  set_int_par(IPAR_TRACE_PARAGRAPHS, 1);
  set_int_par(IPAR_AFTER_FIRST_LINE_PENALTY, 150);
  set_paragraph("xx xx xx xx", 150);
  EXPECT_EQ(terminal(),
            "@first pass"
            "\n\\f1 xx xx "
            "\n@ via @@0 b=0 p=0 d=100"
            "\n@@1: line 1.2 t=100 -> @@0"
            "\nxx xx "
            "\n@\\endparagraph via @@1 b=0 p=-10000 d=200"
            "\n@@2: line 2.2- t=200 -> @@1"
            "\n\n");
  EXPECT_EQ(lines(), "box 50 [xx xxR]\npenalty 300\nglue 4\nbox 50 [xx xxFR]\n");
}

}  // namespace
}  // namespace zav
