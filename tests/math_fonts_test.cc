// The drawn math fonts zsym10 (family 2) and zext10 (family 3), as the typesetter's font store
// loads them from the build: the parameter counts that formulas require, the radical sign
// and the default rule that must meet, and every fence of the documented table growing from
// its small size in zsym10 through zext10's chain to a recipe whose pieces are all present.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "runtime/mtr_format.h"
#include "typesetter/equivalents.h"
#include "typesetter/font_metrics.h"
#include "typesetter/test_support.h"

namespace {

namespace mtr = runtime::mtr;

constexpr int32_t PT = 65536;

class MathFontsTest : public zav::TypesetterTest {
 protected:
  void SetUp() override {
    ::setenv("MTRFONTS", ZAV_TEST_FONTS_DIR, 1);
    zav::TypesetterTest::SetUp();
    zav::interaction_mode = zav::INTERACT_NONSTOP;
    sym_ = load("zsym10", 'S');
    ext_ = load("zext10", 'E');
  }
  void TearDown() override {
    zav::TypesetterTest::TearDown();
    ::unsetenv("MTRFONTS");
  }
  int load(const char* name, int cs) {
    return zav::find_or_load_font(zav::EQ_ONE_CHAR_NAMES + cs, zav::make_string(name), zav::msg::EMPTY_STRING,
                                  zav::SIZE_DESIGN);
  }
  static int32_t total(int f, int c) {
    const zav::FontWord ci = zav::glyph_info(f, c);
    return zav::glyph_height(f, ci) + zav::glyph_depth(f, ci);
  }
  // Follows the chain from c in font f; returns the last character, or -1 after a failure.
  // Every link must exist and be taller than the one before it, and the chain must end.
  int walk_chain(int f, int c, int32_t above, int* links) {
    std::set<int> seen;
    *links = 0;
    for (;;) {
      if (!zav::char_exists(f, c)) {
        ADD_FAILURE() << "character " << c << " of the chain is missing";
        return -1;
      }
      if (!seen.insert(c).second) {
        ADD_FAILURE() << "the chain comes back to " << c;
        return -1;
      }
      const zav::FontWord ci = zav::glyph_info(f, c);
      if (zav::glyph_tag(ci) == mtr::TAG_EXTENSIBLE) return c;
      EXPECT_GT(total(f, c), above) << "character " << c << " is no taller than the one before";
      above = total(f, c);
      if (zav::glyph_tag(ci) != mtr::TAG_CHAIN) return c;
      c = zav::glyph_successor(ci);
      ++*links;
    }
  }
  int sym_ = 0, ext_ = 0;
};

TEST_F(MathFontsTest, BothLoadWithTheParametersFormulasNeed) {
  ASSERT_GT(sym_, 0) << terminal();
  ASSERT_GT(ext_, 0) << terminal();
  EXPECT_EQ(terminal(), "");
  EXPECT_EQ(zav::font_record(sym_).param_count, 22);
  EXPECT_EQ(zav::font_record(ext_).param_count, 13);
  EXPECT_EQ(zav::font_record(sym_).design_size, 10 * PT);
  EXPECT_EQ(zav::font_param(sym_, mtr::PARAM_QUAD), 10 * PT);
  EXPECT_EQ(zav::font_param(sym_, 22), 5 * PT / 2);  // the axis, the middle of every fence
  // The fraction fence sizes are zext10's third and first sizes (up to the rounding of the
  // metric file's values), and never above them: a fence is chosen when it is at least as
  // tall as the size asked for.
  EXPECT_NEAR(zav::font_param(sym_, 20), total(ext_, 2), 4);
  EXPECT_NEAR(zav::font_param(sym_, 21), total(ext_, 0), 4);
  EXPECT_LE(zav::font_param(sym_, 20), total(ext_, 2));
  EXPECT_LE(zav::font_param(sym_, 21), total(ext_, 0));
  // Each fence of zsym10 is centred on the axis.
  for (int c : {int{'('}, int{')'}, int{'['}, int{']'}, int{'{'}, int{'}'}, int{'|'}, 130, 128, 129}) {
    const zav::FontWord ci = zav::glyph_info(sym_, c);
    ASSERT_TRUE(zav::glyph_exists(ci)) << c;
    EXPECT_NEAR(zav::glyph_height(sym_, ci) - zav::glyph_depth(sym_, ci), 2 * zav::font_param(sym_, 22), 2) << c;
  }
}

// The bar over a radicand is as thick as the sign's height, and both are the default rule:
// the sign's top stroke ends where the bar begins, at the same weight.
TEST_F(MathFontsTest, RadicalSignsAreAsHighAsTheDefaultRule) {
  const int32_t rule = zav::font_param(ext_, 8);
  EXPECT_NEAR(rule, 2 * PT / 5, 2);
  EXPECT_EQ(zav::glyph_height(sym_, zav::glyph_info(sym_, 131)), rule);
  for (int c = 80; c <= 84; ++c) EXPECT_EQ(zav::glyph_height(ext_, zav::glyph_info(ext_, c)), rule) << c;
}

// The delimiter codes of docs/math_fonts.md: small character in zsym10, large in zext10.
struct Fence {
  int small, large;
  bool pieces;  // the chain ends in a recipe
};
constexpr Fence FENCES[] = {{'(', 0, true},  {')', 8, true},   {'[', 16, true}, {']', 24, true},
                            {'{', 32, true}, {'}', 40, true},  {'|', 48, true}, {130, 56, true},
                            {128, 64, false}, {129, 72, false}, {131, 80, true}};

TEST_F(MathFontsTest, EveryFenceGrowsThroughItsChainToItsPieces) {
  for (const Fence& fence : FENCES) {
    SCOPED_TRACE("fence " + std::to_string(fence.small));
    ASSERT_TRUE(zav::char_exists(sym_, fence.small));
    EXPECT_EQ(zav::glyph_tag(zav::glyph_info(sym_, fence.small)), mtr::TAG_NONE);
    int links = 0;
    const int last = walk_chain(ext_, fence.large, total(sym_, fence.small), &links);
    ASSERT_GE(last, 0);
    const zav::FontWord ci = zav::glyph_info(ext_, last);
    if (!fence.pieces) {
      EXPECT_EQ(links, 5);  // six sizes
      EXPECT_EQ(zav::glyph_tag(ci), mtr::TAG_NONE);
      continue;
    }
    EXPECT_EQ(links, 4);  // four sizes, then the recipe
    ASSERT_EQ(zav::glyph_tag(ci), mtr::TAG_EXTENSIBLE);
    const zav::FontWord recipe = zav::ext_recipe_of(ext_, ci);
    ASSERT_NE(recipe.byte(3), 0) << "a recipe needs its repeated piece";
    EXPECT_GT(total(ext_, recipe.byte(3)), 0);
    for (int k = 0; k < 4; ++k)
      if (recipe.byte(k) != 0) EXPECT_TRUE(zav::char_exists(ext_, recipe.byte(k))) << "piece " << k;
    // Stacked pieces share one width, so that they line up.
    for (int k = 0; k < 3; ++k)
      if (recipe.byte(k) != 0)
        EXPECT_EQ(zav::glyph_width(ext_, zav::glyph_info(ext_, recipe.byte(k))),
                  zav::glyph_width(ext_, zav::glyph_info(ext_, recipe.byte(3))));
  }
}

TEST_F(MathFontsTest, BigOperatorsHaveADisplaySize) {
  for (int c : {88, 90, 92}) {
    int links = 0;
    EXPECT_EQ(walk_chain(ext_, c, 0, &links), c + 1);
    EXPECT_EQ(links, 1);
  }
  EXPECT_GT(zav::glyph_italic(ext_, zav::glyph_info(ext_, 92)), 0);  // the integral leans right
}

}  // namespace
