// The fonts of the pages zavview draws: each font's metrics (NAME.mtr) and its glyphs at the
// resolution the page needs (NAME.DPIgf), both found on the font metric search path. The glyphs
// are decoded once, when the font is first defined, into black runs kept per font.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/dvidump_decode.h"
#include "tools/gf_decode.h"

namespace zavview {

// A glyph file is accepted at the dots per inch wanted, or at a neighbour at most
// 1 + dpi / GF_DPI_TOLERANCE_DIVISOR away (different ways of rounding a magnified size).
constexpr int GF_DPI_TOLERANCE_DIVISOR = 500;
constexpr int MAX_GF_DPI = 1 << 20;
// Sizes of 2048 points or more cannot be scaled from fix words.
constexpr int32_t SCALED_SIZE_LIMIT = int32_t{1} << 27;
constexpr int32_t NO_CHAR_WIDTH = -1;

// A glyph's runs, runs[first .. first + count - 1] of its font.
struct GlyphSpan {
  uint32_t first = 0;
  uint32_t count = 0;
  bool present = false;
};

struct Font {
  std::string name;  // area and name as the page file gives them
  int32_t size = 0, design = 0;
  int dpi = 0;  // the glyphs' resolution wanted
  uint32_t page_check = 0;  // the check sum the page file gives

  bool has_metrics = false;
  std::string metrics_path, metrics_problem;  // the problem is empty when the metrics were read
  // Scaled to `size`, in the page file's units; width NO_CHAR_WIDTH for a code the font lacks.
  std::array<int32_t, 256> width{}, height{}, depth{};
  uint32_t metrics_check = 0;

  bool has_glyphs = false;
  std::string glyphs_path, glyphs_problem;
  std::array<GlyphSpan, 256> glyphs{};
  std::vector<gf::Run> runs;
  uint32_t glyphs_check = 0;

  // What has been said about the font on the pages drawn so far.
  bool reported = false;
  bool metrics_reported = false;  // refused metrics, for a font whose glyphs are drawn
  bool checks_compared = false;
  std::array<bool, 256> code_reported{};

  // The widths the page file's characters move by: the metrics', else the glyph file's.
  std::array<int32_t, 256> advance{};
  bool has_advance = false;
};

// The font's glyph file resolution: `resolution` magnified by `mag` / 1000 and by the font's
// size over its design size, rounded; 0 when it cannot be formed.
int glyph_dpi(int resolution, uint32_t mag, int32_t size, int32_t design);

// A fix word scaled to `size` (0 < size < SCALED_SIZE_LIMIT) as the typesetter scales it;
// false for a first byte other than 0 and 255.
bool scale_fix_word(const uint8_t* w, int32_t size, int32_t& out);

// Reads an MTR file's widths, heights and depths at the font's size into `font`; the reason
// when the bytes are not a metric file.
std::string read_metrics(const std::vector<uint8_t>& bytes, Font& font);

// Decodes a GF file's glyphs into `font`; the reason (with the byte) when it is not valid.
std::string read_glyphs(const std::vector<uint8_t>& bytes, Font& font);

class FontStore {
 public:
  explicit FontStore(int resolution) : resolution_(resolution) {}

  // The font at the size and magnification the page file asks for, loaded on first request.
  Font& load(const dvidump::FontDefinition& definition, uint32_t mag);

 private:
  int resolution_;
  std::vector<std::unique_ptr<Font>> fonts_;
};

bool read_whole_file(const std::string& path, std::vector<uint8_t>& bytes);

}  // namespace zavview
