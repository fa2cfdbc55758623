// The checks each engine runs on its layout values: the build mixed their hash into the check
// sum, and renumbering any one value, or swapping two neighbours, gives another check sum.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "tools/check_sum.h"

namespace poolgen {

template <size_t N>
void expect_layout_in_check_sum(const int64_t (&values)[N], uint64_t layout_hash_built,
                                uint64_t table_sum, int32_t check_sum, uint64_t layout_sum) {
  EXPECT_EQ(layout_sum, layout_hash_built);
  EXPECT_EQ(check_sum, check_sum_of(table_sum, layout_hash_built));
  EXPECT_NE(check_sum, check_sum_of(table_sum, 0));
  for (size_t i = 0; i < N; ++i) {
    int64_t changed[N];
    std::copy(std::begin(values), std::end(values), changed);
    changed[i] += 1;
    EXPECT_NE(layout_hash(changed), layout_hash_built) << "entry " << i;
    EXPECT_NE(check_sum_of(table_sum, layout_hash(changed)), check_sum) << "entry " << i;
    if (i + 1 < N && changed[i] - 1 != changed[i + 1]) {
      changed[i] -= 1;
      std::swap(changed[i], changed[i + 1]);
      EXPECT_NE(layout_hash(changed), layout_hash_built) << "entries " << i << " and " << i + 1;
    }
  }
}

}  // namespace poolgen
