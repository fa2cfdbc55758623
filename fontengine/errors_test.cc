/*
 * Raises errors in a freshly started engine and compares what reaches the terminal and the
 * transcript, which is a temporary file here. The second fixture builds on the first and feeds
 * prepared answers in place of standard input. Both work on global state, so what they replace is
 * put back after each test. Fatal stops run in a child process, where the exit code is checked.
 */
#include "fontengine/errors.h"

#include "fontengine/elementary_functions.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "fontengine/pool_strings.h"
#include "fontengine/test_support.h"
#include "fontengine/transcript.h"

namespace vl {
namespace {

class ErrorsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::start_engine();
    transcript_file = std::tmpfile();
    // The transcript is marked open by hand and given a job name, so reset_output_target has no
    // reason to open a real one.
    transcript.transcript_open = true;
    transcript.job_name = msg::DEFAULT_JOB_NAME;
    printer.output_target = OUT_BOTH;
  }
  void TearDown() override {
    std::fclose(transcript_file);
    transcript_file = nullptr;
    transcript.transcript_open = false;
  }
  // Reads from the start to the end of the file, which leaves the position at the end, so later
  // output is appended.
  static std::string transcript_text() {
    std::fflush(transcript_file);
    std::string text;
    std::rewind(transcript_file);
    for (int c; (c = std::fgetc(transcript_file)) != EOF;) text += static_cast<char>(c);
    return text;
  }
};

TEST_F(ErrorsTest, DomainErrorsShowTheirOperandsAndTheirOwnHelp) {
  struct Row { std::int32_t (*call)(); const char* shown; const char* help_start; };
  // The operands are multiples of 65536: 196608 is 3 and -262144 is -4.
  const Row rows[] = {
      {[] { return fixed_sqrt(-65536); }, "! Square root of -1 has been replaced by 0.\n",
       "A negative number has no square root"},
      {[] { return fixed_log(0); }, "! Logarithm of 0 has been replaced by 0.\n",
       "Only positive numbers have a logarithm"},
      {[] { return hypot_sub(196608, -262144); },
       "! Pythagorean subtraction 3 pyth_minus -4 has been replaced by 0.\n",
       "The first operand of this subtraction"},
      {[] { return angle_of(0, 0); },
       "! The angle of (0,0) is undefined and has been replaced by 0.\n",
       "A direction of zero length points nowhere"},
  };
  for (const Row& r : rows) {
    transcript_text();
    // The transcript grows from row to row, so the length before the call marks where this row's
    // output begins.
    const std::size_t logged = transcript_text().size();
    EXPECT_EQ(r.call(), 0);
    // The message line; the input context follows it.
    const std::string term = testing::terminal_text();
    // Without a newline, find gives npos and the added one wraps to 0, so an empty string is
    // compared and the check fails.
    EXPECT_EQ(term.substr(0, term.find('\n') + 1), r.shown);
    const std::string log = transcript_text().substr(logged);
    EXPECT_EQ(log.find(r.shown), 0u) << log;
    EXPECT_NE(log.find(r.help_start), std::string::npos) << log;
  }
  EXPECT_EQ(run_history, HISTORY_ERROR);
}

TEST_F(ErrorsTest, TheUsersHelpTextIsUsedOnceWithPercentAsLineEnd) {
  errors.error_help_text = make_string("one%two%%");
  error_help_pending = true;
  print_error_head(msg::ARITH_OVERFLOW);
  set_help(help::ARITH_OVERFLOW.first(1));
  report_error();
  EXPECT_FALSE(error_help_pending);
  EXPECT_NE(transcript_text().find("one\ntwo%\n"), std::string::npos);
  // The next error shows its own help lines again.
  print_error_head(msg::ARITH_OVERFLOW);
  // Only the third help line is passed, a line the first error did not pass, so finding it proves
  // that the new help was printed.
  set_help(help::ARITH_OVERFLOW.subspan(2, 1));
  report_error();
  EXPECT_NE(transcript_text().find(string_text(help::ARITH_OVERFLOW[2])), std::string::npos);
}

TEST_F(ErrorsTest, AnArithmeticOverflowReportClearsTheFlag) {
  arithmetic.arith_overflow = true;
  report_arith_overflow();
  EXPECT_FALSE(arithmetic.arith_overflow);
  EXPECT_EQ(errors_in_row, 1);
}

TEST(ErrorsWithoutTranscript, AnUnwritableTranscriptStopsOnceWithoutRecursion) {
  testing::start_engine();
  // The directory and environment change in the child only. Exit code 3 tells a failed chdir from
  // the expected fatal stop with code 1.
  EXPECT_EXIT(
      {
        if (chdir("/proc") != 0) std::exit(3);
        unsetenv("ZAVVLOUTPUT");
        stop_fatal(msg::HELP_CAPACITY_1);
      },
      ::testing::ExitedWithCode(1), "");
}

}  // namespace
}  // namespace vl

namespace vl {
namespace {

class DialogueTest : public ErrorsTest {
 protected:
  void SetUp() override {
    ErrorsTest::SetUp();
    interaction_mode = INTERACT_STOP;
  }
  void TearDown() override {
    // Standard input itself must stay open for the tests that follow.
    if (runtime::terminal_in != stdin) std::fclose(runtime::terminal_in);
    runtime::terminal_in = stdin;
    ErrorsTest::TearDown();
  }
  static void answers(const char* text) {
    std::FILE* f = std::tmpfile();
    std::fputs(text, f);
    std::rewind(f);
    runtime::terminal_in = f;
    runtime::buffer_first = 0;
  }
  static void raise_error() {
    print_error_head(msg::ARITH_OVERFLOW);
    set_help(help::ARITH_OVERFLOW.first(2));
    report_error();
  }
};

// With no answers the first read fails, and read_terminal_line turns that into a fatal stop.
TEST_F(DialogueTest, EndOfFileAtThePromptIsAFatalStop) {
  answers("");
  EXPECT_EXIT(raise_error(), ::testing::ExitedWithCode(1), "");
}

}  // namespace
}  // namespace vl
