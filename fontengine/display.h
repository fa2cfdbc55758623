// Windows on the screen and pictures shown in them. A window maps a screen area to a region
// of picture coordinates; showing a picture again in the window it was shown in last, with
// nothing drawn there since, repaints only the rows that changed. Each row is painted as a
// list of transitions between black (positive weight) and white.
#pragma once
#include <cstdint>

#include "fontengine/arithmetic.h"
#include "fontengine/screen_device.h"

namespace vl {

constexpr int32_t WINDOW_COUNT = 16;

struct DisplayState {
  bool display_started = false;  // the screen is started on first use only
  bool display_ok = false;       // whether it is usable
  bool win_open[WINDOW_COUNT] = {};
  int32_t win_time[WINDOW_COUNT] = {};  // counts the openings and displays of the window
  // The screen area, right and bottom exclusive.
  int32_t win_left[WINDOW_COUNT] = {};
  int32_t win_right[WINDOW_COUNT] = {};
  int32_t win_top[WINDOW_COUNT] = {};
  int32_t win_bottom[WINDOW_COUNT] = {};
  // Screen column = picture column + col_shift; screen row = row_shift - picture row.
  int32_t col_shift[WINDOW_COUNT] = {};
  int32_t row_shift[WINDOW_COUNT] = {};
  // One row's transition list: the start column, the columns where the colour changes
  // (at most one per column), the end column.
  int32_t paint_columns[DISPLAY_COLUMNS + 1] = {};
};
extern DisplayState display;

void init_display();

// Opens window k (0 .. 15) on the screen area from corner (r0, c0) to corner (r1, c1),
// clamped to the screen, showing picture point (x, y) at its top-left corner; the area is
// blanked.
void open_window(int32_t k, Fixed16 r0, Fixed16 c0, Fixed16 r1, Fixed16 c1, Fixed16 x, Fixed16 y);
// Shows the current picture in the open window k.
void display_picture(int32_t k);

}  // namespace vl
