// The diagnostic display: the bracket around tracing output, modes, and the display of an
// entry of the table of equivalents. The box and list displays are still to come: until then an
// entry of a region other than the meanings shows as "#" and its number.
#pragma once
#include <cstdint>

namespace zav {

struct DisplayState {
  int saved_target = 0;  // the output target an open diagnostic will restore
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

// The short display of a node list: characters as themselves, a font's change not shown,
// "[]" for a box, "|" for a rule, a blank for glue, "$" for a math shift, a ligature's
// original characters, a discretionary's two lists. Standing in for the full short display.
void display_list_briefly(int32_t p);
// The display of box p. Standing in: its first line only, escape, "h" or "v", "box(", height,
// "+", depth, ")x", width, and the glue setting when there is one.
void display_box(int32_t p);
// The characters of token list p, at most `limit` of them: a character token as its character,
// a control sequence through show_entry. Standing in for the token-list display.
void display_tokens(int32_t p, int32_t limit);

}  // namespace zav
