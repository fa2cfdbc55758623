// What the shared runtime needs to know of the font engine.
#pragma once
#include "runtime/engine_traits.h"

namespace vl {

extern const runtime::EngineTraits TRAITS;

}  // namespace vl
