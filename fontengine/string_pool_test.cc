/*
 * Checks when strings are freed, when they become permanent and how they compare. Each test runs
 * on a started engine whose pool already holds strings, so counts are compared with values taken
 * beforehand. The freeing tests watch both the string count and the characters used, since the two
 * must fall back together.
 */
#include "fontengine/string_pool.h"

#include <gtest/gtest.h>

#include "fontengine/test_support.h"

namespace vl {
namespace {

class StringPoolTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::start_engine(); }
};

TEST_F(StringPoolTest, LastReferenceFreesTheString) {
  const int32_t strings = string_pool.string_count, used = string_pool.pool_used;
  const StrNumber s = make_string("abc");
  add_string_ref(s);
  delete_string_ref(s);
  EXPECT_EQ(string_pool.string_count, strings + 1);  // one reference is still held
  delete_string_ref(s);
  EXPECT_EQ(string_pool.string_count, strings);
  EXPECT_EQ(string_pool.pool_used, used);
}

TEST_F(StringPoolTest, FreedInnerStringsGoWithTheLastOne) {
  const int32_t strings = string_pool.string_count, used = string_pool.pool_used;
  const StrNumber a = make_string("first");
  const StrNumber b = make_string("second");
  // a is not the last string, so only its count drops to 0; its number and characters stay.
  delete_string_ref(a);
  EXPECT_EQ(string_pool.string_count, strings + 2);  // a's room returns only when b goes
  EXPECT_EQ(string_pool.string_refs[a], 0);
  // Dropping b also walks down over the freed a, which returns the room of both.
  delete_string_ref(b);
  EXPECT_EQ(string_pool.string_count, strings);
  EXPECT_EQ(string_pool.pool_used, used);
}

TEST_F(StringPoolTest, PermanentStringsIgnoreReferences) {
  const StrNumber s = make_string("kept");
  // make_string gives a count of 1, and 1 + 126 = 127.
  for (int k = 0; k < 126; ++k) add_string_ref(s);  // the count reaches the permanent mark
  EXPECT_EQ(string_pool.string_refs[s], STRING_PERMANENT);
  // 300 deletions are more than the count of 127, so an ordinary count would have run out.
  for (int k = 0; k < 300; ++k) delete_string_ref(s);
  EXPECT_EQ(string_pool.string_refs[s], STRING_PERMANENT);
  EXPECT_EQ(string_text(s), "kept");
  delete_string_ref('a');  // character strings are permanent too
  EXPECT_EQ(string_pool.string_refs['a'], STRING_PERMANENT);
}

TEST_F(StringPoolTest, ComparisonIsBytewiseThenByLength) {
  const StrNumber abc = make_string("abc"), abd = make_string("abd"), ab = make_string("ab");
  EXPECT_EQ(compare_strings(abc, abd), 'c' - 'd');
  EXPECT_EQ(compare_strings(abd, abc), 'd' - 'c');
  // The common bytes are equal, so the lengths decide: 3 - 2 = 1.
  EXPECT_EQ(compare_strings(abc, ab), 1);
  EXPECT_EQ(compare_strings(ab, abc), -1);
  EXPECT_EQ(compare_strings(abc, abc), 0);
}

TEST_F(StringPoolTest, CharacterStringsAndLoadedStringsArePermanent) {
  EXPECT_EQ(string_text(' '), " ");
  EXPECT_EQ(string_text(0), "^^@");
  EXPECT_EQ(string_text(255), "^^ff");
  // Numbers from 256 up lie above the character strings, so 300 tests one from the pool file.
  EXPECT_EQ(string_pool.string_refs[300], STRING_PERMANENT);
  EXPECT_GT(string_pool.string_count, 256 + 100);
}

}  // namespace
}  // namespace vl
