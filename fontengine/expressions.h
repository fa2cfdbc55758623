// Expression values: printing and operating on the values that expressions compute.
#pragma once

#include "fontengine/memory.h"

namespace vl {

// Prints the value of capsule p as the expression printer shows values.
void print_capsule_value(Pointer p);

}  // namespace vl
