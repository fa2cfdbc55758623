// Feeds arbitrary bytes to mtrtool's decompiler as an MTR file: every input must end in a text
// or the decompiler's refusal, never in a memory error, an overflow or an exception. A text
// must compile back to the very bytes of the file, up to the last word its size words count
// (the bytes after it are not part of the font), whatever its tables hold; a refusal comes with
// its reason.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/seed_files.h"
#include "fuzz/seed_inputs.h"
#include "runtime/mtr_format.h"
#include "tools/mtr_text.h"

namespace {

void require(bool promise) {
  if (!promise) __builtin_trap();
}

}  // namespace

std::vector<std::vector<uint8_t>> fuzz::seed_inputs() {
  return {fuzz::mtr_seed_file(), fuzz::mtr_long_seed_file()};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  const mtrtext::Decompiled d = mtrtext::decompile(bytes);
  if (!d.error.empty()) {
    require(d.text.empty());
    return 0;
  }
  require(size >= 4 * runtime::mtr::SIZE_WORDS);
  const size_t length = 4 * (size_t{data[0]} * 256 + data[1]);
  require(length <= size);
  const mtrtext::Compiled c = mtrtext::compile(d.text);
  require(c.error.empty());
  require(c.bytes == std::vector<uint8_t>(data, data + length));
  return 0;
}
