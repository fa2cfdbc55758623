// Decoding a GF raster file, for gfdump and zavview: the preamble, each character with its
// black runs, the specials where they stand, the postamble and its character locators, and the
// end. A file that breaks the format stops the decoding with the reason and the byte offset;
// everything before the fault has been handed over by then. Written apart from the font
// engine's writer, so that decoding its files checks it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gf {

// A run of black pixels on row n, columns m .. m + length - 1.
struct Run {
  int32_t n = 0;
  int32_t m = 0;
  int32_t length = 0;
};

struct Character {
  size_t offset = 0;  // of its boc
  int32_t code = 0;   // 256 × extension + code, as the boc gives it
  int32_t back = -1;  // the previous boc of the same code, -1 for none
  int32_t min_m = 0, max_m = 0, min_n = 0, max_n = 0;
  std::vector<Run> runs;  // from the top row down, left to right within a row
};

struct Postamble {
  size_t offset = 0;
  int32_t pointer = 0;      // to the last character
  int32_t design_size = 0;  // in units of 2^-20 points
  uint32_t check = 0;
  int32_t h_pixels_per_point = 0, v_pixels_per_point = 0;  // scaled by 2^16
  int32_t min_m = 0, max_m = 0, min_n = 0, max_n = 0;
};

struct Locator {
  int code = 0;
  bool whole_pixels = false;  // char_loc0: dx is in whole pixels and dy is 0
  int32_t dx = 0, dy = 0;     // else both scaled by 2^16
  int32_t width = 0;          // a fix word of the design size
  int32_t pointer = 0;        // to the character's boc or to the specials before it
};

// What the file holds, in file order. A special inside a character comes before that
// character, which is handed over at its eoc.
class Visitor {
 public:
  virtual ~Visitor() = default;
  virtual void preamble(const std::string& /*comment*/) {}
  virtual void special(const std::string& /*text*/) {}
  virtual void numeric_special(int32_t /*value*/) {}
  virtual void character(const Character& /*c*/) {}
  virtual void postamble(const Postamble& /*p*/) {}
  virtual void locator(const Locator& /*l*/) {}
  virtual void end(size_t /*file_size*/, size_t /*fillers*/) {}
};

struct Fault {
  bool ok = true;
  std::string reason;  // empty when ok
  size_t offset = 0;
};

Fault decode(const std::vector<uint8_t>& bytes, Visitor& visitor);

}  // namespace gf
