/*
 * Checks printing by the text that arrives. terminal() hands over what was written since its last
 * call, so each expectation covers only the prints just before it. The parameters, columns, string
 * pool and printer are global state; tests that redirect output_target set it back to the terminal
 * before they end.
 */
#include "typesetter/print.h"

#include <climits>

#include "runtime/code_tables.h"
#include "typesetter/equivalents.h"
#include "typesetter/memory.h"
#include "typesetter/nodes.h"
#include "typesetter/test_support.h"

namespace zav {
namespace {

using PrintTest = TypesetterTest;

TEST_F(PrintTest, Integers) {
  struct Row { int32_t n; const char* text; };
  // The magnitude of INT32_MIN does not fit 32 bits, and the last two rows lie on either side of a
  // step in length.
  for (const Row& r : {Row{0, "0"}, Row{-1, "-1"}, Row{65536, "65536"}, Row{INT32_MAX, "2147483647"},
                       Row{INT32_MIN, "-2147483648"}, Row{-99999999, "-99999999"},
                       Row{-100000000, "-100000000"}}) {
    put_integer(r.n);
    EXPECT_EQ(terminal(), r.text);
  }
}

TEST_F(PrintTest, OtherNumberForms) {
  put_two_digits(-7);
  put_char(' ');
  put_two_digits(1234);
  put_char(' ');
  put_hex(0);
  put_char(' ');
  put_hex(0xBEEF);
  put_char(' ');
  put_roman(1984);
  put_char(' ');
  // Zero prints nothing, so only one space separates the two numerals in the expected text.
  put_roman(0);
  put_roman(49);
  put_char(' ');
  put_fixed(65537);
  put_char(' ');
  put_fixed(-1);
  EXPECT_EQ(terminal(), "07 34 \"0 \"BEEF mcmlxxxiv xlix 1.00002 -0.00002");
}

TEST_F(PrintTest, NewlineCodeEndsLinesButNotNewStrings) {
  set_int_par(IPAR_OUTPUT_NEWLINE_CODE, 'q');
  put_text("aqb");
  EXPECT_EQ(terminal(), "a\nb");
  // The one-character string of the newline code ends the line on the terminal ...
  put_string('q');
  EXPECT_EQ(terminal(), "\n");
  // ... while a string being built gets the code itself.
  printer.output_target = OUT_NEW_STRING;
  put_string('q');
  EXPECT_EQ(string_pool.chars[string_pool.used - 1], 'q');
  printer.output_target = OUT_TERMINAL;
}

TEST_F(PrintTest, LinesBreakAtSeventyNineColumnsIndependently) {
  put_text(std::string(79, 'x').c_str());
  EXPECT_EQ(terminal(), std::string(79, 'x') + "\n");
  EXPECT_EQ(terminal_column, 0);
  open_test_transcript();
  // Nine more characters fill the transcript line to 79 and the tenth starts a new one, while the
  // terminal line, empty before, just reaches 10.
  log_column = 70;
  put_text(std::string(10, 'y').c_str());
  EXPECT_EQ(terminal(), std::string(10, 'y'));
  EXPECT_EQ(transcript_written(), std::string(9, 'y') + "\ny");
  EXPECT_EQ(terminal_column, 10);
  EXPECT_EQ(log_column, 1);
}

TEST_F(PrintTest, FreshLineLooksAtTheTargetsThatAreThere) {
  put_text("abc");
  // Write stream 1 is an odd target, but it is not the terminal.
  printer.write_file[1] = std::tmpfile();
  // The terminal stands at column 3, yet the dots go to the stream and no line end reaches the
  // terminal.
  printer.output_target = 1;
  put_string_fresh(msg::THREE_DOTS);
  printer.output_target = OUT_TERMINAL;
  EXPECT_EQ(terminal(), "abc");
  put_string_fresh(msg::THREE_DOTS);
  EXPECT_EQ(terminal(), "\n...");
  std::fclose(printer.write_file[1]);
  printer.write_file[1] = nullptr;
}

TEST_F(PrintTest, EscapedNamesAndUnprintableCodes) {
  StrNumber name = make_string("name");
  put_escaped(name);
  // 256 is no character code, so put_escaped leaves the prefix out.
  set_int_par(IPAR_ESCAPE_CODE, 256);
  put_char(' ');
  put_escaped(name);
  put_char(' ');
  put_string(1);      // an unprintable code in the two-caret notation
  put_string(0xe9);   // printable with the initial tables
  StrNumber odd = make_string("a\x01z");
  put_char(' ');
  put_string_printable(odd);
  EXPECT_EQ(terminal(), "\\name name ^^A\xe9 a^^Az");
}

TEST_F(PrintTest, SizesNameTheirFamilyFontCommands) {
  put_size(0);
  put_size(16);
  put_size(32);
  EXPECT_EQ(terminal(), "\\familytext\\familyscript\\familyscriptscript");
}

TEST_F(PrintTest, WriteOperationsShowTheirStream) {
  const Pointer p = alloc_node(NODE_WRITE_SIZE);
  StrNumber name = make_string("w");
  // 15 is the last stream shown as a number, 16 gives the asterisk, and 17 is the first shown as a
  // dash.
  for (int32_t stream : {0, 15, 16, 17}) {
    set_ext_stream(p, stream);
    put_write_op(name, p);
    put_char(' ');
  }
  EXPECT_EQ(terminal(), "\\w0 \\w15 \\w* \\w- ");
}

TEST_F(PrintTest, StringsThatDoNotExist) {
  // count is the first string number not yet in use; this call and the next print three question
  // marks each.
  put_string(string_pool.count);
  put_string(-5);
  EXPECT_EQ(terminal(), "??????");
  // Before any pool is loaded, the stand-in text itself does not exist.
  init_string_pool();
  put_string(300);
  EXPECT_EQ(terminal(), "???");
}

TEST_F(PrintTest, ContextBufferIsARing) {
  printer.output_target = OUT_PSEUDO;
  // The count also sets the write position in the ring, so earlier prints would shift it.
  printer.chars_printed = 0;
  printer.context_limit = 100;
  put_text(std::string(CONTEXT_LINE_WIDTH, 'a').c_str());
  // The ring is full by now, so b and c wrap to positions 0 and 1, over the oldest characters.
  put_text("bc");
  EXPECT_EQ(printer.context_buffer[0], 'b');
  EXPECT_EQ(printer.context_buffer[1], 'c');
  EXPECT_EQ(printer.context_buffer[2], 'a');
  printer.output_target = OUT_TERMINAL;
}

}  // namespace
}  // namespace zav
