// Opening the files a document names: input files and read streams through the search path,
// write streams under the rule that keeps a document from writing where it must not.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>

#include "typesetter/string_pool.h"

namespace zav {

// Opens the packed name on the search path of `kind` (pathsearch::FILE_KIND_...). On success
// `path` is the whole path found and the name buffer holds it when it fits. A path that the
// string pool cannot hold counts as a failed open: a name is never cut short.
std::FILE* open_input(int kind, const char* mode, std::string& path);

// Why a write stream may not be opened under a name; WRITE_NAME_ALLOWED when it may.
enum WriteNameVerdict {
  WRITE_NAME_ALLOWED,
  WRITE_NAME_ABSOLUTE,     // starts with "/" or "\", or a drive prefix such as "c:"
  WRITE_NAME_PARENT,       // a ".." component
  WRITE_NAME_HIDDEN,       // a component that begins with "."
  WRITE_NAME_EXECUTABLE,   // ends in .bat, .com, .exe, .sys or .sh (in any case)
  WRITE_NAME_BEING_READ,   // names a file that is open for reading right now
};

// The rule for the names of write streams, which documents choose: the name is taken as it
// would be opened, in the current directory or the fallback output directory.
WriteNameVerdict check_write_name(std::string_view name);

// True when `name` (in the current directory or the fallback output directory) is the same file
// as one being read: an input file on the input stack or an open read stream.
bool is_file_being_read(std::string_view name);

}  // namespace zav
