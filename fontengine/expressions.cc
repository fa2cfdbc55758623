#include "fontengine/expressions.h"

#include "fontengine/print.h"

namespace vl {

// Stands in until the expression printer exists: the capsule's type stands for its value.
void print_capsule_value(Pointer p) { put_type_name(type(p)); }

}  // namespace vl
