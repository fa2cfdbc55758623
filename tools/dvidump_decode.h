// Decoding a DVI page file for dvidump: one line per command, with the position (h, v in
// scaled points) the reader stands at after it. A character advances h by its width, which is
// kept in the font's metric file and not in the page file: the caller may give a way to find
// the widths of a font at its size; without them, after a character h is shown as "?" until a
// pop brings back a known position. Written apart from the typesetter's writer, so that
// decoding its files checks it. The same decoder hands the pages to a program that draws them
// (`visit`), without making any text.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace dvidump {

struct Decoded {
  bool ok = false;
  std::string text;   // the lines decoded (up to the fault, when there is one)
  std::string fault;  // what is wrong, with the byte offset; empty when ok
};

// The widths of the 256 codes of the font `name` (area and name as the page file gives them)
// scaled to `size`; false when they cannot be had. A code the font lacks has width -1.
using WidthLoader = std::function<bool(const std::string& name, int32_t size, std::array<int32_t, 256>& widths)>;

Decoded decode(const std::vector<uint8_t>& bytes, const WidthLoader& widths = nullptr);

// A font as the page file defines it.
struct FontDefinition {
  uint32_t number = 0;
  uint32_t check = 0;
  int32_t size = 0;    // the size the pages use it at
  int32_t design = 0;  // its design size
  std::string area, name;
};

// What the pages hold, in file order. Positions (h, v) are where the reader stands, in the
// file's units; `h_known` is false after a character whose width could not be had, until a
// pop brings back a known position. `font` is -1 before any font is selected.
class PageVisitor {
 public:
  virtual ~PageVisitor() = default;
  virtual void preamble(uint32_t /*num*/, uint32_t /*den*/, uint32_t /*mag*/) {}
  // Each font of the pages, once, before its widths are asked for.
  virtual void font_defined(const FontDefinition& /*font*/) {}
  virtual void page_begun(const std::array<int32_t, 10>& /*counts*/) {}
  // A character set (h then moves by its width) or put at (h, v).
  virtual void character(int64_t /*font*/, uint32_t /*code*/, int64_t /*h*/, int64_t /*v*/, bool /*h_known*/) {}
  // A rule whose lower left corner is at (h, v).
  virtual void rule(int64_t /*h*/, int64_t /*v*/, int32_t /*height*/, int32_t /*width*/, bool /*h_known*/) {}
  virtual void page_ended() {}
  virtual void postamble(int32_t /*tallest*/, int32_t /*widest*/, uint32_t /*pages*/) {}
};

// Decodes the file as `decode` does and checks it alike, handing what the pages hold to the
// visitor instead of making text: the result's text stays empty.
Decoded visit(const std::vector<uint8_t>& bytes, const WidthLoader& widths, PageVisitor& visitor);

}  // namespace dvidump
