#include "runtime/code_tables.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace runtime {
namespace {

// Applies `text` as a code-page file to fresh tables.
bool apply(const std::string& text) {
  init_code_tables();
  std::FILE* f = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), f);
  std::rewind(f);
  bool ok = apply_code_page(f);
  std::fclose(f);
  return ok;
}

TEST(CodeTables, InitialContents) {
  init_code_tables();
  for (int c = 0; c < 256; ++c) {
    const bool kept_control = c == 9 || c == 10 || c == 12 || c == 13;
    EXPECT_EQ(input_code[c], c < 32 && !kept_control ? 127 : c) << c;
    EXPECT_EQ(output_code[c], c < 32 || c == 127 ? '?' : c) << c;
  }
}

TEST(CodePage, LinesThatChangeTheTables) {
  // Blanks are ignored everywhere, inside the caret notation too; blank lines are skipped.
  ASSERT_TRUE(apply("^^84 = ^^e4\r\n\n^ ^8 5>A\n^^1a > ^^e4\n<^^e9\n< <"));
  EXPECT_EQ(input_code[0x84], 0xe4);
  EXPECT_EQ(output_code[0xe4], 0x84);
  EXPECT_EQ(input_code[0x85], 'A');
  EXPECT_EQ(output_code['A'], 'A');  // the input direction only
  EXPECT_EQ(input_code[0x1a], 0xe4);
  EXPECT_EQ(output_code[0xe9], '?');
  // Nothing after the end line is read.
  EXPECT_TRUE(apply("<<\nnot a table line\n"));
}

TEST(CodePage, DefectiveFiles) {
  for (const char* text : {
           "",                      // no end line
           "^^84 = ^^e4\n",         // no end line after good lines
           "x = ^^e4\n<<\n",        // a printable first token
           "^^00 > ^^e4\n<<\n",     // first token 0
           "^^20 > ^^e4\n<<\n",     // the blank is printable
           "^^84 - ^^e4\n<<\n",     // an operator other than = and >
           "^^84 ^^e4\n<<\n",       // no operator
           "^^84 =\n<<\n",          // no operand
           "^^84 = ^^E4\n<<\n",     // hexadecimal digits are lower case
           "^^1a = ^^e4\n<<\n",     // 26 may only be read differently, not written
           "^^84 = A\n<<\n",        // a printable character keeps its own byte
           "^^84 = ^^0a\n<<\n",     // nor may line feed, return or 0 be given away
           "^^84 = ^^0d\n<<\n",
           "^^84 = ^^00\n<<\n",
           "< ^^7f\n<<\n",          // only codes from 128 on can lose their printable form
           "^x = ^^e4\n<<\n",       // a lone caret is the token "^"
       }) {
    EXPECT_FALSE(apply(text)) << text;
  }
}

TEST(CodePage, EarlierLinesOfADefectiveFileStayInEffect) {
  EXPECT_FALSE(apply("^^84 = ^^e4\nx\n"));
  EXPECT_EQ(input_code[0x84], 0xe4);
}

}  // namespace
}  // namespace runtime
