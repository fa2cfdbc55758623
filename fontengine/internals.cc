#include "fontengine/internals.h"

namespace vl {

Fixed16 internal_value[MAX_INTERNALS + 1];
StrNumber internal_name[MAX_INTERNALS + 1];
int internal_count = BUILTIN_INTERNALS;

void init_internals() {
  for (int k = 0; k <= MAX_INTERNALS; ++k) {
    internal_value[k] = 0;
    internal_name[k] = 0;
  }
  internal_value[INT_BOUNDARY_CHAR] = -FIXED_ONE;
  internal_count = BUILTIN_INTERNALS;
}

}  // namespace vl
