#include <cstdio>

#include "fontengine/transcript.h"

#include <cstdlib>

#include "fontengine/errors.h"
#include "fontengine/internals.h"
#include "fontengine/strings/transcript.h"
#include "fontengine/print.h"
#include "runtime/line_input.h"
#include "runtime/version.h"

namespace vl {

TranscriptState transcript;

void init_transcript() { transcript = TranscriptState{}; }

void reset_job() {
  transcript.job_name = 0;
  transcript.transcript_open = false;
  transcript.transcript_name = 0;
}

std::FILE* open_output_file(const std::string& name) {
  std::FILE* f = std::fopen(name.c_str(), "w");
  if (f != nullptr) return f;
  const char* dir = std::getenv("ZAVVLOUTPUT");
  if (dir == nullptr || *dir == 0) return nullptr;
  std::string path = dir;
  if (path.back() != '/') path += '/';
  return std::fopen((path + name).c_str(), "w");
}

void open_transcript() {
  const int saved = printer.output_target;
  // The job name is fixed first, so that a failure below cannot come back here.
  if (transcript.job_name == 0) transcript.job_name = msg::DEFAULT_JOB_NAME;
  const std::string name = string_text(transcript.job_name) + string_text(msg::EXT_LOG);
  std::FILE* f = open_output_file(name);
  if (f == nullptr) stop_fatal(msg::HELP_NO_TRANSCRIPT);
  transcript_file = f;
  transcript.transcript_open = true;
  transcript.transcript_name = make_string(name.c_str());
  printer.output_target = OUT_LOG;
  log_column = 0;
  // The banner is written directly, as on the terminal, so that it does not count towards
  // the line's width.
  std::fprintf(transcript_file, "This is VORALINE, Version 2.71%s", runtime::build_tag());
  put_string(transcript.base_identification);
  put_string(msg::TWO_BLANKS);
  put_integer(round_fixed(internal(INT_DAY)));
  put_char(' ');
  int32_t month = round_fixed(internal(INT_MONTH));
  if (month < 1 || month > 12) month = 1;
  const int32_t months = string_pool.string_offsets[msg::MONTH_NAMES];
  for (int32_t k = 3 * month - 2; k <= 3 * month; ++k) put_char(string_pool.pool_chars[months + k]);
  put_char(' ');
  put_integer(round_fixed(internal(INT_YEAR)));
  put_char(' ');
  const int32_t minutes = round_fixed(internal(INT_TIME));
  put_two_digits(minutes / 60);
  put_char(':');
  put_two_digits(minutes % 60);
  put_string_fresh(msg::FIRST_LINE_MARKER);
  for (int32_t k = 0; k < transcript.first_line_limit; ++k) put_char(runtime::input_buffer[k]);
  end_line();
  printer.output_target = saved + OUT_LOG;
}

}  // namespace vl
