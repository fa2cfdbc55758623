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
    set_help(help::ARITH_OVERFLOW.first(2));
    report_error();
  }
};

TEST_F(DialogueTest, EndOfFileAtThePromptIsAFatalStop) {
  answers("");
  EXPECT_EXIT(raise_error(), ::testing::ExitedWithCode(1), "");
}

}  // namespace
}  // namespace vl
