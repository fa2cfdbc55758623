// The save stack: symbols and internal quantities saved inside a block and restored at its end.
#pragma once
#include <cstdint>

#include "fontengine/memory.h"

namespace vl {

extern Pointer save_top;   // newest entry; null when no block is open

void init_save_stack();

}  // namespace vl
