// zavview: draws the pages of a DVI page file as PNG pictures, with the glyphs of GF raster
// files. See HELP_TEXT for the command line.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "tools/zavview_render.h"

namespace {

// Goes to standard output ahead of HELP_TEXT for --help, and to standard error with TRY_HELP when
// no page file is named.
constexpr const char* USAGE = "Usage: zavview [OPTION]... FILE[.dvi]\n";
constexpr const char* TRY_HELP = "Try `zavview --help' for more information.\n";
constexpr const char* HELP_TEXT =
    "Draws the pages of the DVI page file FILE as PNG pictures: page N (counted from 1\n"
    "in file order) is written as JOB-N.png in the current directory, where JOB is\n"
    "FILE's name without its directory and without .dvi.\n"
    "\n"
    "  -r, --resolution=DPI      dots per inch, 1 to 10000 (default 150)\n"
    "  -p, --pages=FIRST[-LAST]  draw only these pages; FIRST- draws to the end\n"
    "  -o, --output=PREFIX       write PREFIX-N.png instead of JOB-N.png\n"
    "  -h, --help                show this text and exit\n"
    "\n"
    "A font NAME's glyphs are read from NAME.DPIgf, where DPI is the resolution\n"
    "times the page file's magnification and the font's size over its design size,\n"
    "rounded (a file a dot or so away is taken too), and its metrics from NAME.mtr;\n"
    "both are looked up on zav's font search path ($MTRFONTS, else $ZAVFONTS; by\n"
    "default the current directory and the fonts of the build).\n"
    "The page file's origin is an inch from the top and left edges; every picture\n"
    "is as large as the largest page with an inch of margin all round. A character\n"
    "without a glyph is drawn as a red box of its size, and is said on standard\n"
    "error. Exit status: 0 when all is drawn, 1 when a glyph, a font or the page\n"
    "file is missing or refused or a picture cannot be written, 2 for bad usage.\n";

// Returns the exit status 2 itself, so that main can print the complaint and leave in one
// statement.
int usage_error(const std::string& why) {
  std::fprintf(stderr, "zavview: %s\n%s", why.c_str(), TRY_HELP);
  return 2;
}

// A whole number from 1 to `limit`, all of `text`.
bool parse_count(std::string_view text, int64_t limit, int64_t& value) {
  // Ten digits at most keep the sum below from overflowing: the largest value reached is
  // 9999999999. Leading zeros count, so 0000000150 is taken as 150 but one more zero is refused.
  if (text.empty() || text.size() > 10) return false;
  value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  // Zero is refused here. By now `value` has been overwritten even when the answer is false, so a
  // caller must not go on with it after a refusal.
  return value >= 1 && value <= limit;
}

// Has ten digits itself, the most that parse_count reads.
constexpr int64_t PAGE_LIMIT = 1000000000;

// Sets an inclusive range: "5" gives 5 to 5, "5-" gives 5 to the end, "3-7" gives 3 to 7. "-7"
// fails on its empty first number, "7-3" on the order, and "3-7-9" because the second number would
// be "7-9".
bool parse_pages(std::string_view text, int64_t& first, int64_t& last) {
  const size_t dash = text.find('-');
  if (dash == std::string_view::npos) {
    if (!parse_count(text, PAGE_LIMIT, first)) return false;
    last = first;
    return true;
  }
  if (!parse_count(text.substr(0, dash), PAGE_LIMIT, first)) return false;
  if (dash + 1 == text.size()) {
    // The same open end as main's default. The drawing code only compares page numbers with it and
    // adds nothing to it, so it cannot overflow.
    last = INT64_MAX;
    return true;
  }
  return parse_count(text.substr(dash + 1), PAGE_LIMIT, last) && last >= first;
}

// Reads the whole file and, on failure, puts the system's reason in `why`. An empty file is a
// success with no bytes; if the file cannot be opened, `bytes` keeps what it held.
bool read_file(const std::string& path, std::vector<uint8_t>& bytes, std::string& why) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    why = std::strerror(errno);
    return false;
  }
  bytes.clear();
  uint8_t block[8192];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, f)) > 0) bytes.insert(bytes.end(), block, block + n);
  const bool failed = std::ferror(f) != 0;
  // Taken before fclose, which may change errno.
  if (failed) why = std::strerror(errno);
  std::fclose(f);
  return !failed;
}

// The sizes are compared first, since the unsigned subtraction would wrap for a text shorter than
// `end`.
bool ends_with(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

int main(int argc, char** argv) {
  int64_t resolution = zavview::DEFAULT_RESOLUTION;
  int64_t first = 1, last = INT64_MAX;
  std::string prefix, file;
  bool files_only = false;
  for (int k = 1; k < argc; ++k) {
    const std::string_view arg = argv[k];
    // A lone "-" is a file name here, not standard input.
    if (files_only || arg.empty() || arg[0] != '-' || arg == "-") {
      if (!file.empty()) return usage_error("only one page file may be named");
      file = arg;
      continue;
    }
    // After this word everything is a file name, so a page file whose name starts with a dash can
    // be given.
    if (arg == "--") {
      files_only = true;
      continue;
    }
    // Takes effect at once: words after it are not looked at, but a bad option before it has
    // already ended the run.
    if (arg == "-h" || arg == "--help") {
      std::fputs(USAGE, stdout);
      std::fputs(HELP_TEXT, stdout);
      return 0;
    }
    // The option's value: after '=' for a long option, attached or the next word for a short one.
    std::string_view name = arg, value;
    // Kept apart from `value` so that "--output=" counts as an empty value given, and does not
    // swallow the next word.
    bool has_value = false;
    if (arg.substr(0, 2) == "--") {
      const size_t eq = arg.find('=');
      if (eq != std::string_view::npos) {
        name = arg.substr(0, eq);
        value = arg.substr(eq + 1);
        has_value = true;
      }
    } else if (arg.size() > 2) {
      // "-r300" splits into "-r" and "300". An equals sign is not dropped here, so "-r=300" yields
      // "=300", which parse_count refuses.
      name = arg.substr(0, 2);
      value = arg.substr(2);
      has_value = true;
    }
    // Names must match in full: a shortened "--res=300" is an unknown option.
    char which = 0;
    if (name == "-r" || name == "--resolution") which = 'r';
    else if (name == "-p" || name == "--pages") which = 'p';
    else if (name == "-o" || name == "--output") which = 'o';
    if (which == 0) return usage_error("unknown option `" + std::string(name) + "'");
    if (!has_value) {
      if (k + 1 >= argc) return usage_error("the option `" + std::string(name) + "' needs a value");
      // The next word is taken whatever it starts with, and the loop then skips it: "-o -h" sets
      // the prefix "-h" and shows no help.
      value = argv[++k];
    }
    if (which == 'r') {
      if (!parse_count(value, zavview::MAX_RESOLUTION, resolution))
        return usage_error("the resolution `" + std::string(value) + "' is not a whole number from 1 to " +
                           std::to_string(zavview::MAX_RESOLUTION));
    } else if (which == 'p') {
      if (!parse_pages(value, first, last))
        return usage_error("the pages `" + std::string(value) + "' are not FIRST, FIRST- or FIRST-LAST, counted from 1");
    } else {
      // An empty prefix is how the code below knows that none was given, so it cannot be accepted
      // as a value.
      if (value.empty()) return usage_error("the output prefix is empty");
      prefix = value;
    }
  }
  if (file.empty()) {
    std::fputs(USAGE, stderr);
    std::fputs(TRY_HELP, stderr);
    return 2;
  }

  std::vector<uint8_t> dvi;
  std::string why;
  if (!read_file(file, dvi, why)) {
    std::string other;
    // The name is tried as given, then with .dvi added. If both fail, the reason reported is the
    // first one, for the name the user typed.
    if (ends_with(file, ".dvi") || !read_file(file + ".dvi", dvi, other)) {
      std::fprintf(stderr, "zavview: cannot read %s: %s\n", file.c_str(), why.c_str());
      return 1;
    }
    file += ".dvi";
  }
  // For out/report.dvi the directory goes first and then the ending, which leaves "report" and
  // pictures named report-1.png and so on.
  if (prefix.empty()) {
    const size_t slash = file.rfind('/');
    prefix = slash == std::string::npos ? file : file.substr(slash + 1);
    if (ends_with(prefix, ".dvi")) prefix.resize(prefix.size() - 4);
  }

  zavview::Viewer viewer(static_cast<int>(resolution));
  bool write_failed = false;
  // Called as each chosen page is finished. A picture that cannot be written is reported and
  // remembered for the exit status, while the remaining pages are still drawn.
  const zavview::Viewer::PageDone done = [&](int64_t page, const zavview::Picture& picture) {
    const std::string name = prefix + "-" + std::to_string(page) + ".png";
    const std::string failure = zavview::write_png(picture, name);
    if (!failure.empty()) {
      // Puts the lines about earlier pages out before the error when both streams go to the same
      // place.
      std::fflush(stdout);
      std::fprintf(stderr, "zavview: cannot write %s: %s\n", name.c_str(), failure.c_str());
      write_failed = true;
      return;
    }
    std::printf("Page %lld written on %s (%d by %d pixels).\n", static_cast<long long>(page), name.c_str(),
                picture.width, picture.height);
    std::fflush(stdout);
  };
  const zavview::Viewer::Outcome outcome = viewer.draw(dvi, first, last, done, stderr);
  // The fault is worded to follow the file's name, as in "x.dvi is not a well-formed page file:
  // ...".
  if (!outcome.ok) {
    std::fprintf(stderr, "zavview: %s %s\n", file.c_str(), outcome.fault.c_str());
    return 1;
  }
  if (outcome.pages_drawn == 0) {
    std::fprintf(stderr, "zavview: %s has %lld page%s, none of them in the pages asked for\n", file.c_str(),
                 static_cast<long long>(outcome.pages), outcome.pages == 1 ? "" : "s");
    return 1;
  }
  // Check-sum warnings do not set font_problems, so they alone leave the status 0.
  return outcome.font_problems || write_failed ? 1 : 0;
}
