/*
 * Exercises the two ends of a run and the shared prompt for another file name: the state reset,
 * format lookup and banner at the start, the statistics and transcript at the end. The tests drive
 * the program's global state directly, then compare what reached the terminal, a captured stdout
 * or a log file read back from disk. Two fixtures own a scratch directory; one makes it the
 * working directory, the other points ZAVFORMATS at it. Both set up the base fixture before their
 * own part and tear it down after it, so the base's state outlives whatever they add.
 */
#include "typesetter/main_body.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "runtime/version.h"
#include "typesetter/equivalents.h"
#include "typesetter/input_stack.h"
#include "typesetter/mode_nest.h"
#include "typesetter/name_table.h"
#include "typesetter/nodes.h"
#include "typesetter/pool_strings.h"
#include "typesetter/save_stack.h"
#include "typesetter/test_support.h"

namespace zav {
namespace {

class ShutDownTest : public TypesetterTest {
 protected:
  void SetUp() override {
    TypesetterTest::SetUp();
    // The process id keeps test processes that run at the same moment out of one another's
    // directory; within one process the name repeats, so TearDown has to remove it.
    dir_ = std::filesystem::temp_directory_path() / ("zav-stats-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    // Strings present now become the baseline, so the statistics report what the test itself adds;
    // the expected limits in StatisticsLines subtract these same two fields.
    string_pool.initial_string_count = string_pool.count;
    string_pool.initial_pool_used = string_pool.used;
  }
  void TearDown() override {
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
    TypesetterTest::TearDown();
  }
  // Runs the end of a job with `strings` new strings and returns the transcript.
  std::string statistics_after(int strings) {
    transcript.job_name = 0;
    open_transcript();
    for (int k = 0; k < strings; ++k) make_string("ab");
    set_int_par(IPAR_TRACE_STATISTICS, 1);
    shut_down();
    std::ifstream in(dir_ / "zavjob.log");
    std::stringstream s;
    s << in.rdbuf();
    std::string text = s.str();
    // A log without the statistics makes find return npos, and substr then throws
    // std::out_of_range, so the test fails here instead of comparing unrelated text.
    return text.substr(text.find("Here is"));
  }
  std::filesystem::path dir_, old_;
};

TEST_F(ShutDownTest, StatisticsLines) {
  const long strings_left = STRING_LIMIT - string_pool.initial_string_count;
  const long chars_left = POOL_CAPACITY - string_pool.initial_pool_used;
  // Opening the transcript makes one string, its name.
  std::string text = statistics_after(0);
  std::ostringstream want;
  // The one string is "zavjob.log": 6 letters, a dot and 3 more make the 10 characters expected.
  want << "Here is how much of Zav's memory you used:\n"
       << " 1 string out of " << strings_left << "\n"
       << " 10 string characters out of " << chars_left << "\n";
  EXPECT_EQ(text.substr(0, want.str().size()), want.str());
  EXPECT_NE(text.find(" multiletter control sequences out of 9500\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" hyphenation exceptions out of 607\n"), std::string::npos) << text;
  EXPECT_NE(text.find("b,"), std::string::npos);
  EXPECT_NE(text.find("s stack positions out of 300i,40n,60p,3000b,4000s\n"), std::string::npos) << text;
  EXPECT_EQ(terminal(), "No pages of output.\nTranscript written on zavjob.log.\n");
}

TEST_F(ShutDownTest, StatisticsCountTheRegisteredNames) {
  register_primitives();
  int multi_letter = 0;
  for (int k = 0; k < PRIMITIVE_COUNT; ++k) multi_letter += !PRIMITIVE_TABLE[k].single_character;
  ASSERT_GT(multi_letter, 300);
  std::string text = statistics_after(0);
  // The space in front matters: without it a count of 320 would also be found inside 1320.
  EXPECT_NE(text.find(" " + std::to_string(multi_letter) +
                      " multiletter control sequences out of 9500\n"),
            std::string::npos)
      << text;
}

TEST_F(ShutDownTest, PluralOfStrings) {
  // The transcript's name plus one "ab" gives 2, the smallest count that needs the plural.
  std::string text = statistics_after(1);
  EXPECT_NE(text.find(" 2 strings out of "), std::string::npos) << text;
}

TEST_F(ShutDownTest, TranscriptShowsTheFirstLineWithoutItsEndCharacter) {
  const std::string line = "abc";
  for (int k = 0; k < 3; ++k) runtime::input_buffer[k + 1] = static_cast<uint8_t>(line[k]);
  for (int32_t end_code : {13, -1}) {
    // An active end-of-line character sits after the line; an inactive one shortens it.
    set_int_par(IPAR_LINE_END_CODE, end_code);
    // The end is the last position in use. With code 13 that character occupies position 4, so the
    // end is 4; with -1 nothing is added and the end stays at 3. Both rounds must print the line
    // as abc.
    spine.first_line_end = end_code < 0 ? 3 : 4;
    runtime::input_buffer[4] = end_code < 0 ? ' ' : static_cast<uint8_t>(end_code);
    transcript.job_name = 0;
    // The second round reuses the process, so the first round's open mark is cleared to let
    // open_transcript create the file again.
    transcript.transcript_open = false;
    open_transcript();
    // shut_down is not called here, so the file is closed by hand to flush it before it is read.
    std::fclose(transcript_file);
    transcript_file = nullptr;
    std::ifstream in(dir_ / "zavjob.log");
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_NE(s.str().find("\n**abc\n"), std::string::npos) << end_code << ": " << s.str();
  }
}

// The format named after "&" on the first line, or the default one.
class FormatFileTest : public TypesetterTest {
 protected:
  void SetUp() override {
    TypesetterTest::SetUp();
    dir_ = std::filesystem::temp_directory_path() / ("zav-formats-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    std::ofstream(dir_ / "plain.fmt") << "p";
    std::ofstream(dir_ / "mine.fmt") << "m";
    // The variable has to be set before the search paths are set up, with any older search state
    // dropped first; TearDown unsets it and drops the state again.
    setenv("ZAVFORMATS", dir_.c_str(), 1);
    pathsearch::reset_search_state();
    pathsearch::init_search_paths(pathsearch::ZAV_KIND_BITS);
  }
  void TearDown() override {
    unsetenv("ZAVFORMATS");
    pathsearch::reset_search_state();
    std::filesystem::remove_all(dir_);
    TypesetterTest::TearDown();
  }
  // Puts `line` as the first line at buffer position 1 and looks the format up. Returns
  // what was printed; `found` and the rest of the line after the lookup come back too.
  std::string find(const std::string& line, bool& found, std::string& rest) {
    for (size_t k = 0; k < line.size(); ++k) runtime::input_buffer[k + 1] = static_cast<uint8_t>(line[k]);
    runtime::first_line_start = 1;
    // One past the last character here, so for "&mine story", 11 characters, it is 12. A lookup
    // that moves the start to 6 leaves 12 - 6 = 6 characters, " story".
    spine.first_line_end = 1 + static_cast<int32_t>(line.size());
    testing::internal::CaptureStdout();
    found = find_format_file();
    std::string printed = testing::internal::GetCapturedStdout();
    rest.clear();
    if (found) {
      rest.assign(reinterpret_cast<const char*>(runtime::input_buffer + runtime::first_line_start),
                  spine.first_line_end - runtime::first_line_start);
      // rfind with position 0 is a prefix test: lines that begin with &mine expect the byte m, the
      // others p.
      EXPECT_EQ(std::fgetc(spine.format_file), line.rfind("&mine", 0) == 0 ? 'm' : 'p') << line;
      std::fclose(spine.format_file);
      spine.format_file = nullptr;
    }
    return printed;
  }
  std::filesystem::path dir_;
};

TEST_F(FormatFileTest, NamedOrDefaultFormatAndWhereTheLineGoesOn) {
  const std::string sorry = "Sorry, I can't find that format; will try the default.\n";
  struct Row { const char* line; const char* printed; const char* rest; };
  for (const Row& r : {Row{"&mine story", "", " story"},
                       Row{"story", "", "story"},
                       // The typed name is passed over even though the default is loaded.
                       Row{"&nosuch story", sorry.c_str(), " story"},
                       Row{"&nosuch", sorry.c_str(), ""}}) {
    bool found = false;
    std::string rest;
    EXPECT_EQ(find(r.line, found, rest), r.printed) << r.line;
    EXPECT_TRUE(found) << r.line;
    EXPECT_EQ(rest, r.rest) << r.line;
  }
  std::filesystem::remove(dir_ / "plain.fmt");
  bool found = true;
  std::string rest;
  EXPECT_EQ(find("&nosuch story", found, rest), sorry + "I can't find the default format file!\n");
  EXPECT_FALSE(found);
}

using StartUpTest = TypesetterTest;

// Every module's state is used and changed, then the start-up routine makes it fresh again.
TEST_F(StartUpTest, InitializingTheTablesResetsEveryModule) {
  const int32_t fresh_cells = memory.allocator.one_word_cells_used;
  const int32_t fresh_variable = memory.allocator.variable_words_used;
  const Pointer box = make_empty_box();
  push_mode();
  open_group(GROUP_SIMPLE);
  define(EQ_ONE_CHAR_NAMES + 'x', CMD_CHAR_CONSTANT, 'x');
  define_word(EQ_COUNT_REGISTERS + 1, 7);
  set_box_register(2, box);
  register_primitives();
  make_string("leftover");
  put_back_token(CS_TOKEN_OFFSET + FROZEN_NO_OP);
  input_stack.current_line = 12;
  printer.output_target = OUT_LOG;
  transcript.job_name = msg::DEFAULT_JOB_NAME;
  errors.box_assign_ok = false;
  arithmetic.overflow = true;
  spine.edit_request_start = 5;

  initialize_tables();
  EXPECT_EQ(memory.allocator.one_word_cells_used, fresh_cells);
  EXPECT_EQ(memory.allocator.variable_words_used, fresh_variable);
  EXPECT_EQ(string_pool.count, 0);  // the pool is loaded after the tables
  EXPECT_EQ(entry_command(EQ_ONE_CHAR_NAMES + 'x'), CMD_UNDEFINED);
  EXPECT_EQ(count_register(1), 0);
  EXPECT_EQ(box_register(2), NULL_POINTER);
  EXPECT_EQ(multiletter_cs_count(), 0);
  EXPECT_EQ(name_table.write_entry, 0);
  EXPECT_EQ(save_stack.top, 0);
  EXPECT_EQ(save_stack.current_level, LEVEL_OUTERMOST);
  EXPECT_EQ(mode_nest.depth, 0);
  EXPECT_EQ(mode_nest.current.list_head, LOC_CONTRIBUTION_HEAD);
  EXPECT_EQ(input_stack.input_depth, 0);
  EXPECT_EQ(input_stack.current_line, 0);
  EXPECT_EQ(printer.output_target, OUT_TERMINAL);
  EXPECT_EQ(transcript.job_name, 0);
  EXPECT_TRUE(errors.box_assign_ok);
  EXPECT_FALSE(arithmetic.overflow);
  EXPECT_EQ(spine.edit_request_start, 0);
  EXPECT_EQ(spine.format_banner, msg::INITIALIZING_BANNER);  // this is the initializing variant
  ASSERT_TRUE(load_pool());
}

TEST_F(StartUpTest, BannerShowsTheFormatIdentificationInPrintableForm) {
  // The hex escape ends at the parenthesis. Character 1 is unprintable and comes out as ^^A, since
  // 1 + 64 is 65, the code of A.
  spine.format_banner = make_string(" (fmt\x01)");
  put_banner();
  EXPECT_EQ(terminal(), std::string("This is Zav, Version 3.1415") + runtime::build_tag() + " (fmt^^A)\n");
  spine.format_banner = 0;
  put_banner();
  EXPECT_EQ(terminal(), std::string("This is Zav, Version 3.1415") + runtime::build_tag() + "\n");
}

TEST_F(StartUpTest, AskingForAnotherNameShowsTheWholeNameThatFailed) {
  // The job name is longer than a packed base name may be.
  transcript.job_name = make_string("averylongjobname");
  // Packing cuts the base name to 8 characters, averylon, while the prompt must still quote the
  // full name.
  pack_job_file(msg::EXT_LOG);
  EXPECT_EQ(packed_name(), "averylon.log");
  interaction_mode = INTERACT_SCROLL;
  // The typed line tests several rules at once: leading blanks are skipped, the name ends at the
  // next blank, the backslash becomes a slash, and packing cuts longername to 8 characters and
  // notes to 3.
  type("  dir\\longername.notes more\n");
  ask_for_file_name(msg::TRANSCRIPT_FILE_NAME, msg::EXT_LOG);
  EXPECT_EQ(terminal(),
            "! I can't write on file `averylongjobname.log'.\n"
            "Please type another transcript file name: ");
  EXPECT_EQ(packed_name(), "dir/longerna.not");
  // A typed name without extension gets the one asked for.
  type("other\n");
  // The name quoted now is the one typed before, in full, not its packed form dir/longerna.not.
  ask_for_file_name(msg::TRANSCRIPT_FILE_NAME, msg::EXT_LOG);
  EXPECT_EQ(terminal(),
            "! I can't write on file `dir/longername.notes'.\n"
            "Please type another transcript file name: ");
  EXPECT_EQ(packed_name(), "other.log");
}

}  // namespace
}  // namespace zav
