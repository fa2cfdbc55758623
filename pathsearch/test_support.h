// Helpers for the path-search tests: scoped environment variables, a temporary directory tree,
// a captured standard error, and a clean search state per test.
#ifndef PATHSEARCH_TEST_SUPPORT_H
#define PATHSEARCH_TEST_SUPPORT_H

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "pathsearch/path_search.h"

namespace pathsearch::testing {

// Sets or unsets a variable and restores its earlier state on destruction.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    if (const char* old = getenv(name_.c_str())) old_ = old;
    set(value);
  }
  ~ScopedEnv() { set(old_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void set(const std::optional<std::string>& value) {
    if (value)
      setenv(name_.c_str(), value->c_str(), 1);
    else
      unsetenv(name_.c_str());
  }
  std::string name_;
  std::optional<std::string> old_;
};

// A fresh directory, removed with everything below it on destruction. Paths are given
// relative to it.
class TempTree {
 public:
  TempTree() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pathsearch_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    root_ = pattern;
  }
  ~TempTree() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  // The tree's root, without a trailing slash.
  const std::string& root() const { return root_; }
  std::string path(const std::string& relative) const { return root_ + "/" + relative; }

  void dir(const std::string& relative) const { std::filesystem::create_directories(path(relative)); }
  void file(const std::string& relative, const std::string& contents = "") const {
    std::filesystem::create_directories(std::filesystem::path(path(relative)).parent_path());
    std::ofstream(path(relative)) << contents;
  }

 private:
  std::string root_;
};

// Collects what is written to standard error (file descriptor 2) while it lives.
class StderrCapture {
 public:
  StderrCapture() {
    std::fflush(stderr);
    file_ = std::tmpfile();
    saved_ = dup(2);
    dup2(fileno(file_), 2);
  }
  ~StderrCapture() { restore(); }
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  // Stops capturing and returns the text written so far.
  std::string text() {
    restore();
    return text_;
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    saved_ = -1;
    std::rewind(file_);
    int c;
    while ((c = std::fgetc(file_)) != EOF) text_ += static_cast<char>(c);
    std::fclose(file_);
  }
  std::FILE* file_ = nullptr;
  int saved_ = -1;
  std::string text_;
};

// Makes `dir` the current directory while it lives.
class ChangeDirectory {
 public:
  explicit ChangeDirectory(const std::string& dir) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~ChangeDirectory() { std::filesystem::current_path(old_); }

 private:
  std::filesystem::path old_;
};

// Each test starts and ends with a fresh search state.
class SearchTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_search_state(); }
  void TearDown() override { reset_search_state(); }
};

// The names of an element's directories, in list order.
inline std::vector<std::string> directory_names(std::string_view element) {
  std::vector<std::string> names;
  for (const SearchDirectory& d : element_directories(element)) names.push_back(d.name);
  return names;
}

}  // namespace pathsearch::testing

#endif  // PATHSEARCH_TEST_SUPPORT_H
