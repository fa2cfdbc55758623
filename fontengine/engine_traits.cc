/*
 * Gives the shared runtime the font engine's file names, string pool figures and start-up word in
 * one constant record.
 */
#include "fontengine/engine_traits.h"

#include "pathsearch/path_search.h"
#include "fontengine/sizes.h"
#include "fontengine/strings/pool.h"

namespace vl {

// The length 9 counts plain.bas without its leading space and must change with the name.
const runtime::EngineTraits TRAITS = {
    .initializing_word = "inivl",
    .default_dump_name = " plain.bas",
    .default_dump_name_length = 9,
    .translates = false,
    .pool_file_name = "vl.poo",
    .pool_display_name = "vl.pool",
    .pool_kind = pathsearch::FILE_KIND_VL_POOL,
    .pool_capacity = POOL_CAPACITY,
    .pool_reserve = POOL_RESERVE,
    .editor_variable = "VLEDIT",
    .pool_string_count = POOL_FILE_STRINGS,
    .pool_text_hash = POOL_TEXT_HASH,
};

}  // namespace vl
