// File names, the job name and the transcript file.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "typesetter/string_pool.h"

namespace zav {

extern StrNumber job_name;          // 0 while no job name is known
extern StrNumber transcript_name;
extern bool transcript_open;

// The name buffer: positions 1..length hold the name, with blanks around it.
extern uint8_t name_buffer[FILE_NAME_LIMIT + 2];
extern int file_name_length;
std::string packed_name();          // the name buffer's current name

// Packs area, at most 8 characters of the base name and at most 4 of the extension.
void pack_name(StrNumber base, StrNumber area, StrNumber ext);
void pack_job_file(StrNumber ext);
StrNumber name_to_string();

// Opens the packed name for writing in the current directory, else in the fallback output
// directory. output_file_name is then the whole name opened; the name buffer holds it too
// when it fits.
std::FILE* open_output(const char* mode);
extern std::string output_file_name;

// Asks for another name after a failed open of the name packed last, which the message shows
// with its parts whole (emergency stop when nobody may be asked).
void ask_for_file_name(StrNumber what, StrNumber ext);

// Opens the transcript, fixing the job name first, and writes its first lines.
void open_transcript();

}  // namespace zav
