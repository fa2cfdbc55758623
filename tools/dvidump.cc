// dvidump FILE: prints the commands of a DVI page file, one a line, with the position each
// reaches; a malformed file is refused with the place and the reason, and exit status 1.
// Characters move h by their widths, read from the fonts' metric files (NAME.mtr) where they
// are found: beside the page file, else on the typesetter's font path ($MTRFONTS, else
// $ZAVFONTS, by default the current directory and the fonts the build draws and bundles).
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "pathsearch/path_search.h"
#include "runtime/mtr_format.h"

#include "tools/dvidump_decode.h"

namespace {

bool read_file(const std::string& path, std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  bytes.clear();
  uint8_t block[8192];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, f)) > 0) bytes.insert(bytes.end(), block, block + n);
  std::fclose(f);
  return true;
}

std::string directory_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// A width scaled to `size` as the typesetter scales fix words; `size` below 2048 points.
int32_t scaled_width(const uint8_t* w, int32_t size) {
  int32_t v = 0;
  runtime::mtr::FixWordScaler(size).scale(w, v);
  return v;
}

// The widths of a metric file's codes at `size`; false when the file is not one.
bool widths_of(const std::vector<uint8_t>& f, int32_t size, std::array<int32_t, 256>& widths) {
  auto half = [&](size_t k) { return (f[2 * k] << 8) | f[2 * k + 1]; };
  if (f.size() < 24 || size <= 0 || size >= (int32_t{1} << 27)) return false;
  const int lh = half(1), bc = half(2), ec = half(3), nw = half(4);
  if (bc > ec + 1 || ec > 255) return false;
  const size_t info = 4 * (6 + static_cast<size_t>(lh));
  const size_t width_table = info + 4 * static_cast<size_t>(ec - bc + 1);
  if (f.size() < width_table + 4 * static_cast<size_t>(nw)) return false;
  widths.fill(-1);
  for (int c = bc; c <= ec; ++c) {
    const int index = f[info + 4 * static_cast<size_t>(c - bc)];
    if (index == 0 || index >= nw) continue;
    widths[static_cast<size_t>(c)] = scaled_width(&f[width_table + 4 * static_cast<size_t>(index)], size);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("Usage: dvidump FILE.dvi\n", stderr);
    return 2;
  }
  std::vector<uint8_t> bytes;
  if (!read_file(argv[1], bytes)) {
    std::perror(argv[1]);
    return 1;
  }
  // Beside the page file first, then on the typesetter's own font path.
  const std::string beside = directory_of(argv[1]);
  const dvidump::WidthLoader loader = [&](const std::string& name, int32_t size, std::array<int32_t, 256>& w) {
    std::vector<uint8_t> metric;
    const std::string file = name + ".mtr";
    if (name.find('/') != 0 && read_file(beside + "/" + file, metric)) return widths_of(metric, size, w);
    const std::optional<std::string> found = pathsearch::find_file(file, pathsearch::FILE_KIND_MTR);
    return found && read_file(*found, metric) && widths_of(metric, size, w);
  };
  const dvidump::Decoded d = dvidump::decode(bytes, loader);
  std::fputs(d.text.c_str(), stdout);
  if (!d.ok) {
    std::fflush(stdout);
    std::fprintf(stderr, "dvidump: %s is not a well-formed page file: %s\n", argv[1], d.fault.c_str());
    return 1;
  }
  return 0;
}
