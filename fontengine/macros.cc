// Stand-in bodies while the macros are being written.
#include "fontengine/macros.h"

namespace vl {

void read_definition() {}
void read_operator_definition() {}
Pointer read_body(int, Pointer, Pointer, int) { return NULL_POINTER; }
void invoke_macro(Pointer, Pointer, int32_t) {}
void read_text_argument(int32_t, int32_t) {}
void show_macro_body(Pointer, Pointer, int32_t) {}
Pointer new_substitution(int32_t, int32_t, Pointer rest) { return rest; }
void release_substitutions(Pointer) {}

}  // namespace vl
