// The typesetter program; under a name containing "inizav" it is the initializing variant.
#include "runtime/process_entry.h"
#include "typesetter/engine_traits.h"
#include "typesetter/main_body.h"

int main(int argc, char** argv) { runtime::process_entry(zav::TRAITS, argc, argv, zav::main_body); }
