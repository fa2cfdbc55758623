#include "typesetter/errors.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "typesetter/test_support.h"

namespace zav {
namespace {

using ErrorTest = TypesetterTest;

void raise(StrNumber message, std::initializer_list<StrNumber> help) {
  print_error_head(message);
  set_help(help);
  report_error();
}

TEST_F(ErrorTest, ScrollModeShowsTheErrorAndLogsTheHelp) {
  open_test_transcript();
  interaction_mode = INTERACT_SCROLL;
  raise(msg::INTERRUPTION, {msg::HELP_INTERRUPT_1, msg::HELP_INTERRUPT_3});
  EXPECT_EQ(terminal(), "! Interruption.\n");
  EXPECT_EQ(transcript_written(),
            "! Interruption.\nYou interrupted the run.\nor X to end the run.\n\n");
  EXPECT_EQ(run_history, HISTORY_ERROR);
  EXPECT_EQ(help_count, 0);
  EXPECT_EQ(errors_in_row, 1);
}

TEST_F(ErrorTest, HelpAnswersShowTheHelpThenSayThatIsAll) {
  type("h\nH\n\n");
  raise(msg::INTERRUPTION, {msg::HELP_INTERRUPT_1});
  EXPECT_EQ(terminal(),
            "! Interruption.\n"
            "? You interrupted the run.\n"
            "\n"
            "? That was all the help there is for this error.\n"
            "Ask someone who knows the macros you are using.\n"
            "To go on, type <return>; to change the input first,\n"
            "type I and the text to insert, or a number of tokens to delete.\n"
            "\n"
            "? ");
}

TEST_F(ErrorTest, UserHelpIsShownOnceOnly) {
  open_test_transcript();
  interaction_mode = INTERACT_SCROLL;
  error_help_pending = true;
  raise(msg::INTERRUPTION, {msg::HELP_INTERRUPT_1});
  EXPECT_FALSE(error_help_pending);
  transcript_written();
  raise(msg::INTERRUPTION, {msg::HELP_INTERRUPT_1});
  EXPECT_EQ(transcript_written(), "! Interruption.\nYou interrupted the run.\n\n");
}

TEST_F(ErrorTest, AnswersThatChangeTheMode) {
  struct Row { const char* typed; int mode; const char* shown; };
  for (const Row& r : {Row{"r\n", INTERACT_NONSTOP, "OK, entering \\interactnonstop...\n"},
                       Row{"S\n", INTERACT_SCROLL, "OK, entering \\interactscroll...\n"},
                       Row{"q\n", INTERACT_BATCH, "OK, entering \\interactbatch"}}) {
    interaction_mode = INTERACT_STOP;
    printer.output_target = OUT_TERMINAL;
    errors_in_row = 5;
    type(r.typed);
    raise(msg::INTERRUPTION, {});
    EXPECT_EQ(interaction_mode, r.mode) << r.typed;
    EXPECT_EQ(errors_in_row, 0);
    EXPECT_EQ(terminal(), std::string("! Interruption.\n? ") + r.shown) << r.typed;
  }
}

TEST_F(ErrorTest, UnknownAnswerShowsTheMenuWithoutEditWhenNoFileIsOpen) {
  type("e\nz\n\n");
  deletion_enabled = false;
  raise(msg::INTERRUPTION, {});
  const std::string menu =
      "Type <return> to go on, S to scroll past later errors,\n"
      "R to run without stopping, Q to run quietly (no terminal output),\n"
      "I to insert text, \n"
      "H for help, X to quit.\n";
  EXPECT_EQ(terminal(), "! Interruption.\n? " + menu + "? " + menu + "? ");
}

TEST_F(ErrorTest, DeletionAnswersTakeOneOrTwoDigits) {
  type("3\n\n");
  raise(msg::INTERRUPTION, {});
  EXPECT_EQ(help_count, 2);
  EXPECT_EQ(help_lines[1], msg::HELP_DELETED_1);
}

class FatalTest : public TypesetterTest {
 protected:
  void SetUp() override {
    TypesetterTest::SetUp();
    dir_ = std::filesystem::temp_directory_path() / ("zav-fatal-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    transcript.job_name = 0;  // the stop opens the transcript itself
  }
  void TearDown() override {
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
    TypesetterTest::TearDown();
  }
  std::string log() {
    std::ifstream in(dir_ / "zavjob.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::filesystem::path dir_, old_;
};

using FatalDeathTest = FatalTest;

TEST_F(FatalDeathTest, CapacityStopInBatchModeWritesOnlyTheTranscript) {
  interaction_mode = INTERACT_BATCH;
  runtime::terminal_out = stdout;
  EXPECT_EXIT(stop_capacity(msg::CAP_MAIN_MEMORY, 262141), testing::ExitedWithCode(1), "");
  const std::string text = log();
  EXPECT_NE(text.find("**\n! Zav capacity exceeded [main memory=262141].\n"
                      "The job needs more of that resource than this build has.\n"
                      "A larger build, or a smaller demand, will get past it.\n"),
            std::string::npos)
      << text;
}

TEST_F(FatalDeathTest, HundredErrorsInARowEndTheRun) {
  interaction_mode = INTERACT_NONSTOP;
  runtime::terminal_out = stdout;
  auto hundred = [] {
    open_transcript();
    for (int k = 0; k < 100; ++k) raise(msg::INTERRUPTION, {});
    std::exit(0);
  };
  EXPECT_EXIT(hundred(), testing::ExitedWithCode(1), "");
  EXPECT_NE(log().find("(100 errors in a row: giving up.)"), std::string::npos);
}

TEST_F(FatalDeathTest, InternalErrorAfterEarlierErrorsSaysTheRunCannotGoOn) {
  runtime::terminal_out = stdout;
  interaction_mode = INTERACT_SCROLL;
  run_history = HISTORY_ERROR;
  EXPECT_EXIT(stop_internal(msg::EMPTY_STRING), testing::ExitedWithCode(1), "");
  EXPECT_NE(log().find("! Zav cannot go on after the earlier errors.\n"), std::string::npos) << log();
}

TEST_F(FatalDeathTest, EndOfFileAtThePromptIsAnEmergencyStop) {
  runtime::terminal_out = stdout;
  type("");
  EXPECT_EXIT(raise(msg::INTERRUPTION, {}), testing::ExitedWithCode(1), "");
  EXPECT_NE(log().find("! Emergency stop.\n*** (no more terminal input: the job is abandoned)\n"),
            std::string::npos)
      << log();
}

}  // namespace
}  // namespace zav
