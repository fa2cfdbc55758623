#include "typesetter/layout_values.h"

#include <gtest/gtest.h>

#include "typesetter/strings/pool.h"
#include "tools/layout_values_check.h"

namespace zav {
namespace {

// The check sum covers every layout value: renumbering one, or swapping two neighbours, changes it.
TEST(LayoutValues, EveryValueCountsInTheCheckSum) {
  poolgen::expect_layout_in_check_sum(LAYOUT_VALUES, LAYOUT_HASH, POOL_TABLE_SUM, POOL_CHECK_SUM,
                                      POOL_LAYOUT_SUM);
}

}  // namespace
}  // namespace zav
