// Process entry: records the arguments, derives the program name and chooses the variant.
#pragma once
#include <string>

#include "runtime/engine_traits.h"

namespace runtime {

extern int saved_argc;
extern char** saved_argv;
extern std::string program_name;   // final component of argument 0
extern bool is_initializing;       // program name contains the engine's initializing word
extern std::string default_dump_name;
extern int default_dump_name_length;

// Records the process state for `traits`, makes running out of memory end the process with
// the fixed message and runs `main_body`, which never returns.
[[noreturn]] void process_entry(const EngineTraits& traits, int argc, char** argv,
                                void (*main_body)());

// Records the process state without running anything (tests use this).
void record_process(const EngineTraits& traits, int argc, char** argv);

}  // namespace runtime
