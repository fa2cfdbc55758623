#include "fontengine/errors.h"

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
    transcript.transcript_open = true;
    transcript.job_name = msg::DEFAULT_JOB_NAME;
    printer.output_target = OUT_BOTH;
  }
  void TearDown() override {
    std::fclose(transcript_file);
    transcript_file = nullptr;
    transcript.transcript_open = false;
  }
  static std::string transcript_text() {
    std::fflush(transcript_file);
    std::string text;
    std::rewind(transcript_file);
    for (int c; (c = std::fgetc(transcript_file)) != EOF;) text += static_cast<char>(c);
    return text;
  }
};

TEST_F(ErrorsTest, HelpGoesToTheTranscriptOnlyWhenNotStopping) {
  print_error_head(msg::ARITH_OVERFLOW);
  set_help({msg::HELP_OVERFLOW_1, msg::HELP_OVERFLOW_2});
  report_error();
  const std::string term = testing::terminal_text();
  const std::string log = transcript_text();
  EXPECT_EQ(term, "! Arithmetic overflow.\n");  // the help lines stay off the terminal
  EXPECT_NE(log.find(string_text(msg::HELP_OVERFLOW_1) + "\n" + string_text(msg::HELP_OVERFLOW_2)),
            std::string::npos);
  EXPECT_EQ(help_count, 0);
  EXPECT_EQ(run_history, HISTORY_ERROR);
}

TEST_F(ErrorsTest, TheUsersHelpTextIsUsedOnceWithPercentAsLineEnd) {
  errors.error_help_text = make_string("one%two%%");
  error_help_pending = true;
  print_error_head(msg::ARITH_OVERFLOW);
  set_help({msg::HELP_OVERFLOW_1});
  report_error();
  EXPECT_FALSE(error_help_pending);
  EXPECT_NE(transcript_text().find("one\ntwo%\n"), std::string::npos);
  // The next error shows its own help lines again.
  print_error_head(msg::ARITH_OVERFLOW);
  set_help({msg::HELP_OVERFLOW_3});
  report_error();
  EXPECT_NE(transcript_text().find(string_text(msg::HELP_OVERFLOW_3)), std::string::npos);
}

TEST_F(ErrorsTest, TheHundredthErrorInARowEndsTheRun) {
  EXPECT_EXIT(
      {
        for (int k = 0; k < 100; ++k) {
          print_error_head(msg::ARITH_OVERFLOW);
          report_error();
        }
      },
      ::testing::ExitedWithCode(1), "");
}

TEST_F(ErrorsTest, AnArithmeticOverflowReportClearsTheFlag) {
  arithmetic.arith_overflow = true;
  report_arith_overflow();
  EXPECT_FALSE(arithmetic.arith_overflow);
  EXPECT_EQ(errors_in_row, 1);
}

TEST(ErrorsWithoutTranscript, AnUnwritableTranscriptStopsOnceWithoutRecursion) {
  testing::start_engine();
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
    set_help({msg::HELP_OVERFLOW_1, msg::HELP_OVERFLOW_2});
    report_error();
  }
};

TEST_F(DialogueTest, DigitsDeleteTokensOnlyWhenDeletionIsEnabled) {
  // A one- or two-digit answer deletes and answers with the deletion help, shown by "h".
  answers("12\nh\n\n");
  raise_error();
  std::string term = testing::terminal_text();
  EXPECT_EQ(term, "! Arithmetic overflow.\n? ? " + string_text(msg::HELP_DELETED_1) + "\n" +
                      string_text(msg::HELP_DELETED_2) + "\n? ");
  // Without deletion the digits only bring the menu, which then leaves out its digits line.
  deletion_enabled = false;
  answers("5\n\n");
  raise_error();
  term = testing::terminal_text();
  EXPECT_NE(term.find(string_text(msg::MENU_HX)), std::string::npos);
  EXPECT_EQ(term.find(string_text(msg::MENU_DIGITS), term.rfind("? 5")), std::string::npos);
  EXPECT_EQ(term.find(string_text(msg::HELP_DELETED_1)), std::string::npos);
}

TEST_F(DialogueTest, QuietModeTakesTheTerminalAway) {
  answers("q\n");
  raise_error();
  EXPECT_EQ(interaction_mode, INTERACT_BATCH);
  EXPECT_EQ(printer.output_target, OUT_LOG);
  EXPECT_EQ(errors_in_row, 0);
}

TEST_F(DialogueTest, EditingIsOfferedOnlyWithAFileOpen) {
  answers("e\n\n");
  raise_error();   // no file: "e" falls to the menu
  EXPECT_EQ(testing::terminal_text().find(string_text(msg::MENU_EDIT)), std::string::npos);
}

TEST_F(DialogueTest, XEndsTheRunWithFailure) {
  answers("x\n");
  EXPECT_EXIT(raise_error(), ::testing::ExitedWithCode(1), "");
}

TEST_F(DialogueTest, EndOfFileAtThePromptIsAFatalStop) {
  answers("");
  EXPECT_EXIT(raise_error(), ::testing::ExitedWithCode(1), "");
}

}  // namespace
}  // namespace vl
