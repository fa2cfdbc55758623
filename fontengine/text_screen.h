// The terminal screen: the area drawn last is shown on the terminal after every update, in
// Unicode half blocks (one character holds two pixel rows), scaled down to fit the
// terminal's width. It needs standard output to be a terminal.
#pragma once
#include <cstdint>
#include <string>

namespace vl {

bool text_screen_init();
void text_screen_update();
void text_screen_blank(int32_t left, int32_t right, int32_t top, int32_t bottom);
void text_screen_paint(int32_t row, int color, const int32_t* columns, int32_t n);

// The area [left, right) x [top, bottom) of the screen bitmap as lines of half blocks, at
// most `width` characters wide: each character stands for a square of s x s pixels per half,
// s the smallest scale that fits, and a half is black when any of its pixels is.
std::string half_block_lines(int32_t left, int32_t right, int32_t top, int32_t bottom,
                             int32_t width);

}  // namespace vl
