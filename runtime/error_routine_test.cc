// The shared error routine, driven through a fake engine: the fake records what reaches the
// terminal and the transcript, answers the "? " prompt from a list of typed lines, and turns the
// end of a run into an exception so that every way out can be observed.
#include "runtime/error_routine.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/clock.h"
#include "runtime/dialogue_strings.h"
#include "runtime/line_input.h"

namespace runtime::error_routine {
namespace {

namespace msg = runtime::dialogue::msg;

// The fake engine's own texts and printing targets.
constexpr int32_t CAPACITY_TEXT = 1001;
// These numbers must be 256 or more, because Fake::text turns smaller ones into single characters,
// and must lie outside msg::FIRST to msg::END, whose texts share the same map.
constexpr int32_t INTERNAL_TEXT = 1002;
constexpr int32_t CANNOT_GO_ON_TEXT = 1003;
constexpr int32_t RESOURCE_TEXT = 1004;
constexpr int32_t WHERE_TEXT = 1005;
constexpr int32_t OWN_HELP_TEXT = 1006;
constexpr int32_t MESSAGE_TEXT = 1007;
constexpr int OUT_NONE = 16;  // any base works: the routine counts from it
// The order is part of the ErrorHost contract: the routine finds the other three targets by adding
// 1, 2 and 3 to out_none.
constexpr int OUT_TERMINAL = OUT_NONE + 1, OUT_LOG = OUT_NONE + 2, OUT_BOTH = OUT_NONE + 3;

// Thrown by the fake's abort_run, so control leaves the routine before it reaches std::exit and
// the test process lives on.
struct RunAborted {};

// The common texts, read from the table every pool begins with, in the order they are numbered.
std::map<int32_t, std::string> dialogue_texts() {
  std::map<int32_t, std::string> texts;
  // The table is looked up beside this source file, so the test needs the source tree when it
  // runs.
  std::ifstream in(std::filesystem::path(__FILE__).parent_path() / "dialogue_messages.txt");
  int32_t number = msg::FIRST;
  for (std::string line; std::getline(in, line);) {
    const size_t open = line.find('"');
    if (line.empty() || line[0] == '#' || open == std::string::npos) continue;
    // The text runs from the first quote to the last one on the line, so quotes inside it are
    // kept.
    const std::string text = line.substr(open + 1, line.rfind('"') - open - 1);
    // A text met before shares its string number, as the pool generator gives it.
    bool seen = false;
    for (const auto& [n, t] : texts) seen = seen || t == text;
    // The number moves on for new texts alone; if a repeated text used one up, the texts after it
    // would no longer match their msg constants.
    if (!seen) texts[number++] = text;
  }
  return texts;
}

// Stands in for the engine's printing and input. What is printed goes to terminal, transcript,
// both or neither, as target says, and the remaining members either steer the host's answers or
// record its calls.
struct Fake {
  std::map<int32_t, std::string> texts;
  std::string terminal, transcript;
  std::deque<std::string> typed;       // lines the user answers with
  std::vector<int> deleted;            // counts given to delete_tokens
  // The value of interrupt_enabled as seen from inside each delete_tokens call.
  std::vector<bool> interrupts_during_deletion;
  std::vector<std::string> inserted;   // texts given to insert_terminal_text
  int contexts = 0;
  int flushes = 0;
  int resets = 0;
  bool file_open = false;
  bool transcript_open = true;
  bool edit_requested = false;
  int target = OUT_BOTH;

  void put(const std::string& s) {
    if (target == OUT_TERMINAL || target == OUT_BOTH) terminal += s;
    if (target == OUT_LOG || target == OUT_BOTH) transcript += s;
  }
  // Each output is looked at separately, since one may be in the middle of a line while the other
  // is not. An empty output counts as the start of a line.
  void fresh() {
    if ((target == OUT_TERMINAL || target == OUT_BOTH) && !terminal.empty() && terminal.back() != '\n')
      terminal += '\n';
    if ((target == OUT_LOG || target == OUT_BOTH) && !transcript.empty() && transcript.back() != '\n')
      transcript += '\n';
  }
  std::string text(int32_t s) {
    if (s < 256) return std::string(1, static_cast<char>(s));
    auto it = texts.find(s);
    // An unknown number fails the test but still yields "?", so the rest of the output can be
    // compared.
    EXPECT_NE(it, texts.end()) << "string " << s << " is not known to the fake engine";
    return it == texts.end() ? "?" : it->second;
  }
};

// The host's members are plain function pointers, so the lambdas below cannot capture anything and
// reach the current fake through this pointer.
Fake* fake = nullptr;

// The address of fake->target is taken here, so fake must be set before the call.
ErrorHost fake_host() {
  ErrorHost h{};
  h.texts = {CAPACITY_TEXT, INTERNAL_TEXT, CANNOT_GO_ON_TEXT};
  h.output_target = &fake->target;
  h.out_none = OUT_NONE;
  h.put_string = [](int32_t s) { fake->put(fake->text(s)); };
  h.put_string_fresh = [](int32_t s) {
    fake->fresh();
    fake->put(fake->text(s));
  };
  h.put_char = [](int32_t c) { fake->put(std::string(1, static_cast<char>(c))); };
  h.put_integer = [](int32_t n) { fake->put(std::to_string(n)); };
  h.end_line = [] { fake->put("\n"); };
  h.flush_terminal = [] { ++fake->flushes; };
  // This line feed ends the context line before "? ", which is why HEAD ends in one.
  h.before_prompt = [] { fake->put("\n"); };
  h.put_mode_name = [](int mode) {
    fake->put(mode == INTERACT_BATCH ? "batch" : mode == INTERACT_NONSTOP ? "nonstop" : "scroll");
  };
  h.show_context = [] {
    ++fake->contexts;
    fake->fresh();
    fake->put("<context>");
  };
  h.clear_for_prompt = [] {};
  h.read_terminal_line = [] {
    // The screen shows what the user types; the line lands in the buffer at its first free place.
    if (fake->typed.empty()) throw std::runtime_error("the routine asked for more answers than typed");
    const std::string line = fake->typed.front();
    fake->typed.pop_front();
    // Typed text reaches the screen whatever the target is, and not the transcript, where the
    // expected text has "? " with no answer after it.
    fake->terminal += line + "\n";
    buffer_last = buffer_first;
    for (char c : line) input_buffer[buffer_last++] = static_cast<uint8_t>(c);
  };
  h.file_open = [] { return fake->file_open; };
  h.request_edit = [] { fake->edit_requested = true; };
  h.delete_tokens = [](int count) {
    fake->deleted.push_back(count);
    fake->interrupts_during_deletion.push_back(interrupt_enabled);
  };
  h.insert_terminal_text = [](int32_t first, int32_t last) {
    // The range is half open: last is the position after the final character.
    fake->inserted.emplace_back(reinterpret_cast<const char*>(input_buffer + first), last - first);
  };
  h.show_error_help = [](bool in_dialogue) {
    fake->fresh();
    // The two texts differ so that a test can tell which way the help was requested.
    fake->put(in_dialogue ? "(own help, asked for)\n" : "(own help)");
  };
  h.transcript_open = [] { return fake->transcript_open; };
  h.reset_output_target = [] {
    ++fake->resets;
    fake->target = fake->transcript_open ? OUT_BOTH : OUT_TERMINAL;
    // One step down takes the terminal away: both (19) becomes transcript (18), and terminal (17)
    // becomes none (16).
    if (interaction_mode == INTERACT_BATCH) --fake->target;
  };
  h.abort_run = [] { throw RunAborted{}; };
  return h;
}

class ErrorRoutineTest : public testing::Test {
 protected:
  // Many tests call this again for each row, so it has to restore everything a row may change, the
  // routine's globals included.
  void SetUp() override {
    fake_ = Fake{};
    fake_.texts = dialogue_texts();
    // Fails when the text table and the generated constants are out of step, before wrong texts
    // confuse the comparisons.
    ASSERT_EQ(fake_.texts.size(), static_cast<size_t>(msg::END - msg::FIRST));
    fake_.texts[CAPACITY_TEXT] = "Fake capacity exceeded, sorry [";
    fake_.texts[INTERNAL_TEXT] = "This can't happen (";
    fake_.texts[CANNOT_GO_ON_TEXT] = "I can't go on meeting you like this";
    fake_.texts[RESOURCE_TEXT] = "main memory";
    fake_.texts[WHERE_TEXT] = "pruning";
    fake_.texts[OWN_HELP_TEXT] = "Own help line.";
    fake_.texts[MESSAGE_TEXT] = "Something went wrong";
    // The order matters: fake_host takes an address through fake, so the pointer comes first.
    fake = &fake_;
    install_error_host(fake_host());
    reset_error_state();
    // Set by hand because reset_error_state does not touch the history, which would otherwise
    // carry over from the previous row.
    run_history = HISTORY_CLEAN;
    buffer_first = 0;
    buffer_last = 0;
  }
  void TearDown() override { fake = nullptr; }

  // An error as the engines raise one: head, help, report.
  void raise(std::initializer_list<int32_t> help) {
    print_error_head(MESSAGE_TEXT);
    set_help(help);
    report_error();
  }
  // Queues the answers in order. An empty string is a bare return, which ends the dialogue and
  // lets the run go on.
  void type(std::initializer_list<const char*> lines) {
    for (const char* l : lines) fake_.typed.emplace_back(l);
  }

  Fake fake_;
};

// The full stop comes from report_error. The last line feed is printed by whatever follows the
// context: the prompt, the end of the help or a fresh line.
const std::string HEAD = "! Something went wrong.\n<context>\n";
const std::string MENU =
    "Type <return> to go on, S to scroll past later errors,\n"
    "R to run without stopping, Q to run quietly (no terminal output),\n"
    "I to insert text, \n"
    "1 to 99 to delete that many tokens of input,\n"
    "H for help, X to quit.";

TEST_F(ErrorRoutineTest, WithoutStoppingTheHelpGoesToTheTranscriptOnly) {
  struct Row { int mode; const char* terminal; };
  for (const Row& r : {Row{INTERACT_SCROLL, "! Something went wrong.\n<context>\n"},
                       Row{INTERACT_NONSTOP, "! Something went wrong.\n<context>\n"},
                       Row{INTERACT_BATCH, ""}}) {
    SetUp();
    interaction_mode = r.mode;
    // The error head is printed to the current target, so the batch row must start without the
    // terminal, as an engine in that mode would.
    fake_.target = r.mode == INTERACT_BATCH ? OUT_LOG : OUT_BOTH;
    raise({OWN_HELP_TEXT, MESSAGE_TEXT});
    EXPECT_EQ(fake_.terminal, r.terminal) << r.mode;
    // The blank line at the end comes from the last end_line, after the target has been restored.
    EXPECT_EQ(fake_.transcript, "! Something went wrong.\n<context>\nOwn help line.\nSomething went wrong\n\n")
        << r.mode;
    EXPECT_EQ(fake_.target, r.mode == INTERACT_BATCH ? OUT_LOG : OUT_BOTH) << "target restored";
    EXPECT_EQ(run_history, HISTORY_ERROR);
    // Printing the help uses it up, so a later error cannot show it again.
    EXPECT_EQ(help_count, 0);
    EXPECT_EQ(errors_in_row, 1);
    EXPECT_TRUE(fake_.typed.empty());
  }
}

TEST_F(ErrorRoutineTest, TheUsersOwnHelpReplacesTheHelpLinesOnce) {
  interaction_mode = INTERACT_SCROLL;
  error_help_pending = true;
  raise({OWN_HELP_TEXT});
  EXPECT_FALSE(error_help_pending);
  // The first report cleared the flag, so this one falls back to the help lines.
  raise({OWN_HELP_TEXT});
  EXPECT_EQ(fake_.transcript, HEAD + "(own help)\n\n" + HEAD + "Own help line.\n\n");
  // In the dialogue the help answer shows it, and then the standard lines.
  SetUp();
  error_help_pending = true;
  // The first h shows the user's own help and leaves the standard lines in its place for the
  // second.
  type({"h", "h", ""});
  raise({OWN_HELP_TEXT});
  EXPECT_EQ(fake_.terminal, HEAD + "? h\n(own help, asked for)\n\n? h\n"
                            "That was all the help there is for this error.\n"
                            "Ask someone who knows the macros you are using.\n"
                            "To go on, type <return>; to change the input first,\n"
                            "type I and the text to insert, or a number of tokens to delete.\n"
                            "\n? \n");
}

TEST_F(ErrorRoutineTest, HelpAnswers) {
  struct Row { std::vector<int32_t> help; const char* first_help; };
  for (const Row& r : {Row{{OWN_HELP_TEXT, MESSAGE_TEXT}, "Own help line.\nSomething went wrong\n"},
                       Row{{}, "There is no help for this error.\n"
                               "Ask someone who knows the macros you are using.\n"}}) {
    SetUp();
    type({"H", "h", ""});
    print_error_head(MESSAGE_TEXT);
    help_count = 0;
    // Filled by hand in storage order, last line first: "Something went wrong" goes to entry 0 and
    // "Own help line." to entry 1, which is printed first.
    for (auto it = r.help.rbegin(); it != r.help.rend(); ++it) help_lines[help_count++] = *it;
    report_error();
    EXPECT_EQ(fake_.terminal, HEAD + "? H\n" + r.first_help + "\n? h\n"
                              "That was all the help there is for this error.\n"
                              "Ask someone who knows the macros you are using.\n"
                              "To go on, type <return>; to change the input first,\n"
                              "type I and the text to insert, or a number of tokens to delete.\n"
                              "\n? \n");
    EXPECT_EQ(interaction_mode, INTERACT_STOP);
    EXPECT_EQ(errors_in_row, 0) << "a stop for the dialogue does not count toward the hundred";
  }
}

TEST_F(ErrorRoutineTest, DeletionAnswers) {
  struct Row { const char* typed; std::vector<int> deleted; };
  // "3x" stops at the letter, "07" is read as two digits giving 7, and the third digit of "995" is
  // ignored.
  for (const Row& r : {Row{"3", {3}}, Row{"12", {12}}, Row{"3x", {3}}, Row{"07", {7}}, Row{"995", {99}}}) {
    SetUp();
    type({r.typed, ""});
    raise({OWN_HELP_TEXT});
    EXPECT_EQ(fake_.deleted, r.deleted) << r.typed;
    // Interrupts were off during the deletion, and the next check shows that they are on again
    // afterwards.
    EXPECT_EQ(fake_.interrupts_during_deletion, std::vector<bool>{false}) << r.typed;
    EXPECT_TRUE(interrupt_enabled);
    EXPECT_EQ(fake_.contexts, 2) << "the context is shown again after a deletion";
    EXPECT_EQ(fake_.terminal, HEAD + "? " + r.typed + "\n<context>\n? \n");
    ASSERT_EQ(help_count, 2);
    // The help about the deletion replaces that of the error; the first line to show has the
    // higher index.
    EXPECT_EQ(help_lines[1], msg::HELP_DELETED_1);
    EXPECT_EQ(help_lines[0], msg::HELP_DELETED_2);
  }
  // Without deletion a digit is an unknown answer, and the menu leaves out its digits line.
  SetUp();
  deletion_enabled = false;
  type({"5", ""});
  raise({});
  EXPECT_TRUE(fake_.deleted.empty());
  std::string menu = MENU;
  // Cuts from the start of the digits line up to the start of the H line, its line feed included.
  menu.erase(menu.find("1 to 99"), menu.find("H for") - menu.find("1 to 99"));
  EXPECT_EQ(fake_.terminal, HEAD + "? 5\n" + menu + "\n? \n");
}

TEST_F(ErrorRoutineTest, UnknownAnswersShowTheMenuWhichOffersEditingOnlyWithAFileOpen) {
  // With no file open, "e" is treated like the unknown "z" and brings up the menu.
  type({"z", "e", ""});
  raise({});
  EXPECT_EQ(fake_.terminal, HEAD + "? z\n" + MENU + "\n? e\n" + MENU + "\n? \n");
  EXPECT_FALSE(fake_.edit_requested);
  SetUp();
  fake_.file_open = true;
  // No empty answer follows, since E ends the run.
  type({"?", "E"});
  EXPECT_THROW(raise({}), RunAborted);
  std::string menu = MENU;
  // The edit choice goes in before the line feed, at the end of the line about inserting text.
  menu.insert(menu.find("\n1 to 99"), "E to edit the file,");
  EXPECT_EQ(fake_.terminal, HEAD + "? ?\n" + menu + "\n? E\n");
  EXPECT_TRUE(fake_.edit_requested);
}

TEST_F(ErrorRoutineTest, InsertAnswers) {
  type({"iextra text"});
  raise({});
  // The letter of the answer is not part of the inserted text.
  EXPECT_EQ(fake_.inserted, std::vector<std::string>{"extra text"});
  EXPECT_EQ(fake_.terminal, HEAD + "? iextra text\n");
  // A bare I asks for the text on a line of its own.
  SetUp();
  // The second line is read at the "insert>" prompt, not as another answer; inserting ends the
  // dialogue, so no empty answer is needed.
  type({"I", "more"});
  raise({});
  EXPECT_EQ(fake_.inserted, std::vector<std::string>{"more"});
  EXPECT_EQ(fake_.terminal, HEAD + "? I\ninsert>more\n");
  EXPECT_EQ(interaction_mode, INTERACT_STOP);
}

TEST_F(ErrorRoutineTest, AnswersThatChangeTheMode) {
  struct Row { const char* typed; int mode; int target; const char* terminal; const char* transcript; };
  for (const Row& r : {Row{"r", INTERACT_NONSTOP, OUT_BOTH, "OK, entering nonstop...\n", "OK, entering nonstop...\n"},
                       Row{"S", INTERACT_SCROLL, OUT_BOTH, "OK, entering scroll...\n", "OK, entering scroll...\n"},
                       Row{"q", INTERACT_BATCH, OUT_LOG, "OK, entering batch", "OK, entering batch...\n"}}) {
    SetUp();
    // A count other than 0, to show that the answer resets it; the report itself does not count
    // errors in stop mode.
    errors_in_row = 5;
    type({r.typed});
    raise({});
    EXPECT_EQ(interaction_mode, r.mode) << r.typed;
    EXPECT_EQ(fake_.target, r.target) << r.typed;
    EXPECT_EQ(errors_in_row, 0) << r.typed;
    // For "q" the terminal ends without the three dots, because it is dropped from the target just
    // before they are printed.
    EXPECT_EQ(fake_.terminal, HEAD + "? " + r.typed + "\n" + r.terminal) << r.typed;
    EXPECT_EQ(fake_.transcript, HEAD + "? " + r.transcript) << r.typed;
    EXPECT_GT(fake_.flushes, 0) << r.typed;
  }
}

TEST_F(ErrorRoutineTest, XEndsTheRunInScrollMode) {
  type({"x"});
  EXPECT_THROW(raise({}), RunAborted);
  EXPECT_EQ(interaction_mode, INTERACT_SCROLL);
  // The run ends at the user's wish, so the history keeps the error level and does not become
  // fatal.
  EXPECT_EQ(run_history, HISTORY_ERROR);
}

TEST_F(ErrorRoutineTest, TheHundredthErrorInARowEndsTheRun) {
  interaction_mode = INTERACT_NONSTOP;
  // Raises 99 errors, one short of the limit.
  for (int k = 1; k < 100; ++k) raise({});
  EXPECT_EQ(errors_in_row, 99);
  EXPECT_EQ(run_history, HISTORY_ERROR);
  // Leaves just the output of the hundredth error to compare.
  fake_.terminal.clear();
  EXPECT_THROW(raise({OWN_HELP_TEXT}), RunAborted);
  // The help is missing because the run ends before it is printed; the closing message starts on a
  // fresh line after the context.
  EXPECT_EQ(fake_.terminal, HEAD + "(100 errors in a row: giving up.)");
  EXPECT_EQ(run_history, HISTORY_FATAL);
}

TEST_F(ErrorRoutineTest, FatalStopsWriteTheHelpToAnOpenTranscriptAndEndTheRun) {
  struct Row {
    const char* what;
    // The stops take different arguments, so each row wraps its call in a lambda without captures
    // that fits this pointer.
    void (*stop)();
    int history_before;
    const char* shown;
    const char* help;
  };
  const Row rows[] = {
      {"emergency", [] { stop_fatal(OWN_HELP_TEXT); }, HISTORY_CLEAN, "! Emergency stop", "Own help line.\n"},
      {"capacity", [] { stop_capacity(RESOURCE_TEXT, 262141); }, HISTORY_CLEAN,
       "! Fake capacity exceeded, sorry [main memory=262141]",
       "The job needs more of that resource than this build has.\n"
       "A larger build, or a smaller demand, will get past it.\n"},
      {"internal", [] { stop_internal(WHERE_TEXT); }, HISTORY_WARNING, "! This can't happen (pruning)",
       "Please report this, with the input that caused it.\n"},
      {"after errors", [] { stop_internal(WHERE_TEXT); }, HISTORY_ERROR,
       "! I can't go on meeting you like this",
       "One of those errors has left the run in an unsafe state.\nMend them and run again.\n"},
  };
  for (const Row& r : rows) {
    // An open transcript decides whether succumb reports at all, so each stop is tried both ways.
    for (bool log_open : {true, false}) {
      SetUp();
      run_history = r.history_before;
      fake_.transcript_open = log_open;
      fake_.target = OUT_NONE;  // the stop chooses its own target
      // An unfinished line, to show that the message starts on a fresh one.
      fake_.terminal = "partial line";
      EXPECT_THROW(r.stop(), RunAborted) << r.what;
      EXPECT_EQ(fake_.resets, 1) << r.what;
      EXPECT_EQ(run_history, HISTORY_FATAL) << r.what;
      // SetUp leaves stop mode on, and succumb lowers it to scroll before it reports.
      EXPECT_EQ(interaction_mode, INTERACT_SCROLL) << r.what << ": the stop never asks";
      const std::string shown = std::string("partial line\n") + r.shown;
      if (log_open) {
        // The full stop and the context come from report_error, which the case without a
        // transcript does not reach.
        EXPECT_EQ(fake_.terminal, shown + ".\n<context>\n") << r.what;
        EXPECT_EQ(fake_.transcript, std::string(r.shown) + ".\n<context>\n" + r.help + "\n") << r.what;
      } else {
        EXPECT_EQ(fake_.terminal, shown) << r.what << ": nothing more without a transcript";
        EXPECT_EQ(fake_.transcript, "") << r.what;
      }
    }
  }
}

TEST_F(ErrorRoutineTest, AFatalStopInBatchModeStaysOffTheTerminal) {
  interaction_mode = INTERACT_BATCH;
  EXPECT_THROW(stop_fatal(OWN_HELP_TEXT), RunAborted);
  EXPECT_EQ(fake_.terminal, "");
  EXPECT_EQ(fake_.transcript, "! Emergency stop.\n<context>\nOwn help line.\n\n");
  // succumb changes stop mode alone, so batch mode survives, and the reset target leaves out the
  // terminal.
  EXPECT_EQ(interaction_mode, INTERACT_BATCH);
}

TEST_F(ErrorRoutineTest, AnInterruptStopsForTheDialogueEvenInBatchMode) {
  struct Row { int mode; int target; int target_during; };
  for (const Row& r : {Row{INTERACT_BATCH, OUT_LOG, OUT_BOTH}, Row{INTERACT_BATCH, OUT_NONE, OUT_TERMINAL},
                       Row{INTERACT_SCROLL, OUT_BOTH, OUT_BOTH}}) {
    SetUp();
    interaction_mode = r.mode;
    fake_.target = r.target;
    interrupt_pending = 1;
    // The digit is refused because handle_interrupt turns deletion off, so it shows the menu
    // without its digits line.
    type({"7", ""});
    handle_interrupt();
    EXPECT_EQ(interaction_mode, INTERACT_STOP);
    // The terminal that the interrupt added stays in the target afterwards, in keeping with the
    // stop mode that also remains.
    EXPECT_EQ(fake_.target, r.target_during);
    EXPECT_TRUE(fake_.deleted.empty()) << "no deletion while answering an interrupt";
    std::string menu = MENU;
    menu.erase(menu.find("1 to 99"), menu.find("H for") - menu.find("1 to 99"));
    EXPECT_EQ(fake_.terminal, "! Interruption.\n<context>\n? 7\n" + menu + "\n? \n");
    EXPECT_TRUE(deletion_enabled);
    EXPECT_EQ(interrupt_pending, 0);
    EXPECT_EQ(run_history, HISTORY_ERROR);
  }
  // The help of the interruption.
  SetUp();
  type({"h", ""});
  handle_interrupt();
  EXPECT_EQ(fake_.terminal, "! Interruption.\n<context>\n? h\nYou interrupted the run.\n"
                            "Type <return> to carry on, I and text to insert it,\nor X to end the run.\n\n? \n");
}

TEST_F(ErrorRoutineTest, AnInterruptIsIgnoredWhileInterruptsAreDisabled) {
  interrupt_enabled = false;
  interrupt_pending = 1;
  interaction_mode = INTERACT_NONSTOP;
  handle_interrupt();
  EXPECT_EQ(fake_.terminal, "");
  EXPECT_EQ(interaction_mode, INTERACT_NONSTOP);
  // Still pending, so the request is not lost while interrupts are off.
  EXPECT_EQ(interrupt_pending, 1);
}

TEST_F(ErrorRoutineTest, AFreshRunForgetsTheErrorState) {
  // Each value set here differs from the one a fresh run starts with, so a missed reset would
  // show.
  interaction_mode = INTERACT_BATCH;
  deletion_enabled = interrupt_enabled = false;
  errors_in_row = 42;
  help_count = 3;
  error_help_pending = true;
  interrupt_pending = 1;
  reset_error_state();
  EXPECT_EQ(interaction_mode, INTERACT_STOP);
  EXPECT_TRUE(deletion_enabled);
  EXPECT_TRUE(interrupt_enabled);
  EXPECT_EQ(errors_in_row, 0);
  EXPECT_EQ(help_count, 0);
  EXPECT_FALSE(error_help_pending);
  EXPECT_EQ(interrupt_pending, 0);
}

}  // namespace
}  // namespace runtime::error_routine
