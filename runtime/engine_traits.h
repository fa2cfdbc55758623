// What distinguishes the engines inside the shared runtime. Each engine defines its own traits
// (its TRAITS, beside its main program) and passes them to process_entry; the runtime never
// asks which engine it serves any other way.
#pragma once
#include <cstdint>

namespace runtime {

struct EngineTraits {
  const char* initializing_word;   // a program name containing it selects the initializing variant
  const char* default_dump_name;   // with one leading blank, as file names are held
  int default_dump_name_length;    // characters after the leading blank
  bool translates;                 // command line, input lines, pool bytes and editor names go
                                   // through the code tables (the typesetter); else bytes as they are
  const char* pool_file_name;      // looked up on the pool search path
  const char* pool_display_name;   // the name the pool messages speak of
  int pool_kind;                   // search-path kind of the pool file
  int32_t pool_capacity;           // characters in the engine's string pool
  int32_t pool_reserve;            // characters that must stay free after the pool file
  const char* editor_variable;     // environment variable holding the editor template
  int32_t pool_string_count;       // strings the pool file must bring
  uint32_t pool_text_hash;         // the hash of their text (runtime/pool_file.h)
};

// The traits of the engine this process runs; set by process_entry (and record_process).
extern const EngineTraits* engine;

}  // namespace runtime
