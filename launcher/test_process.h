// Test helpers: fresh temporary directories and running a program in one of them.
#ifndef LAUNCHER_TEST_PROCESS_H
#define LAUNCHER_TEST_PROCESS_H

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace deferrun::testing {

// A new empty directory, removed with everything in it when the object goes.
class TemporaryDirectory {
 public:
  TemporaryDirectory();
  ~TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct ProcessResult {
  bool exited = false;     // ended by itself, with `status`
  bool timed_out = false;  // killed after the time limit
  int status = -1;
  std::string output;      // standard output and standard error, as written
};

// Runs `program` with `args` in `directory`, with no standard input and with `environment` (NAME, value) added to this
// process's environment. After `timeout_seconds` the program's process group is killed.
ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const std::filesystem::path& directory,
                          const std::vector<std::pair<std::string, std::string>>& environment = {},
                          int timeout_seconds = 30);

// The names of the entries of `directory`, sorted.
std::vector<std::string> directory_entries(const std::filesystem::path& directory);

// The bytes of a file; empty if it cannot be read.
std::string read_file(const std::filesystem::path& file);

}  // namespace deferrun::testing

#endif  // LAUNCHER_TEST_PROCESS_H
