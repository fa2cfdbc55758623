// The benchmarks that time whole runs of the real programs: a scratch directory of their own,
// and the timed loop that runs the command once per iteration.
#pragma once
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace bench {

// A fresh directory for one benchmark's files, named by `tag` and the process.
inline std::filesystem::path scratch_directory(const std::string& tag) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / (tag + "-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  return dir;
}

// Runs the shell command once per iteration; a run that does not end cleanly stops the
// benchmark with an error.
inline void time_runs(benchmark::State& state, const std::string& command) {
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("the run did not end cleanly");
      break;
    }
  }
}

}  // namespace bench
