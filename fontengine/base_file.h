// Base files: the state of an initializing run, saved by the dump form of the stop command and
// loaded again at the start of every normal run. The layout is stated in base_layout.h.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "runtime/dump_items.h"

namespace vl {

// Writes the base of the job (initializing variant, at the end of the run): the
// identification, the file `job.bas` (asking for another name when it cannot be opened) and
// the dump remarks. A file that cannot be finished makes the run fail.
void dump_base();

// Appends the items of the base, from item 1 to the trailer, printing the dump remarks between
// them; `identification` is the string item 26 names. (dump_base's body, for tests.)
void write_base_items(runtime::DumpWriter& w, int32_t identification);

// Opens the base the first line names after `&` (the read position moves past the name, found
// or not), else the default one, on the base path; null after the fixed message when none opens.
std::FILE* find_base_file();

// Loads the open base file; false (after the damage message) when it is not a good base.
bool load_base(std::FILE* file);

// The same over bytes already in memory (the fuzzer's and the tests' way in).
bool load_base_bytes(const uint8_t* data, std::size_t size);

}  // namespace vl
