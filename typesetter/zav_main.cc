// The typesetter program; under a name containing "inizav" it is the initializing variant.
#include "runtime/engine_traits.h"
#include "runtime/process_entry.h"
#include "typesetter/main_body.h"

int main(int argc, char** argv) { runtime::process_entry(runtime::ZAV_TRAITS, argc, argv, zav::main_body); }
