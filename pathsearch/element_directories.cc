// The directories a path element stands for, with the `//` subdirectory expansion, and the
// run's cache of them.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <utility>

#include "pathsearch/search_internal.h"

namespace pathsearch {
namespace internal {
namespace {

struct CachedElement {
  std::string element;
  std::vector<SearchDirectory> directories;
};

// A deque keeps references to earlier entries valid while new ones are added.
std::deque<CachedElement> element_cache;

// A directory on the current descent, to recognize links that lead back up the tree.
struct DirectoryId {
  dev_t device;
  ino_t inode;
  bool operator==(const DirectoryId&) const = default;
};

using Ancestors = std::vector<DirectoryId>;

void add_directory(std::vector<SearchDirectory>& out, std::string name) {
  if (name.empty() || name.back() != '/') name += '/';
  out.push_back({std::move(name), false});
}

void expand_element(std::vector<SearchDirectory>& out, const std::string& text, size_t start);

// Adds the directories matched by `dir` followed by zero or more levels of subdirectories and
// then the pattern `rest` (all of them when `rest` is empty). `dir` ends in '/'.
void expand_subdirectories(std::vector<SearchDirectory>& out, const std::string& dir,
                           std::string_view rest, Ancestors& ancestors) {
  check(!dir.empty() && dir.back() == '/', "dir ends with a directory separator", "elt-dirs",
        __LINE__);
  DIR* handle = opendir(dir.c_str());
  // The element's own directory must be readable; a subdirectory that is not still counts.
  if (handle == nullptr && ancestors.empty()) return;

  // The directory itself first, or the pattern right below it.
  if (rest.empty())
    add_directory(out, dir);
  else
    expand_element(out, dir + std::string(rest), dir.size());
  if (handle == nullptr) return;

  struct stat status;
  if (stat(dir.c_str(), &status) != 0) status = {};
  ancestors.push_back({status.st_dev, status.st_ino});
  while (const dirent* entry = readdir(handle)) {
    const std::string_view entry_name = entry->d_name;
    if (entry_name == "." || entry_name == "..") continue;
    const std::string sub = dir + std::string(entry_name);
    if (stat(sub.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) continue;
    const DirectoryId id{status.st_dev, status.st_ino};
    bool loops = false;
    for (const DirectoryId& a : ancestors) loops = loops || a == id;
    if (loops) continue;  // a link back up the tree would never end
    expand_subdirectories(out, sub + '/', rest, ancestors);
  }
  ancestors.pop_back();
  if (closedir(handle) != 0) fatal("closedir failed");
}

// Expands an element text whose part before `start` is a directory name already. The first
// double slash splits it into a directory to descend into and the pattern that follows; later
// double slashes are handled by the expansion of that pattern.
void expand_element(std::vector<SearchDirectory>& out, const std::string& text, size_t start) {
  for (size_t i = start; i + 1 < text.size(); ++i) {
    if (text[i] == '/' && text[i + 1] == '/') {
      size_t after = i + 1;
      while (after < text.size() && text[after] == '/') ++after;
      Ancestors ancestors;
      expand_subdirectories(out, text.substr(0, i + 1), std::string_view(text).substr(after),
                            ancestors);
      return;
    }
  }
  if (is_directory(text)) add_directory(out, text);
}

std::vector<SearchDirectory> compute_directories(std::string_view element) {
  std::vector<SearchDirectory> out;
  if (element.empty()) {
    if (is_directory("./")) add_directory(out, "./");
    return out;
  }
  expand_element(out, expand_variables(element), 0);
  return out;
}

}  // namespace

std::vector<SearchDirectory>& cached_directories(std::string_view element) {
  for (CachedElement& cached : element_cache)
    if (cached.element == element) return cached.directories;
  // Compute before adding, so an element that is being expanded is never seen half-built.
  std::vector<SearchDirectory> directories = compute_directories(element);
  element_cache.push_back({std::string(element), std::move(directories)});
  return element_cache.back().directories;
}

void clear_element_cache() { element_cache.clear(); }

bool is_directory(const std::string& name) {
  struct stat status;
  return stat(name.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool is_readable_file(const std::string& name) {
  struct stat status;
  return stat(name.c_str(), &status) == 0 && S_ISREG(status.st_mode) && access(name.c_str(), R_OK) == 0;
}

}  // namespace internal

std::vector<SearchDirectory> element_directories(std::string_view element) {
  return internal::cached_directories(element);
}

}  // namespace pathsearch
