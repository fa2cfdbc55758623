// The search paths of the file kinds and the lookup of file names on them.
#include "pathsearch/path_search.h"

#include <algorithm>
#include <cstdlib>

#include "pathsearch/default_paths.h"
#include "pathsearch/search_internal.h"

namespace pathsearch {
namespace {

struct KindSpec {
  int kind;
  std::array<std::string_view, 2> variables;  // tried in order; empty slots are unused
  std::string_view default_path;
};

constexpr std::array<KindSpec, 7> KIND_TABLE{{
    {FILE_KIND_BASE, {"VLBASES", ""}, defaults::BASE_PATH},
    {FILE_KIND_VL_SOURCE, {"VLINPUTS", ""}, defaults::VL_SOURCE_PATH},
    {FILE_KIND_VL_POOL, {"VLPOOL", ""}, defaults::VL_POOL_PATH},
    {FILE_KIND_FORMAT, {"ZAVFORMATS", ""}, defaults::FORMAT_PATH},
    {FILE_KIND_ZAV_SOURCE, {"ZAVINPUTS", ""}, defaults::ZAV_SOURCE_PATH},
    {FILE_KIND_ZAV_POOL, {"ZAVPOOL", ""}, defaults::ZAV_POOL_PATH},
    {FILE_KIND_MTR, {"MTRFONTS", "ZAVFONTS"}, defaults::MTR_PATH},
}};

const KindSpec* find_kind(int kind) {
  for (const KindSpec& spec : KIND_TABLE)
    if (spec.kind == kind) return &spec;
  return nullptr;
}

// The per-run state.
std::array<std::optional<std::string>, FILE_KIND_COUNT> kind_paths;
AliasTable aliases;
bool aliases_loaded = false;

// The value of the first of the kind's variables that is set; set but empty counts as set.
std::optional<std::string_view> kind_variable(const KindSpec& spec) {
  for (std::string_view name : spec.variables) {
    if (name.empty()) continue;
    if (const char* value = std::getenv(std::string(name).c_str())) return std::string_view(value);
  }
  return std::nullopt;
}

void init_kind(const KindSpec& spec) {
  kind_paths[spec.kind] = expand_default(kind_variable(spec), spec.default_path);
}

// The kind's path, initialized on first use.
const std::string& path_of_kind(int kind) {
  const KindSpec* spec = find_kind(kind);
  internal::check(spec != nullptr, "the file kind has a search path", "find", __LINE__);
  if (!kind_paths[kind]) init_kind(*spec);
  return *kind_paths[kind];
}

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Names that are not looked up on the path: absolute, with a drive, or explicitly relative.
bool is_absolute_or_explicitly_relative(std::string_view name) {
  return name.starts_with('/') || (name.size() >= 2 && is_letter(name[0]) && name[1] == ':') ||
         name.starts_with("./") || name.starts_with("../");
}

// Marks the directory at `index` and moves it to just after the marked directories at the
// head of the list, so that productive directories are tried first, in the order in which they
// first yielded a file.
void mark_found(std::vector<SearchDirectory>& directories, size_t index) {
  if (directories[index].found) return;
  const auto it = directories.begin() + static_cast<std::ptrdiff_t>(index);
  const auto first_unmarked = std::find_if(directories.begin(), it,
                                           [](const SearchDirectory& d) { return !d.found; });
  std::rotate(first_unmarked, it, it + 1);
  first_unmarked->found = true;
}

}  // namespace

std::string expand_default(std::optional<std::string_view> value, std::string_view default_path) {
  internal::check(default_path.data() != nullptr, "a default path is given", "default", __LINE__);
  if (!value) return std::string(default_path);
  const std::string_view v = *value;
  if (v.starts_with(';')) {
    if (v == ";") return std::string(default_path);
    return std::string(default_path) + std::string(v);
  }
  if (v.ends_with(';')) return std::string(v) + std::string(default_path);
  if (const size_t pair = v.find(";;"); pair != std::string_view::npos)
    return std::string(v.substr(0, pair + 1)) + std::string(default_path) +
           std::string(v.substr(pair + 1));
  return std::string(v);
}

void init_search_paths(unsigned kind_bits) {
  for (const KindSpec& spec : KIND_TABLE)
    if (kind_bits & kind_bit(spec.kind)) init_kind(spec);
}

std::optional<std::string> kind_search_path(int kind) {
  if (kind < 0 || kind >= FILE_KIND_COUNT) return std::nullopt;
  return kind_paths[kind];
}

std::vector<std::string> search_path(std::string_view path, std::string_view name, bool all) {
  std::vector<std::string> found;
  // The name is taken as it is: only the path's elements expand variables, so a name that a
  // document chose can never reach a place through the environment.
  const std::string expanded(name);
  if (is_absolute_or_explicitly_relative(expanded)) {
    if (internal::is_readable_file(expanded)) found.push_back(expanded);
    return found;
  }
  size_t start = 0;
  while (true) {
    const size_t end = std::min(path.find(';', start), path.size());
    std::vector<SearchDirectory>& directories =
        internal::cached_directories(path.substr(start, end - start));
    for (size_t i = 0; i < directories.size(); ++i) {
      std::string candidate = directories[i].name + expanded;
      if (!internal::is_readable_file(candidate)) continue;
      found.push_back(std::move(candidate));
      mark_found(directories, i);
      if (!all) return found;
    }
    if (end == path.size()) break;
    start = end + 1;
  }
  return found;
}

std::optional<std::string> find_file(std::string_view name, int kind) {
  const std::string& path = path_of_kind(kind);
  if (std::vector<std::string> found = search_path(path, name, false); !found.empty())
    return std::move(found.front());
  if (kind != FILE_KIND_MTR) return std::nullopt;
  if (!aliases_loaded) {
    aliases_loaded = true;
    for (const std::string& file : search_path(path, ALIAS_FILE_NAME, true)) aliases.read_file(file);
  }
  for (const std::string& alias : aliases.lookup(name))
    if (std::vector<std::string> found = search_path(path, alias, false); !found.empty())
      return std::move(found.front());
  return std::nullopt;
}

const AliasTable& alias_table() { return aliases; }

void reset_search_state() {
  kind_paths = {};
  aliases = AliasTable();
  aliases_loaded = false;
  internal::clear_element_cache();
}

}  // namespace pathsearch
