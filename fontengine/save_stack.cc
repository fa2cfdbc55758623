#include "fontengine/save_stack.h"

namespace vl {

Pointer save_top = NULL_POINTER;

void init_save_stack() { save_top = NULL_POINTER; }

}  // namespace vl
