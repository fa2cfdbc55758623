// The end-to-end case files: parsing, and matching expected text against what a run produced.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

struct FileSpec {
  std::string name;
  std::string content;   // "file" and "expect-file"
  std::string fixture;   // "copy"
  bool directory = false;
  std::string link_target;  // "link": a symbolic link to this path
};

struct Case {
  std::string title;
  std::string source;    // file:line of the title
  std::string program;
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> env;
  std::string stdin_text;
  std::optional<std::string> expect_stdout, expect_stderr;
  std::optional<int> expect_status;
  std::vector<FileSpec> setup;           // files, copies and directories made before the run
  std::vector<FileSpec> expect_files;    // files compared after the run
  std::vector<std::string> absent_files;
};

// Parses one case file; throws std::runtime_error naming the line on a malformed file.
std::vector<Case> parse_cases(const std::string& path, const std::string& text);

// Splits an argument line into words; single quotes group words.
std::vector<std::string> split_words(const std::string& line);

// Replaces @BIN@, @FIXTURES@ and @TMP@.
std::string substitute(const std::string& text, const std::map<std::string, std::string>& vars);

// Whether `actual` matches `expected`, where "@*@" in an expected line matches any run of
// characters within that line.
bool text_matches(const std::string& expected, const std::string& actual);

}  // namespace e2e
