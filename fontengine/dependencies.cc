#include "fontengine/dependencies.h"

#include <cassert>

#include "fontengine/values.h"

namespace vl {

DependenciesState dependencies;

void init_dependencies() { dependencies = DependenciesState{}; }

// Stand-ins while the list arithmetic is being written.
int32_t dep_max_coef(Pointer) { return 0; }
Pointer dep_add_multiple(Pointer p, int32_t, Pointer, int, int) { return p; }
Pointer dep_add(Pointer p, Pointer, int) { return p; }
Pointer dep_scale(Pointer p, int32_t, int, int, bool) { return p; }
Pointer dep_divide(Pointer p, int32_t, int, int) { return p; }
Pointer dep_substitute(Pointer p, Pointer, Pointer, int) { return p; }
Pointer dep_constant(int32_t) { return NULL_POINTER; }
Pointer dep_single(Pointer) { return NULL_POINTER; }
Pointer dep_copy(Pointer p) { return p; }
void dep_negate(Pointer) {}
void dep_to_fixed(Pointer) {}
Pointer dep_final(Pointer p) { return p; }
void release_dep_list(Pointer) {}
void make_dependent(Pointer, Pointer) {}
void unthread_dependent(Pointer) {}
void make_var_known(Pointer, Pointer) {}
void solve_linear(Pointer, int) {}
void rescale_independents() {}
void warn_too_large(Fixed16) {}
void independent_vanishes(Pointer) {}
void print_dep_list(Pointer, int) {}

void release_dependent_value(Pointer p) {
  if (type(p) == TYPE_INDEPENDENT) {
    assert(link(LOC_DEPENDENT_RING) == LOC_DEPENDENT_RING && "no dependent value can exist yet");
    return;
  }
  assert(false && "values of this kind arrive with the dependency layer, the pens and pictures");
}

}  // namespace vl
