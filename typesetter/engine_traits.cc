/*
 * Supplies the shared runtime with the constants that set this engine apart: the names it uses,
 * the pool's limits, and the count and hash of its strings.
 */
#include "typesetter/engine_traits.h"

#include "pathsearch/path_search.h"
#include "typesetter/sizes.h"
#include "typesetter/strings/pool.h"

namespace zav {

// The dump name's length, 9, leaves out the leading blank.
const runtime::EngineTraits TRAITS = {
    .initializing_word = "inizav",
    .default_dump_name = " plain.fmt",
    .default_dump_name_length = 9,
    .translates = true,
    .pool_file_name = "zav.poo",
    .pool_display_name = "zav.pool",
    .pool_kind = pathsearch::FILE_KIND_ZAV_POOL,
    .pool_capacity = POOL_CAPACITY,
    .pool_reserve = POOL_RESERVE,
    .editor_variable = "ZAVEDIT",
    .pool_string_count = POOL_FILE_STRINGS,
    .pool_text_hash = POOL_TEXT_HASH,
};

}  // namespace zav
