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

namespace {

// Where a character of the template stands for the shell.
enum class Quoting { BARE, SINGLE, DOUBLE };

// The file name as it must be written at a place of the template so that the shell hands it
// to the editor unchanged. `escaped` tells that a backslash of the template stands just before
// it and so applies to the name's first character.
std::string name_for(const std::string& name, Quoting quoting, bool escaped) {
  if (escaped && !name.empty()) {
    // The template's backslash takes the first character as it is; the rest follows quoted.
    // Outside quotes that character is then literal; inside double quotes it is literal too,
    // or, when the backslash does not escape it, it stays behind the backslash unharmed.
    return name[0] + name_for(name.substr(1), quoting, false);
  }
  std::string out;
  switch (quoting) {
    case Quoting::BARE:
      return shell_word(name);
    case Quoting::SINGLE:
      // Nothing is special inside single quotes but the closing quote: close, write a quote
      // escaped, reopen.
      for (char c : name) {
        if (c == '\'') out += "'\\''";
        else out += c;
      }
      return out;
    case Quoting::DOUBLE:
      for (char c : name) {
        if (c == '$' || c == '`' || c == '"' || c == '\\') out += '\\';
        out += c;
      }
      return out;
  }
  return out;
}

}  // namespace

bool build_editor_command(const std::string& templ, const std::string& file_name, int32_t line,
                          std::string& command) {
  bool line_used = false, name_used = false;
  Quoting quoting = Quoting::BARE;
  bool escaped = false;  // the previous character was a backslash that escapes this one
  command.clear();
  for (size_t i = 0; i < templ.size(); ++i) {
    char c = templ[i];
    if (c == '%' && i + 1 < templ.size() && (templ[i + 1] == 'd' || templ[i + 1] == 's')) {
      const char d = templ[++i];
      if (d == 'd') {
        if (line_used) {
          std::fputs("! `%d' cannot appear twice in editor command.\n", stderr);
          return false;
        }
        line_used = true;
        command += std::to_string(line);
      } else {
        if (name_used) {
          std::fputs("! `%s' cannot appear twice in editor command.\n", stderr);
          return false;
        }
        name_used = true;
        command += name_for(file_name, quoting, escaped);
      }
      escaped = false;
      continue;
    }
    if (c == '%' && i + 1 < templ.size()) {
      // Any other pair stands as it is (a "%" at the very end too).
      command += c;
      c = templ[++i];
    }
    command += c;
    // Follow the shell's quoting over the template's own characters.
    if (escaped) {
      escaped = false;
    } else if (quoting == Quoting::SINGLE) {
      if (c == '\'') quoting = Quoting::BARE;
    } else if (c == '\\') {
      escaped = true;
    } else if (quoting == Quoting::DOUBLE) {
      if (c == '"') quoting = Quoting::BARE;
    } else if (c == '\'') {
      quoting = Quoting::SINGLE;
    } else if (c == '"') {
      quoting = Quoting::DOUBLE;
    }
  }
  return true;
}

void call_editor(const uint8_t* pool, int32_t start, int32_t length, int32_t line) {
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
