// The font engine's spine: start-up, the run, the final clean-up and the single exit path.
#pragma once
#include <cstdint>

namespace vl {

extern bool ready;             // the tables have been initialized in this process
extern bool base_in_memory;    // the built-ins (or a loaded base) are in place

// Start-up, run and shut-down; never returns.
[[noreturn]] void main_body();

// Sets every global of the engine to its start value.
void initialize_globals();

// The clock into the date internals, and the random numbers seeded from it.
void fix_date_and_time();

// Finds and opens the base file the first line asks for (or the default); false after the
// fixed message when there is none.
bool open_base_file();

// The end of the job: transcript, open levels, the dump request (`stop_code`).
void final_cleanup(int stop_code);

// Closes every file and writes the statistics; starts the editor when the user asked for it.
void close_files_and_terminate();

// Flushes the terminal and ends the process with the exit status of the run.
[[noreturn]] void final_end();

}  // namespace vl
