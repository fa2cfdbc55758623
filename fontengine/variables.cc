#include "fontengine/variables.h"

namespace vl {

int32_t serial_counter = 0;

void init_variables() { serial_counter = 0; }

}  // namespace vl
