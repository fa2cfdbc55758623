#include "fontengine/source_files.h"

#include <string>

#include "fontengine/errors.h"
#include "fontengine/input_stack.h"
#include "fontengine/internals.h"
#include "fontengine/print.h"
#include "fontengine/strings/source_files.h"
#include "fontengine/strings/transcript.h"
#include "fontengine/tokenizer.h"
#include "fontengine/transcript.h"
#include "pathsearch/path_search.h"
#include "runtime/input_file.h"
#include "runtime/line_input.h"

namespace vl {

namespace {

// A file name as scanned: its area (up to the last "/"), its name and its extension (from the
// first "." after the area), and whether it holds a byte no file name may hold.
struct FileName {
  std::string area, base, extension;
  bool refused = false;

  // Packed for opening: the area whole, at most 8 characters of the name and 4 of the
  // extension, 79 in all.
  std::string packed() const {
    std::string a = area.substr(0, FILE_NAME_LIMIT - 1);
    std::string b = base.substr(0, 8);
    std::string e = extension.substr(0, 4);
    std::string all = a + b + e;
    if (all.size() > FILE_NAME_LIMIT - 1) all.resize(FILE_NAME_LIMIT - 1);
    return all;
  }
};

// Scans a name from buffer position k: blanks and tabs skipped, then up to a blank, a tab,
// ";" or "%" (the line end holds "%"). A backslash is a "/". Returns the position after it.
int32_t scan_file_name(int32_t k, FileName& name) {
  const uint8_t* buffer = runtime::input_buffer;
  while (buffer[k] == ' ' || buffer[k] == '\t') ++k;
  std::string typed;
  for (;; ++k) {
    const uint8_t c = buffer[k];
    if (c == ' ' || c == '\t' || c == ';' || c == '%') break;
    if (c < 32 || c >= 127) name.refused = true;
    typed += c == '\\' ? '/' : static_cast<char>(c);
  }
  const size_t slash = typed.rfind('/');
  const size_t base_from = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = typed.find('.', base_from);
  name.area = typed.substr(0, base_from);
  name.base = typed.substr(base_from, dot == std::string::npos ? std::string::npos : dot - base_from);
  name.extension = dot == std::string::npos ? string_text(msg::EXT_SOURCE) : typed.substr(dot);
  if (name.extension == ".") name.extension.clear();
  return k;
}

void put_name_text(const std::string& text) {
  for (char c : text) put_string(static_cast<uint8_t>(c));
}

// The file could not be opened: shows the name and asks for another.
void ask_for_source_name(FileName& name) {
  print_error_head(msg::CANT_FIND_FILE);
  put_name_text(name.packed());
  put_string(msg::CLOSING_QUOTE);
  display_context();
  put_string_fresh(msg::PLEASE_TYPE_ANOTHER);
  put_string(msg::INPUT_FILE_NAME);
  if (interaction_mode < INTERACT_SCROLL) stop_fatal(msg::INPUT_ERROR_NONSTOP);
  put_string(msg::COLON_PROMPT);
  read_terminal_line();
  name = FileName{};
  scan_file_name(runtime::buffer_first, name);
}

StrNumber permanent_string(const std::string& text) {
  const StrNumber s = make_string(text.c_str());
  string_pool.string_refs[s] = STRING_PERMANENT;
  return s;
}

}  // namespace

void open_source_file() {
  pop_finished_lists();
  FileName name;
  if (reading_token_list()) {
    print_error_head(msg::FILE_NAME_IN_MACRO);
    set_help(help::FILE_NAME_IN_MACRO);
    report_error();
    name.extension = string_text(msg::EXT_SOURCE);
  } else {
    InputLevel& c = input_stack.current;
    c.read_at = scan_file_name(c.read_at, name);
  }
  runtime::OpenedInput opened;
  for (;;) {
    push_file_level();
    if (!name.refused) {
      opened = runtime::open_input_file(name.packed(), pathsearch::FILE_KIND_VL_SOURCE, "r");
      if (opened.file != nullptr) break;
    }
    pop_file_level();
    ask_for_source_name(name);
  }
  InputStackState& s = input_stack;
  InputLevel& c = s.current;
  c.source = SOURCE_FILE;
  s.files[c.kind] = opened.file;
  const StrNumber file_name = permanent_string(opened.path);
  s.file_names[c.kind] = file_name;
  if (transcript.job_name == 0) {
    // The job is named by the name part alone, never by the path found or the extension.
    transcript.job_name = permanent_string(name.base);
    open_transcript();
  }
  if (terminal_column + string_length(file_name) > PRINT_LINE_WIDTH - 2) {
    end_line();
  } else if (terminal_column > 0 || log_column > 0) {
    put_char(' ');
  }
  put_char('(');
  ++s.open_parens;
  put_string_printable(file_name);
  flush_terminal();
  // The first line; an empty file gives an empty one.
  s.line_numbers[c.kind] = 1;
  runtime::buffer_first = c.begin_at;
  if (!runtime::read_line(runtime::TextFile{opened.file, "an input file"}))
    runtime::buffer_last = runtime::buffer_first;
  offer_line_for_editing();
  runtime::input_buffer[c.bound] = '%';
  runtime::buffer_first = c.bound + 1;
  c.read_at = c.begin_at;
}

}  // namespace vl
