#include "fontengine/layout_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "fontengine/strings/pool.h"

namespace vl {
namespace {

// The build mixed the hash of the real layout values into its check sum.
TEST(LayoutValues, TheCheckSumMixesTheTablesWithTheLayout) {
  EXPECT_EQ(POOL_LAYOUT_SUM, LAYOUT_HASH);
  EXPECT_EQ(POOL_CHECK_SUM, poolgen::check_sum_of(POOL_TABLE_SUM, LAYOUT_HASH));
  EXPECT_NE(POOL_CHECK_SUM, poolgen::check_sum_of(POOL_TABLE_SUM, 0));
}

// Renumbering any one value, or swapping two neighbours, gives another check sum.
TEST(LayoutValues, EveryValueCounts) {
  constexpr size_t n = std::size(LAYOUT_VALUES);
  for (size_t i = 0; i < n; ++i) {
    int64_t changed[n];
    std::copy(std::begin(LAYOUT_VALUES), std::end(LAYOUT_VALUES), changed);
    changed[i] += 1;
    EXPECT_NE(poolgen::layout_hash(changed), LAYOUT_HASH) << "entry " << i;
    EXPECT_NE(poolgen::check_sum_of(POOL_TABLE_SUM, poolgen::layout_hash(changed)), POOL_CHECK_SUM)
        << "entry " << i;
    if (i + 1 < n && changed[i] - 1 != changed[i + 1]) {
      changed[i] -= 1;
      std::swap(changed[i], changed[i + 1]);
      EXPECT_NE(poolgen::layout_hash(changed), LAYOUT_HASH) << "entries " << i << " and " << i + 1;
    }
  }
}

}  // namespace
}  // namespace vl
