// Feeds arbitrary bytes to the DVI decoder that dvidump and zavview share, both as text and
// through a visitor: every input must end in a decoded file or the decoder's fault, never in a
// memory error or an overflow. The two ways must agree (the same verdict, the same fault), and
// what the visitor is handed must keep the order of a page file: the preamble first, each font
// defined once before it is used, characters and rules only inside a page, the postamble last
// with the pages counted. For a file it takes, the characters and rules it is handed and their
// positions are checked against a reading of the file made here. (The text is not taken apart
// to count its lines: a comment, font name or special may hold line feeds of its own.)
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fuzz/seed_files.h"
#include "fuzz/seed_inputs.h"
#include "tools/dvidump_decode.h"

namespace {

void require(bool promise) {
  if (!promise) __builtin_trap();
}

// Widths for a font with a name, made up from its name and size; a code whose number is 3
// more than a multiple of 7 is missing. A font without a name has none.
bool made_up_widths(const std::string& name, int32_t size, std::array<int32_t, 256>& widths) {
  if (name.empty()) return false;
  for (int c = 0; c < 256; ++c)
    widths[static_cast<size_t>(c)] =
        c % 7 == 3 ? -1 : static_cast<int32_t>((int64_t{c} * size) / 256 + static_cast<uint8_t>(name[0]));
  return true;
}

// A character or rule as the visitor is handed it; h counts only where it is known.
struct Event {
  bool rule = false;
  int64_t font = 0;
  uint32_t code = 0;
  int64_t h = 0, v = 0;
  bool h_known = true;
  int32_t height = 0, width = 0;
  friend bool operator==(const Event&, const Event&) = default;
};

class Checker final : public dvidump::PageVisitor {
 public:
  void preamble(uint32_t, uint32_t, uint32_t) override {
    require(!preambled_);
    preambled_ = true;
  }
  void font_defined(const dvidump::FontDefinition& font) override {
    require(preambled_ && !postambled_);
    require(fonts_.insert(font.number).second);
  }
  void page_begun(const std::array<int32_t, 10>&) override {
    require(preambled_ && !in_page_ && !postambled_);
    in_page_ = true;
    ++pages_;
  }
  void character(int64_t font, uint32_t code, int64_t h, int64_t v, bool h_known) override {
    require(in_page_);
    require(font == -1 || fonts_.count(static_cast<uint32_t>(font)) == 1);
    events_.push_back(Event{false, font, code, h_known ? h : 0, v, h_known, 0, 0});
  }
  void rule(int64_t h, int64_t v, int32_t height, int32_t width, bool h_known) override {
    require(in_page_);
    events_.push_back(Event{true, 0, 0, h_known ? h : 0, v, h_known, height, width});
  }
  void page_ended() override {
    require(in_page_);
    in_page_ = false;
  }
  void postamble(int32_t, int32_t, uint32_t pages) override {
    require(preambled_ && !in_page_ && !postambled_);
    require(pages == pages_ % 65536);
    postambled_ = true;
  }

  uint32_t pages_ = 0;
  std::vector<Event> events_;

 private:
  bool preambled_ = false, in_page_ = false, postambled_ = false;
  std::set<uint32_t> fonts_;
};

// The characters and rules of a well-formed page file and where they stand, found here
// afresh from the bytes, for comparison with what the decoder hands over.
class PositionModel {
 public:
  explicit PositionModel(const std::vector<uint8_t>& b) : b_(b) {}

  std::vector<Event> run() {
    at_ = 14;
    at_ += 1 + b_[14];  // the comment
    for (;;) {
      const int op = b_[at_++];
      if (op == 248) break;
      if (op >= 243 && op <= 246) font_def(op - 242);
      if (op == 139) page();
    }
    return events_;
  }

 private:
  struct State {
    int64_t h = 0, v = 0, w = 0, x = 0, y = 0, z = 0;
    bool h_known = true;
  };

  uint32_t unsigned_n(int n) {
    uint32_t value = 0;
    for (int k = 0; k < n; ++k) value = value << 8 | b_[at_++];
    return value;
  }
  int32_t signed_n(int n) {
    const uint32_t u = unsigned_n(n);
    const int shift = 32 - 8 * n;
    return static_cast<int32_t>(u << shift) >> shift;
  }
  void font_def(int n) {
    const uint32_t k = unsigned_n(n);
    at_ += 4;
    const int32_t size = signed_n(4);
    at_ += 4;
    const size_t a = b_[at_], l = b_[at_ + 1];
    at_ += 2;
    const std::string name(b_.begin() + static_cast<long>(at_), b_.begin() + static_cast<long>(at_ + a + l));
    at_ += a + l;
    std::array<int32_t, 256> w;
    if (made_up_widths(name, size, w)) widths_[k] = w;
  }
  void set(uint32_t code, bool moves) {
    events_.push_back(Event{false, font_, code, s_.h_known ? s_.h : 0, s_.v, s_.h_known, 0, 0});
    if (!moves) return;
    const auto f = widths_.find(static_cast<uint32_t>(font_));
    if (!s_.h_known || font_ < 0 || f == widths_.end() || code > 255 || f->second[code] < 0) {
      s_.h_known = false;
    } else {
      s_.h += f->second[code];
    }
  }
  void page() {
    at_ += 44;
    s_ = State{};
    std::vector<State> stack;
    for (;;) {
      const int op = b_[at_++];
      if (op < 128) {
        set(static_cast<uint32_t>(op), true);
      } else if (op <= 131 || (op >= 133 && op <= 136)) {
        const bool moves = op <= 131;
        set(unsigned_n(moves ? op - 127 : op - 132), moves);
      } else if (op == 132 || op == 137) {
        const int32_t height = signed_n(4), width = signed_n(4);
        events_.push_back(Event{true, 0, 0, s_.h_known ? s_.h : 0, s_.v, s_.h_known, height, width});
        if (op == 132) s_.h += width;
      } else if (op == 140) {
        return;
      } else if (op == 141) {
        stack.push_back(s_);
      } else if (op == 142) {
        s_ = stack.back();
        stack.pop_back();
      } else if (op >= 143 && op <= 146) {
        s_.h += signed_n(op - 142);
      } else if (op >= 147 && op <= 156) {
        int64_t& reg = op <= 151 ? s_.w : s_.x;
        const int n = op <= 151 ? op - 147 : op - 152;
        if (n > 0) reg = signed_n(n);
        s_.h += reg;
      } else if (op >= 157 && op <= 160) {
        s_.v += signed_n(op - 156);
      } else if (op >= 161 && op <= 170) {
        int64_t& reg = op <= 165 ? s_.y : s_.z;
        const int n = op <= 165 ? op - 161 : op - 166;
        if (n > 0) reg = signed_n(n);
        s_.v += reg;
      } else if (op >= 171 && op <= 234) {
        font_ = op - 171;
      } else if (op >= 235 && op <= 238) {
        font_ = unsigned_n(op - 234);
      } else if (op >= 239 && op <= 242) {
        at_ += unsigned_n(op - 238);
      } else if (op >= 243 && op <= 246) {
        font_def(op - 242);
      }
    }
  }

  const std::vector<uint8_t>& b_;
  size_t at_ = 0;
  State s_;
  int64_t font_ = -1;
  std::map<uint32_t, std::array<int32_t, 256>> widths_;
  std::vector<Event> events_;
};

}  // namespace

std::vector<std::vector<uint8_t>> fuzz::seed_inputs() { return {fuzz::dvi_seed_file()}; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  const dvidump::Decoded text = dvidump::decode(bytes, made_up_widths);
  Checker checker;
  const dvidump::Decoded visit = dvidump::visit(bytes, made_up_widths, checker);
  require(text.ok == text.fault.empty());
  require(visit.ok == text.ok && visit.fault == text.fault && visit.text.empty());
  if (visit.ok) require(PositionModel(bytes).run() == checker.events_);
  // Without widths the text is decoded alike.
  const dvidump::Decoded bare = dvidump::decode(bytes);
  require(bare.ok == text.ok && bare.fault == text.fault);
  return 0;
}
