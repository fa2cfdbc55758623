// Line breaking over hand-built paragraphs of a fixed-width font: the lines chosen, their glue
// settings and the penalties between them, looseness, hanging indentation and shapes, the
// emergency pass, a paragraph without feasible breaks, discretionaries and the trace.
#include "typesetter/line_break.h"

#include <string>

#include "typesetter/display.h"
#include "typesetter/equivalents.h"
#include "typesetter/hyphenation.h"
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

struct ParagraphCase {
  const char* what;
  const char* text;
  Fixed16 measure;
  int32_t first_tolerance;
  int32_t looseness;
  Fixed16 emergency;
  Fixed16 hang;
  int32_t hang_after;
  Fixed16 right_stretch;  // finite stretch of the right margin glue
  const char* lines;
};

TEST_F(LineBreakTest, LinesAndTheirGlueForATableOfParagraphs) {
  const ParagraphCase cases[] = {
      {"two words a line", "xx xx xx xx", 50 * PT, 100, 0, 0, 0, 0, 30 * PT,
       "box 50 [xx xxR]\nglue 4\nbox 50 [xx xxFR]\n"},
      // One line more: of the two three-line sets of equal demerits, the later candidate wins.
      {"looseness +1", "xx xx xx xx", 50 * PT, 100, 1, 0, 0, 0, 30 * PT,
       "box 50 +1000/1000 [xxR]\nglue 4\nbox 50 [xx xxR]\nglue 4\nbox 50 +30000/1000 [xxFR]\n"},
      // One line fewer is impossible: the best of the second pass is set.
      {"looseness -1", "xx xx xx xx", 50 * PT, 100, -1, 0, 0, 0, 30 * PT,
       "box 50 [xx xxR]\nglue 4\nbox 50 [xx xxFR]\n"},
      // The first line is 10pt narrower and indented.
      {"hanging after -1", "xx xx xx xx", 50 * PT, 100, 0, 0, 10 * PT, -1, 30 * PT,
       "box 40 >10 +667/1000 [xxR]\nglue 4\nbox 50 [xx xxR]\nglue 4\nbox 50 +30000/1000 [xxFR]\n"},
      // Lines after the first are 10pt narrower, not indented (the indentation is negative).
      {"hanging after 1", "xx xx xx xx", 50 * PT, 100, 0, 0, -10 * PT, 1, 30 * PT,
       "box 50 [xx xxR]\nglue 4\nbox 40 +667/1000 [xxR]\nglue 4\nbox 40 +20000/1000 [xxFR]\n"},
      // Without the emergency stretch nothing is feasible and the final pass sets an overfull
      // first line; with it, the third pass finds two lines.
      {"no feasible break", "xx xx xx xx", 60 * PT, 100, 0, 0, 0, 0, 0,
       "box 60 -1000/1000 [xx xx xxR]\nglue 4\nbox 60 +40000/1000 [xxFR]\n"},
      {"emergency stretch", "xx xx xx xx", 60 * PT, 100, 0, 10 * PT, 0, 0, 0,
       "box 60 +2000/1000 [xx xxR]\nglue 4\nbox 60 +10000/1000 [xx xxFR]\n"},
      // A word wider than the line and no break in it: one overfull line.
      {"one long word", "xxxxxxx", 50 * PT, 100, 0, 0, 0, 0, 0, "box 50 [xxxxxxxFR]\n"},
      // A negative first tolerance starts with the hyphenating pass.
      {"second pass only", "xx xx xx xx", 50 * PT, -1, 0, 0, 0, 0, 30 * PT,
       "box 50 [xx xxR]\nglue 4\nbox 50 [xx xxFR]\n"},
  };
  for (const ParagraphCase& c : cases) {
    set_dimen_par(DPAR_LINE_WIDTH, c.measure);
    set_int_par(IPAR_FIRST_PASS_TOLERANCE, c.first_tolerance);
    set_int_par(IPAR_LINE_COUNT_CHANGE, c.looseness);
    set_dimen_par(DPAR_FINAL_PASS_STRETCH, c.emergency);
    set_dimen_par(DPAR_HANGING_INDENT, c.hang);
    set_int_par(IPAR_HANGING_AFTER, c.hang_after);
    set_glue_param(GPAR_RIGHT_MARGIN, 0, c.right_stretch, ORDER_NORMAL);
    set_paragraph(c.text);
    EXPECT_EQ(lines(), c.lines) << c.what;
    terminal();
  }
}

TEST_F(LineBreakTest, ParagraphShapeGivesEachLineItsLengthAndIndentation) {
  // Line 1: indented 5pt, 30pt long; later lines as the last entry: 50pt, not indented.
  const Pointer shape = alloc_node(5);
  set_info(shape, 2);
  set_word_int(shape + 1, 5 * PT);
  set_word_int(shape + 2, 30 * PT);
  set_word_int(shape + 3, 0);
  set_word_int(shape + 4, 50 * PT);
  set_entry_value(EQ_PARAGRAPH_SHAPE, shape);
  set_glue_param(GPAR_RIGHT_MARGIN, 0, 30 * PT, ORDER_NORMAL);
  set_paragraph("xx xx xx");
  EXPECT_EQ(lines(), "box 30 >5 +333/1000 [xxR]\nglue 4\nbox 50 [xx xxFR]\n");
  set_entry_value(EQ_PARAGRAPH_SHAPE, NULL_POINTER);
  release_node(shape, 5);
}

TEST_F(LineBreakTest, DiscretionaryBreaksTakeTheirPenaltyAndTheBrokenPenalty) {
  set_dimen_par(DPAR_LINE_WIDTH, 30 * PT);
  set_glue_param(GPAR_RIGHT_MARGIN, 0, 30 * PT, ORDER_NORMAL);
  set_int_par(IPAR_HYPHEN_BREAK_PENALTY, 50);
  set_int_par(IPAR_EXPLICIT_HYPHEN_PENALTY, 70);
  set_int_par(IPAR_AFTER_HYPHEN_PAGE_PENALTY, 100);
  set_int_par(IPAR_TRACE_PARAGRAPHS, 1);
  // With a hyphen before the break: the hyphen penalty, squared into the demerits.
  set_paragraph("xx/xx");
  EXPECT_EQ(terminal(),
            "@first pass"
            "\n\\f1 xx-"
            "\n@\\optionalbreak via @@0 b=0 p=50 d=2600"
            "\n@@1: line 1.2- t=2600 -> @@0"
            "\nxx "
            "\n@\\endparagraph via @@1 b=0 p=-10000 d=2700"
            "\n@@2: line 2.2- t=2700 -> @@1"
            "\n\n");
  EXPECT_EQ(lines(), "box 30 +167/1000 [xx-R]\npenalty 100\nglue 4\nbox 30 +10000/1000 [xxFR]\n");
  // Nothing before the break: the explicit-hyphen penalty; the broken penalty all the same.
  set_int_par(IPAR_TRACE_PARAGRAPHS, 0);
  set_paragraph("xx|xx");
  EXPECT_EQ(lines(), "box 30 +333/1000 [xxR]\npenalty 100\nglue 4\nbox 30 +10000/1000 [xxFR]\n");
}

TEST_F(LineBreakTest, HugeParametersSaturateInsteadOfWrapping) {
  set_glue_param(GPAR_RIGHT_MARGIN, 0, 30 * PT, ORDER_NORMAL);
  // Every set with a very loose line pays the mismatch demerits after the decent start; in 32
  // bits the sum would wrap negative and the loosest set would win.
  set_int_par(IPAR_INCOMPATIBLE_LINES_DEMERITS, INT32_MAX);
  set_int_par(IPAR_BETWEEN_LINES_PENALTY, INT32_MAX);
  set_int_par(IPAR_AFTER_FIRST_LINE_PENALTY, INT32_MAX);
  set_paragraph("xx xx xx xx", INT32_MAX);
  EXPECT_EQ(lines(), "box 50 [xx xxR]\npenalty 2147483647\nglue 4\nbox 50 [xx xxFR]\n");
}

TEST_F(LineBreakTest, TheHyphenatingPassStartsFromTheParagraphsLanguage) {
  // Language 5, minimums 2 and 3, packed as the paragraph records them.
  const int32_t packed = (2 * 64 + 3) * 65536 + 5;
  struct Case {
    int32_t first_tolerance;
    int32_t language;
  } cases[] = {{100, 0}, {-1, 5}};
  for (const Case& c : cases) {
    hyphenation.current_language = 0;
    set_int_par(IPAR_FIRST_PASS_TOLERANCE, c.first_tolerance);
    start("xx xx xx xx");
    mode_nest.current.paragraph_lines = packed;
    break_paragraph(0);
    EXPECT_EQ(hyphenation.current_language, c.language) << c.first_tolerance;
    lines();
  }
}

TEST_F(LineBreakTest, InfiniteShrinkIsReportedOnceAndMadeFinite) {
  glue_spec_release(word_glue);
  word_glue = spec(10 * PT, 5 * PT, ORDER_NORMAL, PT);
  set_shrink_order(word_glue, ORDER_FIL);
  interaction_mode = INTERACT_NONSTOP;
  set_paragraph("xx xx xx xx");
  const std::string shown = terminal();
  EXPECT_EQ(shown.find("! Infinite shrink in a paragraph."), 0u) << shown;
  EXPECT_EQ(shown.find("Infinite shrink", 5), std::string::npos) << shown;
  EXPECT_EQ(lines(), "box 50 [xx xxR]\nglue 4\nbox 50 [xx xxFR]\n");
  EXPECT_EQ(run_history, HISTORY_ERROR);
}

}  // namespace
}  // namespace zav
