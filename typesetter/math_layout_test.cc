// The arithmetic of formula layout: derived styles and sizes, values in math units, and the
// size a fence is asked for, which must stay a legal dimension for any user factor.
#include "typesetter/math_layout.h"

#include <cstdint>

#include <gtest/gtest.h>

#include "typesetter/arithmetic.h"

namespace zav {
namespace {

constexpr Fixed16 PT = FIXED_ONE;

TEST(MathStyles, DerivedStylesAndSizesOfEveryStyle) {
  struct Row {
    int style, sup, sub, num, den, cramped, size;
  };
  // display, display', text, text', script, script', scriptscript, scriptscript'
  const Row rows[] = {
      {0, 4, 5, 2, 3, 1, MATH_TEXT_SIZE},        {1, 5, 5, 3, 3, 1, MATH_TEXT_SIZE},
      {2, 4, 5, 4, 5, 3, MATH_TEXT_SIZE},        {3, 5, 5, 5, 5, 3, MATH_TEXT_SIZE},
      {4, 6, 7, 6, 7, 5, MATH_SCRIPT_SIZE},      {5, 7, 7, 7, 7, 5, MATH_SCRIPT_SIZE},
      {6, 6, 7, 6, 7, 7, MATH_SCRIPTSCRIPT_SIZE}, {7, 7, 7, 7, 7, 7, MATH_SCRIPTSCRIPT_SIZE},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.style);
    EXPECT_EQ(style_superscript(r.style), r.sup);
    EXPECT_EQ(style_subscript(r.style), r.sub);
    EXPECT_EQ(style_numerator(r.style), r.num);
    EXPECT_EQ(style_denominator(r.style), r.den);
    EXPECT_EQ(style_cramped(r.style), r.cramped);
    EXPECT_EQ(style_size(r.style), r.size);
  }
}

TEST(MathUnits, WholeAndFractionalPartsOfTheUnitIncludingNegativeUnits) {
  struct Row {
    Fixed16 v, mu, points;
  };
  const Row rows[] = {
      {18 * PT, PT, 18 * PT},                 // one point per unit
      {4 * PT, 36408, 145632},                // 4mu of a 10pt quad: 4 x 36408sp
      {PT / 2, 3 * PT / 2, 3 * PT / 4},       // half a unit of 1.5pt
      {2 * PT, -PT / 2, -PT},                 // a negative unit: n = -1, f = 32768
      {-3 * PT, PT / 4, -3 * PT / 4},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.v);
    EXPECT_EQ(math_units_to_points(r.v, r.mu), r.points);
  }
}

TEST(FenceSize, LargerOfTheFactorShareAndTheShortfallRuleHeldToTheLargestDimension) {
  struct Row {
    Fixed16 d;
    int32_t factor;
    Fixed16 shortfall;
    Fixed16 size;
  };
  const Row rows[] = {
      {10 * PT, 901, PT, 19 * PT},  // 2d - 1pt beats 901/1000 of 2d
      {10 * PT, 1200, 0, 1310 * 1200},  // (d div 500) x 1200 beats 2d
      {10 * PT, 0, 0, 20 * PT},
      // Factors and heights a document can give: the product leaves 32 bits.
      {DIMEN_LIMIT, 2147483647, 0, DIMEN_LIMIT},
      {100 * PT, 2147483647, 0, DIMEN_LIMIT},
      {DIMEN_LIMIT, 0, -DIMEN_LIMIT, DIMEN_LIMIT},
      {-DIMEN_LIMIT, 0, DIMEN_LIMIT, 0},  // 2d - shortfall far below: the factor's 0 wins
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.factor);
    EXPECT_EQ(fence_size(r.d, r.factor, r.shortfall), r.size);
  }
}

}  // namespace
}  // namespace zav
