// The built-in vocabulary: entering every built-in symbol, the frozen symbols, and the
// spellings by which operations and types are printed.
#pragma once
#include <cstdint>

#include "fontengine/string_pool.h"

namespace vl {

// The symbols the engine itself looks for among the built-ins.
struct VocabularyState {
  int32_t begin_group_symbol = 0;  // the symbol that opens a group
  int32_t end_group_symbol = 0;    // and the one that closes it
};
extern VocabularyState vocabulary;

void init_vocabulary();

// Gives the frozen symbols their names and start meanings.
void init_frozen_symbols();

// Enters every built-in symbol of the table (the initializing variant does this once) and
// copies the ones the engine inserts on its own into their frozen symbols.
void enter_builtins();

// The spelling of an operation code (a string number), or -1 when no built-in carries it.
StrNumber operation_spelling(int op);

// The name of a value type, or 0 when the type has none.
StrNumber type_name_string(int t);

}  // namespace vl
