// Token lists: one-word symbol tokens, two-word numeric and string tokens, and capsules, linked
// through `link`; their release and their printing.
#pragma once
#include <cstdint>

#include "fontengine/memory.h"

namespace vl {

// A fresh value node of `size` words with the given type and name kind (link null).
Pointer new_value_node(int32_t size, int type, int name_kind);

// A symbol token (one word) and a numeric token (two words).
Pointer new_symbol_token(int32_t symbol);
Pointer new_number_token(int32_t v);

void release_token_list(Pointer p);
void release_macro(Pointer p);   // drops one reference to a macro body

// Prints list p, marking position q for the error context, until `printer.chars_printed` reaches
// `limit`; `printer.chars_printed` starts at `null_tally`.
void print_token_list(Pointer p, Pointer q, int32_t limit, int32_t null_tally);

}  // namespace vl
