// The typesetter's spine: start-up, the run, and the single way out.
#pragma once
#include <cstdint>
#include <cstdio>

#include "typesetter/string_pool.h"

namespace zav {

constexpr int32_t READY = 314159;

extern int32_t ready_marker;
extern StrNumber format_banner;        // printed after the banner; 0 = none
extern std::FILE* format_file;
extern int32_t first_line_end;         // last position of the bottom level's line
extern int32_t edit_request_start;     // pool position of the file to edit; 0 = none
extern int32_t edit_request_length;
extern int32_t edit_request_line;

[[noreturn]] void main_body();
void initialize_globals();
void put_banner();                     // the banner line on the terminal
bool find_format_file();
void finish_job(bool dump_requested);
void shut_down();
[[noreturn]] void final_exit();

}  // namespace zav
