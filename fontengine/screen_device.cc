/*
 * Looks up a terminal type in a driver table, keeps the match in screen.driver and sends updates,
 * blanking and painting through that entry's function pointers. A start has to succeed first,
 * because without a driver these operations return at once. The bitmap routines at the end stand
 * apart: they write the shared screen_bitmap and never look at the driver.
 */
#include "fontengine/screen_device.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fontengine/png_screen.h"
#include "fontengine/text_screen.h"
#include "runtime/line_input.h"

namespace vl {

const ScreenDriver SCREEN_DRIVERS[] = {
    {"png", false, png_screen_init, png_screen_update, png_screen_blank, png_screen_paint},
    {"text", true, text_screen_init, text_screen_update, text_screen_blank, text_screen_paint},
    {nullptr, false, nullptr, nullptr, nullptr, nullptr},
};

ScreenState screen;
ScreenBitmap screen_bitmap;

bool terminal_type(std::string& type) {
  const char* t = std::getenv("VLTERM");
  if (t == nullptr && std::getenv("DISPLAY") != nullptr) t = "xterm";
  if (t == nullptr) t = std::getenv("TERM");
  if (t == nullptr) return false;
  type = t;
  return true;
}

const ScreenDriver* find_driver(const ScreenDriver* table, const std::string& type) {
  for (const ScreenDriver* d = table; d->name != nullptr; ++d) {
    // The comparison takes no more characters than the type has, so a type shorter than the name,
    // such as "tex" for "text", does not match. "emacs" has to be the whole type and takes the
    // first entry.
    if (type.compare(0, std::strlen(d->name), d->name) == 0 || type == "emacs") return d;
  }
  return nullptr;
}

std::string printable_terminal_type(const std::string& type) {
  std::string shown;
  for (const char c : type.substr(0, TERMINAL_TYPE_SHOWN)) {
    // Where char is signed, bytes from 0x80 up are negative and would pass for control characters;
    // unsigned, they are kept.
    const auto u = static_cast<unsigned char>(c);
    shown += u < 0x20 || u == 0x7f ? '?' : c;
  }
  if (type.size() > TERMINAL_TYPE_SHOWN) shown += "...";
  return shown;
}

bool start_driver(const std::string& type, bool output_is_terminal) {
  // Cleared first, so that a failed start does not leave the driver of an earlier start in use.
  screen.driver = nullptr;
  const ScreenDriver* d = find_driver(screen.table, type);
  if (d == nullptr || (d->needs_terminal && !output_is_terminal)) return false;
  screen.driver = d;
  if (d->init != nullptr) {
    if (d->init()) return true;
    screen.driver = nullptr;
    return false;
  }
  // The type is printed as a value, never as a format.
  std::fprintf(stderr, "! Couldn't initialize the online display for a `%s'.\n",
               printable_terminal_type(type).c_str());
  return true;
}

bool init_screen() {
  std::string type;
  if (!terminal_type(type)) return false;
  return start_driver(type, isatty(STDOUT_FILENO) == 1);
}

void update_screen() {
  const ScreenDriver* d = screen.driver;
  if (d == nullptr) return;
  if (d->update != nullptr) {
    d->update();
  } else {
    std::fputs("Updatescreen called\n", runtime::terminal_out);
  }
}

void blank_area(int32_t left, int32_t right, int32_t top, int32_t bottom) {
  const ScreenDriver* d = screen.driver;
  if (d == nullptr || left >= right || top >= bottom) return;
  if (d->blank != nullptr) {
    d->blank(left, right, top, bottom);
  } else {
    std::fprintf(runtime::terminal_out, "Blankrectangle l=%d  r=%d  t=%d  b=%d\n", int{left},
                 int{right}, int{top}, int{bottom});
  }
}

void paint_row(int32_t row, int color, const int32_t* columns, int32_t n) {
  const ScreenDriver* d = screen.driver;
  if (d == nullptr || n < 1) return;
  if (d->paint != nullptr) {
    d->paint(row, color, columns, n);
    return;
  }
  std::fprintf(runtime::terminal_out, "Paintrow r=%d  c=%d  v=", int{row}, color);
  for (int32_t k = 0; k < n; ++k) std::fprintf(runtime::terminal_out, "%d  ", int{columns[k]});
  std::fputc('\n', runtime::terminal_out);
}

void bitmap_fill(int32_t left, int32_t right, int32_t top, int32_t bottom, int color) {
  left = std::max(left, int32_t{0});
  right = std::min(right, DISPLAY_COLUMNS + 1);
  top = std::max(top, int32_t{0});
  bottom = std::min(bottom, DISPLAY_ROWS + 1);
  // An area wholly beyond the left or right edge ends with left >= right; without this return the
  // negative width would become a huge size_t in memset. Rows need no such test, as their loop
  // simply does not run.
  if (left >= right) return;
  for (int32_t r = top; r < bottom; ++r) {
    std::memset(&screen_bitmap.pixels[r][left], color, static_cast<size_t>(right - left));
  }
}

void bitmap_paint_row(int32_t row, int color, const int32_t* columns, int32_t n) {
  for (int32_t k = 0; k < n; ++k) {
    // Reads columns[n] too, so the array holds n + 1 entries. With {0, 3, 5}, n = 2 and black,
    // columns 0 to 2 turn black and 3 to 4 white.
    bitmap_fill(columns[k], columns[k + 1], row, row + 1, color);
    color = 1 - color;
  }
}

}  // namespace vl
