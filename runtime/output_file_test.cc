/*
 * Runs open_output_file and close_output on real files inside a scratch directory that the fixture
 * makes current. The test puts a directory where a file is wanted, so that opening it fails, then
 * goes through settings of the fallback variable and compares the name that each attempt reports.
 */
#include "runtime/output_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace runtime {
namespace {

namespace fs = std::filesystem;

class OutputFallback : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time apart.
    dir_ = fs::temp_directory_path() / ("zav-output-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    old_ = fs::current_path();
    fs::current_path(dir_);
  }
  // Leaves the scratch directory before removing it, and clears the variable so that no setting
  // reaches a later test.
  void TearDown() override {
    unsetenv(OUTPUT_FALLBACK_VARIABLE);
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  // Writes "text" through the opened file and returns the name it reports.
  std::string write_through(const char* name) {
    OpenedOutput out = open_output_file(name, "w");
    if (out.file == nullptr) return "(none)";
    std::fputs("text", out.file);
    // Closing comes before reading back, since the text may sit in the stream's buffer until then.
    EXPECT_TRUE(close_output(out.file, out.name.c_str()));
    std::ifstream in(out.name);
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_EQ(s.str(), "text") << out.name;
    return out.name;
  }
  fs::path dir_, old_;
};

TEST_F(OutputFallback, NameActuallyOpened) {
  const std::string long_dir = "a-directory-whose-name-is-long-enough-to-overflow-the-name-buffer-of-either-engine";
  ASSERT_GT(long_dir.size(), 80u);
  fs::create_directories("out");
  fs::create_directories(long_dir);
  fs::create_directories("taken.log");  // this name cannot be written here
  struct Row { const char* fallback; const char* name; std::string want; };
  // "out" and "out/" give the same name because the slash is added just where it is lacking;
  // "missing" is never created, so the second attempt fails too.
  const Row rows[] = {
      {nullptr, "free.log", "free.log"},
      {"out", "free.log", "free.log"},  // the current directory comes first
      {nullptr, "taken.log", "(none)"},
      {"", "taken.log", "(none)"},      // empty is unset
      {"out", "taken.log", "out/taken.log"},
      {"out/", "taken.log", "out/taken.log"},
      {"missing", "taken.log", "(none)"},
      {long_dir.c_str(), "taken.log", long_dir + "/taken.log"},
  };
  for (const Row& r : rows) {
    if (r.fallback == nullptr) unsetenv(OUTPUT_FALLBACK_VARIABLE);
    else setenv(OUTPUT_FALLBACK_VARIABLE, r.fallback, 1);
    EXPECT_EQ(write_through(r.name), r.want) << (r.fallback ? r.fallback : "unset") << " " << r.name;
  }
}

}  // namespace
}  // namespace runtime
