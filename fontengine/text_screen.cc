/*
 * Blanking and painting change the shared screen bitmap and record in `view` which rectangle they
 * touched. An update turns that rectangle into text and writes it to the terminal. The update does
 * not reset `view`, so later spans keep widening the same area until the next blank or init
 * replaces it.
 */
#include "fontengine/text_screen.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "fontengine/screen_device.h"
#include "runtime/line_input.h"
#include "runtime/terminal_lines.h"

namespace vl {

namespace {

constexpr int32_t DEFAULT_WIDTH = 80;  // when the terminal does not tell its width

// The area shown at an update: the area blanked last (a window), widened by every span
// painted since.
struct TextView {
  // Right and bottom are exclusive; left >= right means nothing is recorded yet.
  int32_t left = 0, right = 0, top = 0, bottom = 0;
};
TextView view;

bool any_black(int32_t left, int32_t right, int32_t top, int32_t bottom) {
  for (int32_t r = top; r < bottom; ++r) {
    for (int32_t c = left; c < right; ++c) {
      if (screen_bitmap.pixels[r][c] != 0) return true;
    }
  }
  return false;
}

int32_t terminal_width() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return DEFAULT_WIDTH;
}

}  // namespace

std::string half_block_lines(int32_t left, int32_t right, int32_t top, int32_t bottom,
                             int32_t width) {
  // Clipping keeps the pixel lookups inside the bitmap, since `view` is stored unclipped.
  left = std::max(left, int32_t{0});
  right = std::min(right, DISPLAY_COLUMNS + 1);
  top = std::max(top, int32_t{0});
  bottom = std::min(bottom, DISPLAY_ROWS + 1);
  std::string text;
  if (left >= right || top >= bottom) return text;
  width = std::max(width, int32_t{1});
  // Division rounded up: 10 columns at width 4 give (10 + 3) / 4 = 3, so four characters cover 3,
  // 3, 3 and 1 columns.
  const int32_t s = (right - left + width - 1) / width;
  for (int32_t r = top; r < bottom; r += 2 * s) {
    // Near the bottom `middle` can equal `end`; the lower half is then an empty range and counts
    // as white.
    const int32_t middle = std::min(r + s, bottom), end = std::min(r + 2 * s, bottom);
    for (int32_t c = left; c < right; c += s) {
      const int32_t next = std::min(c + s, right);
      const bool upper = any_black(c, next, r, middle), lower = any_black(c, next, middle, end);
      text += upper && lower ? "\u2588" : upper ? "\u2580" : lower ? "\u2584" : " ";
    }
    text += '\n';
  }
  return text;
}

bool text_screen_init() {
  bitmap_fill(0, DISPLAY_COLUMNS + 1, 0, DISPLAY_ROWS + 1, COLOR_WHITE);
  view = TextView{};
  return true;
}

void text_screen_update() {
  const std::string lines =
      half_block_lines(view.left, view.right, view.top, view.bottom, terminal_width());
  if (lines.empty()) return;
  // The drawing starts on a line of its own and leaves the terminal at the start of one.
  if (runtime::terminal_column > 0) std::fputc('\n', runtime::terminal_out);
  // Every line of the drawing ends in a newline, so the column is 0 afterwards.
  runtime::terminal_column = 0;
  std::fputs(lines.c_str(), runtime::terminal_out);
  std::fflush(runtime::terminal_out);
}

void text_screen_blank(int32_t left, int32_t right, int32_t top, int32_t bottom) {
  bitmap_fill(left, right, top, bottom, COLOR_WHITE);
  view = TextView{left, right, top, bottom};
}

void text_screen_paint(int32_t row, int color, const int32_t* columns, int32_t n) {
  bitmap_paint_row(row, color, columns, n);
  // An empty view is replaced, because widening its zeros would stretch the area to the top left
  // corner.
  if (view.left >= view.right) {
    view = TextView{columns[0], columns[n], row, row + 1};
    return;
  }
  view.left = std::min(view.left, columns[0]);
  view.right = std::max(view.right, columns[n]);
  view.top = std::min(view.top, row);
  view.bottom = std::max(view.bottom, row + 1);
}

}  // namespace vl
