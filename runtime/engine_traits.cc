#include "runtime/engine_traits.h"

#include "fontengine/strings/pool.h"
#include "pathsearch/path_search.h"
#include "typesetter/strings/pool.h"

namespace runtime {

const EngineTraits ZAV_TRAITS = {
    "inizav", " plain.fmt", 9, true, "zav.poo", "zav.pool",
    pathsearch::FILE_KIND_ZAV_POOL, 124000, 100000, "ZAVEDIT",
    zav::POOL_FILE_STRINGS, zav::POOL_TEXT_HASH};

const EngineTraits VL_TRAITS = {
    "inivl", " plain.bas", 9, false, "vl.poo", "vl.pool",
    pathsearch::FILE_KIND_VL_POOL, 100000, 74000, "VLEDIT",
    vl::POOL_FILE_STRINGS, vl::POOL_TEXT_HASH};

const EngineTraits* engine = &ZAV_TRAITS;

}  // namespace runtime
