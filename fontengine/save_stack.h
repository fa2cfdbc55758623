// The save stack: symbols and internal quantities saved inside a block and restored at its end.
#pragma once
#include <cstdint>

#include "fontengine/memory.h"

namespace vl {

extern Pointer save_top;   // newest entry; null when no block is open

void init_save_stack();

// Clears symbol x's meaning; when saving, a variable's root is only hidden, not released.
void reset_symbol(int32_t x, bool saving);
void begin_save_group();           // pushes a group mark
void save_symbol(int32_t x);
void save_internal_value(int k);   // outside any block nothing is saved
void restore_group();              // pops and restores up to the newest group mark

}  // namespace vl
