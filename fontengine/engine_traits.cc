#include "fontengine/engine_traits.h"

#include "pathsearch/path_search.h"

namespace vl {

const runtime::EngineTraits TRAITS = {
    .initializing_word = "inivl",
    .default_dump_name = " plain.bas",
    .default_dump_name_length = 9,
    .translates = false,
    .pool_file_name = "vl.poo",
    .pool_display_name = "vl.pool",
    .pool_kind = pathsearch::FILE_KIND_VL_POOL,
    .pool_capacity = 100000,
    .pool_reserve = 74000,
    .editor_variable = "VLEDIT",
};

}  // namespace vl
