// Traits for the runtime's own tests: an engine that translates through the code tables and
// one that takes bytes as they are. Their names and sizes are the ones the tests speak of.
#pragma once
#include "pathsearch/path_search.h"
#include "runtime/engine_traits.h"

namespace runtime {

inline const EngineTraits TRANSLATING_TRAITS = {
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
    .pool_string_count = 0,  // the tests set what their pool must bring
    .pool_text_hash = 0,
};

inline const EngineTraits PLAIN_TRAITS = {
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
    .pool_string_count = 0,  // the tests set what their pool must bring
    .pool_text_hash = 0,
};

}  // namespace runtime
