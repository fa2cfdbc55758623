// Feeds arbitrary bytes to the GF decoder that gfdump and zavview share: every input must end
// in a decoded file or the decoder's fault, never in a memory error, an overflow or an
// exception of its own. What the decoder hands over must keep its promises, which its users
// rely on: each run inside its character's bounds, the runs from the top row down and left to
// right without overlapping, the parts in file order, and the end only for a whole file.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/seed_files.h"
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

std::vector<std::vector<uint8_t>> fuzz::seed_inputs() { return {fuzz::gf_seed_file()}; }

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
