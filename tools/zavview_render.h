// Drawing the pages of a DVI page file into pictures of pixels, and writing a picture as a PNG
// file. The page file's origin lies one inch right of and one inch below the picture's top left
// corner; the picture is as large as the widest and the tallest page (from the postamble) with
// an inch of margin on every side. A position is a pixel corner: a character's reference point
// and a rule's lower left corner are rounded to the nearest one; a rule covers the pixels its
// size rounded up spans. A character without a glyph is drawn as the outline of a box of its
// width, height and depth, in a colour of its own.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tools/dvidump_decode.h"
#include "tools/zavview_fonts.h"

namespace zavview {

constexpr int DEFAULT_RESOLUTION = 150;
constexpr int MAX_RESOLUTION = 10000;
// Larger pictures are refused: a page file can ask for pages of 16000 points.
constexpr int64_t MAX_PICTURE_SIDE = 32768;
constexpr int64_t MAX_PICTURE_PIXELS = int64_t{1} << 27;

// The colours of a picture's pixels, indices into PICTURE_COLOURS.
constexpr uint8_t INK_PAPER = 0;
constexpr uint8_t INK_BLACK = 1;
constexpr uint8_t INK_MISSING = 2;  // the boxes of characters without glyphs
constexpr uint8_t PICTURE_COLOURS[3][3] = {{255, 255, 255}, {0, 0, 0}, {224, 32, 32}};

struct Picture {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> pixels;  // row by row from the top, one colour index per pixel

  // Paints the pixels x0 <= x < x1, y0 <= y < y1 that lie in the picture.
  void fill(int64_t x0, int64_t y0, int64_t x1, int64_t y1, uint8_t ink);
};

// Writes the picture as a PNG file with a palette; the reason when it fails.
std::string write_png(const Picture& picture, const std::string& path);
// The same PNG bytes in memory (for measuring); empty when it fails.
std::vector<uint8_t> png_bytes(const Picture& picture);

// Draws the pages of one page file. Fonts stay loaded from one call to the next.
class Viewer {
 public:
  explicit Viewer(int resolution) : resolution_(resolution), fonts_(resolution) {}

  struct Outcome {
    bool ok = false;         // the page file was read and every chosen page drawn
    std::string fault;       // why not, to follow the page file's name: "is not a well-formed ..."
    int64_t pages = 0;       // pages in the file
    int64_t pages_drawn = 0;
    bool font_problems = false;  // a font was missing or refused: characters drawn as boxes or left out
  };
  // Called with each chosen page (its number in file order) once it is drawn.
  using PageDone = std::function<void(int64_t page, const Picture& picture)>;

  // Draws the chosen pages. Messages about missing fonts and glyphs go to `messages` (none
  // when null), once per font and per code.
  Outcome draw(const std::vector<uint8_t>& dvi, int64_t first_page, int64_t last_page, const PageDone& done,
               std::FILE* messages);

 private:
  int resolution_;
  FontStore fonts_;
};

}  // namespace zavview
