// File names, the job name and the transcript file.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "typesetter/string_pool.h"

namespace zav {

// The job, the transcript and the name being packed.
struct TranscriptState {
  StrNumber job_name = 0;                         // 0 while no job name is known
  StrNumber transcript_name = 0;                  // the transcript's full name as a string
  bool transcript_open = false;                   // the transcript is open for writing
  uint8_t name_buffer[FILE_NAME_LIMIT + 2] = {};  // positions 1..length hold the packed name,
                                                  // with blanks around it
  int file_name_length = 0;                       // length of the packed name
  int pack_position = 0;                          // where packing puts the next character
  StrNumber packed_area = 0;  // the parts of the name packed last, shown whole when
  StrNumber packed_base = 0;  // opening it fails
  StrNumber packed_ext = 0;
  std::string output_file_name;  // the whole name open_output opened last
};
extern TranscriptState transcript;

// No job name, no transcript, an empty name buffer.
void init_transcript();

std::string packed_name();          // the name buffer's current name

// Packs area, at most 8 characters of the base name and at most 4 of the extension.
void pack_name(StrNumber base, StrNumber area, StrNumber ext);
void pack_job_file(StrNumber ext);
StrNumber name_to_string();

// Opens the packed name for writing in the current directory, else in the fallback output
// directory. transcript.output_file_name is then the whole name opened; the name buffer holds
// it too when it fits.
std::FILE* open_output(const char* mode);

// Asks for another name after a failed open of the name packed last, which the message shows
// with its parts whole. When nobody may be asked the run ends in an emergency stop, after the
// transcript has been opened to record it.
void ask_for_file_name(StrNumber what, StrNumber ext);

// Opens the transcript, fixing the job name first, and writes its first lines.
void open_transcript();

}  // namespace zav
