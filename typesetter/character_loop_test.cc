#include "typesetter/character_loop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "typesetter/equivalents.h"
#include "typesetter/list_test_support.h"
#include "typesetter/nodes.h"

namespace zav {
namespace {

using CharacterLoopTest = ListTest;

TEST_F(CharacterLoopTest, LigaturesKernsAndBoundaries) {
  struct Row {
    const char* font;
    const char* text;
    const char* list;
  };
  // plain10: ff is F, F followed by i is I; A V kern -0.625pt; A before the right boundary
  // kerns -0.25pt and after the left boundary +0.5pt. bound10: a before the right boundary is
  // x (subtype 1), b after the left boundary is y (subtype 2), c c is d (no boundary).
  const Row rows[] = {
      {"plain10", "\\rowbox{ffi}", "[I0:ffi]"},
      {"plain10", "\\rowbox{AV}", "k32768Ak-40960V"},
      {"plain10", "\\rowbox{A A\\skipboundary}", "k32768Ak-16384_k32768A"},
      {"plain10", "\\rowbox{\\skipboundary A}", "Ak-16384"},
      {"bound10", "\\rowbox{a}", "[x1:a]"},
      {"bound10", "\\rowbox{a\\skipboundary}", "a"},
      {"bound10", "\\rowbox{b}", "[y2:b]"},
      {"bound10", "\\rowbox{\\skipboundary b}", "b"},
      // A ligature that ends a word without the right boundary taking part is no boundary
      // ligature.
      {"bound10", "\\rowbox{cc a}", "[d0:cc]_[x1:a]"},
      {"bound10", "\\rowbox{bcc}", "[y2:b][d0:cc]"},
  };
  for (const Row& r : rows) {
    TearDown();
    SetUp();
    EXPECT_EQ(box_one(r.font, r.text), r.list) << r.font << " " << r.text;
  }
}

TEST_F(CharacterLoopTest, TheHyphenCharacterEndsAWordPartWithADiscretionary) {
  // Only in a paragraph (outer horizontal mode), not in a row box.
  run("\\defaulthyphen=`c \\loadfont\\tf=bound10 \\tf \\measure=100pt "
      "\\globally\\assignbox1=\\stackbox{\\unindented bc b\\endparagraph}"
      "\\globally\\assignbox2=\\rowbox{bc b}");
  ASSERT_NE(box_register(1), NULL_POINTER);
  // The line: the paragraph ends in the penalty that forbids a break there, the fill glue and
  // the right margin glue.
  EXPECT_EQ(describe(list(box_register(1))), "([y2:b]c|_[y2:b]p10000__)");
  EXPECT_EQ(describe(list(box_register(2))), "[y2:b]c_[y2:b]");
}

TEST_F(CharacterLoopTest, ACyclingProgramStopsWithOneWarning) {
  const std::string shown = run("\\loadfont\\tf=cycle10 \\tf \\globally\\assignbox1=\\rowbox{ab ab}");
  // a b becomes c b, c b becomes a b, and so on: after the bound (an even number of steps) the
  // ligature formed so far, a made of a, is kept and b follows it.
  EXPECT_EQ(LIG_STEPS_PER_POSITION % 2, 0);
  EXPECT_EQ(describe(list(box_register(1))), "[a0:a]b_[a0:a]b");
  size_t count = 0;
  for (size_t at = shown.find("cycles"); at != std::string::npos; at = shown.find("cycles", at + 1)) ++count;
  EXPECT_EQ(count, 1u) << shown;
}

}  // namespace
}  // namespace zav
