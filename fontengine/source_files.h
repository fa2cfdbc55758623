// Source files: reading a file name from the input, finding and opening the file on the
// search path of source files, and starting to read it as a new level of input.
#pragma once

namespace vl {

// Reads the name of a source file from the current line (none when input comes from a token
// list, after an error), opens it (asking for another name while it cannot be found), names
// the job after the first one, and starts reading its first line.
void open_source_file();

}  // namespace vl
