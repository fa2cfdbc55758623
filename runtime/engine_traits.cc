/*
 * Defines the shared traits pointer, null until a process is recorded.
 */
#include "runtime/engine_traits.h"

namespace runtime {

const EngineTraits* engine = nullptr;

}  // namespace runtime
