// What the shared runtime needs to know of the typesetter.
#pragma once
#include "runtime/engine_traits.h"

namespace zav {

extern const runtime::EngineTraits TRAITS;

}  // namespace zav
