/*
 * Checks the editor call at two levels: build_editor_command as text and through a real shell,
 * then call_editor in a child process, because it does not return. The shell test runs a script
 * that writes down the arguments it receives, and the test reads them back. The death tests put a
 * template into ZAVEDIT and judge the call by the child's exit status, its standard error and the
 * file the command wrote. Their SetUp must record the traits and fill the code tables first, since
 * call_editor reads both.
 */
#include "runtime/editor.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/code_tables.h"
#include "runtime/process_entry.h"
#include "runtime/test_traits.h"

namespace runtime {
namespace {

TEST(EditorCommand, Templates) {
  struct Row { const char* templ; const char* name; int line; const char* command; };
  // In "%%d" the scan takes "%%" as one pair and copies it, so the "d" after it is ordinary text
  // and no line number appears.
  for (const Row& r : {
           Row{DEFAULT_EDITOR_TEMPLATE, "chap1.txt", 12, "DEFERRUN RODEDOZE QZEDDIT chap1.txt _ 12"},
           Row{"edit %s", "chap1.txt", 12, "edit chap1.txt"},
           Row{"ed +%d %s", "dir/a-b_c+d.zav", 7, "ed +7 dir/a-b_c+d.zav"},
           Row{"ends in %", "f", 1, "ends in %"},
           Row{"keeps %x and %% and %%d", "f", 1, "keeps %x and %% and %%d"},
           Row{"e %s", "a;touch P", 1, "e 'a;touch P'"},
           Row{"e %s", "it's", 1, "e 'it'\\''s'"},
           Row{"e %s", "-rf", 1, "e '-rf'"},
           Row{"e %s", "", 1, "e ''"},
       }) {
    std::string command;
    ASSERT_TRUE(build_editor_command(r.templ, r.name, r.line, command)) << r.templ;
    EXPECT_EQ(command, r.command) << r.templ;
  }
}

TEST(EditorCommand, PlaceholderTwiceIsRefused) {
  std::string command;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(build_editor_command("e %d %d", "f", 1, command));
  EXPECT_FALSE(build_editor_command("e %s %s", "f", 1, command));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "! `%d' cannot appear twice in editor command.\n"
            "! `%s' cannot appear twice in editor command.\n");
}

// Every template, whatever quoting it puts around "%s", must hand the editor the file name as
// one argument, unchanged, and run nothing else. A real shell runs each command; the editor is
// a script that records its arguments.
TEST(EditorCommand, HostileNamesReachTheEditorUnchanged) {
  namespace fs = std::filesystem;
  // The process id keeps test processes that run at the same time out of one another's directory.
  const fs::path dir = fs::temp_directory_path() / ("zav-editor-shell-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path old = fs::current_path();
  // The names that hold "touch P" would create P in the current directory if the shell ran them,
  // so the test moves to where it looks for P.
  fs::current_path(dir);
  {
    std::ofstream script(dir / "rec");
    // A zero byte ends each argument because one of the names contains a line feed, which could
    // not serve as the separator.
    script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > " << (dir / "args").string()
           << "\n";
  }
  fs::permissions(dir / "rec", fs::perms::owner_all);
  const std::string rec = (dir / "rec").string();

  // The arguments the editor must see: `before`, then the name between `prefix` and `suffix`.
  struct Template { std::string text; std::vector<std::string> before; std::string prefix, suffix; };
  // In \'%s the backslash uses up the quote, so the name still stands bare and the editor sees a
  // quote before it. In \%s the backslash falls on the name's first character, and the rest is
  // quoted separately.
  const Template templates[] = {
      {rec + " %s", {}, "", ""},
      {rec + " '%s'", {}, "", ""},
      {rec + " \"%s\"", {}, "", ""},
      {rec + " +%d '%s'", {"+7"}, "", ""},
      {rec + " \"+%d\" \"file=%s\"", {"+7"}, "file=", ""},
      {rec + " x%s'y'", {}, "x", "y"},
      {rec + " 'it''s' %s", {"its"}, "", ""},
      {rec + " \"a\\\"b\" '%s'", {"a\"b"}, "", ""},
      {rec + " \\'%s", {}, "'", ""},
      {rec + " \\%s", {}, "", ""},
      {rec + " %s _ %d", {}, "", ""},
  };
  // The name "%d%s" shows that inserted text is not scanned again for placeholders.
  const std::string names[] = {
      "x;touch P;", "$(touch P)", "`touch P`", "a'b", "a\"b", "a\\b", "it's \"$HOME\" `x`",
      "-n", "sp ace", "'", "\"", "\\", "$", "'$(touch P)'", "\"; touch P; \"", "line\nbreak",
      "%d%s", "plain.zav",
  };
  for (const Template& t : templates) {
    for (const std::string& name : names) {
      std::string command;
      ASSERT_TRUE(build_editor_command(t.text, name, 7, command));
      // Without this, a command that failed to start the script would be judged by the record of
      // the previous pair.
      fs::remove(dir / "args");
      std::system(command.c_str());
      std::vector<std::string> want = t.before;
      want.push_back(t.prefix + name + t.suffix);
      if (t.text.ends_with("_ %d")) {
        want.push_back("_");
        want.push_back("7");
      }
      std::ifstream in(dir / "args", std::ios::binary);
      std::vector<std::string> got;
      for (std::string arg; std::getline(in, arg, '\0');) got.push_back(arg);
      EXPECT_EQ(got, want) << "template " << t.text << "\ncommand " << command;
      EXPECT_FALSE(fs::exists(dir / "P")) << "template " << t.text << "\ncommand " << command;
      // Keeps one failure from being reported again for the pairs that follow.
      fs::remove(dir / "P");
    }
  }
  // The directory is left before it is removed, so the process does not stay in a deleted one.
  fs::current_path(old);
  fs::remove_all(dir);
}

class CallEditorDeathTest : public testing::Test {
 protected:
  void SetUp() override {
    static char arg0[] = "zav";
    static char* argv[] = {arg0, nullptr};
    record_process(TRANSLATING_TRAITS, 1, argv);
    // Also undoes the change that the translation test makes to output_code.
    init_code_tables();
    dir_ = std::filesystem::temp_directory_path() / ("zav-editor-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    unsetenv("ZAVEDIT");
    std::filesystem::remove_all(dir_);
  }
  static void run(const char* name, int line) {
    const uint8_t* pool = reinterpret_cast<const uint8_t*>(name);
    call_editor(pool, 0, static_cast<int32_t>(std::strlen(name)), line);
  }
  std::string read(const char* file) {
    std::ifstream in(dir_ / file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::filesystem::path dir_;
};

TEST_F(CallEditorDeathTest, SuccessfulEditorStillEndsWithStatusOne) {
  std::string templ = "echo %s:%d > " + (dir_ / "called").string();
  setenv("ZAVEDIT", templ.c_str(), 1);
  // The pattern "^$" demands an empty standard error: the status is 1 even though there was no
  // trouble to report.
  EXPECT_EXIT(run("chap1.txt", 12), testing::ExitedWithCode(1), "^$");
  EXPECT_EQ(read("called"), "chap1.txt:12\n");
}

TEST_F(CallEditorDeathTest, NameWithShellCharactersRunsOnlyTheEditor) {
  std::string templ = "cd " + dir_.string() + " && echo %s > called";
  setenv("ZAVEDIT", templ.c_str(), 1);
  EXPECT_EXIT(run("a;touch P", 3), testing::ExitedWithCode(1), "^$");
  EXPECT_EQ(read("called"), "a;touch P\n");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "P"));
}

TEST_F(CallEditorDeathTest, FailingCommandIsReported) {
  setenv("ZAVEDIT", "exit 3 %s", 1);
  // The status 3 of the command leads to the message, which shows the command after substitution;
  // the process itself still ends with 1.
  EXPECT_EXIT(run("f.zav", 1), testing::ExitedWithCode(1), "^! Trouble executing `exit 3 f.zav'.\n$");
}

TEST_F(CallEditorDeathTest, PlaceholderTwiceEndsTheRun) {
  setenv("ZAVEDIT", "e %s %s", 1);
  EXPECT_EXIT(run("f", 1), testing::ExitedWithCode(1), "cannot appear twice");
}

TEST_F(CallEditorDeathTest, FileNameIsTranslatedThroughTheOutputCodes) {
  // Changed before the child starts, so call_editor sees it there. The other characters still map
  // to themselves, which turns "x.zav" into "y.zav".
  output_code[static_cast<uint8_t>('x')] = 'y';
  std::string templ = "echo %s > " + (dir_ / "called").string();
  setenv("ZAVEDIT", templ.c_str(), 1);
  EXPECT_EXIT(run("x.zav", 1), testing::ExitedWithCode(1), "^$");
  EXPECT_EQ(read("called"), "y.zav\n");
}

}  // namespace
}  // namespace runtime
