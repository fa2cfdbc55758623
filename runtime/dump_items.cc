/*
 * Moves blocks of items between memory and a dump file. A transfer that falls short of the
 * requested count ends the process at once, so callers get no result to test.
 */
#include "runtime/dump_items.h"

#include <cstdlib>

namespace runtime {

void write_items(const void* address, std::size_t item_size, std::size_t count, std::FILE* file) {
  if (std::fwrite(address, item_size, count, file) != count) {
    std::fprintf(stderr, "! Could not write %zu %zu-byte item(s).\n", count, item_size);
    std::exit(1);
  }
}

void read_items(void* address, std::size_t item_size, std::size_t count, std::FILE* file) {
  if (std::fread(address, item_size, count, file) != count) {
    std::fprintf(stderr, "! Could not read %zu %zu-byte item(s).\n", count, item_size);
    std::exit(1);
  }
}

}  // namespace runtime
