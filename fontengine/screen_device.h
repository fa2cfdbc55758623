// The screen device: a table of drivers chosen by terminal type, each offering up to four
// operations (start, make the drawing visible, paint an area white, paint one row in spans).
// A driver that lacks an operation has it replaced by a trace line on standard output. The
// screen is DISPLAY_COLUMNS + 1 columns by DISPLAY_ROWS + 1 rows, row 0 at the top; areas and
// spans are exclusive at the right and at the bottom.
#pragma once
#include <cstdint>
#include <string>

namespace vl {

constexpr int32_t DISPLAY_COLUMNS = 1664;
constexpr int32_t DISPLAY_ROWS = 1200;
constexpr int COLOR_WHITE = 0;
constexpr int COLOR_BLACK = 1;
// The terminal type named in the warning is cut to this many characters.
constexpr size_t TERMINAL_TYPE_SHOWN = 40;

struct ScreenDriver {
  const char* name;     // a prefix of the terminal types the driver serves; null ends a table
  bool needs_terminal;  // whether it draws on the terminal, so standard output must be one
  bool (*init)();       // true when the screen is usable
  void (*update)();
  void (*blank)(int32_t left, int32_t right, int32_t top, int32_t bottom);
  // Paints row `row` from columns[0] up to columns[n], starting with `color` and switching
  // colour at each of columns[1 .. n-1].
  void (*paint)(int32_t row, int color, const int32_t* columns, int32_t n);
};

// The drivers of this program: "png" (a picture file beside the job) and "text" (half blocks
// on the terminal).
extern const ScreenDriver SCREEN_DRIVERS[];

struct ScreenState {
  const ScreenDriver* table = SCREEN_DRIVERS;  // tests put a table of their own here
  const ScreenDriver* driver = nullptr;        // the driver started, if any
};
extern ScreenState screen;

// VLTERM; else "xterm" when DISPLAY is set; else TERM. False when none of them is set.
bool terminal_type(std::string& type);
// The first entry of the table whose name is a prefix of the type (any entry serves "emacs");
// null when none does.
const ScreenDriver* find_driver(const ScreenDriver* table, const std::string& type);
// The type as the warning shows it: control characters as '?', at most TERMINAL_TYPE_SHOWN
// characters, then "...".
std::string printable_terminal_type(const std::string& type);

// Chooses and starts the driver for the type; a driver that needs a terminal is not started
// when standard output is not one. True when the screen is usable.
bool start_driver(const std::string& type, bool output_is_terminal);
// The same for the terminal type of the environment and the real standard output.
bool init_screen();
void update_screen();
// An empty area (no width or no height) paints nothing; so does a row with no span.
void blank_area(int32_t left, int32_t right, int32_t top, int32_t bottom);
void paint_row(int32_t row, int color, const int32_t* columns, int32_t n);

// The screen's pixels as the drivers keep them: 1 black, 0 white. Painting is clipped to the
// screen.
struct ScreenBitmap {
  uint8_t pixels[DISPLAY_ROWS + 1][DISPLAY_COLUMNS + 1];
};
extern ScreenBitmap screen_bitmap;
void bitmap_fill(int32_t left, int32_t right, int32_t top, int32_t bottom, int color);
void bitmap_paint_row(int32_t row, int color, const int32_t* columns, int32_t n);

}  // namespace vl
