/*
 * Checks the printing routines by running them inside testing::printed and comparing the text it
 * returns, or by reading the string pool or a temporary transcript directly. Each test starts a
 * fresh engine, and those that change the output target set it back to the terminal themselves.
 */
#include "fontengine/print.h"

#include <gtest/gtest.h>

#include "fontengine/commands.h"
#include "fontengine/pool_strings.h"
#include "fontengine/values.h"
#include "fontengine/test_support.h"

namespace vl {
namespace {

class PrintTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::start_engine(); }
};

// Covers zero, both signs, nine- and ten-digit values and both ends of the 32-bit range, where
// negating INT32_MIN in 32 bits would overflow.
TEST_F(PrintTest, IntegersIncludingTheExtremes) {
  const struct {
    int32_t n;
    const char* text;
  } cases[] = {{0, "0"},          {7, "7"},         {-7, "-7"},
               {100000000, "100000000"}, {-99999999, "-99999999"},
               {-100000000, "-100000000"}, {2147483647, "2147483647"},
               {INT32_MIN, "-2147483648"}};
  for (const auto& c : cases)
    EXPECT_EQ(testing::printed([&] { put_integer(c.n); }), c.text) << c.n;
}

TEST_F(PrintTest, FixedAndPairs) {
  EXPECT_EQ(testing::printed([] { put_fixed(65536); }), "1");
  // The smallest step, 1/65536, is about 0.000015 and needs five decimals to show as nonzero;
  // 21845/65536 likewise gives 0.33333.
  EXPECT_EQ(testing::printed([] { put_fixed(1); }), "0.00002");
  EXPECT_EQ(testing::printed([] { put_fixed(-32768); }), "-0.5");
  EXPECT_EQ(testing::printed([] { put_pair(21845, -43691); }), "(0.33333,-0.66667)");
  EXPECT_EQ(testing::printed([] { put_two_digits(-1207); }), "07");
}

TEST_F(PrintTest, TerminalLinesBreakAfterColumn79) {
  std::string out = testing::printed([] {
    // Eighty characters are one more than a line holds, so the break must come before the last one
    // and not after the 79th alone.
    for (int k = 0; k < 80; ++k) put_char('a');
  });
  EXPECT_EQ(out, std::string(79, 'a') + "\n" + "a");
}

TEST_F(PrintTest, ImpossibleStringNumbersPrintTheStandIn) {
  // Both ends of the range check are tried: a number beyond string_count and a negative one.
  EXPECT_EQ(testing::printed([] { put_string(string_pool.string_count + 5); }), "???");
  EXPECT_EQ(testing::printed([] { put_string(-1); }), "???");
}

TEST_F(PrintTest, ImpossibleStringsBeforeThePoolExistsUseFixedText) {
  init_string_pool();  // not even the stand-in string exists now
  EXPECT_EQ(testing::printed([] { put_string(400); }), "???");
}

TEST_F(PrintTest, UnprintableCharactersUseTheCaretForms) {
  EXPECT_EQ(testing::printed([] { put_string(1); }), "^^A");
  EXPECT_EQ(testing::printed([] { put_string(127); }), "^^?");
  // Codes 1 and 127 use a caret form with one character, while 0xe4 takes two hexadecimal digits.
  EXPECT_EQ(testing::printed([] { put_string(0xe4); }), "^^e4");
  EXPECT_EQ(testing::printed([] { put_string('a'); }), "a");
}

TEST_F(PrintTest, NewStringTargetTakesTheCodeItself) {
  // The target is switched by hand, so both characters land in the pool; it returns to the
  // terminal before the string is closed.
  printer.output_target = OUT_NEW_STRING;
  put_string(1);
  put_char('x');
  printer.output_target = OUT_TERMINAL;
  const StrNumber s = close_string();
  // The caret form of code 1 would make the length 4 instead of 2.
  ASSERT_EQ(string_length(s), 2);
  EXPECT_EQ(string_pool.pool_chars[string_pool.string_offsets[s]], 1);
  EXPECT_EQ(string_pool.pool_chars[string_pool.string_offsets[s] + 1], 'x');
}

TEST_F(PrintTest, FreshLinesLookOnlyAtTheTargetsPrinted) {
  // A non-empty transcript line does not start a fresh line on the terminal alone.
  log_column = 5;
  EXPECT_EQ(testing::printed([] { put_string_fresh('x'); }), "x");
  terminal_column = 3;
  printer.output_target = OUT_LOG;  // and a non-empty terminal line does not affect the transcript
  transcript_file = std::tmpfile();
  // An empty transcript line beside a terminal column of 3 means that only a wrong look at the
  // terminal could cause a line end.
  log_column = 0;
  put_string_fresh('y');
  std::rewind(transcript_file);
  // A stray line end would be the first byte read here, ahead of the y.
  EXPECT_EQ(std::fgetc(transcript_file), 'y');
  std::fclose(transcript_file);
  transcript_file = nullptr;
  printer.output_target = OUT_TERMINAL;
}

TEST_F(PrintTest, OperationAndTypeNamesComeFromTheVocabulary) {
  EXPECT_EQ(testing::printed([] { put_operation_name(OP_PLUS); }), "+");
  EXPECT_EQ(testing::printed([] { put_operation_name(OP_POINT); }), "point_at");
  // A type code given to put_operation_name prints the type's name.
  EXPECT_EQ(testing::printed([] { put_operation_name(TYPE_PATH); }), "curve");
  EXPECT_EQ(testing::printed([] { put_type_name(TYPE_KNOWN); }), "known number");
  // A code without a type name falls back to the undefined text.
  EXPECT_EQ(testing::printed([] { put_type_name(99); }), "undefined");
}

}  // namespace
}  // namespace vl
