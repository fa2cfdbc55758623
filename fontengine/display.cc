#include "fontengine/display.h"

#include <cassert>
#include <cstdint>
#include <limits>

#include "fontengine/edges.h"
#include "fontengine/memory.h"

namespace vl {

DisplayState display;

void init_display() { display = DisplayState{}; }

namespace {

// Two corner coordinates rounded into 0 .. limit, the first at most the second: below 0 is 0,
// beyond limit + 1/2 is limit, and a pair the wrong way round collapses to one place.
void clamp_corners(Fixed16 a, Fixed16 b, int32_t limit, int32_t& lo, int32_t& hi) {
  lo = a < 0 ? 0 : round_fixed(a);
  hi = b >= limit * FIXED_ONE + FIXED_ONE / 2 ? limit : round_fixed(b);
  if (hi < lo) {
    if (lo > limit) lo = hi; else hi = lo;
  }
}

void advance_time(int32_t k) {
  // A window's time only has to differ from the times pictures remember.
  display.win_time[k] =
      display.win_time[k] == std::numeric_limits<int32_t>::max() ? 1 : display.win_time[k] + 1;
}

bool area_is_empty(int32_t k) {
  return display.win_left[k] >= display.win_right[k] || display.win_top[k] >= display.win_bottom[k];
}

// Paints picture row `row` of picture h at screen row r of window k. When the window was
// not blanked for this display, only a changed row is painted, and in full; on a blanked
// window the white at both ends is left as it is.
void paint_picture_row(Pointer h, Pointer row, int32_t r, int32_t k, bool already_there) {
  if (is_list_node(pending_list(row))) {
    sort_row(row);
  } else if (pending_list(row) == NO_LIST && already_there) {
    return;
  }
  set_pending_list(row, NO_LIST);
  const int32_t left = display.win_left[k], right = display.win_right[k];
  const int32_t shift = display.col_shift[k] - col_offset(h);
  int32_t* columns = display.paint_columns;
  int32_t n = 0;  // the transitions, in columns[1 .. n]
  int32_t w = 0;
  int color = COLOR_WHITE, start_color = COLOR_WHITE;
  Pointer p = sorted_list(row);
  while (p != ROW_END) {
    const int32_t node_column = packed(p) / 8;
    const int32_t c = shift + node_column;
    if (c >= right) break;
    // All nodes of one column first: the colour changes there at most once.
    do {
      w += node_weight(packed(p));
      p = link(p);
    } while (p != ROW_END && packed(p) / 8 == node_column);
    const int now = w > 0 ? COLOR_BLACK : COLOR_WHITE;
    if (now == color) continue;
    color = now;
    if (c > left) {
      // Columns left < c < right, one each: at most right - left - 1 <= DISPLAY_COLUMNS - 1.
      assert(n + 2 <= DISPLAY_COLUMNS);
      columns[++n] = c;
    } else {
      start_color = now;
    }
  }
  int32_t first = 0;
  int paint_color = start_color;
  if (!already_there && start_color == COLOR_WHITE) {
    if (n == 0) return;
    // The leading white is already there: painting starts black at the first transition.
    first = 1;
    paint_color = COLOR_BLACK;
  } else {
    columns[0] = left;
  }
  int32_t last = n;
  if (already_there || color == COLOR_BLACK) {
    columns[++last] = right;
  } else if (last == first) {
    return;
  }
  paint_row(r, paint_color, columns + first, last - first);
}

}  // namespace

void open_window(int32_t k, Fixed16 r0, Fixed16 c0, Fixed16 r1, Fixed16 c1, Fixed16 x, Fixed16 y) {
  assert(k >= 0 && k < WINDOW_COUNT);
  int32_t top, bottom, left, right;
  clamp_corners(r0, r1, DISPLAY_ROWS, top, bottom);
  clamp_corners(c0, c1, DISPLAY_COLUMNS, left, right);
  display.win_open[k] = true;
  advance_time(k);
  display.win_left[k] = left;
  display.win_right[k] = right;
  display.win_top[k] = top;
  display.win_bottom[k] = bottom;
  display.col_shift[k] = left - round_fixed(x);
  display.row_shift[k] = top + round_fixed(y) - 1;
  if (!display.display_started) {
    display.display_ok = init_screen();
    display.display_started = true;
  }
  if (display.display_ok) {
    blank_area(left, right, top, bottom);
    update_screen();
  }
}

void display_picture(int32_t k) {
  assert(k >= 0 && k < WINDOW_COUNT);
  if (!display.display_ok || area_is_empty(k)) return;
  const Pointer h = edges.cur_picture;
  const bool already_there = shown_window(h) == k && shown_time(h) == display.win_time[k];
  if (!already_there) {
    blank_area(display.win_left[k], display.win_right[k], display.win_top[k], display.win_bottom[k]);
  }
  int32_t r = display.row_shift[k] - (row_min(h) - COORD_BIAS);
  for (Pointer row = first_row(h); row != h && r >= display.win_top[k]; row = next_row(row), --r) {
    if (r < display.win_bottom[k]) paint_picture_row(h, row, r, k, already_there);
  }
  update_screen();
  advance_time(k);
  set_shown_window(h, k);
  set_shown_time(h, display.win_time[k]);
}

}  // namespace vl
