// The end-to-end case files: parsing, matching expected text against what a run produced, and
// rewriting an expectation after a deliberate change.
#pragma once
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

struct FileSpec {
  std::string name;
  std::string content;   // "file"
  std::string fixture;   // "copy"
  bool directory = false;
  std::string link_target;  // "link": a symbolic link to this path
};

// An expected text as written in a block, with what is needed to find the block again.
struct Expected {
  std::string text;
  std::string header;  // the block's first line as written, e.g. "stdout <<END"
  std::string tag;     // the line that closes it
};

// A file compared after the run: its bytes ("expect-file"), or what a dump tool prints about it
// ("expect-dump", when `dump` holds the tool and its arguments).
struct FileCheck {
  std::string name;
  Expected expected;
  std::vector<std::string> dump;
};

struct Case {
  std::string title;
  std::string source;    // file:line of the title
  std::string suite;     // the test suite: the file's name without ".case", mangled
  std::string name;      // the test name: the title, mangled
  std::string program;
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> env;
  std::string stdin_text;
  std::optional<Expected> expect_stdout, expect_stderr;
  std::optional<int> expect_status;
  bool own_status = false;               // the status line is the case's, not the file's default
  std::vector<FileSpec> setup;           // files, copies and directories made before the run
  std::vector<FileCheck> expect_files;   // files compared after the run
  std::vector<std::string> absent_files;
};

// Parses one case file (`path` names it in messages; its last component names the suite).
// Lines before the first case may set `program:`, `args:`, `env:` and `status:` for every case
// of the file; a case's own line replaces them (`env:` by name). Throws std::runtime_error
// naming the line on a malformed file.
std::vector<Case> parse_cases(const std::string& path, const std::string& text);

// The name GoogleTest knows a title or file by: letters and digits kept, all else '_'.
std::string test_name(const std::string& title);

// Throws std::runtime_error naming both titles when two cases get the same suite and test name.
void check_unique_names(const std::vector<Case>& cases);

// Splits an argument line into words; single quotes group words.
std::vector<std::string> split_words(const std::string& line);

// Replaces @xNN@ and @REPEAT:n:c@, then the variables (e.g. @BIN@, @TMP@).
std::string substitute(const std::string& text, const std::map<std::string, std::string>& vars);

// Whether `actual` matches `expected`, where "@*@" in an expected line matches any run of
// characters within that line, and a line holding only "@SKIP@" matches zero or more lines.
bool text_matches(const std::string& expected, const std::string& actual);

// The expectation rewritten to describe `actual`: each line of `raw` (the block as written) that
// still matches its place is kept as written, wildcards and skips included; every other line of
// `actual` is written out through `escape`. `sub` performs the block's substitutions. Counts in
// `*patterns_lost` (when given) the old lines with "@*@" that were replaced by literal lines.
std::string updated_expectation(const std::string& raw, const std::string& actual,
                                const std::function<std::string(const std::string&)>& sub,
                                const std::function<std::string(const std::string&)>& escape,
                                int* patterns_lost = nullptr);

// Writes `text` as the lines of a block: the body lines and whether the header needs "-n".
struct BlockLines {
  std::vector<std::string> lines;
  bool no_final_newline = false;
};
BlockLines block_lines(const std::string& text);

// A header with its "-n" set or cleared, e.g. "stdout <<END" and "stdout -n <<END".
std::string header_with_newline_flag(const std::string& header, bool no_final_newline);

}  // namespace e2e
