// The job name and the transcript file.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "fontengine/string_pool.h"

namespace vl {

extern StrNumber job_name;        // 0 until the first source file or the transcript fixes it
extern bool log_opened;
extern StrNumber log_name;
extern int32_t first_line_limit;  // buffer position of the end of the first line
extern StrNumber base_identification;  // printed after the banner; 0 when none

// Opens the transcript named after the job (the default job name when none is known yet),
// writes its heading and the first line, and adds the transcript to the output target.
void open_transcript();

// Creates a file for writing in the current directory or, failing that, in the directory
// named by ZAVVLOUTPUT. Null when neither works.
std::FILE* open_output_file(const std::string& name);

// Forgets the job: no name, no transcript (the file itself is closed elsewhere).
void reset_job();

}  // namespace vl
