// Expansion of `$NAME` and `${NAME}` references in path elements and file names.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pathsearch/path_search.h"

namespace pathsearch {
namespace {

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Appends the value of the variable `name`; an unset variable contributes nothing.
void append_value(std::string& out, std::string_view name) {
  const std::string key(name);
  if (const char* value = std::getenv(key.c_str())) out += value;
}

void warn(std::string_view text, std::string_view what) {
  std::fprintf(stderr, "warning: %.*s: %.*s.\n", static_cast<int>(text.size()), text.data(),
               static_cast<int>(what.size()), what.data());
}

}  // namespace

std::string expand_variables(std::string_view text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '$') {
      out += text[i++];
      continue;
    }
    if (i + 1 < text.size() && is_name_char(text[i + 1])) {
      size_t end = i + 1;
      while (end < text.size() && is_name_char(text[end])) ++end;
      append_value(out, text.substr(i + 1, end - i - 1));
      i = end;
    } else if (i + 1 < text.size() && text[i + 1] == '{') {
      const size_t close = text.find('}', i + 2);
      if (close == std::string_view::npos) {
        // Drop the "${" and keep the rest as plain text.
        warn(text, "No matching right brace for ${");
        out += text.substr(i + 2);
        break;
      }
      append_value(out, text.substr(i + 2, close - i - 2));
      i = close + 1;
    } else {
      // Drop the `$` and the character after it; a `$` at the very end is dropped alone.
      std::string what = "Unrecognized variable construct `$";
      if (i + 1 < text.size()) what += text[i + 1];
      what += '\'';
      warn(text, what);
      i += 2;
    }
  }
  return out;
}

}  // namespace pathsearch
