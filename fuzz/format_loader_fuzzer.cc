// Feeds arbitrary bytes to the typesetter's format loader: every input must end in a loaded
// format or the loader's messages, never in a memory error or an overflow. Inputs that begin
// like a format of this build reach the later checks; the build's own format is a good seed
// (build/bin/plain.fmt).
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "typesetter/format_file.h"
#include "typesetter/main_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::FILE* quiet = std::freopen("/dev/null", "w", stdout);
  (void)quiet;
  zav::initialize_tables();
  zav::load_format_bytes(data, size);
  return 0;
}
