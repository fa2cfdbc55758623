// Feeds arbitrary bytes to the GF decoder that gfdump and zavview share: every input must end
// in a decoded file or the decoder's fault, never in a memory error, an overflow or an
// exception of its own. What the decoder hands over must keep its promises, which its users
// rely on: each run inside its character's bounds, the runs from the top row down and left to
// right without overlapping, the parts in file order, and the end only for a whole file.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/seed_inputs.h"
#include "tools/gf_decode.h"

namespace {

// Stops the run (the fuzzer reports it) when a promise is broken.
void require(bool promise) {
  if (!promise) __builtin_trap();
}

class Checker final : public gf::Visitor {
 public:
  explicit Checker(size_t size) : size_(size) {}

  void preamble(const std::string&) override {
    require(!preambled_);
    preambled_ = true;
  }
  void special(const std::string&) override { require(preambled_ && !ended_); }
  void numeric_special(int32_t) override { require(preambled_ && !ended_); }
  void character(const gf::Character& c) override {
    require(preambled_ && !postambled_);
    require(c.offset > last_offset_ || last_offset_ == 0);
    require(c.offset < size_);
    last_offset_ = c.offset;
    character_offsets_.push_back(c.offset);
    require(c.min_m <= c.max_m && c.min_n <= c.max_n);
    require(int64_t{c.max_m} - c.min_m <= 65535 && int64_t{c.max_n} - c.min_n <= 65535);
    const gf::Run* previous = nullptr;
    for (const gf::Run& r : c.runs) {
      require(r.length > 0);
      require(r.n >= c.min_n && r.n <= c.max_n);
      require(r.m >= c.min_m && int64_t{r.m} + r.length - 1 <= c.max_m);
      if (previous != nullptr) {
        require(r.n <= previous->n);
        if (r.n == previous->n) require(int64_t{r.m} >= int64_t{previous->m} + previous->length);
      }
      previous = &r;
    }
  }
  void postamble(const gf::Postamble& p) override {
    require(preambled_ && !postambled_);
    require(p.offset < size_ && (character_offsets_.empty() || p.offset > character_offsets_.back()));
    postambled_ = true;
    post_offset_ = p.offset;
  }
  void locator(const gf::Locator& l) override {
    require(postambled_ && !ended_);
    require(l.code >= 0 && l.code <= 255);
    require(l.pointer >= 0 && static_cast<size_t>(l.pointer) < post_offset_);
    require(!l.whole_pixels || (l.dx >= 0 && l.dx <= 255 && l.dy == 0));
    // zavview shows the first character at or after the pointer: there is one.
    require(!character_offsets_.empty() && static_cast<size_t>(l.pointer) <= character_offsets_.back());
  }
  void end(size_t file_size, size_t fillers) override {
    require(postambled_ && !ended_);
    require(file_size == size_ && file_size % 4 == 0 && fillers >= 4 && fillers < file_size);
    ended_ = true;
  }

  bool ended() const { return ended_; }

 private:
  size_t size_;
  bool preambled_ = false, postambled_ = false, ended_ = false;
  size_t last_offset_ = 0, post_offset_ = 0;
  std::vector<size_t> character_offsets_;
};

}  // namespace

// A font of two characters with specials before and inside them, one of each kind of
// character command, paint and row command, and both kinds of locator.
std::vector<std::vector<uint8_t>> fuzz::seed_inputs() {
  fuzz::SeedBytes f;
  f.put(1, 247);  // pre
  f.put(1, 131);
  f.put(1, 3);
  f.text("gfz");
  f.put(1, 239);  // xxx1 "hi"
  f.put(1, 2);
  f.text("hi");
  f.put(1, 243);  // yyy
  f.put(4, -5);
  const size_t a_at = f.size();
  f.put(1, 67);  // boc 'A' back -1, columns 0..3, rows 0..2
  f.put(4, 'A');
  f.put(4, -1);
  f.put(4, 0);
  f.put(4, 3);
  f.put(4, 0);
  f.put(4, 2);
  f.put(1, 1);   // paint 1 white
  f.put(1, 2);   // paint 2 black: row 2, columns 1..2
  f.put(1, 70);  // skip0: row 1
  f.put(1, 244);  // no-op inside the character
  f.put(1, 64);  // paint1 1: white to column 1
  f.put(1, 1);
  f.put(1, 65);  // paint2 0: black of no length
  f.put(2, 0);
  f.put(1, 66);  // paint3 1: white to column 2
  f.put(3, 1);
  f.put(1, 75);  // new_row_1: row 0, black from column 1
  f.put(1, 3);   // paint 3: columns 1..3
  f.put(1, 69);  // eoc
  f.put(1, 240);  // xxx2 "x" before 'B'
  f.put(2, 1);
  f.text("x");
  const size_t b_at = f.size();
  f.put(1, 68);  // boc1 'B': columns 0..1, rows 0..3
  f.put(1, 'B');
  f.put(1, 1);
  f.put(1, 1);
  f.put(1, 3);
  f.put(1, 3);
  f.put(1, 0);   // paint 0: black at once
  f.put(1, 2);   // paint 2: row 3, columns 0..1
  f.put(1, 71);  // skip1 1: two rows down, to row 1
  f.put(1, 1);
  f.put(1, 72);  // skip2 0: row 0
  f.put(2, 0);
  f.put(1, 69);  // eoc
  const size_t post_at = f.size();
  f.put(1, 248);  // post
  f.put(4, static_cast<int64_t>(b_at));
  f.put(4, 10 << 20);
  f.put(4, 0x12345678);
  f.put(4, 65536 * 3);
  f.put(4, 65536 * 3);
  f.put(4, 0);
  f.put(4, 3);
  f.put(4, 0);
  f.put(4, 3);
  f.put(1, 245);  // char_loc 'A'
  f.put(1, 'A');
  f.put(4, 5 * 65536);
  f.put(4, 0);
  f.put(4, 1 << 19);
  f.put(4, static_cast<int64_t>(a_at));
  f.put(1, 244);  // no-op in the postamble
  f.put(1, 246);  // char_loc0 'B', pointing at the special before it
  f.put(1, 'B');
  f.put(1, 3);
  f.put(4, 1 << 18);
  f.put(4, static_cast<int64_t>(b_at - 4));
  f.put(1, 249);  // post_post
  f.put(4, static_cast<int64_t>(post_at));
  f.put(1, 131);
  f.pad(223);
  return {f.bytes};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  Checker checker(size);
  const gf::Fault fault = gf::decode(bytes, checker);
  if (fault.ok) {
    require(checker.ended() && fault.reason.empty());
  } else {
    require(!checker.ended() && !fault.reason.empty() && fault.offset <= size);
  }
  return 0;
}
