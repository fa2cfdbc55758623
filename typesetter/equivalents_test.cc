/*
 * Checks the table of equivalents as a fresh run finds it. No test here calls init_equivalents, so
 * all of them rely on the fixture to leave a newly filled table. Values are read back through the
 * accessors, mostly at the edges of regions, where a wrong loop bound would show. Many
 * expectations are literal numbers, so a renumbered constant fails here instead of changing both
 * sides alike.
 */
#include "typesetter/equivalents.h"

#include "typesetter/nodes.h"
#include "typesetter/save_stack.h"
#include "typesetter/test_support.h"

namespace zav {
namespace {

using EquivalentsTest = TypesetterTest;

TEST_F(EquivalentsTest, CodeTablesStartWithTheirDefaults) {
  struct Row { int c; int32_t cat, lower, upper, sf, math; };
  // Each special category has a row, and '{' and 200 show what stays at the defaults. Math codes
  // follow the sums in init_equivalents: 'A' is 0x7100 + 0x41 = 0x7141.
  const Row rows[] = {
      {'\r', 5, 0, 0, 1000, '\r'},   {' ', 10, 0, 0, 1000, ' '},   {'\\', 0, 0, 0, 1000, '\\'},
      {'%', 14, 0, 0, 1000, '%'},    {127, 15, 0, 0, 1000, 127},   {0, 9, 0, 0, 1000, 0},
      {'A', 11, 'a', 'A', 999, 0x7141}, {'z', 11, 'z', 'Z', 1000, 0x717A},
      {'7', 12, 0, 0, 1000, 0x7037}, {'{', 12, 0, 0, 1000, '{'},   {200, 12, 0, 0, 1000, 200},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(cat_code(r.c), r.cat) << r.c;
    EXPECT_EQ(lower_code(r.c), r.lower) << r.c;
    EXPECT_EQ(upper_code(r.c), r.upper) << r.c;
    EXPECT_EQ(space_factor_code(r.c), r.sf) << r.c;
    EXPECT_EQ(math_code(r.c), r.math) << r.c;
  }
  EXPECT_EQ(delimiter_code('.'), 0);
  EXPECT_EQ(delimiter_code('('), -1);
  // Setting a category value must leave the entry's command alone.
  EXPECT_EQ(entry_command(EQ_CATEGORY_CODES + 'a'), CMD_PLAIN_VALUE);
  EXPECT_EQ(current_font(), 0);
  // Index 32 + 15 = 47 is the last family font, right below the category codes.
  EXPECT_EQ(family_font(FAMILY_SCRIPTSCRIPT_SIZE + 15), 0);
}

TEST_F(EquivalentsTest, ParametersAndRegistersStartWithTheirDefaults) {
  for (int k = 0; k < IPAR_COUNT; ++k) {
    // Any parameter without a case must be zero, so a new nonzero default needs a case here as
    // well.
    int32_t expected = 0;
    switch (k) {
      case IPAR_SECOND_PASS_TOLERANCE: expected = 10000; break;
      case IPAR_MAGNIFICATION: expected = 1000; break;
      case IPAR_HANGING_AFTER: expected = 1; break;
      case IPAR_MAX_EMPTY_OUTPUTS: expected = 25; break;
      case IPAR_ESCAPE_CODE: expected = 92; break;
      case IPAR_LINE_END_CODE: expected = 13; break;
    }
    EXPECT_EQ(int_par(k), expected) << k;
  }
  for (int32_t p = EQ_INT_PARAMS; p <= EQ_LAST; ++p)
    EXPECT_EQ(equivalents.word_levels[p], LEVEL_OUTERMOST);
  // The last dimension register, which the fill reaches only because its bound is inclusive.
  EXPECT_EQ(entry_word(EQ_LAST), 0);
  // 18 parameters and 512 registers share the zero glue, on top of its own reference.
  EXPECT_EQ(glue_ref_count(LOC_GLUE_ZERO), 1 + 530);
  EXPECT_EQ(glue_par(GPAR_MATH_THICK), LOC_GLUE_ZERO);
  // Register 255 is entry 10811, the last one before the paragraph shape.
  EXPECT_EQ(entry_command(EQ_MATH_GLUE_REGISTERS + 255), CMD_GLUE_VALUE);
  EXPECT_EQ(entry_command(EQ_BOX_REGISTERS), CMD_BOX_VALUE);
  EXPECT_EQ(entry_command(EQ_PARAGRAPH_SHAPE), CMD_SHAPE_VALUE);
  EXPECT_EQ(entry_command(TOKS_USER_HELP), CMD_UNDEFINED);
  // The undefined entry closes the first fill, whose bound is inclusive too.
  EXPECT_EQ(entry_command(EQ_UNDEFINED_NAME), CMD_UNDEFINED);
  EXPECT_EQ(entry_level(EQ_ONE_CHAR_NAMES + 'a'), LEVEL_UNDEFINED);
  EXPECT_EQ(save_stack.current_level, LEVEL_OUTERMOST);
}

TEST_F(EquivalentsTest, FrozenMeaningsThatCopyNoPrimitive) {
  struct Row { int32_t entry; int cmd; int level; int32_t value; };
  // Entries 10015 to 10018 and 10021 have no row, as init_equivalents gives them nothing beyond
  // the undefined default.
  const Row rows[] = {
      {10014, CMD_UNDEFINED, LEVEL_UNDEFINED, NULL_POINTER},
      {10019, CMD_TEMPLATE_END, LEVEL_OUTERMOST, LOC_EMPTY_LIST},
      {10020, CMD_SKIPPED_CHAR, LEVEL_OUTERMOST, LOC_EMPTY_LIST},
      {10022, CMD_OUTER_MACRO, LEVEL_OUTERMOST, NULL_POINTER},
      {10023, CMD_NOT_EXPANDED, LEVEL_UNDEFINED, NULL_POINTER},  // only the command is set
  };
  for (const Row& r : rows) {
    EXPECT_EQ(entry_command(r.entry), r.cmd) << r.entry;
    EXPECT_EQ(entry_level(r.entry), r.level) << r.entry;
    EXPECT_EQ(entry_value(r.entry), r.value) << r.entry;
  }
}

TEST_F(EquivalentsTest, RegionsFollowEachOther) {
  EXPECT_EQ(EQ_MULTI_NAMES + NAME_TABLE_SIZE, EQ_FROZEN);
  // The region holds 257 identifiers, so MAX_FONT must be 255; changing it without
  // FONT_NAME_ENTRIES fails here.
  EXPECT_EQ(EQ_FONT_NAMES + MAX_FONT + 2, EQ_UNDEFINED_NAME);
  EXPECT_EQ(EQ_GLUE_PARAMS + GPAR_COUNT, EQ_GLUE_REGISTERS);
  EXPECT_EQ(EQ_TOKEN_PARAMS + 9, EQ_TOKEN_REGISTERS);
  EXPECT_EQ(EQ_FAMILY_FONTS + 48, EQ_CATEGORY_CODES);
  EXPECT_EQ(EQ_INT_PARAMS + IPAR_COUNT, EQ_COUNT_REGISTERS);
  EXPECT_EQ(EQ_DIMEN_PARAMS + DPAR_COUNT, EQ_DIMEN_REGISTERS);
  EXPECT_EQ(EQ_DIMEN_REGISTERS + 255, EQ_LAST);
}

}  // namespace
}  // namespace zav
