// Writes the hash of an engine's layout values, in decimal, to the file named by its argument
// (or to standard output). Built once per engine against that engine's layout_values.h.
#include <cstdio>

#include "tools/check_sum.h"
#include LAYOUT_VALUES_HEADER

int main(int argc, char** argv) {
  std::FILE* out = argc > 1 ? std::fopen(argv[1], "w") : stdout;
  if (out == nullptr) {
    std::fprintf(stderr, "layout_sum: cannot write %s\n", argv[1]);
    return 1;
  }
  std::fprintf(out, "%llu\n",
               static_cast<unsigned long long>(poolgen::layout_hash(LAYOUT_NAMESPACE::LAYOUT_VALUES)));
  return std::fclose(out) == 0 ? 0 : 1;
}
