/*
 * Checks the fixed-point kernel against reference formulas worked out in 128-bit integers, wide
 * enough to hold every product, shifted dividend and scaled digit string used here exactly. The
 * product and quotient references round first and clamp afterwards, so each comparison covers both
 * the value and the overflow flag. That flag is global and the kernel only ever sets it, so it has
 * to be cleared before each call whose effect on it is examined. Operands come from seeded
 * generators, which makes a failure repeatable, and hand-picked cases pin the boundaries.
 */
#include "fontengine/arithmetic.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace vl {
namespace {

using Int128 = __int128;

Int128 abs128(Int128 v) { return v < 0 ? -v : v; }

// The integer nearest to num / den, exact halves away from zero (den != 0).
Int128 nearest_away(Int128 num, Int128 den) {
  // Works on magnitudes, so the truncating division is a floor of |num|/|den| + 1/2 and halves go
  // up before the sign is put back. For 3 * 2^27 over 2^28 this is (3 * 2^28 + 2^28) / 2^29 = 2.
  const Int128 m = (2 * abs128(num) + abs128(den)) / (2 * abs128(den));
  return ((num < 0) != (den < 0)) ? -m : m;
}

// What one kernel call must produce: its result, and whether it leaves the overflow flag set.
struct Expected {
  std::int32_t value;
  bool overflow;
};

// Reference for the products and quotients: the exactly rounded ratio, clamped.
Expected clamped(Int128 exact) {
  if (exact > FIXED_MAX) return {FIXED_MAX, true};
  // The limits are symmetric, so an exact -2^31 counts as overflow although it would fit in 32
  // bits.
  if (exact < -FIXED_MAX) return {-FIXED_MAX, true};
  return {static_cast<std::int32_t>(exact), false};
}

// Operands spread over all magnitudes, with the extreme values mixed in.
std::vector<std::int32_t> sample_operands(std::uint64_t seed, int count) {
  // These fifteen values are returned even when `count` is smaller.
  std::vector<std::int32_t> v = {0, 1, -1, 2, -2, 65536, -65536, F28_ONE, -F28_ONE,
                                 FIXED_MAX, -FIXED_MAX, INT32_MIN, 134217727, 32767, 32768};
  std::mt19937_64 gen(seed);
  while (static_cast<int>(v.size()) < count) {
    // Drawing the bit width first makes small operands as common as large ones; uniform 32-bit
    // draws would nearly all be huge. With bits = 4 the magnitude is 0 to 15. At most 31 bits are
    // kept, so the negation below cannot reach INT32_MIN; that value comes only from the fixed
    // list.
    const int bits = static_cast<int>(gen() % 32);
    const auto m = static_cast<std::int64_t>(gen() & ((std::uint64_t{1} << bits) - 1));
    v.push_back(static_cast<std::int32_t>(gen() % 2 ? m : -m));
  }
  return v;
}

class ArithmeticKernel : public ::testing::Test {
 protected:
  // Clears the flag on both sides of a test, so nothing leaks in from an earlier test or out to a
  // later one.
  void SetUp() override { arithmetic.arith_overflow = false; }
  void TearDown() override { arithmetic.arith_overflow = false; }
};

TEST_F(ArithmeticKernel, ProductsAndQuotientsMatchExactRounding) {
  const auto ops = sample_operands(11, 400);
  for (std::int32_t p : ops) {
    for (std::int32_t q : ops) {
      SCOPED_TRACE(testing::Message() << "p=" << p << " q=" << q);
      // Only p is special in a product: INT32_MIN as q is multiplied normally, while as p it
      // overflows even against 0.
      const bool p_min = p == INT32_MIN;
      const bool q_min = q == INT32_MIN;
      const bool negative = (p < 0) != (q < 0);

      // The most negative p has no magnitude, so its products overflow to -FIXED_MAX.
      Expected e = p_min ? Expected{-FIXED_MAX, true}
                         : clamped(nearest_away(Int128{p} * q, Int128{1} << 28));
      arithmetic.arith_overflow = false;
      EXPECT_EQ(mul_fraction(p, q), e.value);
      EXPECT_EQ(arithmetic.arith_overflow, e.overflow);

      e = p_min ? Expected{-FIXED_MAX, true}
                : clamped(nearest_away(Int128{p} * q, Int128{1} << 16));
      arithmetic.arith_overflow = false;
      EXPECT_EQ(mul_fixed(p, q), e.value);
      EXPECT_EQ(arithmetic.arith_overflow, e.overflow);

      // A zero divisor counts as positive here, so the sign of the clamped result is then that of
      // p.
      const Expected no_quotient = {negative ? -FIXED_MAX : FIXED_MAX, true};
      const bool undefined = p_min || q_min || q == 0;
      // The undefined cases are sorted out first, because nearest_away would divide by zero for q
      // = 0.
      e = undefined ? no_quotient : clamped(nearest_away(Int128{p} << 28, q));
      arithmetic.arith_overflow = false;
      EXPECT_EQ(div_to_fraction(p, q), e.value);
      EXPECT_EQ(arithmetic.arith_overflow, e.overflow);

      e = undefined ? no_quotient : clamped(nearest_away(Int128{p} << 16, q));
      arithmetic.arith_overflow = false;
      EXPECT_EQ(div_to_fixed(p, q), e.value);
      EXPECT_EQ(arithmetic.arith_overflow, e.overflow);
    }
  }
}

TEST_F(ArithmeticKernel, IdentitiesAndEdgeCases) {
  for (std::int32_t q : sample_operands(12, 300)) {
    // Multiplying INT32_MIN by one clamps to -FIXED_MAX, so the identity does not hold for it.
    if (q == INT32_MIN) continue;
    EXPECT_EQ(mul_fraction(F28_ONE, q), q);
    EXPECT_EQ(mul_fixed(FIXED_ONE, q), q);
    if (q != 0) {
      EXPECT_EQ(div_to_fraction(q, q), F28_ONE);
      EXPECT_EQ(div_to_fixed(q, q), FIXED_ONE);
    }
  }
  // One check after the loop is enough, since a flag set by any of the calls above would still be
  // set.
  EXPECT_FALSE(arithmetic.arith_overflow);

  EXPECT_EQ(div_to_fraction(1, 0), FIXED_MAX);
  EXPECT_TRUE(arithmetic.arith_overflow);
  arithmetic.arith_overflow = false;
  EXPECT_EQ(div_to_fraction(-1, 0), -FIXED_MAX);
  EXPECT_TRUE(arithmetic.arith_overflow);
  arithmetic.arith_overflow = false;
  EXPECT_EQ(mul_fraction(INT32_MIN, 0), -FIXED_MAX);
  EXPECT_TRUE(arithmetic.arith_overflow);
  arithmetic.arith_overflow = false;
  // Exact halves go away from zero: 3 * 2^27 / 2^28 = 1.5 and its negative.
  EXPECT_EQ(mul_fraction(3, F28_HALF), 2);
  EXPECT_EQ(mul_fraction(-3, F28_HALF), -2);
  EXPECT_EQ(div_to_fixed(3, 2 * FIXED_ONE), 2);
  EXPECT_EQ(div_to_fixed(-3, 2 * FIXED_ONE), -2);
  EXPECT_FALSE(arithmetic.arith_overflow);
}

TEST_F(ArithmeticKernel, CompareProductsIsExactEvenWhenTheDifferenceLeaves64Bits) {
  auto reference = [](std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) {
    // The subtraction is done in 128 bits, so the reference can take the sign of the difference
    // directly.
    const Int128 diff = Int128{a} * b - Int128{c} * d;
    return (diff > 0) - (diff < 0);
  };
  struct Case { std::int32_t a, b, c, d; };
  const std::vector<Case> extremes = {
      {INT32_MIN, INT32_MIN, INT32_MIN, FIXED_MAX},   // 2^62 against -(2^62 - 2^31)
      {INT32_MIN, FIXED_MAX, INT32_MIN, INT32_MIN},
      {FIXED_MAX, FIXED_MAX, FIXED_MAX, FIXED_MAX},
      {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN},
      {1024, 139548960, 65536, 65536},
  };
  for (const Case& k : extremes) {
    EXPECT_EQ(compare_products(k.a, k.b, k.c, k.d), reference(k.a, k.b, k.c, k.d));
  }
  const auto ops = sample_operands(13, 4000);
  // Takes the operands in separate groups of four; the fixed extremes fill most of the first four
  // groups.
  for (std::size_t i = 0; i + 3 < ops.size(); i += 4) {
    EXPECT_EQ(compare_products(ops[i], ops[i + 1], ops[i + 2], ops[i + 3]),
              reference(ops[i], ops[i + 1], ops[i + 2], ops[i + 3]));
    // Swapped factors force a tie, which random products would seldom give.
    EXPECT_EQ(compare_products(ops[i], ops[i + 1], ops[i + 1], ops[i]), 0);
  }
}

TEST_F(ArithmeticKernel, CheckedAddClampsSymmetrically) {
  const auto ops = sample_operands(14, 300);
  for (std::int32_t x : ops) {
    for (std::int32_t y : ops) {
      const Expected e = clamped(Int128{x} + y);
      arithmetic.arith_overflow = false;
      EXPECT_EQ(checked_add(x, y), e.value) << x << " + " << y;
      EXPECT_EQ(arithmetic.arith_overflow, e.overflow) << x << " + " << y;
    }
  }
  // Never the most negative integer: 0 + (-2^31) and -1 + (-2^31) both clamp.
  arithmetic.arith_overflow = false;
  EXPECT_EQ(checked_add(0, INT32_MIN), -FIXED_MAX);
  EXPECT_TRUE(arithmetic.arith_overflow);
  arithmetic.arith_overflow = false;
  EXPECT_EQ(checked_add(-1, -FIXED_MAX), -FIXED_MAX);
  EXPECT_TRUE(arithmetic.arith_overflow);
  arithmetic.arith_overflow = false;
  // The exact sum is -FIXED_MAX itself, so the value matches the clamped case above and only the
  // flag tells them apart.
  EXPECT_EQ(checked_add(-1, -FIXED_MAX + 1), -FIXED_MAX);
  EXPECT_FALSE(arithmetic.arith_overflow);
}

TEST(DecimalDigits, NearestFixedWithHalvesUp) {
  // The Fixed16 nearest to D / 10^k, halves up: floor((2^17 * D + 10^k) / (2 * 10^k)).
  auto reference = [](const std::vector<std::uint8_t>& digits) {
    // With 17 digits, d stays below 10^17, but d << 17 can pass 2^73, hence the 128-bit type. For
    // the single digit 5 the result is (5 * 2^17 + 10) / 20 = 32768, one half.
    Int128 d = 0;
    Int128 scale = 1;
    for (std::uint8_t x : digits) {
      d = 10 * d + x;
      scale *= 10;
    }
    return static_cast<std::int32_t>(((d << 17) + scale) / (2 * scale));
  };
  std::mt19937_64 gen(15);
  for (int trial = 0; trial < 200000; ++trial) {
    std::vector<std::uint8_t> digits(1 + gen() % 17);
    for (auto& x : digits) x = static_cast<std::uint8_t>(gen() % 10);
    ASSERT_EQ(decimal_digits_to_fixed(digits), reference(digits));
  }
  // 2^-17 = 0.00000762939453125 is exactly half a unit and rounds up; one digit less is below.
  const std::vector<std::uint8_t> half = {0, 0, 0, 0, 0, 7, 6, 2, 9, 3, 9, 4, 5, 3, 1, 2, 5};
  const std::vector<std::uint8_t> below = {0, 0, 0, 0, 0, 7, 6, 2, 9, 3, 9, 4, 5, 3, 1, 2, 4};
  EXPECT_EQ(decimal_digits_to_fixed(half), 1);
  EXPECT_EQ(decimal_digits_to_fixed(below), 0);
  // 2^17 times seventeen nines truncates to 131071, and (131071 + 1) / 2 gives a full 65536.
  EXPECT_EQ(decimal_digits_to_fixed(std::vector<std::uint8_t>(17, 9)), FIXED_ONE);
  EXPECT_EQ(decimal_digits_to_fixed({}), 0);
}

TEST(FormatFixed, PrintsSignIntegerAndShortestFraction) {
  struct Case { Fixed16 value; const char* text; };
  const Case cases[] = {
      {0, "0"},
      {FIXED_ONE, "1"},
      {FIXED_ONE / 2, "0.5"},
      {1, "0.00002"},
      {205887, "3.14159"},
      {-FIXED_ONE, "-1"},
      {-1, "-0.00002"},
      {FIXED_MAX, "32767.99998"},
      {-FIXED_MAX, "-32767.99998"},
      {INT32_MIN, "-32768"},  // its negation needs 64 bits
      {F28_ONE - 1, "4095.99998"},
  };
  // The value 1 shows the digit loop at work: four zeros come out, then the rounding step turns
  // 150000 into 132768, whose quotient by 65536 is the final 2.
  for (const Case& c : cases) EXPECT_EQ(format_fixed(c.value), c.text) << c.value;
}

// Every value below 3.0 prints as a decimal that reads back to itself, and no decimal with one
// fraction digit fewer would read back to it.
TEST(FormatFixed, PrintThenReadGivesTheSameValueBelowThree) {
  for (Fixed16 s = 0; s < 3 * FIXED_ONE; ++s) {
    const std::string text = format_fixed(s);
    // Starts as true so that the call has to write false itself.
    bool enormous = true;
    ASSERT_EQ(fixed_from_decimal(text, &enormous), s) << text;
    ASSERT_FALSE(enormous);
    ASSERT_EQ(format_fixed(-s), s == 0 ? text : "-" + text);

    const std::size_t point = text.find('.');
    if (point == std::string::npos) {
      ASSERT_EQ(s % FIXED_ONE, 0) << text;
      continue;
    }
    // A decimal D / 10^k reads back as s exactly when (2s - 1) 10^k <= 2^17 D < (2s + 1) 10^k.
    const int k = static_cast<int>(text.size() - point - 1) - 1;
    // Here k is one less than the number of printed fraction digits. For "0.5" k is 0, so the
    // decimals tried are whole numbers.
    std::int64_t scale = 1;
    for (int i = 0; i < k; ++i) scale *= 10;
    const std::int64_t low = (2 * std::int64_t{s} - 1) * scale;  // first multiple of 2^17 >= low
    // Rounds `low` up to a multiple of 2^17; `low` is positive because whole values were skipped.
    // For s = 32768 and k = 0, low is 65535 and first is 131072, beyond the upper bound 65537, so
    // no shorter decimal works.
    const std::int64_t first = (low + (1 << 17) - 1) / (1 << 17) * (1 << 17);
    ASSERT_GE(first, (2 * std::int64_t{s} + 1) * scale) << "a shorter decimal exists for " << text;
  }
}

TEST(FixedFromDecimal, ReadsNumericTokens) {
  struct Case { const char* text; Fixed16 value; bool enormous; };
  const Case cases[] = {
      {"0", 0, false},
      {"3.14159", 205887, false},
      {".5", FIXED_ONE / 2, false},
      {"12", 12 * FIXED_ONE, false},
      {"7.", 7 * FIXED_ONE, false},         // a period without a digit ends the token
      {"2.5x", 5 * FIXED_ONE / 2, false},   // reading stops at the first foreign character
      {"0.0000076", 0, false},              // 0.498 units
      {"0.0000077", 1, false},              // 0.505 units
      {"0.99999999999999999999999", FIXED_ONE, false},  // rounds up and carries
      {"4095.99999", F28_ONE - 1, false},
      {"4095.999999", F28_ONE - 1, true},   // carries into 4096
      {"4096", F28_ONE - 1, true},
      {"123456789012345678901234567890", F28_ONE - 1, true},
  };
  for (const Case& c : cases) {
    // Seeded with the opposite of the expected answer, so a call that left the flag alone would
    // fail. The flag matters because 4095.99999 and 4096 give the same value.
    bool enormous = !c.enormous;
    EXPECT_EQ(fixed_from_decimal(c.text, &enormous), c.value) << c.text;
    EXPECT_EQ(enormous, c.enormous) << c.text;
  }
  EXPECT_EQ(fixed_from_decimal("1.5"), 3 * FIXED_ONE / 2);  // the flag is optional
}

TEST(FixedRounding, FloorRoundAndFractionToFixed) {
  auto floor_ref = [](std::int64_t v, std::int64_t d) {
    // For negative v this negates a rounded-up quotient: v = -1 with d = 65536 gives -((1 + 65535)
    // / 65536) = -1, where plain division would give 0.
    return v >= 0 ? v / d : -((-v + d - 1) / d);
  };
  for (std::int32_t v : sample_operands(16, 5000)) {
    EXPECT_EQ(floor_fixed(v), floor_ref(v, 65536)) << v;
    // Widened before adding, since v + 32768 leaves 32 bits near FIXED_MAX.
    EXPECT_EQ(round_fixed(v), floor_ref(std::int64_t{v} + 32768, 65536)) << v;
    EXPECT_EQ(fraction_to_fixed(v), floor_ref(std::int64_t{v} + 2048, 4096)) << v;
  }
  EXPECT_EQ(round_fixed(FIXED_ONE / 2), 1);
  // Halves go up here, not away from zero as in the products: -32768 + 32768 = 0, while one unit
  // lower floors to -1.
  EXPECT_EQ(round_fixed(-FIXED_ONE / 2), 0);
  EXPECT_EQ(round_fixed(-FIXED_ONE / 2 - 1), -1);
  EXPECT_EQ(round_fixed(FIXED_MAX), 32768);
  EXPECT_EQ(floor_fixed(-1), -1);
  EXPECT_EQ(floor_fixed(INT32_MIN), -32768);
  EXPECT_EQ(fraction_to_fixed(F28_ONE), FIXED_ONE);
  EXPECT_EQ(fraction_to_fixed(2048), 1);
}

}  // namespace
}  // namespace vl
