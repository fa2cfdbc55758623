#include "launcher/launcher.h"

namespace deferrun {
namespace {

constexpr char BATCH_EXTENSION[] = ".bat";
constexpr int BATCH_EXTENSION_LENGTH = sizeof BATCH_EXTENSION - 1;

// Long enough for the longest message: a prefix, a name of MAX_BATFILE_NAME characters, a suffix.
constexpr int MESSAGE_CAPACITY = 64;

int text_length(const char* text) {
  int length = 0;
  while (text[length] != '\0') ++length;
  return length;
}

// Appends the ASCIIZ `text` to `buffer` at `*length`; the caller has made room for it.
void append(char* buffer, int* length, const char* text) {
  for (int i = 0; text[i] != '\0'; ++i) buffer[(*length)++] = text[i];
}

char to_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Characters DOS accepts in a file name besides letters, digits and codes 128..255.
bool is_dos_name_character(char c) {
  const unsigned char code = static_cast<unsigned char>(c);
  if (code >= 128) return true;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  for (const char* p = "!#$%&'()-@^_`{}~"; *p != '\0'; ++p) {
    if (c == *p) return true;
  }
  return false;
}

// True when `name` (of `length` characters) equals the upper-case `word` in any case.
bool equals_ignoring_case(const char* name, int length, const char* word) {
  for (int i = 0; i < length; ++i) {
    if (word[i] == '\0' || to_upper(name[i]) != word[i]) return false;
  }
  return word[length] == '\0';
}

// DOS opens these devices whatever extension follows, so NUL.bat would not be a file.
bool is_dos_device_name(const char* name, int length) {
  static const char* const devices[] = {"CON", "PRN", "AUX", "NUL", "CLOCK$"};
  for (const char* device : devices) {
    if (equals_ignoring_case(name, length, device)) return true;
  }
  if (length == 4 && name[3] >= '1' && name[3] <= '9') {
    return equals_ignoring_case(name, 3, "COM") || equals_ignoring_case(name, 3, "LPT");
  }
  return false;
}

// Writes the line `prefix`, `name`, `suffix`.
void write_named_line(LauncherSystem& system, const char* prefix, const char* name,
                      const char* suffix) {
  char line[MESSAGE_CAPACITY];
  int length = 0;
  append(line, &length, prefix);
  append(line, &length, name);
  append(line, &length, suffix);
  system.write_line(line, length);
}

int usage_error(LauncherSystem& system) {
  system.write_line(MSG_SYNTAX, sizeof MSG_SYNTAX - 1);
  return LAUNCHER_FAILED;
}

// Writes each word of the command line followed by one space; no line end.
bool write_command_line(LauncherSystem& system, const char* const* words, int count) {
  for (int i = 0; i < count; ++i) {
    if (!system.write_file(words[i], text_length(words[i]))) return false;
    if (!system.write_file(" ", 1)) return false;
  }
  return true;
}

}  // namespace

bool is_valid_batfile_name(const char* name) {
  const int length = text_length(name);
  if (length < 1 || length > MAX_BATFILE_NAME) return false;
  for (int i = 0; i < length; ++i) {
    if (!is_dos_name_character(name[i])) return false;
  }
  return !is_dos_device_name(name, length);
}

int run_launcher(const char* const* args, int count, LauncherSystem& system) {
  if (count < 2 || !is_valid_batfile_name(args[0])) {
    system.write_line(MSG_PATH_OR_SUFFIX, sizeof MSG_PATH_OR_SUFFIX - 1);
    return usage_error(system);
  }
  const char* name = args[0];
  const int name_length = text_length(name);

  char file_name[MAX_BATFILE_NAME + BATCH_EXTENSION_LENGTH + 1];
  int file_name_length = 0;
  append(file_name, &file_name_length, name);
  append(file_name, &file_name_length, BATCH_EXTENSION);
  file_name[file_name_length] = '\0';

  if (!system.create_file(file_name)) {
    write_named_line(system, MSG_CANNOT_OPEN_PREFIX, name, MSG_CANNOT_OPEN_SUFFIX);
    return usage_error(system);
  }
  const bool written = write_command_line(system, args + 1, count - 1);
  const bool closed = system.close_file();
  if (!written || !closed) {
    // A partial batch file must not be left for the shell to run.
    system.remove_file(file_name);
    write_named_line(system, MSG_WRITE_FAILED_PREFIX, name, MSG_WRITE_FAILED_SUFFIX);
    return LAUNCHER_FAILED;
  }

  system.queue_keys(name, name_length);
  return LAUNCHER_OK;
}

}  // namespace deferrun
