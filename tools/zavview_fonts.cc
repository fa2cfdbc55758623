/*
 * Loads the fonts that a page file defines, turning metric files into scaled dimensions and GF
 * files into black runs. FontStore::load hands back a font it already holds, or makes one and
 * reads first its metrics and then its glyphs. That order matters, because read_glyphs falls back
 * on the glyph file's own widths only when has_metrics is still false. Failures do not stop the
 * loading: they are kept as text in the Font, and the has_ flags say which of its parts may be
 * used.
 */
#include "tools/zavview_fonts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <utility>

#include "pathsearch/path_search.h"
#include "runtime/mtr_format.h"

namespace zavview {

namespace mtr = runtime::mtr;

// At 150 dpi, magnification 1200 and a font of design size 10 used at 12, this gives 150 * 1.2 *
// 1.2 = 216.
int glyph_dpi(int resolution, uint32_t mag, int32_t size, int32_t design) {
  if (resolution <= 0 || mag == 0 || size <= 0 || design <= 0) return 0;
  const double dpi = resolution * (mag / 1000.0) * (static_cast<double>(size) / design);
  // The lower bound makes lround return at least 1, so a result of 0 can only mean that no
  // resolution could be formed.
  if (!(dpi >= 0.5 && dpi < MAX_GF_DPI)) return 0;
  return static_cast<int>(std::lround(dpi));
}

bool scale_fix_word(const uint8_t* w, int32_t size, int32_t& out) {
  return mtr::FixWordScaler(size).scale(w, out);
}

// Returns an empty string on success. After a failure the font's dimensions may be partly filled;
// load then leaves has_metrics false, and the drawing code tests that flag before it uses them.
std::string read_metrics(const std::vector<uint8_t>& b, Font& font) {
  if (b.size() < 4 * mtr::SIZE_WORDS) return "the file is shorter than its size words";
  mtr::Sizes s{};
  for (int j = 0; j < mtr::SIZE_FIELDS; ++j) {
    // Size words are two bytes, high byte first: 1 and 44 make 300. A first byte over 127 would
    // mean 32768 or more.
    if (b[2 * j] > 127) return "size word " + std::to_string(j) + " is 32768 or more";
    s[j] = b[2 * j] * 256 + b[2 * j + 1];
  }
  int32_t low = s[mtr::SIZE_LOW_CHAR], high = s[mtr::SIZE_HIGH_CHAR];
  // An empty font is rewritten as the range 1 to 0, so that high - low + 1 is 0 in the sums below
  // and the character loop does not run.
  if (low > mtr::MAX_CODE) {  // no characters
    low = 1;
    high = 0;
    s[mtr::SIZE_LOW_CHAR] = low;
    s[mtr::SIZE_HIGH_CHAR] = high;
  }
  if (low > high + 1 || high > mtr::MAX_CODE) return "the character range is impossible";
  if (s[mtr::SIZE_HEADER_WORDS] < mtr::HEADER_MIN_WORDS) return "the header has fewer than two words";
  if (s[mtr::SIZE_TOTAL_WORDS] != mtr::implied_total_words(s)) return "the length word does not match the table sizes";
  // Only a file that is too short is refused; bytes beyond the stated length are ignored.
  if (b.size() < 4 * static_cast<size_t>(s[mtr::SIZE_TOTAL_WORDS])) return "the file is shorter than its length word says";
  auto word = [&](int32_t k) { return &b[4 * static_cast<size_t>(k)]; };
  const uint8_t* check = word(mtr::SIZE_WORDS + mtr::HEADER_CHECKSUM);
  font.metrics_check = mtr::value_of({check[0], check[1], check[2], check[3]});
  // The tables follow one another, so each start is the one before plus that table's length. With
  // codes 32 to 126 the widths begin 95 words after the character words.
  const int32_t info = mtr::SIZE_WORDS + s[mtr::SIZE_HEADER_WORDS];
  const int32_t widths = info + (high - low + 1);
  const int32_t heights = widths + s[mtr::SIZE_WIDTHS];
  const int32_t depths = heights + s[mtr::SIZE_HEIGHTS];
  // The scaling below requires a size in this range.
  if (font.size <= 0 || font.size >= SCALED_SIZE_LIMIT) return "the font's size cannot be scaled";
  // Codes outside the file's range, or without a character, keep this mark, which tells them from
  // characters whose width is really 0.
  font.width.fill(NO_CHAR_WIDTH);
  font.height.fill(0);
  font.depth.fill(0);
  for (int32_t c = low; c <= high; ++c) {
    const uint8_t* w = word(info + c - low);
    const mtr::CharInfo ci = mtr::unpack_char_info({w[0], w[1], w[2], w[3]});
    // Width index 0 means that the font has no such character.
    if (ci.width_index == 0) continue;
    // The indices come from the file, so they are checked against the table sizes before they are
    // used to find a word.
    if (ci.width_index >= s[mtr::SIZE_WIDTHS] || ci.height_index >= s[mtr::SIZE_HEIGHTS] ||
        ci.depth_index >= s[mtr::SIZE_DEPTHS])
      return "the character " + std::to_string(c) + " names a dimension beyond its table";
    const auto k = static_cast<size_t>(c);
    if (!scale_fix_word(word(widths + ci.width_index), font.size, font.width[k]) ||
        !scale_fix_word(word(heights + ci.height_index), font.size, font.height[k]) ||
        !scale_fix_word(word(depths + ci.depth_index), font.size, font.depth[k]))
      return "a dimension of the character " + std::to_string(c) + " is 16 design sizes or more";
  }
  return std::string();
}

namespace {

// Keeps each character's runs and, through the locators, which character each code shows.
class GlyphCollector : public gf::Visitor {
 public:
  explicit GlyphCollector(Font& font) : font_(font) {}

  void character(const gf::Character& c) override {
    // The start is taken before the runs are appended. Spans hold indices rather than pointers
    // because the vector may move as it grows.
    GlyphSpan span{static_cast<uint32_t>(font_.runs.size()), static_cast<uint32_t>(c.runs.size()), true};
    font_.runs.insert(font_.runs.end(), c.runs.begin(), c.runs.end());
    // The search in locator needs this list sorted, so it relies on characters arriving in rising
    // offset order and before the locators.
    characters_.emplace_back(c.offset, span);
  }
  void postamble(const gf::Postamble& p) override { font_.glyphs_check = p.check; }
  void locator(const gf::Locator& l) override {
    // The character the locator points at, or the first after the specials it points at.
    const auto at = std::lower_bound(characters_.begin(), characters_.end(), static_cast<size_t>(l.pointer),
                                     [](const auto& entry, size_t p) { return entry.first < p; });
    if (at == characters_.end()) return;  // the decoder refuses such a locator
    // Codes that point at the same character share its runs, since only the span is copied.
    font_.glyphs[static_cast<size_t>(l.code)] = at->second;
    widths_[static_cast<size_t>(l.code)] = l.width;
    has_width_[static_cast<size_t>(l.code)] = true;
  }

  // The locators' widths at the font's size, for a font whose metrics are missing.
  void give_advances() {
    // Leaves has_advance false, so the page reader is told that the font has no widths.
    if (font_.size <= 0 || font_.size >= SCALED_SIZE_LIMIT) return;
    font_.advance.fill(NO_CHAR_WIDTH);
    for (size_t c = 0; c < 256; ++c) {
      // A separate flag is needed because 0 is a valid width.
      if (!has_width_[c]) continue;
      // Puts the width back into the four bytes, high byte first, that the scaler reads:
      // 0x00080000 becomes 0, 8, 0, 0, half the design size.
      const auto v = static_cast<uint32_t>(widths_[c]);
      const uint8_t w[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                            static_cast<uint8_t>(v)};
      int32_t scaled = 0;
      // A width that cannot be scaled leaves its code marked NO_CHAR_WIDTH, and the font is still
      // used.
      if (scale_fix_word(w, font_.size, scaled)) font_.advance[c] = scaled;
    }
    font_.has_advance = true;
  }

 private:
  Font& font_;
  std::vector<std::pair<size_t, GlyphSpan>> characters_;
  std::array<int32_t, 256> widths_{};
  std::array<bool, 256> has_width_{};
};

// The path found, without a leading "./", as the engines name the files they open.
std::optional<std::string> find_font_file(const std::string& name) {
  // Glyph files are looked up under the metric kind too, so both sorts of file share one search
  // path.
  std::optional<std::string> path = pathsearch::find_file(name, pathsearch::FILE_KIND_MTR);
  if (path && path->size() > 2 && path->compare(0, 2, "./") == 0) path->erase(0, 2);
  return path;
}

}  // namespace

std::string read_glyphs(const std::vector<uint8_t>& bytes, Font& font) {
  GlyphCollector collector(font);
  const gf::Fault fault = gf::decode(bytes, collector);
  if (!fault.ok) {
    // Characters decoded before the fault have already been stored, so they are dropped to leave
    // no half-read font.
    font.runs.clear();
    font.glyphs.fill(GlyphSpan{});
    return fault.reason + " (byte " + std::to_string(fault.offset) + ")";
  }
  if (!font.has_metrics) collector.give_advances();
  return std::string();
}

bool read_whole_file(const std::string& path, std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  bytes.clear();
  uint8_t block[8192];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, f)) > 0) bytes.insert(bytes.end(), block, block + n);
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  return !failed;
}

Font& FontStore::load(const dvidump::FontDefinition& definition, uint32_t mag) {
  const std::string name = definition.area + definition.name;
  const int dpi = glyph_dpi(resolution_, mag, definition.size, definition.design);
  // The second pass over the page file finds its fonts here and reads no files again. Fonts that
  // failed to load are found too, so they are not retried. The check sum is not compared: the
  // first definition's stays.
  for (const auto& f : fonts_)
    if (f->name == name && f->size == definition.size && f->design == definition.design && f->dpi == dpi) return *f;
  // Each Font is allocated on its own so that references handed out earlier stay valid when the
  // vector grows.
  fonts_.push_back(std::make_unique<Font>());
  Font& font = *fonts_.back();
  font.name = name;
  font.size = definition.size;
  font.design = definition.design;
  font.dpi = dpi;
  font.page_check = definition.check;

  std::vector<uint8_t> bytes;
  const std::string metric_name = name + ".mtr";
  if (const auto path = find_font_file(metric_name)) {
    font.metrics_path = *path;
    if (!read_whole_file(*path, bytes)) {
      font.metrics_problem = "cannot read " + *path;
    } else if (std::string why = read_metrics(bytes, font); !why.empty()) {
      font.metrics_problem = *path + " is not a valid metric file: " + why;
    } else {
      font.has_metrics = true;
      font.advance = font.width;
      font.has_advance = true;
    }
  } else {
    font.metrics_problem = "no " + metric_name + " on the font path";
  }

  const std::string wanted = name + "." + std::to_string(dpi) + "gf";
  std::optional<std::string> path;
  if (dpi > 0) {
    // The resolution wanted first, then its neighbours, nearest first, the lower before the higher.
    const int tolerance = 1 + dpi / GF_DPI_TOLERANCE_DIVISOR;
    for (int k = 0; k <= 2 * tolerance && !path; ++k) {
      // Even k steps up and odd k steps down. For 600 the tolerance is 2 and the order is 600,
      // 599, 601, 598, 602.
      const int candidate = k % 2 == 1 ? dpi - (k + 1) / 2 : dpi + k / 2;
      // For a wanted resolution of 1 the lower neighbour would be 0, which is skipped.
      if (candidate > 0) path = find_font_file(name + "." + std::to_string(candidate) + "gf");
    }
  }
  if (dpi <= 0) {
    font.glyphs_problem = "its glyphs' resolution cannot be formed";
  } else if (!path) {
    font.glyphs_problem = "no " + wanted + " on the font path";
  } else {
    font.glyphs_path = *path;
    if (!read_whole_file(*path, bytes)) {
      font.glyphs_problem = "cannot read " + *path;
    } else if (std::string why = read_glyphs(bytes, font); !why.empty()) {
      font.glyphs_problem = *path + " is not a valid GF file: " + why;
    } else {
      font.has_glyphs = true;
    }
  }
  return font;
}

}  // namespace zavview
