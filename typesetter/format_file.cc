#include "typesetter/format_file.h"

namespace zav {

bool load_format(std::FILE*) {
  // No format layout is defined yet, so no file can be a good format of this build.
  std::printf("%s\n", "(Fatal format file error; I'm stymied)");
  return false;
}

}  // namespace zav
