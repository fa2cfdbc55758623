// Search paths and file lookup, shared by both engines.
//
// Each file kind has a search path: a `;`-separated list of directory elements taken from the
// first of the kind's environment variables that is set, else from a built-in default, with the
// default spliced in where the variable asks for it. An element may contain `$NAME` or `${NAME}`
// references and a `//` meaning "this directory and every directory below it". Lookups try the
// directories of each element in turn; a directory that yields a file moves towards the front of
// its element's list. Font metric names that are found nowhere are retried under the aliases read
// from the "zavfonts.map" files on the font path.
//
// All state (the kinds' paths, the element cache and the alias table) lives for the whole run;
// reset_search_state() forgets it.
#ifndef PATHSEARCH_PATH_SEARCH_H
#define PATHSEARCH_PATH_SEARCH_H

#include <array>
#include <forward_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pathsearch {

// File kinds: indices into the table of search paths.
constexpr int FILE_KIND_BASE = 3;
constexpr int FILE_KIND_VL_SOURCE = 4;
constexpr int FILE_KIND_VL_POOL = 5;
constexpr int FILE_KIND_FORMAT = 7;
constexpr int FILE_KIND_ZAV_SOURCE = 8;
constexpr int FILE_KIND_ZAV_POOL = 9;
constexpr int FILE_KIND_MTR = 10;
constexpr int FILE_KIND_COUNT = 12;  // kinds 0..11; only the ones above are ever built

// Bit k selects kind k for init_search_paths.
constexpr unsigned kind_bit(int kind) { return 1u << kind; }
constexpr unsigned ZAV_KIND_BITS = 1920;  // kinds 7 to 10
constexpr unsigned VL_KIND_BITS = 56;     // kinds 3 to 5
static_assert(ZAV_KIND_BITS == (kind_bit(FILE_KIND_FORMAT) | kind_bit(FILE_KIND_ZAV_SOURCE) |
                                kind_bit(FILE_KIND_ZAV_POOL) | kind_bit(FILE_KIND_MTR)));
static_assert(VL_KIND_BITS ==
              (kind_bit(FILE_KIND_BASE) | kind_bit(FILE_KIND_VL_SOURCE) | kind_bit(FILE_KIND_VL_POOL)));

// The name of the alias file looked for on the font metric path.
constexpr std::string_view ALIAS_FILE_NAME = "zavfonts.map";

// Computes the search path of every kind whose bit is set in kind_bits. Bits of kinds that have
// no table entry are ignored.
void init_search_paths(unsigned kind_bits);

// The search path of a kind, or nothing when the kind has not been initialized.
std::optional<std::string> kind_search_path(int kind);

// Looks a file name up on the kind's path and returns the path of a readable regular file, or
// nothing. For font metric files the aliases are tried when the name itself is not found. A kind
// that was not initialized is initialized on first use.
std::optional<std::string> find_file(std::string_view name, int kind);

// Searches `path` for `name`: the first match, or with `all` every match in path order. Names
// that are absolute or explicitly relative ("/x", "C:x", "./x", "../x") are not searched: the
// name itself is the only candidate. The name is used as it is: a "$" in it is an ordinary
// character.
std::vector<std::string> search_path(std::string_view path, std::string_view name, bool all);

// Replaces `$NAME` and `${NAME}` references by the variables' values (nothing when unset).
// Malformed references are reported on standard error and dropped.
std::string expand_variables(std::string_view text);

// Splices the default into a variable's value: an absent value or ";" gives the default, a
// leading `;` puts the default first, a trailing `;` puts it last, the first ";;" gets it in
// between; any other value stands as it is.
std::string expand_default(std::optional<std::string_view> value, std::string_view default_path);

// One directory of an element's list; `found` tells that a file was found there.
struct SearchDirectory {
  std::string name;  // ends in '/'
  bool found = false;
};

// The directories an element expands to, in their current search order. Computed once per
// element text and kept for the run.
std::vector<SearchDirectory> element_directories(std::string_view element);

// Maps alias names to real file names. A hash table of 97 chains; new entries go to the head
// of their chain, so later entries are found first.
class AliasTable {
 public:
  static constexpr unsigned BUCKETS = 97;

  void add(std::string alias, std::string real_name);

  // Reads an alias file: per line, `%` starts a comment, the first word is the real name and
  // the second the alias. A line with one word only is reported on standard error. A file that
  // cannot be opened or closed ends the process.
  void read_file(const std::string& file_name);

  // The real names stored for `name`, latest first. When there are none and the name has an
  // extension, the name without it is looked up and the extension is given to each result
  // that has none of its own. Empty when there is no alias.
  std::vector<std::string> lookup(std::string_view name) const;

  static unsigned bucket_of(std::string_view name);

 private:
  struct Entry {
    std::string alias;
    std::string real_name;
  };
  void collect(std::string_view alias, std::vector<std::string>& out) const;

  std::array<std::forward_list<Entry>, BUCKETS> chains_;
};

// The run's alias table, built from the alias files on the font metric path the first time a
// font metric name is not found.
const AliasTable& alias_table();

// Forgets the kinds' paths, the element cache and the alias table, as at the start of a run.
void reset_search_state();

}  // namespace pathsearch

#endif  // PATHSEARCH_PATH_SEARCH_H
