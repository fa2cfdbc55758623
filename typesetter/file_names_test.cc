/*
 * Tests the verdicts on names for writing and the opening of input files. The first test needs
 * only strings; the others use a fixture that works in a temporary directory and puts real streams
 * into the typesetter's own tables, where is_file_being_read looks for them.
 */
#include "typesetter/file_names.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "typesetter/input_stack.h"
#include "typesetter/test_support.h"
#include "typesetter/token_lists.h"

namespace zav {
namespace {

// The allowed names are near misses of the rules, such as "x..y" and "notes.shx"; the others vary
// separator, position and letter case for each verdict that depends on the text alone.
TEST(WriteNames, TheRuleByName) {
  struct Case {
    const char* name;
    WriteNameVerdict verdict;
  };
  const Case cases[] = {
      {"notes.zav", WRITE_NAME_ALLOWED},
      {"sub/notes.txt", WRITE_NAME_ALLOWED},
      {"a.b.c", WRITE_NAME_ALLOWED},
      {"x..y", WRITE_NAME_ALLOWED},         // two periods inside a part are no parent
      {"shell", WRITE_NAME_ALLOWED},        // an extension needs its period
      {"notes.shx", WRITE_NAME_ALLOWED},
      {"/etc/passwd", WRITE_NAME_ABSOLUTE},
      {"\\autoexec.txt", WRITE_NAME_ABSOLUTE},
      {"c:config.txt", WRITE_NAME_ABSOLUTE},
      {"Z:x", WRITE_NAME_ABSOLUTE},
      {"..", WRITE_NAME_PARENT},
      {"../notes", WRITE_NAME_PARENT},
      {"sub/../../notes", WRITE_NAME_PARENT},
      {"sub\\..\\notes", WRITE_NAME_PARENT},
      {"sub/..", WRITE_NAME_PARENT},
      {".profile", WRITE_NAME_HIDDEN},
      {"./notes", WRITE_NAME_HIDDEN},
      {"sub/.hidden/x", WRITE_NAME_HIDDEN},
      {"run.bat", WRITE_NAME_EXECUTABLE},
      {"RUN.BAT", WRITE_NAME_EXECUTABLE},
      {"x.Com", WRITE_NAME_EXECUTABLE},
      {"x.exe", WRITE_NAME_EXECUTABLE},
      {"io.sys", WRITE_NAME_EXECUTABLE},
      {"setup.sh", WRITE_NAME_EXECUTABLE},
      {"sub/setup.SH", WRITE_NAME_EXECUTABLE},
  };
  for (const Case& c : cases) EXPECT_EQ(check_write_name(c.name), c.verdict) << c.name;
}

// A directory of its own as the current one, and a clean fallback variable.
class FilesBeingRead : public TypesetterTest {
 protected:
  void SetUp() override {
    TypesetterTest::SetUp();
    // The process id in the name keeps test runs at the same time out of each other's directory.
    dir_ = std::filesystem::temp_directory_path() / ("zav-names-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_ / "out");
    // The old directory must be noted before the change, as TearDown returns to it.
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    unsetenv("ZAVVLOUTPUT");
  }
  void TearDown() override {
    close_read_streams();
    // The loop variable is a reference, so each slot is cleared after closing and no closed stream
    // stays behind in the table.
    for (std::FILE*& f : input_stack.input_files) {
      if (f != nullptr) std::fclose(f);
      f = nullptr;
    }
    unsetenv("ZAVVLOUTPUT");
    // The process leaves the directory before it is removed.
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
    TypesetterTest::TearDown();
  }
  // Writes the file first so that it exists, then returns a stream for reading. The caller must
  // close it or store it in one of the tables that TearDown empties.
  static std::FILE* make_and_open(const std::string& name) {
    std::FILE* f = std::fopen(name.c_str(), "w");
    std::fputs("text\n", f);
    std::fclose(f);
    return std::fopen(name.c_str(), "r");
  }
  std::filesystem::path dir_, old_;
};

// The streams sit in slots 3 and 5, so the search has to go past the first places. The symbolic
// link has another name but leads to the same inode. The path through "out/.." also reaches the
// open file, yet its verdict is the parent one, because the text is judged first.
TEST_F(FilesBeingRead, InputFilesAndReadStreamsAreRefusedUnderAnyOfTheirNames) {
  input_stack.input_files[3] = make_and_open("story.zav");
  token_lists.read_stream_files[5] = make_and_open("data.zav");
  std::filesystem::create_symlink("story.zav", "alias.zav");
  std::fclose(make_and_open("other.zav"));  // a file that exists, but is not being read
  EXPECT_EQ(check_write_name("story.zav"), WRITE_NAME_BEING_READ);
  EXPECT_EQ(check_write_name("data.zav"), WRITE_NAME_BEING_READ);
  EXPECT_EQ(check_write_name("alias.zav"), WRITE_NAME_BEING_READ);
  EXPECT_EQ(check_write_name("out/../story.zav"), WRITE_NAME_PARENT);
  EXPECT_EQ(check_write_name("other.zav"), WRITE_NAME_ALLOWED);
  EXPECT_EQ(check_write_name("missing.zav"), WRITE_NAME_ALLOWED);
}

TEST_F(FilesBeingRead, AFileBeingReadInTheFallbackDirectoryIsRefusedToo) {
  input_stack.input_files[1] = make_and_open("out/story.zav");
  // Without the variable the name means a file in the current directory, where there is none. Once
  // it is set to "out", the second candidate is "out/story.zav", the file that is open.
  EXPECT_EQ(check_write_name("story.zav"), WRITE_NAME_ALLOWED);
  setenv("ZAVVLOUTPUT", "out", 1);
  EXPECT_EQ(check_write_name("story.zav"), WRITE_NAME_BEING_READ);
  setenv("ZAVVLOUTPUT", "", 1);  // empty: no fallback
  EXPECT_EQ(check_write_name("story.zav"), WRITE_NAME_ALLOWED);
}

}  // namespace
}  // namespace zav

namespace zav {
namespace {

// Opening a pipe for reading normally waits for a writer, and here there is none, so an open_input
// that tried it could hang the test instead of failing it.
TEST_F(FilesBeingRead, OnlyRegularFilesAreOpenedForReading) {
  std::fclose(make_and_open("plain.zav"));
  std::filesystem::create_directory("dir.zav");
  ASSERT_EQ(mkfifo("pipe.zav", 0600), 0);
  struct Case {
    const char* base;
    bool opened;
  };
  for (const Case& c : {Case{"plain", true}, Case{"dir", false}, Case{"pipe", false}}) {
    // The name is packed from base and extension, which open_input then reads through packed_name.
    pack_name(make_string(c.base), msg::EMPTY_STRING, msg::EXT_INPUT);
    std::string path;
    std::FILE* f = open_input(pathsearch::FILE_KIND_ZAV_SOURCE, "r", path);
    EXPECT_EQ(f != nullptr, c.opened) << c.base;
    if (f != nullptr) {
      EXPECT_EQ(path, std::string(c.base) + ".zav");
      // The path found fits the name buffer, so the packed name must now equal it.
      EXPECT_EQ(packed_name(), path);
      std::fclose(f);
    }
  }
}

}  // namespace
}  // namespace zav
