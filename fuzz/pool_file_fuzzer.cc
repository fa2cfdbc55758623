// Feeds arbitrary bytes to the pool-file reader with the stricter engine limits: every input
// must end in success or one of the loader's messages, never in a memory error or an overflow.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/fuzz_traits.h"
#include "runtime/code_tables.h"
#include "runtime/pool_file.h"

namespace {

class BoundedPool final : public runtime::PoolBuilder {
 public:
  int32_t chars_used() const override { return static_cast<int32_t>(chars.size()); }
  void append(uint8_t c) override { chars.push_back(static_cast<char>(c)); }
  bool make_string() override { return ++strings < 15000; }
  std::string chars;
  int strings = 256;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  runtime::engine = &FUZZ_TRAITS;
  runtime::init_code_tables();
  std::FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (f == nullptr) return 0;
  std::FILE* quiet = std::freopen("/dev/null", "w", stdout);
  (void)quiet;
  BoundedPool pool;
  runtime::read_pool_lines(f, pool, 123456789);
  if (pool.chars.size() > 24000 + 99) __builtin_trap();  // the room test must hold
  return 0;
}
