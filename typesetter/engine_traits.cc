#include "typesetter/engine_traits.h"

#include "pathsearch/path_search.h"

namespace zav {

const runtime::EngineTraits TRAITS = {
    .initializing_word = "inizav",
    .default_dump_name = " plain.fmt",
    .default_dump_name_length = 9,
    .translates = true,
    .pool_file_name = "zav.poo",
    .pool_display_name = "zav.pool",
    .pool_kind = pathsearch::FILE_KIND_ZAV_POOL,
    .pool_capacity = 124000,
    .pool_reserve = 100000,
    .editor_variable = "ZAVEDIT",
};

}  // namespace zav
