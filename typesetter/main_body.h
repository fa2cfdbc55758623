// The typesetter's spine: start-up, the run, and the single way out.
#pragma once
#include <cstdint>
#include <cstdio>

#include "typesetter/string_pool.h"

namespace zav {

constexpr int32_t READY = 314159;

// What the start-up and the end of the run keep.
struct SpineState {
  int32_t ready_marker = 0;          // READY once the tables are initialized
  StrNumber format_banner = 0;       // printed after the banner; 0 = none
  std::FILE* format_file = nullptr;  // the format being loaded
  int32_t first_line_end = 0;        // last position of the bottom level's line
  int32_t edit_request_start = 0;    // pool position of the file to edit; 0 = none
  int32_t edit_request_length = 0;   // its length
  int32_t edit_request_line = 0;     // and the line to show
};
extern SpineState spine;

[[noreturn]] void main_body();
// Every module's state as a fresh run needs it, the modules in the order a format file
// holds them.
void initialize_tables();
void put_banner();                     // the banner line on the terminal
bool find_format_file();
void finish_job(bool dump_requested);
void shut_down();
[[noreturn]] void final_exit();

}  // namespace zav
