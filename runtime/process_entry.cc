#include "runtime/process_entry.h"

#include <cstdlib>

#include "runtime/out_of_memory.h"

namespace runtime {

int saved_argc = 0;
char** saved_argv = nullptr;
std::string program_name;
bool is_initializing = false;
std::string default_dump_name;
int default_dump_name_length = 0;

void record_process(const EngineTraits& traits, int argc, char** argv) {
  engine = &traits;
  // An empty argument vector (possible through exec) has no program name and no arguments.
  saved_argc = argv != nullptr && argc > 0 ? argc : 0;
  saved_argv = argv;
  default_dump_name = traits.default_dump_name;
  default_dump_name_length = traits.default_dump_name_length;
  program_name.clear();
  if (saved_argc > 0 && argv[0] != nullptr) {
    std::string arg0 = argv[0];
    size_t slash = arg0.rfind('/');
    program_name = slash == std::string::npos ? arg0 : arg0.substr(slash + 1);
  }
  is_initializing = program_name.find(traits.initializing_word) != std::string::npos;
}

void process_entry(const EngineTraits& traits, int argc, char** argv, void (*main_body)()) {
  record_process(traits, argc, argv);
  install_out_of_memory_exit();
  main_body();
  std::exit(1);  // the main body ends the process itself; reaching here is a failure
}

}  // namespace runtime
