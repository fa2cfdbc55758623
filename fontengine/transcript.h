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

// After an output file could not be opened: shows the name tried, asks for another `what`
// (a fatal stop when nobody may be asked) and takes the reply as the name to try next, with
// `ext` when the reply has no extension.
void ask_for_file_name(StrNumber what, StrNumber ext);

// Forgets the job: no name, no transcript (the file itself is closed elsewhere).
void reset_job();

}  // namespace vl
