// The typesetter's table lookups: control-sequence names through the name table, and the
// printed name of a meaning (command and modifier) through the index of built-in commands.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "pathsearch/path_search.h"
#include "runtime/line_input.h"
#include "runtime/process_entry.h"
#include "typesetter/engine_traits.h"
#include "typesetter/main_body.h"
#include "typesetter/name_table.h"
#include "typesetter/pool_strings.h"
#include "typesetter/string_pool.h"

namespace {

// An initializing typesetter with every built-in command registered.
void start_typesetter() {
  static bool started = false;
  if (started) return;
  static char arg0[] = "inizav";
  static char* argv[] = {arg0, nullptr};
  runtime::record_process(zav::TRAITS, 1, argv);
  pathsearch::reset_search_state();
  pathsearch::init_search_paths(pathsearch::ZAV_KIND_BITS);
  zav::initialize_tables();
  if (!zav::load_pool()) std::abort();
  zav::register_primitives();
  started = true;
}

// Looks up the name of every multi-letter built-in command, as the tokenizer does when it meets
// a control sequence in the input buffer.
void BM_LookupBuiltinNames(benchmark::State& state) {
  start_typesetter();
  int64_t lookups = 0;
  for (auto _ : state) {
    for (int i = 0; i < zav::PRIMITIVE_COUNT; ++i) {
      const zav::PrimitiveDef& d = zav::PRIMITIVE_TABLE[i];
      if (d.single_character) continue;
      const size_t l = std::strlen(d.spelling);
      std::memcpy(runtime::input_buffer, d.spelling, l);
      benchmark::DoNotOptimize(zav::lookup_name(0, static_cast<int32_t>(l)));
      ++lookups;
    }
  }
  state.SetItemsProcessed(lookups);
}
BENCHMARK(BM_LookupBuiltinNames);

// Finds the name of every built-in meaning, as the displays of meanings and traces do.
void BM_PrimitiveNameOfMeaning(benchmark::State& state) {
  start_typesetter();
  int64_t lookups = 0;
  for (auto _ : state) {
    for (int i = 0; i < zav::PRIMITIVE_COUNT; ++i) {
      const zav::PrimitiveDef& d = zav::PRIMITIVE_TABLE[i];
      benchmark::DoNotOptimize(zav::primitive_name(d.command, d.modifier));
      ++lookups;
    }
  }
  state.SetItemsProcessed(lookups);
}
BENCHMARK(BM_PrimitiveNameOfMeaning);

}  // namespace
