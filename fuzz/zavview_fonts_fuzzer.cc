// Feeds arbitrary bytes to zavview's readers of a font's files, as a metric file and as a glyph
// file, at two sizes: every input must end in a font read or the reader's reason, never in a
// memory error or an overflow. What the drawing relies on must hold: the dimensions scaled
// below 16 times the size, and every glyph's runs inside the font's runs.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/seed_files.h"
#include "fuzz/seed_inputs.h"
#include "tools/zavview_fonts.h"

namespace {

void require(bool promise) {
  if (!promise) __builtin_trap();
}

void within(int32_t v, int32_t size) {
  const int64_t bound = 16 * int64_t{size};
  require(v <= bound && v >= -bound);
}

void read_at(const std::vector<uint8_t>& bytes, int32_t size) {
  zavview::Font metrics;
  metrics.size = size;
  if (zavview::read_metrics(bytes, metrics).empty()) {
    require(size > 0 && size < zavview::SCALED_SIZE_LIMIT);
    for (size_t c = 0; c < 256; ++c) {
      if (metrics.width[c] == zavview::NO_CHAR_WIDTH) continue;
      within(metrics.width[c], size);
      within(metrics.height[c], size);
      within(metrics.depth[c], size);
    }
  }
  zavview::Font glyphs;
  glyphs.size = size;
  if (zavview::read_glyphs(bytes, glyphs).empty()) {
    for (const zavview::GlyphSpan& g : glyphs.glyphs)
      require(uint64_t{g.first} + g.count <= glyphs.runs.size());
    if (glyphs.has_advance)
      for (int32_t a : glyphs.advance)
        if (a != zavview::NO_CHAR_WIDTH) within(a, size);
  } else {
    require(glyphs.runs.empty());
  }
}

}  // namespace

std::vector<std::vector<uint8_t>> fuzz::seed_inputs() {
  return {fuzz::mtr_seed_file(), fuzz::mtr_long_seed_file(), fuzz::gf_seed_file()};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  read_at(bytes, 10 << 16);
  // And at a size that the last four bytes give.
  if (size >= 4) {
    const uint32_t v = uint32_t{data[size - 4]} << 24 | uint32_t{data[size - 3]} << 16 |
                       uint32_t{data[size - 2]} << 8 | data[size - 1];
    read_at(bytes, static_cast<int32_t>(v));
  }
  return 0;
}
