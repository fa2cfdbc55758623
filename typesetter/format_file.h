// Format files: the state of an initializing run, saved and loaded again.
#pragma once
#include <cstdio>

namespace zav {

// Loads the open format file; false (after the damage message) when it is not a good format.
bool load_format(std::FILE* file);

}  // namespace zav
