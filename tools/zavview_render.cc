/*
 * Draws the pages of a DVI file into a picture of one palette index per pixel and writes such
 * pictures as PNG. Viewer::draw sends one Drawer through the file twice. The first pass checks the
 * whole file, loads the fonts and learns the units, the page count and the largest page; from
 * these the scale and the one shared picture are set up. After restart, the second pass clears
 * that picture for each chosen page, draws into it and hands it to the caller's callback at the
 * page's end.
 */
#include "tools/zavview_render.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace zavview {

// Fills columns x0 to x1 - 1 of rows y0 to y1 - 1. Callers may pass rectangles partly or wholly
// outside the picture, since clipping is done here.
void Picture::fill(int64_t x0, int64_t y0, int64_t x1, int64_t y1, uint8_t ink) {
  x0 = std::max<int64_t>(x0, 0);
  y0 = std::max<int64_t>(y0, 0);
  x1 = std::min<int64_t>(x1, width);
  y1 = std::min<int64_t>(y1, height);
  // An empty span must stop here, as its negative length would become a huge size_t in memset.
  // Empty rows need no test, because the loop does not run.
  if (x0 >= x1) return;
  for (int64_t y = y0; y < y1; ++y)
    std::memset(&pixels[static_cast<size_t>(y * width + x0)], ink, static_cast<size_t>(x1 - x0));
}

namespace {

// Describes the picture to libpng's simplified interface as a colour-mapped image, whose pixels
// are indices into PICTURE_COLOURS. The structure must be zeroed before the fields are set.
png_image png_header(const Picture& picture) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.width);
  image.height = static_cast<png_uint_32>(picture.height);
  image.format = PNG_FORMAT_RGB_COLORMAP;
  // Asks libpng for speed rather than the smallest file.
  image.flags = PNG_IMAGE_FLAG_FAST;
  image.colormap_entries = sizeof PICTURE_COLOURS / sizeof PICTURE_COLOURS[0];
  return image;
}

}  // namespace

// Returns an empty string on success, otherwise the reason for the first step that failed. A file
// that was only partly written is left in place.
std::string write_png(const Picture& picture, const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return std::strerror(errno);
  png_image image = png_header(picture);
  const bool written = png_image_write_to_stdio(&image, f, 0, picture.pixels.data(), picture.width, PICTURE_COLOURS) != 0;
  std::string why = written ? std::string() : std::string(image.message);
  // Written bytes may still be buffered, so a full disk may show only at the flush or at the
  // close.
  const bool flushed = std::fflush(f) == 0 && std::ferror(f) == 0;
  if (why.empty() && !flushed) why = std::strerror(errno);
  // fclose stands first in the condition so that the file is closed even when a reason is already
  // known.
  if (std::fclose(f) != 0 && why.empty()) why = std::strerror(errno);
  png_image_free(&image);
  return why;
}

// Asks libpng for the size first and then writes into a buffer of that size. The result is empty
// when either call fails.
std::vector<uint8_t> png_bytes(const Picture& picture) {
  png_image image = png_header(picture);
  png_alloc_size_t size = 0;
  if (!png_image_write_get_memory_size(image, size, 0, picture.pixels.data(), picture.width, PICTURE_COLOURS))
    return {};
  std::vector<uint8_t> bytes(size);
  if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, picture.pixels.data(), picture.width, PICTURE_COLOURS))
    return {};
  // The second call has set `size` to the number of bytes really written.
  bytes.resize(size);
  return bytes;
}

namespace {

// Far beyond any picture, so that clipping decides and no conversion overflows.
constexpr double FAR_AWAY = 1e12;

// Goes through a page file twice: first to check it whole and learn the pages' extent, then to
// draw the chosen pages.
class Drawer : public dvidump::PageVisitor {
 public:
  Drawer(FontStore& fonts, int resolution, std::FILE* messages)
      : fonts_(fonts), resolution_(resolution), messages_(messages) {}

  // --- the first pass
  uint32_t num = 0, den = 0, mag = 0;
  int32_t tallest = 0, widest = 0;
  int64_t pages = 0;

  // --- the second pass
  bool drawing_pass = false;
  // An empty range until draw sets the pages asked for.
  int64_t first_page = 1, last_page = 0;
  const Viewer::PageDone* done = nullptr;
  Picture picture;
  // Set between the passes. With the usual num/den of 25400000/473628672, magnification 1000 and
  // 150 dpi it is about 0.0000317, so 655360 units (10 points) are 20.76 pixels.
  double pixels_per_unit = 0;
  int64_t origin = 0;  // of the page file, in pixels from the picture's top and left edges
  int64_t pages_drawn = 0;
  bool font_problems = false;

  // The width loader in draw is not given the Font, so it reads it here. This relies on
  // font_defined being called before the widths of that font are asked for.
  Font* last_defined = nullptr;

  // The whole number of pixels nearest to a distance in the file's units.
  int64_t pixels(int64_t units) const { return std::llround(std::clamp(units * pixels_per_unit, -FAR_AWAY, FAR_AWAY)); }
  // The least whole number of pixels that covers a positive distance.
  int64_t pixels_covering(int32_t units) const {
    const double t = std::min(units * pixels_per_unit, FAR_AWAY);
    // The small amount taken off keeps a whole number that came out a hair too large from gaining
    // a pixel. So 2.3 gives 3, while 3.0000000001 stays 3, and 0.2 still gives 1.
    return std::max<int64_t>(1, static_cast<int64_t>(std::ceil(t - 1e-9)));
  }

  void preamble(uint32_t n, uint32_t d, uint32_t m) override {
    num = n;
    den = d;
    // font_defined needs the magnification to choose glyph files, so the preamble has to come
    // first.
    mag = m;
  }
  void font_defined(const dvidump::FontDefinition& definition) override {
    Font& f = fonts_.load(definition, mag);
    by_number_[definition.number] = &f;
    last_defined = &f;
    // The number may now stand for another font, so the remembered one is dropped.
    current_ = nullptr;
  }
  void page_begun(const std::array<int32_t, 10>&) override {
    ++page_;
    // Pages are counted in both passes, but this is true only in the second and inside the range.
    // The other drawing calls return at once when it is false.
    drawing_ = drawing_pass && page_ >= first_page && page_ <= last_page;
    // All pages share one picture, so the ink of the page before must be wiped.
    if (drawing_) std::fill(picture.pixels.begin(), picture.pixels.end(), INK_PAPER);
    current_ = nullptr;
  }
  void character(int64_t font, uint32_t code, int64_t h, int64_t v, bool h_known) override {
    // An unknown h follows a character without a width, and font is negative while none is chosen.
    // Codes above 255 would run past the font's tables.
    if (!drawing_ || !h_known || font < 0 || code > 255) return;
    // The map is searched only when the font changes. As this is reached only on drawn pages, a
    // font used nowhere on them draws no complaint.
    if (current_ == nullptr || current_number_ != font) {
      const auto f = by_number_.find(static_cast<uint32_t>(font));
      if (f == by_number_.end()) return;
      current_ = f->second;
      current_number_ = font;
      Font& c = *current_;
      if (!c.checks_compared) compare_checks(c);
      // Covers metrics that were found but refused. When no metric file was found, metrics_path is
      // empty and nothing is said here.
      if (!c.metrics_reported && c.has_glyphs && !c.has_metrics && !c.metrics_path.empty()) {
        c.metrics_reported = true;
        say("font " + c.name + ": " + c.metrics_problem + "; the widths of " + c.glyphs_path + " are used");
      }
    }
    Font& f = *current_;
    const int64_t x = origin + pixels(h), y = origin + pixels(v);
    const GlyphSpan g = f.glyphs[code];
    if (f.has_glyphs && g.present) {
      // Row n of a glyph lies just above the n-th pixel corner above its reference point.
      for (uint32_t k = g.first, end = g.first + g.count; k < end; ++k) {
        const gf::Run& r = f.runs[k];
        // Rows of the picture count downwards and those of a glyph upwards. With y at 100, row 0
        // fills picture row 99, row 6 fills 93 and row -1, below the baseline, fills 100.
        const int64_t row = y - 1 - r.n, left = x + r.m;
        picture.fill(left, row, left + r.length, row + 1, INK_BLACK);
      }
      // A glyph that is present but has no runs also ends here: it is blank, not missing.
      return;
    }
    report_missing(f, code);
    // Without metrics the size is unknown, so no box can be drawn.
    if (f.has_metrics && f.width[code] != NO_CHAR_WIDTH) draw_box(x, y, f.width[code], f.height[code], f.depth[code]);
  }
  void rule(int64_t h, int64_t v, int32_t height, int32_t width, bool h_known) override {
    if (!drawing_ || !h_known || height <= 0 || width <= 0) return;
    const int64_t x = origin + pixels(h), y = origin + pixels(v);
    // The reference point is the lower left corner. With x 100 and y 200, a rule 40 pixels wide
    // and 2.3 high fills columns 100 to 139 of rows 197 to 199.
    picture.fill(x, y - pixels_covering(height), x + pixels_covering(width), y, INK_BLACK);
  }
  void page_ended() override {
    if (!drawing_) return;
    ++pages_drawn;
    // The callback may be empty; the page is still counted as drawn.
    if (*done) (*done)(page_, picture);
  }
  void postamble(int32_t t, int32_t w, uint32_t) override {
    tallest = t;
    widest = w;
    // Comes after the last page, so page_ is now the number of pages.
    pages = page_;
  }

  // Must run between the passes: otherwise the pages of a three-page file would be numbered 4 to 6
  // in the second. The extents, the picture and the loaded fonts are kept.
  void restart() {
    page_ = 0;
    by_number_.clear();
    current_ = nullptr;
    last_defined = nullptr;
  }

 private:
  void draw_box(int64_t x, int64_t y, int32_t width, int32_t height, int32_t depth) {
    // Draws only a one-pixel outline. A character of no width still gets a box one pixel wide.
    const int64_t right = x + (width > 0 ? pixels_covering(width) : 1);
    const int64_t top = y - (height > 0 ? pixels_covering(height) : 0);
    int64_t bottom = y + (depth > 0 ? pixels_covering(depth) : 0);
    // With neither height nor depth, top and bottom are both y; one row is added so that something
    // shows.
    if (bottom <= top) bottom = top + 1;
    picture.fill(x, top, right, top + 1, INK_MISSING);
    picture.fill(x, bottom - 1, right, bottom, INK_MISSING);
    picture.fill(x, top, x + 1, bottom, INK_MISSING);
    picture.fill(right - 1, top, right, bottom, INK_MISSING);
  }

  // The problem is recorded even when there is no stream for messages, since the caller's exit
  // status depends on it.
  void say(const std::string& text) {
    font_problems = true;
    if (messages_ != nullptr) std::fprintf(messages_, "zavview: %s\n", text.c_str());
  }

  // Once per font, and once per code of a font whose glyph file lacks it.
  // Files of another version of the font than the page file's: a warning, since the glyphs and
  // sizes drawn may not be those the page was set with. A check sum of 0 is no check sum.
  void compare_checks(Font& f) {
    f.checks_compared = true;
    if (f.page_check == 0 || messages_ == nullptr) return;
    // Prints directly rather than through say, so a difference in check sums stays a warning and
    // does not set font_problems.
    auto compare = [&](bool has, uint32_t check, const std::string& path) {
      if (!has || check == 0 || check == f.page_check) return;
      std::fprintf(messages_, "zavview: warning: font %s: the check sum of %s is %08X, the page file's %08X\n",
                   f.name.c_str(), path.c_str(), static_cast<unsigned>(check), static_cast<unsigned>(f.page_check));
    };
    compare(f.has_metrics, f.metrics_check, f.metrics_path);
    compare(f.has_glyphs, f.glyphs_check, f.glyphs_path);
  }

  // A character without a width also hides what follows it in its box: its place is unknown.
  void report_missing(Font& f, uint32_t code) {
    const char* outcome = f.has_metrics ? "are drawn as boxes" : "and what follows them in their boxes are left out";
    // Without any glyph file one message covers the whole font, instead of one for each code.
    if (!f.has_glyphs) {
      if (f.reported) return;
      f.reported = true;
      std::string why = f.glyphs_problem;
      if (!f.has_metrics) why += "; " + f.metrics_problem;
      say("font " + f.name + ": " + why + "; its characters " + outcome);
      return;
    }
    if (f.code_reported[code]) return;
    f.code_reported[code] = true;
    // Three outcomes: with metrics the character becomes a box; with only the glyph file's width
    // it is left out but the text after it keeps its place; with neither, the rest of its box is
    // lost too.
    const bool sized = f.has_metrics && f.width[code] != NO_CHAR_WIDTH;
    const bool placed = f.has_advance && f.advance[code] != NO_CHAR_WIDTH;
    say("font " + f.name + ": " + f.glyphs_path + " has no glyph for code " + std::to_string(code) + "; " +
        (sized ? "drawn as a box" : placed ? "left out" : "it and what follows it in its box are left out"));
  }

  FontStore& fonts_;
  int resolution_;
  std::FILE* messages_;
  // Points into the FontStore, which owns the fonts. Several numbers may lead to the same Font.
  std::unordered_map<uint32_t, Font*> by_number_;
  Font* current_ = nullptr;  // the font of the last character, and its number
  int64_t current_number_ = -1;
  int64_t page_ = 0;
  bool drawing_ = false;
};

}  // namespace

Viewer::Outcome Viewer::draw(const std::vector<uint8_t>& dvi, int64_t first_page, int64_t last_page,
                             const PageDone& done, std::FILE* messages) {
  Outcome out;
  Drawer d(fonts_, resolution_, messages);
  // The name and size passed in are ignored; the font just defined already has its widths scaled.
  // False tells the reader that there are none.
  const dvidump::WidthLoader widths = [&d](const std::string&, int32_t, std::array<int32_t, 256>& w) {
    if (d.last_defined == nullptr || !d.last_defined->has_advance) return false;
    w = d.last_defined->advance;
    return true;
  };
  // A file that is broken anywhere is refused here, before the callback has been given a single
  // page.
  const dvidump::Decoded checked = dvidump::visit(dvi, widths, d);
  if (!checked.ok) {
    out.fault = "is not a well-formed page file: " + checked.fault;
    return out;
  }
  out.pages = d.pages;
  // Either zero would spoil the scale below: den is a divisor, and num would shrink every distance
  // to nothing.
  if (d.num == 0 || d.den == 0) {
    out.fault = "is not a well-formed page file: its unit of length is " + std::to_string(d.num) + "/" +
                std::to_string(d.den);
    return out;
  }
  if (d.mag == 0) {
    out.fault = "is not a well-formed page file: its magnification is 0";
    return out;
  }
  // Pixels per unit: num/den tenths of a micrometre, magnified by mag/1000; an inch is 254000.
  d.pixels_per_unit = static_cast<double>(d.num) / d.den * (d.mag / 1000.0) * resolution_ / 254000.0;
  // One inch is as many pixels as the resolution.
  d.origin = resolution_;
  // At 150 dpi a widest page of 975 pixels gives 975 + 300 = 1275. A negative extent counts as 0,
  // so the margins remain.
  const int64_t width = std::max<int64_t>(d.pixels(d.widest), 0) + 2 * d.origin;
  const int64_t height = std::max<int64_t>(d.pixels(d.tallest), 0) + 2 * d.origin;
  // The sides are tested before the product is formed, because pixels may return up to 1e12 and
  // the product of two such sides would not fit in 64 bits.
  if (width > MAX_PICTURE_SIDE || height > MAX_PICTURE_SIDE || width * height > MAX_PICTURE_PIXELS) {
    out.fault = "cannot be drawn: its pages are too large for " + std::to_string(resolution_) + " dpi (" +
                std::to_string(width) + " by " + std::to_string(height) + " pixels)";
    return out;
  }
  d.picture.width = static_cast<int32_t>(width);
  d.picture.height = static_cast<int32_t>(height);
  d.picture.pixels.assign(static_cast<size_t>(width * height), INK_PAPER);
  d.drawing_pass = true;
  d.first_page = first_page;
  d.last_page = last_page;
  // Only the address is kept, which is enough because the second pass ends before this call
  // returns.
  d.done = &done;
  d.restart();
  const dvidump::Decoded drawn = dvidump::visit(dvi, widths, d);
  if (!drawn.ok) {  // not reached: the same bytes passed before
    out.fault = "is not a well-formed page file: " + drawn.fault;
    return out;
  }
  out.ok = true;
  out.pages_drawn = d.pages_drawn;
  out.font_problems = d.font_problems;
  return out;
}

}  // namespace zavview
