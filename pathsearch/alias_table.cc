// The font-name alias table and the reading of alias files.
#include <cstdio>
#include <cstdlib>

#include "pathsearch/path_search.h"

namespace pathsearch {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Splits a line (comment already removed) into its first two words.
std::vector<std::string_view> first_two_words(std::string_view line) {
  // The words are views into the caller's line and hold only while that text is unchanged. A blank
  // line gives none, and anything after the second word is ignored.
  std::vector<std::string_view> words;
  size_t i = 0;
  while (words.size() < 2) {
    while (i < line.size() && is_blank(line[i])) ++i;
    if (i == line.size()) break;
    const size_t start = i;
    while (i < line.size() && !is_blank(line[i])) ++i;
    words.push_back(line.substr(start, i - start));
  }
  return words;
}

// Reads one line without its end; false at end of file with nothing read.
bool read_line(std::FILE* file, std::string& line) {
  line.clear();
  // An int keeps EOF distinct from the byte 0xFF.
  int c;
  while ((c = std::fgetc(file)) != EOF && c != '\n') line += static_cast<char>(c);
  if (!line.empty() && line.back() == '\r') line.pop_back();  // a file written on DOS
  // A last line without a newline still counts, and an empty line in mid-file returns true because
  // `c` is then the newline.
  return c != EOF || !line.empty();
}

// perror reads errno, so this must directly follow the failed call.
[[noreturn]] void system_failure(const std::string& file_name) {
  std::perror(file_name.c_str());
  std::exit(1);
}

// The position of a name's extension dot (after the last '/'), if it has one.
std::optional<size_t> extension_dot(std::string_view name) {
  // In "dir.v/abc12" the dot at 3 precedes the slash at 5, so there is no extension; "abc12." has
  // an empty one.
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const size_t slash = name.rfind('/');
  if (slash != std::string_view::npos && slash > dot) return std::nullopt;
  return dot;
}

}  // namespace

unsigned AliasTable::bucket_of(std::string_view name) {
  unsigned sum = 0;
  // The cast keeps bytes above 127 positive where char is signed: two 0xFF bytes sum to 510,
  // giving bucket 25.
  for (char c : name) sum = (sum + static_cast<unsigned char>(c)) % BUCKETS;
  return sum;
}

void AliasTable::add(std::string alias, std::string real_name) {
  // The bucket is computed before `alias` is moved from. Adding at the front makes later entries
  // come out first.
  const unsigned bucket = bucket_of(alias);
  chains_[bucket].push_front({std::move(alias), std::move(real_name)});
}

void AliasTable::read_file(const std::string& file_name) {
  std::FILE* file = std::fopen(file_name.c_str(), "r");
  if (file == nullptr) system_failure(file_name);
  std::string line;
  unsigned line_number = 0;
  while (read_line(file, line)) {
    ++line_number;
    std::string_view text = line;
    // Without a '%', find returns npos and substr keeps the whole line.
    text = text.substr(0, text.find('%'));
    const std::vector<std::string_view> words = first_two_words(text);
    if (words.size() == 1) {
      // The precision bounds the output because a view has no terminating null.
      std::fprintf(stderr, "%s:%u: Alias missing for filename `%.*s'.\n", file_name.c_str(),
                   line_number, static_cast<int>(words[0].size()), words[0].data());
    } else if (words.size() == 2) {
      // The file puts the real name first and the alias second, the reverse of the parameters of
      // add.
      add(std::string(words[1]), std::string(words[0]));
    }
  }
  if (std::fclose(file) != 0) system_failure(file_name);
}

void AliasTable::collect(std::string_view alias, std::vector<std::string>& out) const {
  // Different aliases can share a chain, so each entry's text is compared as well.
  for (const Entry& entry : chains_[bucket_of(alias)])
    if (entry.alias == alias) out.push_back(entry.real_name);
}

std::vector<std::string> AliasTable::lookup(std::string_view name) const {
  std::vector<std::string> found;
  collect(name, found);
  if (!found.empty()) return found;
  const std::optional<size_t> dot = extension_dot(name);
  if (!dot) return found;
  const std::string_view extension = name.substr(*dot + 1);
  collect(name.substr(0, *dot), found);
  // For "abc12.mtr", the stem's real name "real12" becomes "real12.mtr", while "other.pfx" keeps
  // its own extension.
  for (std::string& real_name : found)
    if (!extension_dot(real_name)) (real_name += '.') += extension;
  return found;
}

}  // namespace pathsearch
