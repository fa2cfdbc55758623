/*
 * Opens the input files that a document names and judges the names it wants to write to.
 * open_input returns the path found and also copies it to the transcript's name buffer if it fits.
 * check_write_name first applies tests to the text of the name and asks the file system last,
 * comparing it with the files held open in input_stack and token_lists.
 */
#include "typesetter/file_names.h"

#include <sys/stat.h>

#include <cstdlib>
#include <vector>

#include "runtime/code_tables.h"
#include "runtime/input_file.h"
#include "runtime/output_file.h"
#include "typesetter/input_stack.h"
#include "typesetter/token_lists.h"
#include "typesetter/transcript.h"

namespace zav {

std::FILE* open_input(int kind, const char* mode, std::string& path) {
  runtime::OpenedInput in = runtime::open_input_file(packed_name(), kind, mode);
  if (in.file == nullptr) return nullptr;
  // The whole path must become a string later (the file's name on the input stack); when the
  // pool cannot take it the file is not read at all.
  if (string_pool.used + static_cast<int64_t>(in.path.size()) > POOL_CAPACITY ||
      string_pool.count >= STRING_LIMIT) {
    std::fclose(in.file);
    return nullptr;
  }
  path = in.path;
  if (path.size() <= static_cast<size_t>(FILE_NAME_LIMIT - 1)) {
    // The name buffer counts from 1 and is filled up with blanks. A longer path leaves the buffer
    // as it was and is returned only through `path`.
    transcript.file_name_length = static_cast<int>(path.size());
    for (size_t k = 0; k < path.size(); ++k) transcript.name_buffer[k + 1] = static_cast<uint8_t>(path[k]);
    for (int k = transcript.file_name_length + 1; k <= FILE_NAME_LIMIT; ++k) transcript.name_buffer[k] = ' ';
  }
  return in.file;
}

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Only the name is folded, so `ext` must be given in lower case.
bool ends_with_folded(std::string_view name, std::string_view ext) {
  if (name.size() < ext.size()) return false;
  for (size_t k = 0; k < ext.size(); ++k)
    if (lower(name[name.size() - ext.size() + k]) != ext[k]) return false;
  return true;
}

// Whether two names are one file: the same device and inode.
bool same_file(const std::string& a, const struct stat& b) {
  struct stat sa;
  return ::stat(a.c_str(), &sa) == 0 && sa.st_dev == b.st_dev && sa.st_ino == b.st_ino;
}

// The open stream is identified by its descriptor, so a link to the file is recognised too. A
// candidate that does not exist is no match.
bool same_as_open(const std::string& candidate, std::FILE* f) {
  if (f == nullptr) return false;
  struct stat sb;
  return ::fstat(fileno(f), &sb) == 0 && same_file(candidate, sb);
}

}  // namespace

bool is_file_being_read(std::string_view name) {
  std::vector<std::string> candidates{std::string(name)};
  if (const char* dir = std::getenv(runtime::OUTPUT_FALLBACK_VARIABLE); dir != nullptr && *dir != '\0') {
    std::string joined(dir);
    if (joined.back() != '/') joined += '/';
    candidates.push_back(joined + std::string(name));
  }
  for (const std::string& c : candidates) {
    for (int k = 1; k <= MAX_OPEN_INPUT_FILES; ++k)
      if (same_as_open(c, input_stack.input_files[k])) return true;
    for (std::FILE* f : token_lists.read_stream_files)
      if (same_as_open(c, f)) return true;
  }
  return false;
}

// The first rule that applies gives the verdict, so a name with several faults reports only the
// earliest.
WriteNameVerdict check_write_name(std::string_view name) {
  if (!name.empty() && (name[0] == '/' || name[0] == '\\')) return WRITE_NAME_ABSOLUTE;
  if (name.size() >= 2 && name[1] == ':') return WRITE_NAME_ABSOLUTE;
  // Each component between separators.
  size_t start = 0;
  // "sub/.." gives the parts at 0 to 3 and 4 to 6, then start is 7 and the loop ends. Empty parts,
  // as in "a//b", pass.
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view part = name.substr(start, end - start);
    // This must come before the test for a leading period, which ".." would meet as well.
    if (part == "..") return WRITE_NAME_PARENT;
    if (!part.empty() && part[0] == '.') return WRITE_NAME_HIDDEN;
    start = end + 1;
  }
  for (std::string_view ext : {".bat", ".com", ".exe", ".sys", ".sh"})
    if (ends_with_folded(name, ext)) return WRITE_NAME_EXECUTABLE;
  if (is_file_being_read(name)) return WRITE_NAME_BEING_READ;
  return WRITE_NAME_ALLOWED;
}

}  // namespace zav
