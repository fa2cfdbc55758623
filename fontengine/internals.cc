/*
 * Defines the shared internals table and resets its values, names and count.
 */
#include "fontengine/internals.h"

namespace vl {

InternalsState internals;

void init_internals() {
  for (int k = 0; k <= MAX_INTERNALS; ++k) {
    internals.internal_value[k] = 0;
    internals.internal_name[k] = 0;
  }
  // Must follow the loop, which zeroes this entry too.
  internals.internal_value[INT_BOUNDARY_CHAR] = -FIXED_ONE;
  internals.internal_count = BUILTIN_INTERNALS;
}

}  // namespace vl
