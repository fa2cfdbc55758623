// Variables: turning a name into the node that holds its value, with the structure of
// subscripts and attributes created on demand, and the release of such structures.
#pragma once
#include <cstdint>

#include "fontengine/memory.h"
#include "fontengine/values.h"

namespace vl {

extern int32_t serial_counter;   // the last serial number given to an independent variable

void init_variables();

}  // namespace vl
