#include "fontengine/dependencies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fontengine/commands.h"
#include "fontengine/equations.h"
#include "fontengine/expressions.h"
#include "fontengine/operations.h"
#include "fontengine/paths.h"
#include "fontengine/test_support.h"
#include "fontengine/token_lists.h"
#include "fontengine/values.h"
#include "fontengine/variables.h"

namespace vl {
namespace {

constexpr Fixed16 U = FIXED_ONE;

class DependenciesTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::start_engine(); }

  // The numeric variable named `name`, made on demand.
  static Pointer var(const char* name) {
    const int32_t n = static_cast<int32_t>(std::strlen(name));
    std::memcpy(runtime::input_buffer + 100, name, static_cast<size_t>(n));
    const Pointer t = new_symbol_token(lookup_symbol(100, n));
    const Pointer p = locate_variable(t);
    release_token_list(t);
    return p;
  }
  // A capsule holding a copy of variable v's value, as an expression reads it.
  static Pointer copy_of(Pointer v) {
    copy_value(v);
    return save_expression();
  }
  static Pointer known(Fixed16 k) {
    set_expression(TYPE_KNOWN, k);
    return save_expression();
  }
  // The current expression becomes a*v + k for the variable v.
  static void linear(Fixed16 a, Pointer v, Fixed16 k) {
    const Pointer left = known(a);
    copy_value(v);
    apply_binary(left, OP_TIMES);
    const Pointer sum = save_expression();
    set_expression(TYPE_KNOWN, k);
    apply_binary(sum, OP_PLUS);
  }
  // The equation v = the current expression.
  static void equate_to(Pointer v) {
    const Pointer right = save_expression();
    const Pointer left = copy_of(v);
    restore_expression(right);
    equate_values(left);
    drop_expression(0);
  }
  static std::string shown(Pointer p) {
    return testing::printed([&] { display_value(p, 1); });
  }
  static bool ring_of_dependents_empty() { return link(LOC_DEPENDENT_RING) == LOC_DEPENDENT_RING; }
};

TEST_F(DependenciesTest, SolvingTwoEquationsMakesBothKnownAndEmptiesTheRing) {
  const Pointer x = var("x"), y = var("y");
  linear(2 * U, y, 0);   // x = 2y
  equate_to(x);
  EXPECT_FALSE(ring_of_dependents_empty());
  set_expression(TYPE_KNOWN, 3 * U);   // y = 3
  equate_to(y);
  EXPECT_EQ(type(x), TYPE_KNOWN);
  EXPECT_EQ(value(x), 6 * U);
  EXPECT_EQ(type(y), TYPE_KNOWN);
  EXPECT_EQ(value(y), 3 * U);
  EXPECT_TRUE(ring_of_dependents_empty());
}

TEST_F(DependenciesTest, OnEqualCoefficientsTheLaterVariableIsEliminated) {
  const Pointer x = var("x"), y = var("y");
  copy_value(x);
  const Pointer left = save_expression();   // x + y = 0: both coefficients are 1
  copy_value(y);
  apply_binary(left, OP_PLUS);
  const Pointer sum = save_expression();
  set_expression(TYPE_KNOWN, 0);
  equate_values(sum);
  drop_expression(0);
  EXPECT_EQ(type(x), TYPE_INDEPENDENT);
  EXPECT_EQ(type(y), TYPE_DEPENDENT);
  EXPECT_EQ(shown(y), "-x");
}

TEST_F(DependenciesTest, AVanishingIndependentIsReplacedByTheDependentWithTheLargestCoefficient) {
  const Pointer p = var("p"), q = var("q"), r = var("r");
  linear(U / 2, q, U);   // p = 0.5q + 1
  equate_to(p);
  linear(U / 4, q, 0);   // r = 0.25q
  equate_to(r);
  ASSERT_EQ(type(p), TYPE_DEPENDENT);
  ASSERT_EQ(type(r), TYPE_DEPENDENT);
  release_value(q);      // q = 2p - 2 takes q's place, so r = 0.5p - 0.5
  EXPECT_EQ(type(p), TYPE_INDEPENDENT);
  EXPECT_EQ(type(r), TYPE_DEPENDENT);
  EXPECT_EQ(shown(r), "0.5p-0.5");
  // Releasing the last dependent leaves no dependent behind.
  release_value(r);
  EXPECT_TRUE(ring_of_dependents_empty());
}

TEST_F(DependenciesTest, ACoefficientTooLargeIsRescaledBeforeAnythingReadsIt) {
  const Pointer x = var("x");
  linear(1000 * U, x, 0);
  EXPECT_EQ(expressions.expr_type, TYPE_FIXED_DEPENDENT);
  const Pointer big = save_expression();
  set_expression(TYPE_KNOWN, 10 * U);   // 10000x: beyond the coefficient limit
  apply_binary(big, OP_TIMES);
  EXPECT_FALSE(rescale_pending());
  EXPECT_EQ(type(x), TYPE_INDEPENDENT);
  EXPECT_EQ(scale_count(x), 2);
  // 10000x is now 2500 times x scaled up by 4.
  EXPECT_EQ(shown(NULL_POINTER), "2500x*4");
  drop_expression(0);
}

TEST_F(DependenciesTest, EquatedUnknownTextsShareTheValueGivenToOne) {
  const Pointer s = var("s"), t = var("t");
  set_type(s, TYPE_UNKNOWN_STRING);
  set_type(t, TYPE_UNKNOWN_STRING);
  const Pointer left = copy_of(s);   // s = t
  copy_value(t);
  equate_values(left);
  drop_expression(0);
  EXPECT_TRUE(same_ring(s, t));
  set_expression(TYPE_STRING, make_string("abc"));   // t = "abc"
  equate_to(t);
  ASSERT_EQ(type(s), TYPE_STRING);
  EXPECT_EQ(string_text(value(s)), "abc");
  EXPECT_EQ(shown(t), "\"abc\"");
}

// A square of straight segments through (0,0), (12,0), (12,12), (0,12), closed or open (then
// it ends back at (0,0) with four segments). Handles a third of the way along make each
// segment evenly timed, and every split of it at a half is exact.
Pointer square(bool closed) {
  const int32_t xs[] = {0, 12, 12, 0, 0};
  const int32_t ys[] = {0, 0, 12, 12, 0};
  const int n = closed ? 4 : 5;
  std::vector<Pointer> k;
  for (int i = 0; i < n; ++i) {
    const Pointer p = new_knot();
    set_knot_x(p, xs[i] * U);
    set_knot_y(p, ys[i] * U);
    set_in_type(p, KNOT_EXPLICIT);
    set_out_type(p, KNOT_EXPLICIT);
    k.push_back(p);
  }
  for (int i = 0; i < n; ++i) {
    const Pointer p = k[i], q = k[(i + 1) % n];
    set_link(p, q);
    set_out_x(p, knot_x(p) + (knot_x(q) - knot_x(p)) / 3);
    set_out_y(p, knot_y(p) + (knot_y(q) - knot_y(p)) / 3);
    set_in_x(q, knot_x(q) - (knot_x(q) - knot_x(p)) / 3);
    set_in_y(q, knot_y(q) - (knot_y(q) - knot_y(p)) / 3);
  }
  if (!closed) {
    set_in_type(k[0], KNOT_ENDPOINT);
    set_out_type(k[n - 1], KNOT_ENDPOINT);
  }
  return k[0];
}

TEST_F(DependenciesTest, PointsOfCurvesWrapOnCyclesAndClampOnOpenCurves) {
  struct Case {
    bool closed;
    Fixed16 time;
    const char* point;
  } cases[] = {
      {true, -1 * U, "(0,12)"},    // time 3
      {true, 5 * U, "(12,0)"},     // time 1
      {true, 3 * U / 2, "(12,6)"},
      {true, 4 * U, "(0,0)"},
      {false, -1 * U, "(0,0)"},
      {false, 5 * U, "(0,0)"},     // the last knot, back at the start
      {false, 7 * U / 2, "(0,6)"},
  };
  for (const Case& c : cases) {
    const Pointer time = known(c.time);
    set_expression(TYPE_PATH, square(c.closed));
    apply_binary(time, OP_POINT);
    EXPECT_EQ(shown(NULL_POINTER), c.point) << c.closed << " " << c.time;
    drop_expression(0);
  }
}

TEST_F(DependenciesTest, APortionBackwardsIsTheReversedPortion) {
  auto portion = [](bool closed, Fixed16 a, Fixed16 b) {
    set_expression(TYPE_PATH, square(closed));
    const Pointer pair = new_capsule(TYPE_PAIR);
    const Pointer q = value(pair);
    for (int kind : {NAME_X_PART, NAME_Y_PART}) {
      release_value(big_node_part(q, kind));
      set_type(big_node_part(q, kind), TYPE_KNOWN);
    }
    set_value(big_node_part(q, NAME_X_PART), a);
    set_value(big_node_part(q, NAME_Y_PART), b);
    apply_binary(pair, OP_SUBPATH);
    std::string text = testing::printed([] { put_path(expressions.expr_value); });
    drop_expression(0);
    return text;
  };
  const std::string forward = portion(true, U, 2 * U);
  const std::string backward = portion(true, 2 * U, U);
  EXPECT_EQ(forward, "(12,0) then handles (12,4) and_also (12,8)\n then (12,12)");
  EXPECT_EQ(backward, "(12,12) then handles (12,8) and_also (12,4)\n then (12,0)");
  // A portion of length zero is one knot; the whole open curve is kept by a wide portion.
  EXPECT_EQ(portion(true, 3 * U / 2, 3 * U / 2), "(12,6)");
  const std::string whole = portion(false, -U, 9 * U);
  EXPECT_EQ(std::count(whole.begin(), whole.end(), '('), 5 + 4 * 2);
  // On a cycle a start far below 0 moves by whole turns at once.
  EXPECT_EQ(portion(true, -400 * U, -400 * U), "(0,0)");
}

}  // namespace
}  // namespace vl
