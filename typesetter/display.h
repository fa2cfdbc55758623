// The diagnostic display: the bracket around tracing output and the display of an entry of the
// table of equivalents. The functions here stand in until the box and list displays exist:
// tracing goes to the current target, and an entry shows as its name or its number.
#pragma once
#include <cstdint>

namespace zav {

// Opens and closes a diagnostic; blank_line asks for an empty line after it. Standing in, they
// leave the target as it is.
void begin_diagnostic();
void end_diagnostic(bool blank_line);

// Shows entry p of the table of equivalents. Standing in: a control sequence or active
// character by its plain name, any other entry as "#" and its number.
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
