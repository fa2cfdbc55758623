// gfdump: shows a GF raster file as text. Each character is printed as rows of '#' (black)
// and '.' (white) from its top row down, with its code, back pointer and bounds; specials are
// shown where they stand; the postamble with its bounds and character locators ends the
// listing. A file that breaks the format is refused with the reason and the byte offset, and
// the exit status is 1.
//
// Usage: gfdump FILE
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/gf_decode.h"

namespace {

std::string fixed(int32_t v) {
  // A scaled value with 16 fraction bits, shown to five decimals.
  const bool negative = v < 0;
  // Widened before the negation, because -2147483648 has no positive int32_t.
  const int64_t a = negative ? -int64_t{v} : v;
  // Adding half the divisor rounds to the nearest: 98304 gives 150000, shown as 1.50000.
  const int64_t scaled = (a * 100000 + 32768) / 65536;
  char buf[40];
  std::snprintf(buf, sizeof buf, "%s%lld.%05lld", negative ? "-" : "", static_cast<long long>(scaled / 100000),
                static_cast<long long>(scaled % 100000));
  return buf;
}

// Prints each part of the file as the decoder meets it.
class Printer : public gf::Visitor {
 public:
  void preamble(const std::string& comment) override { std::printf("preamble \"%s\"\n", comment.c_str()); }
  void special(const std::string& text) override { std::printf("special \"%s\"\n", text.c_str()); }
  void numeric_special(int32_t value) override { std::printf("numeric special %d\n", value); }
  void character(const gf::Character& c) override {
    std::printf("character %d", c.code % 256);
    if (c.code / 256 != 0) std::printf(".%d", c.code / 256);
    std::printf(" at %zu, back %d, columns %d..%d, rows %d..%d\n", c.offset, c.back, c.min_m, c.max_m, c.min_n,
                c.max_n);
    // One row at a time, from the top; the runs come in that order.
    std::string row;
    size_t next = 0;
    for (int64_t n = c.max_n; n >= c.min_n; --n) {
      row.assign(static_cast<size_t>(int64_t{c.max_m} - c.min_m + 1), '.');
      for (; next < c.runs.size() && c.runs[next].n == n; ++next)
        row.replace(static_cast<size_t>(int64_t{c.runs[next].m} - c.min_m), static_cast<size_t>(c.runs[next].length),
                    static_cast<size_t>(c.runs[next].length), '#');
      std::printf("  %s\n", row.c_str());
    }
  }
  void postamble(const gf::Postamble& p) override {
    std::printf("postamble at %zu, pointer %d\n", p.offset, p.pointer);
    std::printf("design size %s, check sum %08X, pixels per point %s by %s\n", fixed(p.design_size / 16).c_str(),
                p.check, fixed(p.h_pixels_per_point).c_str(), fixed(p.v_pixels_per_point).c_str());
    std::printf("columns %d..%d, rows %d..%d\n", p.min_m, p.max_m, p.min_n, p.max_n);
  }
  void locator(const gf::Locator& l) override {
    const std::string esc =
        l.whole_pixels ? "dx " + std::to_string(l.dx) : "dx " + fixed(l.dx) + " dy " + fixed(l.dy);
    std::printf("locator %d: %s, width %d, at %d\n", l.code, esc.c_str(), l.width, l.pointer);
  }
  void end(size_t file_size, size_t fillers) override { std::printf("%zu bytes, %zu fillers\n", file_size, fillers); }
};

int dump(const char* name) {
  std::FILE* f = std::fopen(name, "rb");
  if (f == nullptr) {
    std::fprintf(stderr, "gfdump: cannot open %s\n", name);
    return 1;
  }
  std::vector<uint8_t> bytes;
  uint8_t buf[8192];
  size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + got);
  std::fclose(f);
  Printer printer;
  const gf::Fault fault = gf::decode(bytes, printer);
  if (!fault.ok) {
    std::fflush(stdout);
    std::fprintf(stderr, "gfdump: %s is not a valid GF file: %s (byte %zu)\n", name, fault.reason.c_str(), fault.offset);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gfdump FILE\n");
    return 2;
  }
  return dump(argv[1]);
}
