#include "fontengine/dependencies.h"

#include <cassert>

#include "fontengine/values.h"

namespace vl {

// Stands in until the dependency layer, the pens and the pictures exist. Before then no
// dependency list can mention an independent variable, so releasing one needs nothing; no
// other value of these kinds can have been made.
void release_dependent_value(Pointer p) {
  if (type(p) == TYPE_INDEPENDENT) {
    assert(link(LOC_DEPENDENT_RING) == LOC_DEPENDENT_RING && "no dependent value can exist yet");
    return;
  }
  assert(false && "values of this kind arrive with the dependency layer, the pens and pictures");
}

}  // namespace vl
