// The diagnostic display: the bracket around tracing output, modes, the display of an entry of
// the table of equivalents, the box display node by node within its depth and breadth limits,
// the short display of a list, and the display of every open list with the page's state.
#pragma once
#include <cstdint>

namespace zav {

struct DisplayState {
  int saved_target = 0;  // the output target an open diagnostic will restore
  int32_t depth_limit = 0;    // nesting levels the running box display shows
  int32_t breadth_limit = 0;  // items of each list the running box display shows
};
extern DisplayState display;

void init_display();

// Opens a diagnostic: to the transcript only unless IPAR_TRACE_TO_TERMINAL is positive (a clean
// history then becomes a warning, so the user is pointed to the transcript).
void begin_diagnostic();
// Closes it on a fresh line; blank_line ends one more line. The target is restored.
void end_diagnostic(bool blank_line);

// The name of mode m followed by the mode word.
void put_mode(int m);

// Shows entry p of the table of equivalents.
void show_entry(int32_t p);

// The short display of a node list: characters as themselves, after the font's identifier
// whenever the font changes (packaging.short_display_font), "[]" for a box, insertion, mark,
// adjustment or extension, "|" for a rule, a blank for glue, "$" for a math shift, a
// ligature's original characters, a discretionary's two lists (its replaced nodes skipped).
void display_list_briefly(int32_t p);
// The box display of list p: one line per node, each line beginning with the prefix of its
// nesting level (one character per level, kept as the pool's string being built), at most
// IPAR_BOX_DISPLAY_ITEMS items per list (5 when not positive) and IPAR_BOX_DISPLAY_LEVELS
// levels; ends the line.
void show_box(int32_t p);
// The same display with the limits given, without the final line end (entries of box
// registers show with depth 0 and breadth 1).
void show_box_limited(int32_t p, int32_t depth_limit, int32_t breadth_limit);
// The box display of the list made of box p alone.
void display_box(int32_t p);
// Every open list, innermost first, with the current page and the contribution list at the
// outermost level.
void display_all_lists();

}  // namespace zav
