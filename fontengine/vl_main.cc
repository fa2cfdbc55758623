// The font engine `vl`; under a name containing "inivl" it is the initializing variant.
#include "fontengine/main_body.h"
#include "runtime/engine_traits.h"
#include "runtime/process_entry.h"

int main(int argc, char** argv) { runtime::process_entry(runtime::VL_TRAITS, argc, argv, vl::main_body); }
