// The engine the fuzzers run the parsers for: it translates through the code tables and has
// room for 24000 pool-file characters, the stricter of the two engines' limits.
#pragma once
#include "pathsearch/path_search.h"
#include "runtime/engine_traits.h"

inline const runtime::EngineTraits FUZZ_TRAITS = {
    .initializing_word = "inifuzz",
    .default_dump_name = " fuzzed.dmp",
    .default_dump_name_length = 10,
    .translates = true,
    .pool_file_name = "fuzz.poo",
    .pool_display_name = "fuzz.pool",
    .pool_kind = pathsearch::FILE_KIND_ZAV_POOL,
    .pool_capacity = 124000,
    .pool_reserve = 100000,
    .editor_variable = "FUZZEDIT",
    .pool_string_count = 0,  // the tests set what their pool must bring
    .pool_text_hash = 0,
};
