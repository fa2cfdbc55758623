// Failure exits of the path search.
#include <cstdio>
#include <cstdlib>

#include "pathsearch/search_internal.h"

namespace pathsearch::internal {

void check(bool ok, std::string_view condition, std::string_view unit, int line) {
  if (ok) return;
  // A string_view need not end in a null, so its length is passed as the precision.
  std::fprintf(stderr, "%.*s:%u: failed assertion `%.*s'.\n", static_cast<int>(unit.size()),
               unit.data(), static_cast<unsigned>(line), static_cast<int>(condition.size()),
               condition.data());
  std::abort();
}

// Unlike check, this leaves through exit, which runs static destructors and flushes the open
// streams.
void fatal(std::string_view what) {
  std::fprintf(stderr, "fatal: %.*s.\n", static_cast<int>(what.size()), what.data());
  std::exit(1);
}

}  // namespace pathsearch::internal
