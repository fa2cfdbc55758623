// Creating and finishing output files: the fallback output directory, and closing so that a
// write that fails late (a full disk at flush or close) is never taken for success.
#pragma once
#include <cstdio>
#include <string>

namespace runtime {

// The environment variable naming the directory where output goes when the current directory
// refuses it. Unset and empty mean the same: no fallback.
constexpr const char* OUTPUT_FALLBACK_VARIABLE = "ZAVVLOUTPUT";

struct OpenedOutput {
  std::FILE* file = nullptr;  // null when neither place could be written
  std::string name;           // the name actually opened, the fallback directory included
};

// Opens `name` with `mode` in the current directory; when that fails and the fallback
// directory is set, the same name inside it (joined with a "/" unless the directory ends in
// one).
OpenedOutput open_output_file(const std::string& name, const char* mode);

// Flushes and closes `file`. On any failure (an earlier write error included) prints
// "! Could not finish writing NAME." on standard error and returns false.
bool close_output(std::FILE* file, const char* name);

}  // namespace runtime
