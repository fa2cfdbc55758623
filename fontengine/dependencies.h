// Linear dependencies: the ring of dependent values, the lists that express one numeric value
// in terms of independent ones, and the release of values tied into them.
#pragma once

#include "fontengine/memory.h"

namespace vl {

// Releases the value of p when it is one the dependency layer keeps track of: an independent
// numeric (every dependency list that mentions it is rewritten), a dependent one, an unknown
// value waiting in the ring of its equation, a pen or a picture.
void release_dependent_value(Pointer p);

}  // namespace vl
