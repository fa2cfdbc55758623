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

namespace {

// Thrown by the reader and the decoders and caught in dump, which prints the reason with the
// offset.
struct Malformed {
  std::string reason;
  size_t offset;
};

// A cursor over the whole file in memory. Its reads take the highest byte first, move pos_ on and
// throw Malformed when too few bytes are left; seek tests nothing and leaves that to the next
// read.
class Reader {
 public:
  explicit Reader(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  size_t pos() const { return pos_; }
  size_t size() const { return bytes_.size(); }
  void seek(size_t p) { pos_ = p; }
  uint32_t unsigned_n(int n) {
    if (pos_ + static_cast<size_t>(n) > bytes_.size()) throw Malformed{"the file ends too soon", pos_};
    uint32_t v = 0;
    for (int k = 0; k < n; ++k) v = (v << 8) | bytes_[pos_++];
    return v;
  }
  int32_t signed_n(int n) {
    const uint32_t v = unsigned_n(n);
    if (n == 4) return static_cast<int32_t>(v);
    const uint32_t sign = uint32_t{1} << (8 * n - 1);
    // Flipping the sign bit and taking it off again extends the sign: for one byte 0xFF, 0xFF ^
    // 0x80 is 127, and 127 - 128 is -1. Four bytes return earlier, as 2^31 does not fit an
    // int32_t.
    return static_cast<int32_t>(v ^ sign) - static_cast<int32_t>(sign);
  }
  uint8_t byte() { return static_cast<uint8_t>(unsigned_n(1)); }
  std::string text(uint32_t n) {
    if (pos_ + n > bytes_.size()) throw Malformed{"the file ends too soon", pos_};
    std::string s(bytes_.begin() + static_cast<long>(pos_), bytes_.begin() + static_cast<long>(pos_ + n));
    pos_ += n;
    return s;
  }
  uint8_t at(size_t p) const { return bytes_[p]; }

 private:
  std::vector<uint8_t> bytes_;
  size_t pos_ = 0;
};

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

// Takes the opcodes allowed both inside and between characters; op has been read already and `at`
// is its offset. Between characters dump sends everything here but 67, 68 and 248, so the throw at
// the end is what refuses a wrong opcode there.
void decode_specials_or_noop(Reader& r, uint8_t op, size_t at) {
  if (op >= 239 && op <= 242) {
    const int n = op - 238;
    const uint32_t len = r.unsigned_n(n);
    std::printf("special \"%s\"\n", r.text(len).c_str());
  } else if (op == 243) {
    std::printf("numeric special %d\n", r.signed_n(4));
  } else if (op == 244) {
    // no operation
  } else {
    throw Malformed{"unexpected opcode " + std::to_string(op), at};
  }
}

// Reads a character whose opcode, 67 or 68, has been taken already, paints its runs into a grid
// and prints the grid once opcode 69 ends it.
void decode_character(Reader& r, uint8_t op, size_t at) {
  int32_t code, back, min_m, max_m, min_n, max_n;
  if (op == 67) {
    code = r.signed_n(4);
    back = r.signed_n(4);
    min_m = r.signed_n(4);
    max_m = r.signed_n(4);
    min_n = r.signed_n(4);
    max_n = r.signed_n(4);
  } else {
    code = r.byte();
    // The short form has no back pointer, so -1 is shown. Its bounds come as a span and a maximum:
    // a span of 5 and a maximum of 20 give a minimum of 15.
    back = -1;
    const int32_t dm = r.byte();
    max_m = r.byte();
    min_m = max_m - dm;
    const int32_t dn = r.byte();
    max_n = r.byte();
    min_n = max_n - dn;
  }
  // The differences are taken in 64 bits, since the long form's bounds may lie anywhere in
  // int32_t. The test stands before the grid is allocated and holds it to 65536 columns and rows.
  if (max_m < min_m || max_n < min_n || int64_t{max_m} - min_m > 65535 || int64_t{max_n} - min_n > 65535)
    throw Malformed{"a character's bounds are reversed or too wide", at};
  const int32_t width = max_m - min_m + 1;
  // Row 0 is max_n, the top, so row n is found at max_n - n.
  std::vector<std::string> rows(static_cast<size_t>(max_n - min_n + 1), std::string(static_cast<size_t>(width), '.'));
  int64_t m = min_m;
  int64_t n = max_n;
  bool black = false;
  auto paint = [&](int64_t d, size_t where) {
    // m may come to rest at max_m + 1, which is a full row. Testing before painting keeps the
    // column index inside the row.
    if (m + d > int64_t{max_m} + 1) throw Malformed{"a run goes past the right edge", where};
    if (black)
      for (int64_t k = m; k < m + d; ++k) rows[static_cast<size_t>(max_n - n)][static_cast<size_t>(k - min_m)] = '#';
    m += d;
    // The colour changes after a run of 0 too, which is how two runs of one colour can follow each
    // other.
    black = !black;
  };
  auto down = [&](int64_t rows_down, size_t where) {
    n -= rows_down;
    // Refused before anything is painted, so n stays a valid row for paint.
    if (n < min_n) throw Malformed{"a row goes below the bottom", where};
  };
  for (;;) {
    const size_t where = r.pos();
    const uint8_t c = r.byte();
    if (c < 64) {
      paint(c, where);
    } else if (c == 64) {
      paint(r.byte(), where);
    } else if (c == 65) {
      paint(r.unsigned_n(2), where);
    } else if (c == 66) {
      paint(r.unsigned_n(3), where);
    } else if (c == 69) {
      break;
    } else if (c >= 70 && c <= 73) {
      // The count is of rows left blank, hence the extra one: opcode 71 with count 2 goes from row
      // 10 to row 7.
      const int64_t d = c == 70 ? 0 : r.unsigned_n(c - 70);
      down(d + 1, where);
      m = min_m;
      black = false;
    } else if (c >= 74 && c <= 238) {
      down(1, where);
      // The opcode holds the white space at the row's left: 80 starts at min_m + 6. The next run
      // is therefore black.
      m = min_m + (c - 74);
      black = true;
      if (m > max_m + 1) throw Malformed{"a row starts past the right edge", where};
    } else if (c >= 239 && c <= 244) {
      decode_specials_or_noop(r, c, where);
    } else {
      throw Malformed{"unexpected opcode " + std::to_string(c) + " inside a character", where};
    }
  }
  // The heading waits for the end of the character, so specials met inside it are printed above
  // it. A code of 577 shows as 65.2, its remainder and quotient by 256.
  std::printf("character %d", code % 256);
  if (code / 256 != 0) std::printf(".%d", code / 256);
  std::printf(" at %zu, back %d, columns %d..%d, rows %d..%d\n", at, back, min_m, max_m, min_n, max_n);
  for (const std::string& row : rows) std::printf("  %s\n", row.c_str());
}

// Whether position p holds a boc, or specials and no-ops right before one (a locator may point
// at the specials that belong to its character).
bool leads_to_character(Reader& r, int64_t p, size_t limit) {
  if (p < 0 || static_cast<size_t>(p) >= limit) return false;
  // dump goes on reading locators after this check, so the position must be put back whatever the
  // outcome.
  const size_t saved = r.pos();
  r.seek(static_cast<size_t>(p));
  bool found = false;
  // Running out of bytes here means only that no character was found; dump then reports the
  // locator.
  try {
    for (;;) {
      const uint8_t op = r.byte();
      if (op == 67 || op == 68) {
        found = true;
        break;
      }
      // The walk also ends at limit, the postamble's offset, so that it does not take the
      // postamble's bytes for a character.
      if (op < 239 || op > 244 || r.pos() >= limit) break;
      if (op <= 242) {
        r.text(r.unsigned_n(op - 238));
      } else if (op == 243) {
        r.unsigned_n(4);
      }
    }
  } catch (const Malformed&) {
  }
  r.seek(saved);
  return found;
}

// Returns the exit status. Lines are printed as they are decoded, so a malformed file still shows
// what came before the fault.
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
  Reader r(std::move(bytes));
  try {
    if (r.byte() != 247) throw Malformed{"not a GF file (no preamble)", 0};
    if (r.byte() != 131) throw Malformed{"unknown GF identification", 1};
    const uint8_t len = r.byte();
    std::printf("preamble \"%s\"\n", r.text(len).c_str());
    size_t post_at = 0;
    for (;;) {
      const size_t at = r.pos();
      const uint8_t op = r.byte();
      if (op == 67 || op == 68) {
        decode_character(r, op, at);
      } else if (op == 248) {
        post_at = at;
        break;
      } else {
        decode_specials_or_noop(r, op, at);
      }
    }
    const int32_t last_boc = r.signed_n(4);
    const int32_t design = r.signed_n(4);
    const uint32_t check = r.unsigned_n(4);
    const int32_t hppp = r.signed_n(4);
    const int32_t vppp = r.signed_n(4);
    const int32_t a = r.signed_n(4), b = r.signed_n(4), c = r.signed_n(4), d = r.signed_n(4);
    // The pointer to the last character is shown as read; the locators below are the ones checked.
    std::printf("postamble at %zu, pointer %d\n", post_at, last_boc);
    // The design size has 20 fraction bits and fixed takes 16, hence the division: 10 points are
    // 10485760, which becomes 655360 and shows as 10.00000.
    std::printf("design size %s, check sum %08X, pixels per point %s by %s\n", fixed(design / 16).c_str(), check,
                fixed(hppp).c_str(), fixed(vppp).c_str());
    std::printf("columns %d..%d, rows %d..%d\n", a, b, c, d);
    for (;;) {
      const size_t at = r.pos();
      const uint8_t op = r.byte();
      if (op == 249) break;
      if (op == 244) continue;
      if (op != 245 && op != 246) throw Malformed{"unexpected opcode " + std::to_string(op) + " in the postamble", at};
      const int code = r.byte();
      std::string esc;
      // Opcode 246 is the short locator, with dx in one byte and no dy; opcode 245 has both as
      // four-byte values with 16 fraction bits.
      if (op == 246) {
        esc = "dx " + std::to_string(r.byte());
      } else {
        const int32_t dx = r.signed_n(4);
        const int32_t dy = r.signed_n(4);
        esc = "dx " + fixed(dx) + " dy " + fixed(dy);
      }
      const int32_t w = r.signed_n(4);
      const int32_t p = r.signed_n(4);
      if (!leads_to_character(r, p, post_at)) throw Malformed{"a locator does not point at a character", at};
      std::printf("locator %d: %s, width %d, at %d\n", code, esc.c_str(), w, p);
    }
    // Opcode 249 has been read already, so its own offset is one back.
    const size_t pp_at = r.pos() - 1;
    const int32_t q = r.signed_n(4);
    if (q < 0 || static_cast<size_t>(q) != post_at) throw Malformed{"the final pointer does not point at the postamble", pp_at};
    if (r.byte() != 131) throw Malformed{"unknown GF identification", r.pos() - 1};
    size_t fillers = 0;
    while (r.pos() < r.size()) {
      if (r.byte() != 223) throw Malformed{"stray bytes after the end", r.pos() - 1};
      ++fillers;
    }
    if (fillers < 4 || r.size() % 4 != 0) throw Malformed{"the file is not padded to a multiple of 4", r.size()};
    std::printf("%zu bytes, %zu fillers\n", r.size(), fillers);
  } catch (const Malformed& e) {
    // Flushed first so that the listing comes ahead of the message when both streams go to one
    // place.
    std::fflush(stdout);
    std::fprintf(stderr, "gfdump: %s is not a valid GF file: %s (byte %zu)\n", name, e.reason.c_str(), e.offset);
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
