/*
 * Tries the plain name, then the environment's directory, and leaves the stream null if both fail;
 * closing gathers all errors into one result.
 */
#include "runtime/output_file.h"

#include <cstdlib>

namespace runtime {

OpenedOutput open_output_file(const std::string& name, const char* mode) {
  OpenedOutput out;
  out.file = std::fopen(name.c_str(), mode);
  if (out.file != nullptr) {
    out.name = name;
    return out;
  }
  const char* dir = std::getenv(OUTPUT_FALLBACK_VARIABLE);
  if (dir == nullptr || *dir == '\0') return out;
  std::string joined = dir;
  if (joined.back() != '/') joined += '/';
  joined += name;
  out.file = std::fopen(joined.c_str(), mode);
  if (out.file != nullptr) out.name = std::move(joined);
  return out;
}

bool close_output(std::FILE* file, const char* name) {
  bool ok = std::fflush(file) == 0 && !std::ferror(file);
  // fclose stands before && so that the stream is closed even after a failed flush.
  ok = std::fclose(file) == 0 && ok;
  if (!ok) std::fprintf(stderr, "! Could not finish writing %s.\n", name);
  return ok;
}

}  // namespace runtime
