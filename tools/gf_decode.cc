/*
 * Walks the bytes of a GF file once from front to back and hands what it finds to a Visitor. The
 * Reader holds the one position that all the helpers move, and decode_all takes the preamble, the
 * characters and specials, the postamble, its locators and the closing bytes in that order. A
 * helper that meets a fault throws Malformed, which decode turns into a Fault. Offsets met on the
 * way are kept, because the locators and the final pointer are checked against them.
 */
#include "tools/gf_decode.h"

#include <algorithm>

namespace gf {

namespace {

struct Malformed {
  std::string reason;
  size_t offset;
};

class Reader {
 public:
  explicit Reader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  size_t pos() const { return pos_; }
  size_t size() const { return bytes_.size(); }
  void seek(size_t p) { pos_ = p; }
  // Reads n bytes, at most 4, high byte first. The length is checked before any byte is taken, so
  // a field that is cut off is reported at its own start.
  uint32_t unsigned_n(int n) {
    if (pos_ + static_cast<size_t>(n) > bytes_.size()) throw Malformed{"the file ends too soon", pos_};
    uint32_t v = 0;
    for (int k = 0; k < n; ++k) v = (v << 8) | bytes_[pos_++];
    return v;
  }
  int32_t signed_n(int n) {
    const uint32_t v = unsigned_n(n);
    if (n == 4) return static_cast<int32_t>(v);
    // Flipping the sign bit and subtracting its weight extends the sign: with n = 1, byte 255
    // becomes 127, and 127 - 128 gives -1.
    const uint32_t sign = uint32_t{1} << (8 * n - 1);
    return static_cast<int32_t>(v ^ sign) - static_cast<int32_t>(sign);
  }
  uint8_t byte() { return static_cast<uint8_t>(unsigned_n(1)); }
  std::string text(uint32_t n) {
    if (pos_ + n > bytes_.size()) throw Malformed{"the file ends too soon", pos_};
    std::string s(bytes_.begin() + static_cast<long>(pos_), bytes_.begin() + static_cast<long>(pos_ + n));
    pos_ += n;
    return s;
  }

 private:
  const std::vector<uint8_t>& bytes_;
  size_t pos_ = 0;
};

void special_or_noop(Reader& r, Visitor& v, uint8_t op, size_t at) {
  if (op >= 239 && op <= 242) {
    const uint32_t len = r.unsigned_n(op - 238);
    v.special(r.text(len));
  } else if (op == 243) {
    v.numeric_special(r.signed_n(4));
  } else if (op != 244) {  // 244 is no operation
    throw Malformed{"unexpected opcode " + std::to_string(op), at};
  }
}

void character(Reader& r, Visitor& v, uint8_t op, size_t at) {
  Character ch;
  ch.offset = at;
  if (op == 67) {
    ch.code = r.signed_n(4);
    ch.back = r.signed_n(4);
    ch.min_m = r.signed_n(4);
    ch.max_m = r.signed_n(4);
    ch.min_n = r.signed_n(4);
    ch.max_n = r.signed_n(4);
  } else {
    ch.code = r.byte();
    const int32_t dm = r.byte();
    ch.max_m = r.byte();
    // The short form stores a difference and the right edge: dm 3 with max_m 10 gives min_m 7.
    ch.min_m = ch.max_m - dm;
    const int32_t dn = r.byte();
    ch.max_n = r.byte();
    ch.min_n = ch.max_n - dn;
  }
  // The differences are taken in 64 bits, since bounds far apart would overflow 32.
  if (ch.max_m < ch.min_m || ch.max_n < ch.min_n || int64_t{ch.max_m} - ch.min_m > 65535 ||
      int64_t{ch.max_n} - ch.min_n > 65535)
    throw Malformed{"a character's bounds are reversed or too wide", at};
  int64_t m = ch.min_m;
  int64_t n = ch.max_n;
  bool black = false;
  // Runs alternate in colour, so a run of length 0 records nothing and only switches the colour. m
  // may come to rest one column past max_m, where a run that fills the row ends.
  auto paint = [&](int64_t d, size_t where) {
    if (m + d > int64_t{ch.max_m} + 1) throw Malformed{"a run goes past the right edge", where};
    if (black && d > 0) ch.runs.push_back(Run{static_cast<int32_t>(n), static_cast<int32_t>(m), static_cast<int32_t>(d)});
    m += d;
    black = !black;
  };
  auto down = [&](int64_t rows_down, size_t where) {
    n -= rows_down;
    if (n < ch.min_n) throw Malformed{"a row goes below the bottom", where};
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
      // Opcode 70 goes down one row; 71 to 73 carry a count of extra rows in 1 to 3 bytes, so 71
      // with byte 2 goes down three.
      const int64_t d = c == 70 ? 0 : r.unsigned_n(c - 70);
      down(d + 1, where);
      m = ch.min_m;
      black = false;
    } else if (c >= 74 && c <= 238) {
      down(1, where);
      // The opcode itself counts the white columns before the first black run: 77 starts black at
      // min_m + 3.
      m = ch.min_m + (c - 74);
      black = true;
      if (m > ch.max_m + 1) throw Malformed{"a row starts past the right edge", where};
    } else if (c >= 239 && c <= 244) {
      special_or_noop(r, v, c, where);
    } else {
      throw Malformed{"unexpected opcode " + std::to_string(c) + " inside a character", where};
    }
  }
  v.character(ch);
}

void decode_all(Reader& r, Visitor& v) {
  if (r.byte() != 247) throw Malformed{"not a GF file (no preamble)", 0};
  if (r.byte() != 131) throw Malformed{"unknown GF identification", 1};
  const uint8_t len = r.byte();
  v.preamble(r.text(len));
  Postamble post;
  // Where a locator may point: each boc, and each special or no-op that only specials and
  // no-ops separate from the next boc. In file order.
  std::vector<size_t> targets;
  size_t leading = 0;  // the specials and no-ops at the end of targets that no boc follows yet
  for (;;) {
    const size_t at = r.pos();
    const uint8_t op = r.byte();
    if (op == 67 || op == 68) {
      targets.push_back(at);
      leading = 0;
      character(r, v, op, at);
    } else if (op == 248) {
      post.offset = at;
      break;
    } else {
      special_or_noop(r, v, op, at);
      targets.push_back(at);
      ++leading;
    }
  }
  // Drops the specials and no-ops that no boc follows. With a special at 20, a boc at 30 and a
  // special at 90, leading is 1 and targets keeps 20 and 30.
  targets.resize(targets.size() - leading);
  post.pointer = r.signed_n(4);
  post.design_size = r.signed_n(4);
  post.check = r.unsigned_n(4);
  post.h_pixels_per_point = r.signed_n(4);
  post.v_pixels_per_point = r.signed_n(4);
  post.min_m = r.signed_n(4);
  post.max_m = r.signed_n(4);
  post.min_n = r.signed_n(4);
  post.max_n = r.signed_n(4);
  v.postamble(post);
  for (;;) {
    const size_t at = r.pos();
    const uint8_t op = r.byte();
    if (op == 249) break;
    if (op == 244) continue;
    if (op != 245 && op != 246) throw Malformed{"unexpected opcode " + std::to_string(op) + " in the postamble", at};
    Locator l;
    l.code = r.byte();
    l.whole_pixels = op == 246;
    if (l.whole_pixels) {
      l.dx = r.byte();
    } else {
      l.dx = r.signed_n(4);
      l.dy = r.signed_n(4);
    }
    l.width = r.signed_n(4);
    l.pointer = r.signed_n(4);
    // The offsets were added in rising order, as binary_search needs. The sign is tested before
    // the cast, which would turn a negative pointer into a huge offset.
    if (l.pointer < 0 || !std::binary_search(targets.begin(), targets.end(), static_cast<size_t>(l.pointer)))
      throw Malformed{"a locator does not point at a character", at};
    v.locator(l);
  }
  const size_t pp_at = r.pos() - 1;
  const int32_t q = r.signed_n(4);
  if (q < 0 || static_cast<size_t>(q) != post.offset)
    throw Malformed{"the final pointer does not point at the postamble", pp_at};
  if (r.byte() != 131) throw Malformed{"unknown GF identification", r.pos() - 1};
  size_t fillers = 0;
  while (r.pos() < r.size()) {
    if (r.byte() != 223) throw Malformed{"stray bytes after the end", r.pos() - 1};
    ++fillers;
  }
  if (fillers < 4 || r.size() % 4 != 0) throw Malformed{"the file is not padded to a multiple of 4", r.size()};
  v.end(r.size(), fillers);
}

}  // namespace

// Only Malformed is caught here, so an exception thrown by the visitor's own methods passes on to
// the caller.
Fault decode(const std::vector<uint8_t>& bytes, Visitor& visitor) {
  Reader r(bytes);
  try {
    decode_all(r, visitor);
  } catch (const Malformed& e) {
    return Fault{false, e.reason, e.offset};
  }
  return Fault{};
}

}  // namespace gf
