/*
 * Checks how program arguments are recorded and how lines arrive from the command line, files and
 * the terminal. The code under test works through globals, so start_engine first sets the engine,
 * arguments, code tables and buffer_first, and buffer_text then shows what the last read kept.
 * Input files are temporary streams filled beforehand. Calls that end the process run as death
 * tests, in a child process whose exit status and error output are compared.
 */
#include "runtime/line_input.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "runtime/code_tables.h"
#include "runtime/process_entry.h"
#include "runtime/test_traits.h"

namespace runtime {
namespace {

// Rewinding makes reading start at the first byte and is required between writing and reading one
// stream. The caller closes it.
std::FILE* file_with(const std::string& text) {
  std::FILE* f = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), f);
  std::rewind(f);
  return f;
}

std::string buffer_text() {
  return std::string(reinterpret_cast<const char*>(input_buffer + buffer_first), buffer_last - buffer_first);
}

void start_engine(const EngineTraits& traits, std::vector<std::string> args) {
  // Static, because the recorded arguments are read after this function returns. The pointers lead
  // into the strings of keep, so they are collected only once keep has its final contents.
  static std::vector<std::string> keep;
  static std::vector<char*> argv;
  keep = std::move(args);
  argv.clear();
  for (auto& a : keep) argv.push_back(a.data());
  // The closing null follows the convention of main and is not counted, since the count comes from
  // keep.
  argv.push_back(nullptr);
  record_process(traits, static_cast<int>(keep.size()), argv.data());
  init_code_tables();
  buffer_first = 0;
}

TEST(ProcessEntry, VariantFollowsTheProgramName) {
  struct Row { const char* arg0; bool initializing; const char* name; };
  // The rows show that a forward slash separates directories but a backslash does not, that case
  // matters, and that other letters may come before the marker. "/inizav/zav" is judged by "zav"
  // alone.
  for (const Row& r : {Row{"inizav", true, "inizav"}, Row{"inizav.exe", true, "inizav.exe"},
                       Row{"myinizav", true, "myinizav"}, Row{"/opt/bin/inizav", true, "inizav"},
                       Row{"INIZAV", false, "INIZAV"}, Row{"zav", false, "zav"},
                       Row{"dir\\inizav", true, "dir\\inizav"}, Row{"/inizav/zav", false, "zav"}}) {
    start_engine(TRANSLATING_TRAITS, {r.arg0});
    EXPECT_EQ(is_initializing, r.initializing) << r.arg0;
    EXPECT_EQ(program_name, r.name) << r.arg0;
  }
  start_engine(PLAIN_TRAITS, {"inivl"});
  EXPECT_TRUE(is_initializing);
  EXPECT_EQ(default_dump_name, " plain.bas");
}

TEST(ProcessEntry, EmptyArgumentVectorIsHarmless) {
  record_process(TRANSLATING_TRAITS, 0, nullptr);
  EXPECT_EQ(program_name, "");
  EXPECT_FALSE(is_initializing);
  buffer_first = 0;
  // The count is tested before the array is touched, so no argument is read here.
  copy_command_line();
  EXPECT_EQ(buffer_last, 0);
}

TEST(CommandLine, ArgumentsAreJoinedWithBlanksOnce) {
  // The blank inside "b c" looks like a joining one afterwards: the buffer does not tell where an
  // argument ended.
  start_engine(TRANSLATING_TRAITS, {"zav", "a", "b c"});
  copy_command_line();
  EXPECT_EQ(buffer_text(), "a b c");
  copy_command_line();  // a second call adds nothing
  EXPECT_EQ(buffer_text(), "");
}

TEST(CommandLine, TrailingFormFeedStaysAndBytesAreTranslated) {
  start_engine(TRANSLATING_TRAITS, {"zav", "x\f", "\x01"});
  copy_command_line();
  // A control code reads as the invalid code; the form feed before it is kept.
  EXPECT_EQ(buffer_text(), "x\f \x7f");
  // Trimming removes the joining blank, the tab and both blanks, then stops at the form feed.
  start_engine(TRANSLATING_TRAITS, {"zav", "x\f  \t"});
  copy_command_line();
  EXPECT_EQ(buffer_text(), "x\f");
  start_engine(PLAIN_TRAITS, {"vl", "\x01"});
  copy_command_line();
  EXPECT_EQ(buffer_text(), "\x01");  // the font engine stores bytes unchanged
}

TEST(CommandLineDeathTest, ArgumentsLongerThanTheBufferStopTheRun) {
  // The characters fill positions 0 to 2998 and the joining blank takes 2999; trimming that blank
  // brings buffer_last from 3000 back to 2999.
  start_engine(TRANSLATING_TRAITS, {"zav", std::string(2999, 'a')});
  copy_command_line();
  EXPECT_EQ(buffer_last, 2999);
  // One character more is refused when the position has reached 2999, before it is stored.
  start_engine(TRANSLATING_TRAITS, {"zav", std::string(3000, 'a')});
  EXPECT_EXIT(copy_command_line(), testing::ExitedWithCode(1),
              "! Unable to read an entire line---bufsize=3000.\nPlease ask a wizard to enlarge me.\n");
}

TEST(ReadLine, LinesAndTheirEnds) {
  start_engine(TRANSLATING_TRAITS, {"zav"});
  std::FILE* f = file_with("first  \t\r\n   \nlast without line feed");
  TextFile file{f, "test"};
  ASSERT_TRUE(read_line(file));
  EXPECT_EQ(buffer_text(), "first");
  ASSERT_TRUE(read_line(file));
  EXPECT_EQ(buffer_text(), "");  // blanks only read as an empty line
  ASSERT_TRUE(read_line(file));
  EXPECT_EQ(buffer_text(), "last without line feed");
  // The unfinished last line was delivered as a line of its own, so the end is reported only by
  // this further call.
  EXPECT_FALSE(read_line(file));
  std::fclose(f);
  std::FILE* empty = file_with("");
  EXPECT_FALSE(read_line({empty, "empty"}));
  std::fclose(empty);
}

TEST(ReadLine, LongestLinesThatFit) {
  start_engine(TRANSLATING_TRAITS, {"zav"});
  // After 2999 characters the loop still reads once more and finds the line feed or the end, so
  // both texts fit.
  for (const std::string& text : {std::string(2999, 'x') + "\n", std::string(2999, 'x')}) {
    std::FILE* f = file_with(text);
    ASSERT_TRUE(read_line({f, "long"}));
    EXPECT_EQ(buffer_last, 2999);
    // start_engine does not reset this maximum. The value holds whatever tests ran before, because
    // with buffer_first at 0 no accepted line is longer.
    EXPECT_EQ(max_buffer_used, 2999);
    std::fclose(f);
  }
}

TEST(ReadLineDeathTest, LineOfBufferSizeStopsTheRun) {
  start_engine(TRANSLATING_TRAITS, {"zav"});
  // The 3000th character stops the loop before the line feed or the end is seen, so both texts are
  // refused alike.
  for (const std::string& text : {std::string(3000, 'x') + "\n", std::string(3000, 'x')}) {
    std::FILE* f = file_with(text);
    EXPECT_EXIT(read_line({f, "long"}), testing::ExitedWithCode(1),
                "^! Unable to read an entire line---bufsize=3000.\nPlease ask a wizard to enlarge me.\n$");
    std::fclose(f);
  }
}

TEST(ReadLineDeathTest, ReadErrorIsNotEndOfFile) {
  start_engine(TRANSLATING_TRAITS, {"zav"});
  std::FILE* dir = std::fopen("/", "r");  // reading a directory fails with an error
  ASSERT_NE(dir, nullptr);
  // getc returns EOF here just as at a real end; ferror tells the two apart, and without it the
  // call would simply return false.
  EXPECT_EXIT(read_line({dir, "the root"}), testing::ExitedWithCode(1),
              "^! I/O error while reading the root.\n$");
  std::fclose(dir);
}

TEST(FirstLine, PromptsUntilSomethingIsTyped) {
  start_engine(TRANSLATING_TRAITS, {"zav"});
  // The empty line and the line of three blanks each lead to another prompt, and the third line is
  // accepted.
  std::FILE* in = file_with("\n   \n  story\n");
  std::FILE* out = std::tmpfile();
  terminal_in = in;
  terminal_out = out;
  ASSERT_TRUE(get_first_line());
  // The two leading blanks stay in the buffer; only the scanning position moves past them.
  EXPECT_EQ(first_line_start, 2);
  std::rewind(out);
  // Zeroed, with the last byte kept out of the read, so the text is a terminated string for the
  // comparison.
  char text[200] = {};
  std::fread(text, 1, sizeof text - 1, out);
  EXPECT_STREQ(text,
               "**Please type the name of your input file.\n**Please type the name of your input file.\n**");
  EXPECT_FALSE(get_first_line());  // end of file on the terminal
  // The globals go back to the standard streams before these files are closed, so no later test is
  // left with a closed stream.
  terminal_in = stdin;
  terminal_out = stdout;
  std::fclose(in);
  std::fclose(out);
}

}  // namespace
}  // namespace runtime
