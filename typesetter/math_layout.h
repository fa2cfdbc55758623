// Math formula layout: a finished math list becomes a horizontal list. Atoms are typeset in
// their style and size from the math fonts' parameters (fractions, scripts, radicals, accents,
// operators with limits, over and under lines, centred stack boxes), delimiters grow through
// their chains of larger characters and extensible recipes, and the inter-atom spacing table
// and the break penalties are applied.
#pragma once
#include <cstdint>

#include "typesetter/font_metrics.h"
#include "typesetter/memory.h"

namespace zav {

// Sizes: the offset of a size's fonts among the family fonts.
constexpr int MATH_TEXT_SIZE = 0;
constexpr int MATH_SCRIPT_SIZE = 16;
constexpr int MATH_SCRIPTSCRIPT_SIZE = 32;
// Families whose fonts give the layout parameters.
constexpr int MATH_SYMBOL_FAMILY = 2;
constexpr int MATH_EXTENSION_FAMILY = 3;
constexpr int32_t MATH_SYMBOL_PARAMS = 22;     // parameters a symbol font must have
constexpr int32_t MATH_EXTENSION_PARAMS = 13;  // and an extension font
// The most pieces an extensible delimiter is built of; a recipe that needs more is stopped
// as a capacity overflow.
constexpr int32_t MATH_EXTENSIBLE_PIECES_MAX = 1000;

struct MathLayoutState {
  int cur_style = 0;          // the style being typeset, 0..7 (odd: cramped)
  int cur_size = 0;           // its size: MATH_TEXT_SIZE, MATH_SCRIPT_SIZE or MATH_SCRIPTSCRIPT_SIZE
  Fixed16 cur_mu = 0;         // its math unit: the symbol font's quad / 18
  bool penalties = false;     // break penalties go after binary and relation atoms
  int fetched_font = 0;       // the font, code and char info of the character fetched last
  int32_t fetched_char = 0;
  FontWord fetched_info;
};
extern MathLayoutState math_layout;

void init_math_layout();

// The derived styles of style c.
inline int style_superscript(int c) { return 2 * (c / 4) + 4 + (c % 2); }
inline int style_subscript(int c) { return 2 * (c / 4) + 5; }
inline int style_numerator(int c) { return c + 2 - 2 * (c / 6); }
inline int style_denominator(int c) { return 2 * (c / 2) + 1 + 2 - 2 * (c / 6); }
inline int style_cramped(int c) { return 2 * (c / 2) + 1; }
inline int style_size(int c) { return c < 4 ? MATH_TEXT_SIZE : 16 * ((c - 2) / 2); }

// Parameter n of the symbol font (family 2) or the extension font (family 3) in size s.
Fixed16 math_symbol_param(int n, int s);
Fixed16 math_extension_param(int n, int s);
// True when families 2 and 3 have enough parameters in all three sizes; otherwise false with
// `symbol_missing` telling which family fell short.
bool math_fonts_sufficient(bool& symbol_missing);

// A value in math units as points, with math unit m.
Fixed16 math_units_to_points(Fixed16 v, Fixed16 m);

// Converts the math list `list` in style `style`; with `penalties`, break penalties follow
// binary and relation atoms. Returns the horizontal list (the math list's nodes are used up).
Pointer math_to_hlist(Pointer list, int style, bool penalties);

// A delimiter (the delimiter word at q) at least v tall in size s, as a box centred on the axis.
Pointer variable_delimiter(Pointer q, int s, Fixed16 v);

// The field at q typeset in style `style` and packed; a box holding one character followed
// only by a kern loses the kern.
Pointer field_to_box(Pointer q, int style);

// The requested size of a fence around material reaching d above or below the axis:
// max((d div 500) × delimiter factor, 2d − shortfall), formed in 64 bits and held to 2^30 − 1.
Fixed16 fence_size(Fixed16 d, int32_t factor, Fixed16 shortfall);

}  // namespace zav
