// The picture-file screen: the screen kept as a bitmap, written after every update to
// `<job>.screen.png` in the current directory (to a temporary name first, then renamed, so a
// reader never sees half a file). It needs no terminal.
#pragma once
#include <cstdint>
#include <string>

namespace vl {

bool png_screen_init();
void png_screen_update();
void png_screen_blank(int32_t left, int32_t right, int32_t top, int32_t bottom);
void png_screen_paint(int32_t row, int color, const int32_t* columns, int32_t n);

// Writes the screen bitmap as a one-bit grey PNG to `name` through a temporary file in the
// same directory; on failure sets `reason` and leaves no file behind.
bool write_screen_png(const std::string& name, std::string& reason);

}  // namespace vl
