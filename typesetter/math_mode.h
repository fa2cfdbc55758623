// Math mode: the commands that build a math list (characters, fields, scripts, the pending
// fraction, fences, radicals, accents, centred stack boxes, styles and choices, limits, glue
// that vanishes in scripts, equation numbers), entering a formula in a line or a display, and
// ending it: an inline formula goes into the paragraph between two math nodes, a display is
// centred on lines of its own with its number, and the paragraph then resumes.
#pragma once
#include <cstdint>

#include "typesetter/list_building.h"
#include "typesetter/memory.h"

namespace zav {

// Characters whose math code is this act as active characters in formulas.
constexpr int32_t MATH_CODE_ACTIVE = 32768;
// The variable-family class: its family is the current family when that is 0..15.
constexpr int32_t MATH_CLASS_VARIABLE = 7;

// Performs the current command in math mode when it is a math command; NOT_HANDLED otherwise.
ListAction perform_math_command();
// The math shift in horizontal mode: starts an inline formula, or a display after two.
void start_math();
// The closing brace of a math field, a choice list or a centred stack box; false for any
// other group.
bool close_math_group();
// Fills field p: a character or math character, or a braced sub-formula.
void scan_field(Pointer p);
// Reads a delimiter into the delimiter word at p; `number` reads a 27-bit number directly.
void read_delimiter(Pointer p, bool number);
// A box in math mode becomes an ordinary atom whose nucleus is the box.
void append_box_atom(Pointer b);
// Resumes the paragraph after a display.
void reopen_paragraph();

}  // namespace zav
