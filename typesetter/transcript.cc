#include "typesetter/transcript.h"

#include "runtime/code_tables.h"
#include "runtime/line_input.h"
#include "runtime/output_file.h"
#include "runtime/version.h"
#include "typesetter/equivalents.h"
#include "typesetter/errors.h"
#include "typesetter/input_stack.h"
#include "typesetter/main_body.h"
#include "typesetter/strings/print.h"
#include "typesetter/strings/transcript.h"
#include "typesetter/print.h"

namespace zav {

TranscriptState transcript;

void init_transcript() { transcript = TranscriptState{}; }

std::string packed_name() {
  return std::string(reinterpret_cast<const char*>(transcript.name_buffer + 1),
                     transcript.file_name_length);
}

namespace {

void pack_append(uint8_t c) {
  ++transcript.pack_position;
  if (transcript.pack_position <= FILE_NAME_LIMIT)
    transcript.name_buffer[transcript.pack_position] = runtime::output_code[c];
}

void pack_string(StrNumber s, int32_t limit) {
  for (int32_t j = string_pool.offsets[s];
       j < string_pool.offsets[s + 1] && j - string_pool.offsets[s] < limit; ++j)
    pack_append(string_pool.chars[j]);
}

// The whole name open_output opened last, as a string ("?" when the pool has no room).
StrNumber output_name_to_string() {
  if (string_pool.used + static_cast<int64_t>(transcript.output_file_name.size()) > POOL_CAPACITY ||
      string_pool.count == STRING_LIMIT || current_string_length() > 0)
    return '?';
  for (char c : transcript.output_file_name) pool_append(runtime::input_code[static_cast<uint8_t>(c)]);
  return close_string();
}

void finish_pack() {
  transcript.file_name_length =
      transcript.pack_position < FILE_NAME_LIMIT ? transcript.pack_position : FILE_NAME_LIMIT - 1;
  for (int k = transcript.file_name_length + 1; k <= FILE_NAME_LIMIT; ++k)
    transcript.name_buffer[k] = ' ';
  transcript.name_buffer[0] = ' ';
}

}  // namespace

void pack_name(StrNumber base, StrNumber area, StrNumber ext) {
  transcript.packed_area = area;
  transcript.packed_base = base;
  transcript.packed_ext = ext;
  transcript.pack_position = 0;
  pack_string(area, POOL_CAPACITY);
  pack_string(base, 8);
  pack_string(ext, 4);
  finish_pack();
}

void pack_job_file(StrNumber ext) { pack_name(transcript.job_name, msg::EMPTY_STRING, ext); }

StrNumber name_to_string() {
  if (string_pool.used + transcript.file_name_length > POOL_CAPACITY ||
      string_pool.count == STRING_LIMIT || current_string_length() > 0)
    return '?';
  for (int k = 1; k <= transcript.file_name_length; ++k)
    pool_append(runtime::input_code[transcript.name_buffer[k]]);
  return close_string();
}

std::FILE* open_output(const char* mode) {
  runtime::OpenedOutput out = runtime::open_output_file(packed_name(), mode);
  if (out.file == nullptr) return nullptr;
  transcript.output_file_name = out.name;
  // The name buffer takes the name opened when it fits; the whole name is output_file_name.
  if (out.name.size() <= FILE_NAME_LIMIT - 1) {
    transcript.file_name_length = static_cast<int>(out.name.size());
    for (int k = 0; k < transcript.file_name_length; ++k) transcript.name_buffer[k + 1] = static_cast<uint8_t>(out.name[k]);
    for (int k = transcript.file_name_length + 1; k <= FILE_NAME_LIMIT; ++k) transcript.name_buffer[k] = ' ';
  }
  return out.file;
}

void ask_for_file_name(StrNumber what, StrNumber ext) {
  // When nobody may be asked the run ends here; the transcript must be open to record why.
  if (interaction_mode < INTERACT_SCROLL && transcript.job_name == 0) {
    const StrNumber base = transcript.packed_base, area = transcript.packed_area, e = transcript.packed_ext;
    open_transcript();
    pack_name(base, area, e);
  }
  print_error_head(what == msg::INPUT_FILE_NAME ? msg::CANT_FIND_FILE : msg::CANT_WRITE_FILE);
  put_file_name(transcript.packed_base, transcript.packed_area, transcript.packed_ext);
  put_string(msg::CLOSING_QUOTE);
  if (ext == msg::EXT_INPUT) display_context();
  put_string_fresh(msg::PLEASE_TYPE_ANOTHER);
  put_string(what);
  if (interaction_mode < INTERACT_SCROLL) stop_fatal(msg::FILE_ERROR_NONSTOP);
  put_string(msg::COLON_PROMPT);
  read_terminal_line();
  // The typed name runs from the first non-blank to the next blank; its last period starts
  // the extension, its last slash ends the area.
  int k = runtime::buffer_first;
  while (k < runtime::buffer_last && runtime::input_buffer[k] == ' ') ++k;
  std::string typed;
  size_t area_end = 0, ext_start = std::string::npos;
  for (; k < runtime::buffer_last && runtime::input_buffer[k] != ' '; ++k) {
    char c = runtime::input_buffer[k] == '\\' ? '/' : static_cast<char>(runtime::input_buffer[k]);
    typed += c;
    if (c == '/') {
      area_end = typed.size();
      ext_start = std::string::npos;
    } else if (c == '.') {
      ext_start = typed.size() - 1;
    }
  }
  const size_t ext_from = ext_start == std::string::npos ? typed.size() : ext_start;
  StrNumber area = make_string(std::string_view(typed).substr(0, area_end));
  StrNumber name = make_string(std::string_view(typed).substr(area_end, ext_from - area_end));
  StrNumber extension = make_string(std::string_view(typed).substr(ext_from));
  pack_name(name, area, string_length(extension) == 0 ? ext : extension);
}

void open_transcript() {
  // The job name is fixed before anything can fail, so that an error raised while the
  // transcript is being opened does not try to open it again.
  if (transcript.job_name == 0) transcript.job_name = msg::DEFAULT_JOB_NAME;
  const int remembered = printer.output_target;
  pack_job_file(msg::EXT_LOG);
  while ((transcript_file = open_output("w")) == nullptr) {
    printer.output_target = OUT_TERMINAL;
    ask_for_file_name(msg::TRANSCRIPT_FILE_NAME, msg::EXT_LOG);
  }
  transcript.transcript_name = output_name_to_string();
  printer.output_target = OUT_LOG;
  transcript.transcript_open = true;

  std::fprintf(transcript_file, "This is Zav, Version 3.1415%s", runtime::build_tag());
  put_string_printable(spine.format_banner);
  put_string(msg::TWO_BLANKS);
  put_integer(int_par(IPAR_DATE_DAY));
  put_char(' ');
  static const char months[] = " JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC";
  // A document may set any month before the transcript opens; one outside the year has no
  // letters and shows as "???".
  const int32_t m = int_par(IPAR_DATE_MONTH);
  std::fwrite(m >= 1 && m <= 12 ? months + 3 * m - 2 : "???", 1, 3, transcript_file);
  put_char(' ');
  put_integer(int_par(IPAR_DATE_YEAR));
  put_char(' ');
  put_two_digits(int_par(IPAR_TIME_MINUTES) / 60);
  put_char(':');
  put_two_digits(int_par(IPAR_TIME_MINUTES) % 60);

  put_string_fresh(msg::FIRST_LINE_MARKER);
  // The bottom level's line ends at spine.first_line_end, which holds the end-of-line character
  // unless that character is inactive; the character itself is not shown.
  int32_t last = spine.first_line_end;
  if (runtime::input_buffer[last] == int_par(IPAR_LINE_END_CODE)) --last;
  for (int k = 1; k <= last; ++k) put_string(runtime::input_buffer[k]);
  end_line();
  printer.output_target = remembered + 2;
}

}  // namespace zav
