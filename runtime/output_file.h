// Finishing output files so that a write that fails late (a full disk at flush or close) is
// never taken for success.
#pragma once
#include <cstdio>

namespace runtime {

// Flushes and closes `file`. On any failure (an earlier write error included) prints
// "! Could not finish writing NAME." on standard error and returns false.
bool close_output(std::FILE* file, const char* name);

}  // namespace runtime
