/*
 * Returns a string literal, which callers must not free.
 */
#include "runtime/version.h"

namespace runtime {

const char* build_tag() { return " (portable C++ build 1.0)"; }

}  // namespace runtime
