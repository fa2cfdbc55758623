#include "typesetter/input_stack.h"

#include "typesetter/equivalents.h"
#include "typesetter/language_test_support.h"
#include "typesetter/save_stack.h"

namespace zav {
namespace {

using TokenizerTest = LanguageTest;

TEST_F(TokenizerTest, LinesBecomeTokensByCategory) {
  struct Row {
    const char* text;
    int count;
    const char* tokens;
  };
  const Row rows[] = {
      // Two-caret forms: two hexadecimal digits, one character shifted by 64, and a third
      // character that is not a digit of the pair.
      {"a^^4a^^4g", 5, "11:a 11:J 11:t 11:g 10:_"},
      {"^^5c^^3f", 2, "\\? 10:_"},
      // A blank after a name of letters is skipped, after a one-character non-letter it is not.
      {"\\ab c", 3, "\\ab 11:c 10:_"},
      {"\\a b", 3, "\\a 11:b 10:_"},
      {"\\, x", 4, "\\, 10:_ 11:x 10:_"},
      // The name holds the characters the two-caret forms stand for.
      {"\\a^^62c d", 3, "\\abc 11:d 10:_"},
      // Blanks in a row are one blank; a comment ends the line without a blank.
      {"a  b%c d", 3, "11:a 10:_ 11:b"},
      // An empty line is a paragraph end; so is a line of blanks.
      {"a\n\nb", 5, "11:a 10:_ \\endparagraph 11:b 10:_"},
      {"a\n   \nb", 5, "11:a 10:_ \\endparagraph 11:b 10:_"},
      {"{#}", 3, "1:{ 6:# 2:}"},
  };
  for (const Row& r : rows) {
    init_input_stack();
    feed(r.text);
    EXPECT_EQ(tokens(r.count), r.tokens) << r.text;
  }
}

TEST_F(TokenizerTest, WithoutAnEndOfLineCharacterLinesRunTogether) {
  set_int_par(IPAR_LINE_END_CODE, -1);
  feed("ab\ncd\n");
  EXPECT_EQ(tokens(4), "11:a 11:b 11:c 11:d");
}

// A two-caret form needs its third character inside the line: what the buffer holds beyond
// the line's last position (here the 'x' left by the longer first line) is not read.
TEST_F(TokenizerTest, TwoCaretFormsStayInsideTheLine) {
  set_int_par(IPAR_LINE_END_CODE, -1);
  feed("xxxxx\na^^\nb\n");
  EXPECT_EQ(tokens(9), "11:x 11:x 11:x 11:x 11:x 11:a 7:^ 7:^ 11:b");
}

// Backing up a brace undoes its count, so reading it again leaves the balance as it was.
TEST_F(TokenizerTest, BackingUpABraceKeepsTheAlignmentBalance) {
  feed("}{");
  const int32_t start = input_stack.align_balance;
  next_token();
  EXPECT_EQ(input_stack.align_balance, start - 1);
  back_up_token();
  EXPECT_EQ(input_stack.align_balance, start);
  next_token();
  next_token();
  EXPECT_EQ(input_stack.token_value, TOKEN_GROUP_OPEN_BRACE);
  EXPECT_EQ(input_stack.align_balance, start);
}

TEST_F(TokenizerTest, AnInvalidCharacterIsReportedWithTheContextAndDropped) {
  feed("a^^?b");
  EXPECT_EQ(tokens(3), "11:a 11:b 10:_");
  EXPECT_EQ(terminal(),
            "! This line holds a character that is not allowed.\n"
            "l.1 a^^?\n"
            "        b\n");
  EXPECT_EQ(run_history, HISTORY_ERROR);
}

// Each level pushed takes a place of the input stack; the three-hundredth push is the capacity
// stop, and the context shown then still fits the stack.
TEST_F(TokenizerTest, TheInputStackStopsAtItsCapacity) {
  for (int k = 0; k < INPUT_STACK_SIZE - 1; ++k) put_back_token(TOKEN_LETTER_BASE + 'a');
  EXPECT_EQ(input_stack.input_depth, INPUT_STACK_SIZE - 1);
  put_back_token(TOKEN_LETTER_BASE + 'b');
  EXPECT_EQ(input_stack.input_depth, INPUT_STACK_SIZE);
  EXPECT_EQ(input_stack.input_depth_max, INPUT_STACK_SIZE);
  interaction_mode = INTERACT_SCROLL;
  set_int_par(IPAR_CONTEXT_LINES_SHOWN, 1);
  auto one_more = [this] {
    runtime::terminal_out = stderr;
    open_test_transcript();  // the fatal stop shows its context only with a transcript
    put_back_token(TOKEN_LETTER_BASE + 'c');
  };
  EXPECT_EXIT(one_more(), testing::ExitedWithCode(1),
              "capacity exceeded \\[input stack=300\\]\\.\n"
              "<to be read again> \n"
              "                   b\n"
              "<to be read again> \n"
              "                   a\n"
              "\\.\\.\\.\n"
              "<\\*> \n");
}

// Each line typed at the bottom level replaces the one before it in the buffer, so the buffer
// does not creep and no line is read twice.
TEST_F(TokenizerTest, TheBottomLevelReadsEachTypedLineInPlace) {
  open_test_transcript();
  interaction_mode = INTERACT_STOP;
  type("ab\ncd\nef\n");
  EXPECT_EQ(tokens(3), "11:a 11:b 10:_");
  const int first = runtime::buffer_first;
  EXPECT_EQ(tokens(3), "11:c 11:d 10:_");
  EXPECT_EQ(runtime::buffer_first, first);
  EXPECT_EQ(tokens(3), "11:e 11:f 10:_");
  EXPECT_EQ(runtime::buffer_first, first);
  EXPECT_EQ(terminal(), "\n*\n*\n*");
}

}  // namespace
}  // namespace zav
