/*
 * Turns a name into an open stream and its path, with both set or neither.
 */
#include "runtime/input_file.h"

#include "pathsearch/path_search.h"

namespace runtime {

OpenedInput open_input_file(std::string_view name, int kind, const char* mode) {
  OpenedInput in;
  std::optional<std::string> found = pathsearch::find_file(name, kind);
  if (!found) return in;
  std::string& path = *found;
  // The size test keeps a bare "./" from becoming an empty path.
  if (path.size() > 2 && path.compare(0, 2, "./") == 0) path.erase(0, 2);
  in.file = std::fopen(path.c_str(), mode);
  if (in.file != nullptr) in.path = std::move(path);
  return in;
}

}  // namespace runtime
