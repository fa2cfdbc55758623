/*
 * Runs open_input_file against real files in a temporary directory named after the process id. The
 * fixture makes that directory current and points ZAVINPUTS at its lib folder, so a name can be
 * found through the search path or relative to the working directory. Teardown undoes the
 * environment, the search state and the files.
 */
#include "runtime/input_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "pathsearch/path_search.h"

namespace runtime {
namespace {

namespace fs = std::filesystem;

class InputFiles : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("zav-input-" + std::to_string(getpid()));
    fs::create_directories(dir_ / "lib");
    old_ = fs::current_path();
    fs::current_path(dir_);
    setenv("ZAVINPUTS", (dir_ / "lib").c_str(), 1);
    // Earlier search state is dropped and rebuilt only once the variable is set, so the test does
    // not run with paths from a previous one.
    pathsearch::reset_search_state();
    pathsearch::init_search_paths(pathsearch::ZAV_KIND_BITS);
  }
  void TearDown() override {
    unsetenv("ZAVINPUTS");
    pathsearch::reset_search_state();
    // Leaving the directory comes before deleting it; otherwise the process would be left in a
    // directory that no longer exists.
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  // Closes the stream as well, so the caller must not use it afterwards.
  std::string read_all(std::FILE* f) {
    std::string text;
    for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
    std::fclose(f);
    return text;
  }
  fs::path dir_, old_;
};

TEST_F(InputFiles, AFileOnTheSearchPathIsOpenedAndItsPathReported) {
  std::ofstream(dir_ / "lib" / "story.zav") << "from the library";
  OpenedInput in = open_input_file("story.zav", pathsearch::FILE_KIND_ZAV_SOURCE, "r");
  ASSERT_NE(in.file, nullptr);
  EXPECT_EQ(in.path, (dir_ / "lib" / "story.zav").string());
  EXPECT_EQ(read_all(in.file), "from the library");
}

TEST_F(InputFiles, AnExplicitlyRelativeNameLosesItsLeadingDotSlash) {
  std::ofstream(dir_ / "here.zav") << "here";
  OpenedInput in = open_input_file("./here.zav", pathsearch::FILE_KIND_ZAV_SOURCE, "r");
  ASSERT_NE(in.file, nullptr);
  EXPECT_EQ(in.path, "here.zav");
  EXPECT_EQ(read_all(in.file), "here");
}

TEST_F(InputFiles, DirectoriesFifosAndMissingNamesAreNotOpened) {
  fs::create_directories(dir_ / "lib" / "folder.zav");
  // Opening a FIFO for reading waits for a writer, so if the search let this one through the test
  // would hang, not fail.
  ASSERT_EQ(mkfifo((dir_ / "lib" / "pipe.zav").c_str(), 0600), 0);
  for (const char* name : {"folder.zav", "pipe.zav", "missing.zav", "/", "lib"}) {
    OpenedInput in = open_input_file(name, pathsearch::FILE_KIND_ZAV_SOURCE, "r");
    EXPECT_EQ(in.file, nullptr) << name;
    EXPECT_EQ(in.path, "") << name;
  }
}

}  // namespace
}  // namespace runtime
