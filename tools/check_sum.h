// The sums that tie a build's pool file, its dump files and its program together. Shared by
// poolgen, the layout-sum tools and the tests that check what the build generated.
#pragma once
#include <cstddef>
#include <cstdint>

namespace poolgen {

constexpr uint64_t FNV64_START = 1469598103934665603ull;
constexpr uint64_t fnv64_step(uint64_t h, uint8_t byte) { return (h ^ byte) * 1099511628211ull; }

// The hash of an engine's layout values (command codes, region bases, sizes): each value as
// eight bytes, lowest first, so that renumbering any of them changes the hash.
template <size_t N>
constexpr uint64_t layout_hash(const int64_t (&values)[N]) {
  uint64_t h = FNV64_START;
  for (size_t i = 0; i < N; ++i) {
    uint64_t v = static_cast<uint64_t>(values[i]);
    for (int k = 0; k < 8; ++k) h = fnv64_step(h, static_cast<uint8_t>(v >> (8 * k)));
  }
  return h;
}

// The nine-digit check sum: the sum over the string and primitive tables with the layout hash
// mixed in, brought into 100000000..999999999.
constexpr int32_t check_sum_of(uint64_t table_sum, uint64_t layout_sum) {
  uint64_t h = table_sum;
  for (int k = 0; k < 8; ++k) h = fnv64_step(h, static_cast<uint8_t>(layout_sum >> (8 * k)));
  return static_cast<int32_t>(100000000u + h % 900000000u);
}

}  // namespace poolgen
