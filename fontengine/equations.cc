#include "fontengine/equations.h"

namespace vl {

// Stand-ins while the equations are being written.
Pointer ring_add_capsule(Pointer x) { return x; }
void ring_set_known(int32_t, Pointer, bool) {}
void ring_join(Pointer, Pointer) {}
void ring_remove(Pointer) {}
bool same_ring(Pointer x, Pointer y) { return x == y; }
void equate_numeric(Pointer, Pointer) {}
void equate_values(Pointer) {}
void equation_step() {}
void assignment_step() {}

}  // namespace vl
