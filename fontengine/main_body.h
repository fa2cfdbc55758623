// The font engine's spine: start-up, the run, the end of the job and the single way out.
#pragma once
#include <cstdint>

namespace vl {

constexpr int32_t READY = 314159;  // the ready marker of tables initialized in this process

struct MainBodyState {
  int32_t ready_marker = 0;     // READY once the tables have been initialized in this process
  bool base_in_memory = false;  // the built-ins (or a loaded base) are in place
  int32_t start_symbol = 0;     // read first in every job started from a base; 0 when none
};
extern MainBodyState main_state;

// Start-up, run and shut-down; never returns.
[[noreturn]] void main_body();

// Gives every module's tables their start values.
void initialize_tables();

// The clock into the date internals, and the random numbers seeded from it.
void fix_date_and_time();

// The end of the job: transcript, open levels, the dump request (`stop_code`).
void finish_job(int stop_code);

// Closes every file and writes the statistics; starts the editor when the user asked for it.
void shut_down();

// Flushes the terminal and ends the process with the exit status of the run.
[[noreturn]] void final_exit();

}  // namespace vl
