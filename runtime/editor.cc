#include "runtime/editor.h"

#include <cstdio>
#include <cstdlib>

#include "runtime/code_tables.h"
#include "runtime/engine_traits.h"

namespace runtime {

std::string shell_word(const std::string& word) {
  bool safe = !word.empty() && word[0] != '-';
  for (unsigned char c : word) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '.' || c == '_' || c == '/' || c == '+' || c == '-';
    if (!plain) safe = false;
  }
  if (safe) return word;
  std::string quoted = "'";
  for (char c : word) {
    if (c == '\'') quoted += "'\\''";
    else quoted += c;
  }
  return quoted + "'";
}

bool build_editor_command(const std::string& templ, const std::string& file_name, int32_t line,
                          std::string& command) {
  bool line_used = false, name_used = false;
  command.clear();
  for (size_t i = 0; i < templ.size(); ++i) {
    char c = templ[i];
    if (c != '%' || i + 1 == templ.size()) {
      command += c;
      continue;
    }
    char d = templ[++i];
    if (d == 'd') {
      if (line_used) {
        std::fputs("! `%d' cannot appear twice in editor command.\n", stderr);
        return false;
      }
      line_used = true;
      command += std::to_string(line);
    } else if (d == 's') {
      if (name_used) {
        std::fputs("! `%s' cannot appear twice in editor command.\n", stderr);
        return false;
      }
      name_used = true;
      command += shell_word(file_name);
    } else {
      command += c;
      command += d;
    }
  }
  return true;
}

void call_editor(const uint8_t* pool, int32_t start, int32_t length, int32_t line,
                 void (*close_inputs)()) {
  if (close_inputs != nullptr) close_inputs();
  const char* from_env = std::getenv(engine->editor_variable);
  std::string templ = from_env != nullptr ? from_env : DEFAULT_EDITOR_TEMPLATE;
  std::string name;
  for (int32_t k = 0; k < length; ++k) {
    uint8_t c = pool[start + k];
    name += static_cast<char>(engine->translates ? output_code[c] : c);
  }
  std::string command;
  if (!build_editor_command(templ, name, line, command)) std::exit(1);
  // What the engine printed must appear before anything the editor shows.
  std::fflush(stdout);
  if (std::system(command.c_str()) != 0)
    std::fprintf(stderr, "! Trouble executing `%s'.\n", command.c_str());
  std::exit(1);
}

}  // namespace runtime
