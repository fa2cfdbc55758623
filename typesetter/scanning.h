// Scanning of numbers, dimensions, glue and internal quantities from the expanded input, with
// keyword matching and the small range-tested scanners. Every result is left in
// scanning.scanned_value at scanning.scanned_level.
#pragma once
#include <cstdint>

#include "typesetter/arithmetic.h"
#include "typesetter/memory.h"
#include "typesetter/string_pool.h"

namespace zav {

// Levels of a scanned value.
constexpr int VALUE_INT = 0;
constexpr int VALUE_DIMEN = 1;
constexpr int VALUE_GLUE = 2;
constexpr int VALUE_MATH_GLUE = 3;
constexpr int VALUE_FONT = 4;
constexpr int VALUE_TOKENS = 5;

constexpr int32_t INT_LIMIT = 2147483647;

struct ScanningState {
  int32_t scanned_value = 0;   // integer, Fixed16, or a pointer (glue spec, token list)
  int scanned_level = VALUE_INT;  // VALUE_... of scanned_value
  int number_radix = 0;        // 8, 10 or 16 for a constant; 0 when no digits were read
  int infinity_order = 0;      // order of infinity of the last dimension with infinite units
  int32_t magnification_used = 0;  // the magnification frozen by the first true unit; 0 = none
};
extern ScanningState scanning;

void init_scanning();

// True when the expanded input continues with keyword s (lower case; upper case matches too).
bool match_keyword(StrNumber s);
void skip_optional_equals();
// Requires a group-open token; inserts one after an error.
void read_group_open();
// Skips blanks (expanded); the token after them is current.
void skip_blanks();
// Skips blanks and do-nothing commands (expanded).
void skip_blanks_and_no_ops();

// Range-tested integers; out of range: an error and 0.
void read_register_number();  // 0..255
void read_char_code();        // 0..255
void read_small_number();     // 0..15
void read_math_code();        // 0..32767
void read_delimiter_code();   // 0..2^27-1

void read_integer();
void read_dimension(bool math_units, bool infinite_allowed, bool integer_given);
inline void read_normal_dimension() { read_dimension(false, false, false); }
// level VALUE_GLUE or VALUE_MATH_GLUE; scanned_value is a new glue spec with one reference.
void read_glue(int level);
// The internal quantity of the current token, coerced down to at most `level`.
void read_internal(int level, bool negative);
// A font identifier; scanned_value is the font number.
void read_font_ident();
// The dimensions after a rule command; returns a new rule node.
Pointer read_rule_dimensions(bool vertical);
// Freezes and validates IPAR_MAGNIFICATION.
void check_magnification();

}  // namespace zav
