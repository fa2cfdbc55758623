// Initial contents of the table of equivalents.
#include "typesetter/equivalents.h"

#include "typesetter/nodes.h"

namespace zav {

EquivalentsState equivalents;

namespace {

// Overwrites all three fields and releases nothing the old value referred to, so it suits only the
// first filling of the table.
void set_meaning(int32_t p, int cmd, int level, int32_t value) {
  set_entry_command(p, cmd);
  set_entry_level(p, level);
  set_entry_value(p, value);
}

// Plain ASCII ranges, independent of the locale: codes from 128 up are never letters.
bool is_upper(int c) { return c >= 'A' && c <= 'Z'; }
bool is_lower(int c) { return c >= 'a' && c <= 'z'; }

}  // namespace

// Works from broad defaults to exceptions: each region is filled whole, then single entries are
// overwritten, so the fills must stay ahead of the special cases. The zero glue's reference count
// must be set up beforehand, since it is only added to here.
void init_equivalents() {
  // Regions start at entry 1; entry 0 belongs to none and is just cleared.
  equivalents.entries[0] = MemoryWord{};
  // Every control sequence, active character and the undefined entry: undefined.
  for (int32_t p = EQ_ACTIVE_CHARS; p <= EQ_UNDEFINED_NAME; ++p)
    set_meaning(p, CMD_UNDEFINED, LEVEL_UNDEFINED, NULL_POINTER);

  // Glue parameters and registers all share the zero glue.
  for (int32_t p = EQ_GLUE_PARAMS; p < EQ_PARAGRAPH_SHAPE; ++p) {
    set_meaning(p, CMD_GLUE_VALUE, LEVEL_OUTERMOST, LOC_GLUE_ZERO);
    // One reference per entry: 10812 - 10282 = 530 in total.
    glue_spec_add_ref(LOC_GLUE_ZERO);
  }
  set_meaning(EQ_PARAGRAPH_SHAPE, CMD_SHAPE_VALUE, LEVEL_OUTERMOST, NULL_POINTER);
  for (int32_t p = EQ_TOKEN_PARAMS; p < EQ_BOX_REGISTERS; ++p)
    set_meaning(p, CMD_UNDEFINED, LEVEL_UNDEFINED, NULL_POINTER);
  for (int32_t p = EQ_BOX_REGISTERS; p < EQ_CURRENT_FONT; ++p)
    set_meaning(p, CMD_BOX_VALUE, LEVEL_OUTERMOST, NULL_POINTER);
  // The current font, the family fonts and the code tables.
  for (int32_t p = EQ_CURRENT_FONT; p < EQ_INT_PARAMS; ++p)
    set_meaning(p, CMD_PLAIN_VALUE, LEVEL_OUTERMOST, 0);

  for (int c = 0; c < CHAR_CODES; ++c) {
    // Only values change from here on; command and level keep what the loop above gave the code
    // tables.
    set_entry_value(EQ_CATEGORY_CODES + c, CAT_OTHER);
    set_entry_value(EQ_MATH_CODES + c, c);
    set_entry_value(EQ_SPACE_FACTORS + c, 1000);
  }
  set_entry_value(EQ_CATEGORY_CODES + '\r', CAT_LINE_END);
  set_entry_value(EQ_CATEGORY_CODES + ' ', CAT_BLANK);
  set_entry_value(EQ_CATEGORY_CODES + '\\', CAT_ESCAPE);
  set_entry_value(EQ_CATEGORY_CODES + '%', CAT_COMMENT);
  set_entry_value(EQ_CATEGORY_CODES + 127, CAT_INVALID);
  set_entry_value(EQ_CATEGORY_CODES + 0, CAT_IGNORED);
  // Digit '7' (0x37) gets 0x7037, replacing the plain code set above.
  for (int c = '0'; c <= '9'; ++c) set_entry_value(EQ_MATH_CODES + c, 0x7000 + c);
  for (int c = 0; c < CHAR_CODES; ++c) {
    if (!is_upper(c) && !is_lower(c)) continue;
    // ASCII cases lie 32 apart: 'A' (65) gets lower 97 and upper 65. Characters that are not
    // letters keep 0 in both tables.
    const int lower = is_upper(c) ? c + 32 : c;
    const int upper = is_lower(c) ? c - 32 : c;
    set_entry_value(EQ_CATEGORY_CODES + c, CAT_LETTER);
    set_entry_value(EQ_LOWER_CODES + c, lower);
    set_entry_value(EQ_UPPER_CODES + c, upper);
    set_entry_value(EQ_MATH_CODES + c, 0x7100 + c);
    // Lower-case letters stay at 1000.
    if (is_upper(c)) set_entry_value(EQ_SPACE_FACTORS + c, 999);
  }

  // Whole-word entries.
  for (int32_t p = EQ_INT_PARAMS; p <= EQ_LAST; ++p) {
    // Clears counts, dimensions and delimiter codes too, so the nonzero defaults below have to
    // follow this loop.
    set_entry_word(p, 0);
    equivalents.word_levels[p] = LEVEL_OUTERMOST;
  }
  set_int_par(IPAR_SECOND_PASS_TOLERANCE, 10000);
  set_int_par(IPAR_MAGNIFICATION, 1000);
  set_int_par(IPAR_HANGING_AFTER, 1);
  set_int_par(IPAR_MAX_EMPTY_OUTPUTS, 25);
  set_int_par(IPAR_ESCAPE_CODE, '\\');
  set_int_par(IPAR_LINE_END_CODE, '\r');
  // The period alone gets 0; every other character keeps -1.
  for (int c = 0; c < CHAR_CODES; ++c) set_entry_word(EQ_DELIMITER_CODES + c, -1);
  set_entry_word(EQ_DELIMITER_CODES + '.', 0);

  // Frozen meanings that do not copy a primitive.
  set_meaning(FROZEN_END_TEMPLATE, CMD_TEMPLATE_END, LEVEL_OUTERMOST, LOC_EMPTY_LIST);
  set_meaning(FROZEN_END_CELL, CMD_SKIPPED_CHAR, LEVEL_OUTERMOST, LOC_EMPTY_LIST);
  set_meaning(FROZEN_END_WRITE, CMD_OUTER_MACRO, LEVEL_OUTERMOST, NULL_POINTER);
  // The not-expanded marker is never defined: only its command is set.
  set_entry_command(FROZEN_NOT_EXPANDED, CMD_NOT_EXPANDED);
  // The first loop left this identifier undefined; now it selects font 0, the number the current
  // font and all families start with.
  set_meaning(FROZEN_EMPTY_FONT, CMD_SELECT_FONT, LEVEL_OUTERMOST, 0);
}

}  // namespace zav
