// The job name and the transcript file.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "fontengine/string_pool.h"

namespace vl {

// The job and its transcript.
struct TranscriptState {
  StrNumber job_name = 0;             // 0 until the first source file or the transcript fixes it
  bool transcript_open = false;       // the transcript file is being written
  StrNumber transcript_name = 0;      // its name, once opened
  int32_t first_line_limit = 0;       // buffer position of the end of the first line
  StrNumber base_identification = 0;  // printed after the banner; 0 when none
};
extern TranscriptState transcript;

// No job, no transcript, no base identification.
void init_transcript();

// Opens the transcript named after the job (the default job name when none is known yet),
// writes its heading and the first line, and adds the transcript to the output target.
void open_transcript();

// After an output file could not be opened: shows the name tried, asks for another `what`
// (a fatal stop when nobody may be asked) and takes the reply as the name to try next, with
// `ext` when the reply has no extension.
void ask_for_file_name(StrNumber what, StrNumber ext);

// The output name to try next (set by ask_for_file_name from the reply), and setting it for a
// first try: the job's name and an extension.
std::string last_tried_name();
void set_tried_name(const std::string& base, const std::string& ext);

// Forgets the job: no name, no transcript (the file itself is closed elsewhere).
void reset_job();

}  // namespace vl
