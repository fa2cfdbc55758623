#include "fontengine/mtr_output.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fontengine/edges.h"
#include "fontengine/gf_output.h"
#include "fontengine/internals.h"
#include "fontengine/test_support.h"
#include "fontengine/transcript.h"

namespace vl {
namespace {

namespace mtr = runtime::mtr;

struct Dump {
  std::string out;
  int status;
};

Dump run(const std::string& command) {
  std::FILE* p = popen((command + " 2>&1").c_str(), "r");
  Dump d;
  char buf[4096];
  size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, p)) > 0) d.out.append(buf, got);
  const int raw = pclose(p);
  d.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return d;
}

Fixed16 pt(double v) { return static_cast<Fixed16>(v * 65536 + (v < 0 ? -0.5 : 0.5)); }

class MtrOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::start_engine();
    char pattern[] = "/tmp/mtr_output_test_XXXXXX";
    dir_ = mkdtemp(pattern);
    old_dir_ = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    transcript.job_name = make_string("font");
    internals.internal_value[INT_WRITE_METRICS] = FIXED_ONE;
    internals.internal_value[INT_DESIGN_SIZE] = pt(10);
  }
  void TearDown() override {
    ASSERT_EQ(chdir(old_dir_), 0);
    std::free(old_dir_);
    std::system(("rm -rf " + dir_).c_str());
  }

  static void ship(int c, double wd, double ht = 0, double dp = 0, double ic = 0) {
    internals.internal_value[INT_CHAR_WIDTH] = pt(wd);
    internals.internal_value[INT_CHAR_HEIGHT] = pt(ht);
    internals.internal_value[INT_CHAR_DEPTH] = pt(dp);
    internals.internal_value[INT_CHAR_ITALIC] = pt(ic);
    record_char_metrics(c);
  }
  static void check_sum(uint32_t v) {
    for (int j = 0; j < 4; ++j) set_header_byte(j + 1, static_cast<int32_t>((v >> (24 - 8 * j)) & 255));
  }

  // Finishes the run and returns the terminal text; the file is then decompiled.
  static std::string finish() {
    testing::terminal_text();
    finish_metrics();
    return testing::terminal_text();
  }
  static Dump decompiled() { return run(std::string(MTRTOOL) + " decompile font.mtr"); }

  std::string dir_;
  char* old_dir_ = nullptr;
};

TEST_F(MtrOutputTest, FontWithLigaturesKernsAndBoundaryDecompilesToItsSource) {
  check_sum(0x12345678);
  ship('A', 7.5, 6.8);
  ship('V', 7.5, 6.8, 0, 0.625);
  ship('f', 3, 7, 0, 0.75);
  ship('i', 2.5, 6.5);
  ship('F', 6, 7);
  ship('p', 3.5, 4.3, 1.9);
  ship('P', 4.5, 7.5, 2.5);
  set_char_tag('p', mtr::TAG_CHAIN, 'P');
  internals.internal_value[INT_BOUNDARY_CHAR] = pt('i');
  // A: V kern -0.625pt, then the right boundary kerns -0.25pt; f: f makes F, and i makes F
  // between the two, passing over one; V and the left boundary: A kerns -0.625pt.
  lig_table_begin();
  lig_label('A');
  lig_kern_step('V', pt(-0.625));
  lig_kern_step('i', pt(-0.25));
  lig_table_end();
  lig_table_begin();
  lig_label('f');
  lig_ligature_step('f', mtr::ligature_op(false, false, 0), 'F');
  lig_ligature_step('i', mtr::ligature_op(true, true, 1), 'F');
  lig_table_end();
  lig_table_begin();
  lig_label('V');
  lig_label(BOUNDARY_CODE);
  lig_kern_step('A', pt(-0.625));
  lig_table_end();
  set_font_param(1, pt(0.25));
  set_font_param(2, pt(3.333333));
  set_font_param(6, pt(10));
  const std::string terminal = finish();
  EXPECT_NE(terminal.find("Font metrics written on font.mtr."), std::string::npos) << terminal;
  const Dump d = decompiled();
  ASSERT_EQ(d.status, 0) << d.out;
  EXPECT_EQ(d.out,
            "checksum 0x12345678\n"
            "designsize 10\n"
            "widths 0 0.25 0.3 0.35 0.45 0.6 0.75\n"
            "heights 0 0.43 0.65 0.68 0.7 0.75\n"
            "depths 0 0.19 0.25\n"
            "param slant 0.25\n"
            "param space 0.333333\n"
            "param stretch 0\n"
            "param shrink 0\n"
            "param xheight 0\n"
            "param quad 1\n"
            "char 'A' width #6 height #3 lig 1\n"
            "char 'F' width #5 height #4\n"
            "char 'P' width #4 height #5 depth #2\n"
            "char 'V' width #6 height #3 italic 0.0625 lig 5\n"
            "char 'f' width #2 height #4 italic 0.075 lig 3\n"
            "char 'i' width #1 height #2\n"
            "char 'p' width #3 height #1 depth #1 chain 'P'\n"
            "step 255 'i' goto 0\n"
            "step 0 'V' kern -0.0625\n"
            "step 128 'i' kern -0.025\n"
            "step 0 'f' lig 0 'F'\n"
            "step 128 'i' lig 7 'F'\n"
            "step 128 'A' kern -0.0625\n"
            "step 255 0 goto 5\n");
}

// The lines of the decompiled text that start with `word`.
std::vector<std::string> lines_of(const std::string& text, const std::string& word) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end - at);
    if (line.rfind(word, 0) == 0) out.push_back(line);
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return out;
}

TEST(MergeValuesTest, TablesKeepTheirLimitWithTheLeastPerturbation) {
  struct Case {
    const char* what;
    int32_t n, m, step;  // n values k * step (k = 1 .. n), merged into at most m groups
  };
  const std::vector<Case> cases = {
      {"fits already", 10, 15, 1000}, {"20 heights into 15", 20, 15, 1000}, {"300 widths into 255", 300, 255, 37},
      {"64 italics into 63", 64, 63, 5000}, {"many close values", 200, 15, 1},
  };
  for (const Case& c : cases) {
    std::vector<Fixed16> v, merged(static_cast<size_t>(c.n));
    for (int32_t k = 1; k <= c.n; ++k) v.push_back(k * c.step);
    std::vector<int32_t> group(static_cast<size_t>(c.n));
    int32_t perturbation = -1;
    const int32_t groups = merge_values(v.data(), c.n, c.m, group.data(), merged.data(), &perturbation);
    EXPECT_EQ(groups, std::min(c.n, c.m)) << c.what;
    int32_t worst = 0;
    for (int32_t k = 0; k < c.n; ++k) {
      ASSERT_GE(group[k], 1) << c.what;
      ASSERT_LE(group[k], groups) << c.what;
      if (k > 0) {
        EXPECT_GE(group[k], group[k - 1]) << c.what << ": groups out of order";
      }
      const int32_t moved = std::abs(merged[group[k] - 1] - v[k]);
      worst = std::max(worst, moved);
    }
    EXPECT_EQ(perturbation, worst) << c.what;
    // Evenly spaced values: when they must merge, some group holds two and moves by half a
    // step at least; none needs to span more than n / m values (rounded up).
    const int32_t per_group = (c.n + c.m - 1) / c.m;
    EXPECT_LE(worst, per_group * c.step) << c.what;
    if (c.n <= c.m) {
      EXPECT_EQ(worst, 0) << c.what;
    } else {
      EXPECT_GE(worst, c.step / 2) << c.what;
    }
  }
}

TEST_F(MtrOutputTest, MoreHeightsThanTheTableHoldsAreMerged) {
  check_sum(1);
  // Twenty characters of heights 1, 2, ... 20 points: sixteen table entries at most.
  for (int k = 1; k <= 20; ++k) ship('a' + k - 1, 5, k);
  const std::string terminal = finish();
  EXPECT_NE(terminal.find("(some glyph_height values had to be adjusted by as much as 0.5pt)"), std::string::npos)
      << terminal;
  const Dump d = decompiled();
  ASSERT_EQ(d.status, 0) << d.out;
  // Each height, in design-size units, stays within 0.05 of its source value, and fifteen
  // distinct ones are left besides the table's zero.
  const std::vector<std::string> chars = lines_of(d.out, "char ");
  ASSERT_EQ(chars.size(), 20u) << d.out;
  std::vector<double> distinct;
  for (int k = 1; k <= 20; ++k) {
    const std::string& line = chars[static_cast<size_t>(k - 1)];
    const double h = std::stod(line.substr(line.find("height ") + 7));
    EXPECT_LE(std::abs(h - k / 10.0), 0.0500001) << line;
    if (std::find(distinct.begin(), distinct.end(), h) == distinct.end()) distinct.push_back(h);
  }
  EXPECT_EQ(distinct.size(), 15u);
}

TEST_F(MtrOutputTest, DesignSizeIsCorrected) {
  struct Case {
    double design;
    const char* note;  // "" when none
    const char* written;
  };
  const std::vector<Case> cases = {
      {0, "", "designsize 128"},
      {3000, "(illegal design size has been changed to 128pt)", "designsize 128"},
      {0.5, "(illegal design size has been changed to 128pt)", "designsize 128"},
      {12, "", "designsize 12"},
  };
  for (const Case& c : cases) {
    testing::start_engine();
    transcript.job_name = make_string("font");
    internals.internal_value[INT_WRITE_METRICS] = FIXED_ONE;
    internals.internal_value[INT_DESIGN_SIZE] = pt(c.design);
    check_sum(0);
    ship('x', 6);
    const std::string terminal = finish();
    EXPECT_EQ(terminal.find("illegal design size") != std::string::npos, *c.note != 0) << c.design << terminal;
    if (*c.note) {
      EXPECT_NE(terminal.find(c.note), std::string::npos) << terminal;
    }
    // The corrected size is kept for the raster file too.
    EXPECT_EQ(internal(INT_DESIGN_SIZE), pt(c.design == 12 ? 12 : 128)) << c.design;
    const Dump d = decompiled();
    ASSERT_EQ(d.status, 0) << d.out;
    EXPECT_EQ(lines_of(d.out, "designsize"), std::vector<std::string>{c.written}) << c.design;
  }
}

TEST_F(MtrOutputTest, DimensionsBeyondTheDesignSizeRangeAreDecreased) {
  check_sum(0);
  ship('a', 150);  // below 16 design sizes: written exactly
  ship('b', 170);  // beyond: the largest fix word
  ship('c', 2100);  // 2048pt or more: an error when shipped, then reduced
  const std::string terminal = finish();
  EXPECT_NE(terminal.find("(2 font metric dimensions had to be decreased)"), std::string::npos) << terminal;
  const Dump d = decompiled();
  ASSERT_EQ(d.status, 0) << d.out;
  EXPECT_EQ(lines_of(d.out, "widths"), std::vector<std::string>{"widths 0 15 15.999999 15.999999"}) << d.out;
}

TEST_F(MtrOutputTest, EnormousDimensionIsAnError) {
  testing::terminal_text();
  ship('a', 3000);
  const std::string terminal = testing::terminal_text();
  EXPECT_NE(terminal.find("! Enormous glyph_width has been reduced."), std::string::npos) << terminal;
  EXPECT_EQ(mtr_output.metric_width['a'], 2048 * FIXED_ONE - 1);
}

TEST_F(MtrOutputTest, CheckSumIsMadeFromTheWidths) {
  ship('a', 5);
  ship('c', 2.5);
  finish();
  const Dump d = decompiled();
  ASSERT_EQ(d.status, 0) << d.out;
  // The rule: start from the code range, fold in each shipped code's scaled width.
  const int64_t wa = int64_t{1} << 19, wc = int64_t{1} << 18;  // 0.5 and 0.25 as fix words
  int64_t b1 = 'a', b2 = 'c', b3 = 'a', b4 = 'c';
  for (const auto& [k, w] : {std::pair<int64_t, int64_t>{'a', wa}, {'c', wc}}) {
    const int64_t x = w + (k + 4) * (int64_t{1} << 22);
    b1 = (2 * b1 + x) % 255;
    b2 = (2 * b2 + x) % 253;
    b3 = (2 * b3 + x) % 251;
    b4 = (2 * b4 + x) % 247;
  }
  char expected[32];
  std::snprintf(expected, sizeof expected, "checksum 0x%02X%02X%02X%02X", int(b1), int(b2), int(b3), int(b4));
  EXPECT_EQ(lines_of(d.out, "checksum"), std::vector<std::string>{expected});
}

TEST_F(MtrOutputTest, HeaderBytesSetInPartGiveAWarning) {
  check_sum(0);
  set_header_byte(6, 1);
  ship('a', 5);
  const std::string terminal = finish();
  EXPECT_NE(terminal.find("(header bytes 5 to 8 were set only in part; the rest are 0)"), std::string::npos)
      << terminal;
  // The typesetter's reader refuses a design size below 1pt, as this one is (1/16pt).
  EXPECT_NE(decompiled().out.find("designsize 0.0625"), std::string::npos);
}

TEST_F(MtrOutputTest, LabelsBeyondStep255AreRedirected) {
  struct Case {
    const char* what;
    int32_t filler;     // kern steps before the second label
    int32_t boundary;   // boundary character, -1: none
    std::vector<std::string> head;  // the first decompiled steps
    const char* second_lig;         // what 'b' points at
  };
  const std::vector<Case> cases = {
      // One step at the head leads to the label at 300; a's label moves up by one.
      {"label at 300, no boundary", 300, -1, {"step 254 0 goto 301", "step 0 'a' kern 0.1"}, "lig 0"},
      // The head step that names the boundary character also leads to the label at 255.
      {"label at 255 with a boundary character", 255, 'a', {"step 255 'a' goto 256", "step 0 'a' kern 0.1"},
       "lig 0"},
      {"label at 254 with a boundary character fits", 254, 'a', {"step 255 'a' goto 0", "step 0 'a' kern 0.1"},
       "lig 255"},
  };
  for (const Case& c : cases) {
    testing::start_engine();
    transcript.job_name = make_string("font");
    internals.internal_value[INT_WRITE_METRICS] = FIXED_ONE;
    internals.internal_value[INT_DESIGN_SIZE] = pt(10);
    internals.internal_value[INT_BOUNDARY_CHAR] = c.boundary < 0 ? -FIXED_ONE : c.boundary * FIXED_ONE;
    check_sum(0);
    ship('a', 5);
    ship('b', 5);
    lig_table_begin();
    lig_label('a');
    for (int32_t k = 0; k < c.filler; ++k) lig_kern_step('a', pt(1));
    lig_label('b');
    lig_kern_step('b', pt(2));
    lig_table_end();
    finish();
    const Dump d = decompiled();
    ASSERT_EQ(d.status, 0) << c.what << d.out;
    const std::vector<std::string> steps = lines_of(d.out, "step ");
    ASSERT_GE(steps.size(), 2u) << c.what;
    EXPECT_EQ(std::vector<std::string>(steps.begin(), steps.begin() + 2), c.head) << c.what;
    const std::vector<std::string> b = lines_of(d.out, "char 'b'");
    ASSERT_EQ(b.size(), 1u) << c.what;
    EXPECT_NE(b[0].find(c.second_lig), std::string::npos) << c.what << ": " << b[0];
    EXPECT_EQ(steps.back(), "step 128 'b' kern 0.2") << c.what;
  }
}

TEST_F(MtrOutputTest, LocalLabelsAndSkips) {
  check_sum(0);
  ship('a', 5);
  ship('b', 5);
  ship('c', 5);
  // a: with b kern; skip to the local label of 1 (past c's own step) ...
  lig_table_begin();
  lig_label('a');
  EXPECT_FALSE(lig_skip_to(1));  // no step yet: not a skip
  lig_kern_step('b', pt(1));
  EXPECT_TRUE(lig_skip_to(1));
  lig_table_begin();
  lig_label('c');
  lig_kern_step('c', pt(2));
  lig_table_end();
  lig_table_begin();
  lig_local_label(1);
  lig_kern_step('a', pt(3));
  lig_table_end();
  // ... and a skip whose label never comes is turned into a stop, with a note.
  lig_table_begin();
  lig_label('b');
  lig_kern_step('a', pt(4));
  lig_skip_to(2);
  const std::string terminal = finish();
  EXPECT_NE(terminal.find("(local label code 2:: was missing)"), std::string::npos) << terminal;
  const Dump d = decompiled();
  ASSERT_EQ(d.status, 0) << d.out;
  EXPECT_EQ(lines_of(d.out, "step "), (std::vector<std::string>{"step 1 'b' kern 0.1", "step 128 'c' kern 0.2",
                                                               "step 128 'a' kern 0.3", "step 128 'a' kern 0.4"}));
}

TEST_F(MtrOutputTest, WhatTheReaderWouldRefuseIsCancelled) {
  check_sum(0);
  ship('a', 5);
  ship('b', 5);
  ship('d', 5);
  ship('e', 5);
  ship('f', 5);
  testing::terminal_text();
  lig_table_begin();
  lig_label('f');
  lig_kern_step('z', pt(1));           // z never shipped: the step goes, and f's label with it
  lig_table_end();
  lig_table_begin();
  lig_label('a');
  lig_kern_step('b', pt(1));
  lig_ligature_step('b', 0, 'y');      // y never shipped: the step goes, a keeps the first
  lig_table_end();
  lig_table_begin();
  lig_label('b');
  lig_illegal_step();                  // a program that stops at once: b's label goes
  lig_table_end();
  set_char_tag('e', mtr::TAG_CHAIN, 'q');  // chain to a character never shipped
  add_extensible('a', 0, 0, 0, 'b');   // a already has its program: an error
  add_extensible('d', 'w', 0, 0, 'a');  // w was not shipped: the recipe goes
  add_extensible('e', 'a', 'b', 'd', 'f');  // e already has its chain
  const std::string errors = testing::terminal_text();
  const std::string terminal = errors + finish();
  for (const char* note : {"! Character a is already in a ligtable.", "! Character e is already in a charlist.",
                           "(ligtable step 0 cancelled: it names a character that was not shipped)",
                           "(ligtable step 2 cancelled: it names a character that was not shipped)",
                           "(ligtable label of f cancelled: its program does not start with a step)",
                           "(ligtable label of b cancelled: its program does not start with a step)",
                           "(charlist step from e cancelled: it leaves the font or loops)",
                           "(extensible recipe of d cancelled: a piece was not shipped)"})
    EXPECT_NE(terminal.find(note), std::string::npos) << note << "\n" << terminal;
  const Dump d = decompiled();
  ASSERT_EQ(d.status, 0) << d.out;
  EXPECT_EQ(lines_of(d.out, "char "),
            (std::vector<std::string>{"char 'a' width 0.5 lig 1", "char 'b' width 0.5", "char 'd' width 0.5",
                                      "char 'e' width 0.5", "char 'f' width 0.5"}));
  // The recipes that no character could take stay (their pieces were shipped); d's goes.
  EXPECT_EQ(lines_of(d.out, "ext "), (std::vector<std::string>{"ext 0 0 0 'b'", "ext 'a' 'b' 'd' 'f'"}));
}

TEST_F(MtrOutputTest, ChainCycleIsCancelled) {
  check_sum(0);
  ship('a', 5);
  ship('b', 6);
  set_char_tag('a', mtr::TAG_CHAIN, 'b');
  set_char_tag('b', mtr::TAG_CHAIN, 'a');
  const std::string terminal = finish();
  EXPECT_NE(terminal.find("(charlist step from a cancelled"), std::string::npos) << terminal;
  const Dump d = decompiled();
  ASSERT_EQ(d.status, 0) << d.out;
  EXPECT_EQ(lines_of(d.out, "char "),
            (std::vector<std::string>{"char 'a' width 0.5", "char 'b' width 0.6 chain 'a'"}));
  // A chain that ends is kept.
  EXPECT_EQ(mtr_output.char_tag_kind['b'], mtr::TAG_CHAIN);
}

TEST_F(MtrOutputTest, TheRasterFileGetsTheCorrectedDesignSizeAndTheCheckSum) {
  internals.internal_value[INT_DESIGN_SIZE] = 0;  // becomes 128pt, and nothing divides by 0
  check_sum(0xCAFE0001);
  internals.internal_value[INT_CHAR_WIDTH] = pt(64);
  record_char_metrics('A');
  const Pointer blank = new_picture();
  ship_character(blank, 'A');
  release_picture(blank);
  finish();
  const Dump gf = run(std::string(GFDUMP) + " font.gf");
  ASSERT_EQ(gf.status, 0) << gf.out;
  EXPECT_NE(gf.out.find("design size 128.00000, check sum CAFE0001"), std::string::npos) << gf.out;
  // 64pt of 128pt is half the design size: the fix word 2^19.
  EXPECT_NE(gf.out.find("locator 65: dx 0, width 524288"), std::string::npos) << gf.out;
  const Dump d = decompiled();
  EXPECT_NE(d.out.find("designsize 128"), std::string::npos) << d.out;
}

TEST_F(MtrOutputTest, FinishingRunsOnce) {
  check_sum(0);
  ship('a', 5);
  finish();
  const std::string first = decompiled().out;
  ship('b', 5);
  EXPECT_EQ(finish(), "");
  EXPECT_EQ(decompiled().out, first);
}

TEST_F(MtrOutputTest, NothingIsWrittenWithoutTheRequest) {
  internals.internal_value[INT_WRITE_METRICS] = 0;
  ship('a', 5);
  finish();
  EXPECT_NE(access("font.mtr", F_OK), 0);
}

TEST_F(MtrOutputTest, FullDiskEndsTheRunWithStatusOne) {
  ASSERT_EQ(symlink("/dev/full", "font.mtr"), 0);
  check_sum(0);
  ship('a', 5);
  EXPECT_EXIT(finish_metrics(), ::testing::ExitedWithCode(1), "");
}

}  // namespace
}  // namespace vl
