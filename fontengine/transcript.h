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

// Creates a file for writing in the current directory or, failing that, in the directory
// named by ZAVVLOUTPUT. Null when neither works.
std::FILE* open_output_file(const std::string& name);

// Forgets the job: no name, no transcript (the file itself is closed elsewhere).
void reset_job();

}  // namespace vl
