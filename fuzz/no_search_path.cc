// The fuzzers feed their parsers directly: no file is ever found on a search path.
#include "pathsearch/path_search.h"

namespace pathsearch {

std::optional<std::string> find_file(std::string_view, int) { return std::nullopt; }

}  // namespace pathsearch
