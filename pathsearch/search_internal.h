// Internals shared by the path-search units: the element cache, file tests and failure exits.
#ifndef PATHSEARCH_SEARCH_INTERNAL_H
#define PATHSEARCH_SEARCH_INTERNAL_H

#include <string>
#include <string_view>
#include <vector>

#include "pathsearch/path_search.h"

namespace pathsearch::internal {

// The cached directory list of an element, computed on first use. The reference stays valid
// until clear_element_cache(); search_path reorders it in place.
std::vector<SearchDirectory>& cached_directories(std::string_view element);
void clear_element_cache();

bool is_directory(const std::string& name);
// A candidate is accepted when it can be read and is a regular file.
bool is_readable_file(const std::string& name);

// An internal consistency check: on failure writes the unit, the caller's line and the
// condition to standard error and aborts. (The line is passed in, not taken from
// std::source_location, so that every compiler the fuzzers use can build this.)
void check(bool ok, std::string_view condition, std::string_view unit, int line);

// Writes "fatal: <what>.\n" to standard error and exits with status 1.
[[noreturn]] void fatal(std::string_view what);

}  // namespace pathsearch::internal

#endif  // PATHSEARCH_SEARCH_INTERNAL_H
