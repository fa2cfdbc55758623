// Running one end-to-end case: a fresh directory, the program with a clean environment, and the
// comparison of what the user would see with what the case expects.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "tests/case_file.h"

namespace e2e {

struct Places {
  std::string bin;       // where the programs and dump tools are
  std::string fixtures;  // where "copy" finds its fixtures
};

// The start of the banner line of `program` ("zav", "inivl", ...), or "" for a program without one.
std::string banner_of(const std::string& program);

// A rewrite of one case file that would make a failing expectation hold.
struct Rewrite {
  std::string title;        // the case
  std::string header;       // the block as it is written now ("" for the status line)
  std::string tag;
  std::string new_header;   // the block's new first line, or the new status line
  std::vector<std::string> new_lines;
  int patterns_lost = 0;    // lines with "@*@" now written out literally: to be reviewed
};

struct Outcome {
  std::vector<std::string> failures;  // what differed, each a message for the reader
  std::vector<Rewrite> rewrites;      // for each differing expectation that can be rewritten
};

// Runs the case in a fresh directory under /tmp (kept when the case fails) and compares.
Outcome run_case(const Case& c, const Places& places);

// Applies rewrites to the case file at `path`, finding each block by its case's title and its
// header, so that rewrites of other cases made in the meantime do not disturb it. Returns the
// number applied; the file is locked while it is rewritten.
int apply_rewrites(const std::string& path, const std::vector<Rewrite>& rewrites);

}  // namespace e2e
