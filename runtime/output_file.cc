#include "runtime/output_file.h"

namespace runtime {

bool close_output(std::FILE* file, const char* name) {
  bool ok = std::fflush(file) == 0 && !std::ferror(file);
  ok = std::fclose(file) == 0 && ok;
  if (!ok) std::fprintf(stderr, "! Could not finish writing %s.\n", name);
  return ok;
}

}  // namespace runtime
