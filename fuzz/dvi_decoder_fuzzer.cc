// Feeds arbitrary bytes to the DVI decoder that dvidump and zavview share, both as text and
// through a visitor: every input must end in a decoded file or the decoder's fault, never in a
// memory error or an overflow. The two ways must agree (the same verdict, the same fault, as
// many pages, characters and rules), and what the visitor is handed must keep the order of a
// page file: the preamble first, each font defined once before it is used, characters and
// rules only inside a page, the postamble last with the pages counted.
#include <array>
#include <cstddef>
#include <cstdint>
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
  void character(int64_t font, uint32_t, int64_t, int64_t, bool) override {
    require(in_page_);
    require(font == -1 || fonts_.count(static_cast<uint32_t>(font)) == 1);
    ++characters_;
  }
  void rule(int64_t, int64_t, int32_t, int32_t, bool) override {
    require(in_page_);
    ++rules_;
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
  uint64_t characters_ = 0, rules_ = 0;

 private:
  bool preambled_ = false, in_page_ = false, postambled_ = false;
  std::set<uint32_t> fonts_;
};

// What the text shows: its lines are "offset: command ...", the offsets rising. A text from
// the file (a comment, a font name, a special) may hold line feeds of its own; what follows
// one is not a line of the decoder's unless it begins with a later offset.
struct TextCounts {
  uint32_t pages = 0;
  uint64_t characters = 0, rules = 0;
};

TextCounts count_lines(const std::string& text) {
  TextCounts n;
  size_t start = 0;
  int64_t last_offset = -1;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    require(end != std::string::npos);  // the text ends with a whole line
    size_t digits = start;
    int64_t offset = 0;
    while (digits < end && digits - start < 12 && text[digits] >= '0' && text[digits] <= '9')
      offset = offset * 10 + (text[digits++] - '0');
    if (digits > start && text.compare(digits, 2, ": ") == 0 && offset > last_offset) {
      last_offset = offset;
      const size_t from = digits + 2;
      const std::string command = text.substr(from, text.find_first_of(" \n", from) - from);
      if (command == "bop") ++n.pages;
      if (command == "set_rule" || command == "put_rule") ++n.rules;
      if (command == "set_char" || command == "set1" || command == "set2" || command == "set3" ||
          command == "set4" || command == "put1" || command == "put2" || command == "put3" || command == "put4")
        ++n.characters;
    }
    start = end + 1;
  }
  return n;
}

}  // namespace

std::vector<std::vector<uint8_t>> fuzz::seed_inputs() { return {fuzz::dvi_seed_file()}; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  const dvidump::Decoded text = dvidump::decode(bytes, made_up_widths);
  Checker checker;
  const dvidump::Decoded visit = dvidump::visit(bytes, made_up_widths, checker);
  require(text.ok == text.fault.empty());
  require(visit.ok == text.ok && visit.fault == text.fault && visit.text.empty());
  const TextCounts n = count_lines(text.text);
  require(n.pages == checker.pages_ && n.characters == checker.characters_ && n.rules == checker.rules_);
  // Without widths the text is decoded alike.
  const dvidump::Decoded bare = dvidump::decode(bytes);
  require(bare.ok == text.ok && bare.fault == text.fault);
  return 0;
}
