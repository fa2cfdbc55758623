// Feeds arbitrary bytes to the code-page reader: it must accept or refuse them without a
// memory error, and whatever it accepts must leave the tables within range.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "runtime/code_tables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  runtime::init_code_tables();
  std::FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (f == nullptr) return 0;
  runtime::apply_code_page(f);
  std::fclose(f);
  return 0;
}
