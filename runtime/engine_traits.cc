#include "runtime/engine_traits.h"

#include "pathsearch/path_search.h"

namespace runtime {

const EngineTraits ZAV_TRAITS = {
    "inizav", " plain.fmt", 9, true, "zav.poo", "zav.pool",
    pathsearch::FILE_KIND_ZAV_POOL, 124000, 100000, "ZAVEDIT"};

const EngineTraits VL_TRAITS = {
    "inivl", " plain.bas", 9, false, "vl.poo", "vl.pool",
    pathsearch::FILE_KIND_VL_POOL, 100000, 74000, "VLEDIT"};

const EngineTraits* engine = &ZAV_TRAITS;

}  // namespace runtime
