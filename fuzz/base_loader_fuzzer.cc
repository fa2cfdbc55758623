// Feeds the font engine's base loader damaged bases: every input must end in a loaded base or
// the loader's messages, never in a memory error or an overflow. The first byte chooses how
// the rest is used:
//   0  the bytes themselves, as a base file
//   1  the bytes after the items this build checks first (its check sum and sizes), so that
//      they reach the later checks
//   2  patches to a good base made here (the tables of a fresh engine, with as many strings
//      as the pool has): every six bytes overwrite one int item, the first two choosing it and
//      the last four its value; a byte left over cuts the base short, keeping that many
//      256ths of it
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "fontengine/base_file.h"
#include "fontengine/base_layout.h"
#include "fontengine/main_body.h"
#include "fontengine/string_pool.h"
#include "fontengine/symbols.h"
#include "fontengine/strings/pool.h"
#include "fontengine/vocabulary.h"
#include "runtime/dump_items.h"

namespace {

const std::vector<uint8_t>& good_base() {
  static const std::vector<uint8_t> bytes = [] {
    vl::initialize_tables();
    for (int32_t k = 0; k < 256 + vl::POOL_FILE_STRINGS; ++k) {
      if (k < 256) vl::pool_append(static_cast<uint8_t>(k));
      vl::close_string();
    }
    vl::init_frozen_symbols();
    vl::vocabulary.begin_group_symbol = vl::char_symbol('(');
    vl::vocabulary.end_group_symbol = vl::char_symbol(')');
    runtime::DumpWriter w;
    vl::write_base_items(w, 0);
    return w.bytes();
  }();
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::FILE* quiet = std::freopen("/dev/null", "w", stdout);
  (void)quiet;
  if (size == 0) return 0;
  const uint8_t mode = data[0] % 3;
  ++data;
  --size;
  std::vector<uint8_t> base;
  if (mode == 0) {
    base.assign(data, data + size);
  } else if (mode == 1) {
    const std::vector<uint8_t>& good = good_base();
    base.assign(good.begin(), good.begin() + 24);
    base.insert(base.end(), data, data + size);
  } else {
    base = good_base();
    const size_t items = base.size() / 4;
    size_t k = 0;
    for (; k + 6 <= size; k += 6) {
      const size_t item = (size_t{data[k]} << 8 | data[k + 1]) % items;
      std::memcpy(base.data() + 4 * item, data + k + 2, 4);
    }
    if (k < size) base.resize(base.size() * data[k] / 256);
  }
  vl::initialize_tables();
  vl::load_base_bytes(base.data(), base.size());
  return 0;
}
