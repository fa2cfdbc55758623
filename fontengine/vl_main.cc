// The font engine `vl`; under a name containing "inivl" it is the initializing variant.
#include "fontengine/engine_traits.h"
#include "fontengine/main_body.h"
#include "runtime/process_entry.h"

int main(int argc, char** argv) { runtime::process_entry(vl::TRAITS, argc, argv, vl::main_body); }
