// Opening input files for both engines: a name is looked up on the search path of its kind and
// the file found is opened. The search accepts only readable regular files, so a directory, a
// FIFO or a socket is never opened (reading one could fail oddly or wait for ever).
#pragma once
#include <cstdio>
#include <string>
#include <string_view>

namespace runtime {

struct OpenedInput {
  std::FILE* file = nullptr;  // null when no such file was found or it could not be opened
  std::string path;           // the path found, without a leading "./"
};

// Finds `name` on the search path of `kind` (pathsearch::FILE_KIND_...) and opens it with
// `mode` ("r", "rb").
OpenedInput open_input_file(std::string_view name, int kind, const char* mode);

}  // namespace runtime
