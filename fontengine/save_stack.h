// The save stack: symbols and internal quantities saved inside a block and restored at its end.
#pragma once
#include <cstdint>

#include "fontengine/memory.h"

namespace vl {

// The save stack: a list in memory, newest entry first. A group mark is a one-word cell with
// info 0; a saved entry is a two-word node with the key in info (a symbol, or LAST_SYMBOL plus
// an internal's number) and the saved word in its second word.
struct SaveStackState {
  Pointer top = NULL_POINTER;  // newest entry; null when no block is open
};
extern SaveStackState save_stack;

constexpr int32_t SAVE_ENTRY_SIZE = 2;
constexpr int32_t SAVED_WORD = 1;  // the word of an entry that holds what was saved

void init_save_stack();

// Clears symbol x's meaning; when saving, a variable's root is only hidden, not released.
void reset_symbol(int32_t x, bool saving);
void begin_save_group();           // pushes a group mark
void save_symbol(int32_t x);
void save_internal_value(int k);   // outside any block nothing is saved
void restore_group();              // pops and restores up to the newest group mark

}  // namespace vl
