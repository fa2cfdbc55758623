#include "fontengine/transcript.h"

#include <cstdio>

#include "fontengine/errors.h"
#include "fontengine/internals.h"
#include "fontengine/strings/print.h"
#include "fontengine/strings/transcript.h"
#include "fontengine/print.h"
#include "runtime/line_input.h"
#include "runtime/output_file.h"
#include "runtime/version.h"

namespace vl {

TranscriptState transcript;

void init_transcript() { transcript = TranscriptState{}; }

void reset_job() {
  transcript.job_name = 0;
  transcript.transcript_open = false;
  transcript.transcript_name = 0;
}

namespace {

// The output name tried last, kept in its parts so that a failure can show it whole.
std::string tried_area, tried_base, tried_ext;

std::string tried_name() { return tried_area + tried_base + tried_ext; }

}  // namespace

void ask_for_file_name(StrNumber what, StrNumber ext) {
  print_error_head(msg::CANT_WRITE_FILE);
  for (char c : tried_name()) put_char(static_cast<uint8_t>(c));
  put_string(msg::CLOSING_QUOTE);
  put_string_fresh(msg::PLEASE_TYPE_ANOTHER);
  put_string(what);
  if (interaction_mode < INTERACT_SCROLL) stop_fatal(msg::FILE_ERROR_NONSTOP);
  put_string(msg::COLON_PROMPT);
  read_terminal_line();
  // The reply is read as a source name is: blanks and tabs skipped, then up to a blank, a tab,
  // ";" or "%"; a backslash is a "/"; the area runs to the last "/", the extension from the
  // first "." after it, and an extension that is only "." means none.
  int32_t k = runtime::buffer_first;
  const int32_t end = runtime::buffer_last;
  const uint8_t* buffer = runtime::input_buffer;
  while (k < end && (buffer[k] == ' ' || buffer[k] == '\t')) ++k;
  std::string typed;
  for (; k < end; ++k) {
    const uint8_t c = buffer[k];
    if (c == ' ' || c == '\t' || c == ';' || c == '%') break;
    typed += c == '\\' ? '/' : static_cast<char>(c);
  }
  const size_t slash = typed.rfind('/');
  const size_t base_from = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = typed.find('.', base_from);
  tried_area = typed.substr(0, base_from);
  tried_base = typed.substr(base_from, dot == std::string::npos ? std::string::npos : dot - base_from);
  tried_ext = dot == std::string::npos ? string_text(ext) : typed.substr(dot);
  if (tried_ext == ".") tried_ext.clear();
  // Packed as every name: the area whole, at most 8 characters of the name and 4 of a typed
  // extension, 79 in all. A default extension is kept whole (".300gf" and ".3000gf" differ).
  tried_base = tried_base.substr(0, 8);
  if (dot != std::string::npos) tried_ext = tried_ext.substr(0, 4);
  if (tried_area.size() > FILE_NAME_LIMIT - 1) tried_area.resize(FILE_NAME_LIMIT - 1);
  const size_t room = FILE_NAME_LIMIT - 1 - tried_area.size();
  if (tried_base.size() > room) tried_base.resize(room);
  if (tried_ext.size() > room - tried_base.size()) tried_ext.resize(room - tried_base.size());
}

std::string last_tried_name() { return tried_name(); }

void set_tried_name(const std::string& base, const std::string& ext) {
  tried_area.clear();
  tried_base = base;
  tried_ext = ext;
}

void open_transcript() {
  const int saved = printer.output_target;
  // The job name is fixed first, so that a failure below cannot come back here.
  if (transcript.job_name == 0) transcript.job_name = msg::DEFAULT_JOB_NAME;
  tried_area.clear();
  tried_base = string_text(transcript.job_name);
  tried_ext = string_text(msg::EXT_LOG);
  runtime::OpenedOutput out;
  while ((out = runtime::open_output_file(tried_name(), "w")).file == nullptr) {
    printer.output_target = OUT_TERMINAL;
    ask_for_file_name(msg::TRANSCRIPT_FILE_NAME, msg::EXT_LOG);
  }
  transcript_file = out.file;
  transcript.transcript_open = true;
  transcript.transcript_name = make_string(out.name.c_str());
  printer.output_target = OUT_LOG;
  log_column = 0;
  // The banner is written directly, as on the terminal, so that it does not count towards
  // the line's width.
  std::fprintf(transcript_file, "This is VORALINE, Version 2.71%s", runtime::build_tag());
  put_string(transcript.base_identification);
  put_string(msg::TWO_BLANKS);
  put_integer(round_fixed(internal(INT_DAY)));
  put_char(' ');
  const int32_t month = round_fixed(internal(INT_MONTH));
  if (month < 1 || month > 12) {
    // A month the table has no name for.
    put_string(msg::IMPOSSIBLE_STRING);
  } else {
    const int32_t months = string_pool.string_offsets[msg::MONTH_NAMES];
    for (int32_t k = 3 * month - 2; k <= 3 * month; ++k) put_char(string_pool.pool_chars[months + k]);
  }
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
