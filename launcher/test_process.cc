/*
 * Starts a program as a child process, gathers what it prints, and handles the scratch directory
 * it runs in. The child redirects its streams and executes the program while the parent drains a
 * pipe to end of file and then reaps the child, with one deadline covering both phases. The
 * directory and file readers let a caller inspect what the program left behind.
 */
#include "launcher/test_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace deferrun::testing {

TemporaryDirectory::TemporaryDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "deferrun-XXXXXX").string();
  // mkdtemp overwrites the six X's in place, so the string must be writable and afterwards holds
  // the real path.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make " + pattern);
  path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
  // With an error code, a failed removal is not thrown out of the destructor, which would end the
  // process.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const std::filesystem::path& directory,
                          const std::vector<std::pair<std::string, std::string>>& environment,
                          int timeout_seconds) {
  // The pointers borrow from `program` and `args`, and execv needs the closing null pointer.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Its own process group, so that a hung program and anything it started can be killed.
    setpgid(0, 0);
    close(pipe_ends[0]);
    const int no_input = open("/dev/null", O_RDONLY);
    if (no_input >= 0) dup2(no_input, STDIN_FILENO);
    dup2(pipe_ends[1], STDOUT_FILENO);
    dup2(pipe_ends[1], STDERR_FILENO);
    close(pipe_ends[1]);
    // Status 126 means the directory could not be entered and 127 that the program could not be
    // executed. _exit skips the exit handlers and stdio buffers copied from the parent.
    if (chdir(directory.c_str()) != 0) _exit(126);
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // While the parent held this write end, its own read could never see end of file.
  close(pipe_ends[1]);

  ProcessResult result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  auto remaining_ms = [&] {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Clamped at 0 because poll treats a negative timeout as no limit.
    return static_cast<int>(std::max<long long>(0, left.count()));
  };
  bool open = true;
  while (open && remaining_ms() > 0) {
    pollfd ready{pipe_ends[0], POLLIN, 0};
    // A timeout or an interrupted poll goes back to the loop condition, which checks the deadline
    // again.
    if (poll(&ready, 1, remaining_ms()) <= 0) continue;
    char buffer[4096];
    const ssize_t got = read(pipe_ends[0], buffer, sizeof buffer);
    if (got > 0) result.output.append(buffer, static_cast<size_t>(got));
    else open = false;
  }
  close(pipe_ends[0]);

  int wait_status = 0;
  for (;;) {
    // Output can end before the process does, so the exit is polled for within the time left.
    const pid_t done = waitpid(pid, &wait_status, WNOHANG);
    if (done == pid) break;
    if (remaining_ms() == 0) {
      result.timed_out = true;
      // The negative pid addresses the whole process group; the blocking wait then collects the
      // killed child.
      kill(-pid, SIGKILL);
      waitpid(pid, &wait_status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // A program that died from a signal leaves both flags false and the status at -1.
  if (!result.timed_out && WIFEXITED(wait_status)) {
    result.exited = true;
    result.status = WEXITSTATUS(wait_status);
  }
  return result;
}

std::vector<std::string> directory_entries(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no specified order.
  std::sort(names.begin(), names.end());
  return names;
}

std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace deferrun::testing
