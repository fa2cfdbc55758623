/*
 * Drives the error routine through its real dialogue, with typed answers and captured output. The
 * first test stays in the process and compares the terminal text. The fatal stops end the process,
 * so they run as death tests in a child, and the parent judges them by exit code and by the
 * transcript left on disk.
 */
#include "typesetter/errors.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "typesetter/test_support.h"

namespace zav {
namespace {

using ErrorTest = TypesetterTest;

// Keeps the order the routine needs: message, then help, then the report that uses both.
void raise(StrNumber message, std::initializer_list<StrNumber> help) {
  print_error_head(message);
  set_help(help);
  report_error();
}

TEST_F(ErrorTest, AnswersThatChangeTheMode) {
  struct Row { const char* typed; int mode; const char* shown; };
  for (const Row& r : {Row{"r\n", INTERACT_NONSTOP, "OK, entering \\interactnonstop...\n"},
                       Row{"S\n", INTERACT_SCROLL, "OK, entering \\interactscroll...\n"},
                       Row{"q\n", INTERACT_BATCH, "OK, entering \\interactbatch"}}) {
    // Set again for every row, because the previous answer changed the mode.
    interaction_mode = INTERACT_STOP;
    printer.output_target = OUT_TERMINAL;
    // Starts above zero so that the check below proves a reset.
    errors_in_row = 5;
    type(r.typed);
    raise(msg::INTERRUPTION, {});
    EXPECT_EQ(interaction_mode, r.mode) << r.typed;
    EXPECT_EQ(errors_in_row, 0);
    // The context is the bottom level's empty line.
    EXPECT_EQ(terminal(), std::string("! Interruption.\n<*> \n    \n? ") + r.shown) << r.typed;
  }
}

// Gives each process its own working directory, as the stop writes its transcript to the current
// one.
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
    // Leaves the directory before deleting it.
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
    TypesetterTest::TearDown();
  }
  // A missing file yields an empty string, so the expectations fail with a readable message.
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
  // The empty pattern accepts anything on stderr. Changes in the child's memory are lost to the
  // parent, hence the check through the file.
  EXPECT_EXIT(stop_capacity(msg::CAP_MAIN_MEMORY, 262141), testing::ExitedWithCode(1), "");
  const std::string text = log();
  EXPECT_NE(text.find("**\n! Zav capacity exceeded [main memory=262141].\n<*> \n    \n"
                      "The job needs more of that resource than this build has.\n"
                      "A larger build, or a smaller demand, will get past it.\n"),
            std::string::npos)
      << text;
}

TEST_F(FatalDeathTest, EndOfFileAtThePromptIsAnEmergencyStop) {
  runtime::terminal_out = stdout;
  // With nothing to read, read_line fails at the prompt and read_terminal_line turns that into the
  // fatal stop.
  type("");
  EXPECT_EXIT(raise(msg::INTERRUPTION, {}), testing::ExitedWithCode(1), "");
  EXPECT_NE(log().find("! Emergency stop.\n<*> \n    \n*** (no more terminal input: the job is abandoned)\n"),
            std::string::npos)
      << log();
}

}  // namespace
}  // namespace zav
