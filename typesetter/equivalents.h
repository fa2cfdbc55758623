// The table of equivalents: the meaning of every control sequence and active character, every
// register, parameter and code table, and the current font, in one array of memory words.
// Entries below EQ_INT_PARAMS are meanings (command, level, value); entries from EQ_INT_PARAMS
// on are whole 32-bit values whose levels are kept in `word_levels`.
#pragma once
#include <cstdint>

#include "typesetter/commands.h"
#include "typesetter/memory.h"

namespace zav {

// ---- Levels ----------------------------------------------------------------------------------
constexpr int LEVEL_UNDEFINED = 0;
constexpr int LEVEL_OUTERMOST = 1;

// ---- Integer parameters (entry EQ_INT_PARAMS + index) ---------------------------------------
constexpr int IPAR_FIRST_PASS_TOLERANCE = 0;
constexpr int IPAR_SECOND_PASS_TOLERANCE = 1;
constexpr int IPAR_PER_LINE_PENALTY = 2;
constexpr int IPAR_HYPHEN_BREAK_PENALTY = 3;
constexpr int IPAR_EXPLICIT_HYPHEN_PENALTY = 4;
constexpr int IPAR_AFTER_FIRST_LINE_PENALTY = 5;
constexpr int IPAR_BEFORE_LAST_LINE_PENALTY = 6;
constexpr int IPAR_BEFORE_DISPLAY_LAST_LINE_PENALTY = 7;
constexpr int IPAR_AFTER_HYPHEN_PAGE_PENALTY = 8;
constexpr int IPAR_BINARY_OP_BREAK_PENALTY = 9;
constexpr int IPAR_RELATION_BREAK_PENALTY = 10;
constexpr int IPAR_BEFORE_DISPLAY_PENALTY = 11;
constexpr int IPAR_AFTER_DISPLAY_PENALTY = 12;
constexpr int IPAR_BETWEEN_LINES_PENALTY = 13;
constexpr int IPAR_CONSECUTIVE_HYPHEN_DEMERITS = 14;
constexpr int IPAR_LAST_LINE_HYPHEN_DEMERITS = 15;
constexpr int IPAR_INCOMPATIBLE_LINES_DEMERITS = 16;
constexpr int IPAR_MAGNIFICATION = 17;
constexpr int IPAR_DELIMITER_RATIO = 18;
constexpr int IPAR_LINE_COUNT_CHANGE = 19;
constexpr int IPAR_TIME_MINUTES = 20;
constexpr int IPAR_DATE_DAY = 21;
constexpr int IPAR_DATE_MONTH = 22;
constexpr int IPAR_DATE_YEAR = 23;
constexpr int IPAR_BOX_DISPLAY_ITEMS = 24;
constexpr int IPAR_BOX_DISPLAY_LEVELS = 25;
constexpr int IPAR_HBOX_BADNESS_LIMIT = 26;
constexpr int IPAR_VBOX_BADNESS_LIMIT = 27;
constexpr int IPAR_PAUSE_EACH_LINE = 28;
constexpr int IPAR_TRACE_TO_TERMINAL = 29;
constexpr int IPAR_TRACE_EXPANSION = 30;
constexpr int IPAR_TRACE_STATISTICS = 31;
constexpr int IPAR_TRACE_PARAGRAPHS = 32;
constexpr int IPAR_TRACE_PAGES = 33;
constexpr int IPAR_TRACE_OUTPUT = 34;
constexpr int IPAR_TRACE_MISSING_CHARS = 35;
constexpr int IPAR_TRACE_COMMANDS = 36;
constexpr int IPAR_TRACE_RESTORES = 37;
constexpr int IPAR_HYPHENATE_CAPITALIZED = 38;
constexpr int IPAR_OUTPUT_BREAK_PENALTY = 39;
constexpr int IPAR_MAX_EMPTY_OUTPUTS = 40;
constexpr int IPAR_HANGING_AFTER = 41;
constexpr int IPAR_INSERT_SPLIT_PENALTY = 42;
constexpr int IPAR_ALL_DEFS_GLOBAL = 43;
constexpr int IPAR_CURRENT_FAMILY = 44;
constexpr int IPAR_ESCAPE_CODE = 45;
constexpr int IPAR_HYPHEN_CODE_DEFAULT = 46;
constexpr int IPAR_SKEW_CODE_DEFAULT = 47;
constexpr int IPAR_LINE_END_CODE = 48;
constexpr int IPAR_OUTPUT_NEWLINE_CODE = 49;
constexpr int IPAR_CURRENT_LANGUAGE = 50;
constexpr int IPAR_MIN_CHARS_BEFORE_HYPHEN = 51;
constexpr int IPAR_MIN_CHARS_AFTER_HYPHEN = 52;
constexpr int IPAR_KEEP_INSERTS = 53;
constexpr int IPAR_CONTEXT_LINES_SHOWN = 54;
constexpr int IPAR_COUNT = 55;

// ---- Dimension parameters (entry EQ_DIMEN_PARAMS + index) -----------------------------------
constexpr int DPAR_PARAGRAPH_INDENT = 0;
constexpr int DPAR_SPACE_AROUND_MATH = 1;
constexpr int DPAR_INTERLINE_LIMIT = 2;
constexpr int DPAR_LINE_WIDTH = 3;
constexpr int DPAR_PAGE_GOAL_HEIGHT = 4;
constexpr int DPAR_PAGE_MAX_DEPTH = 5;
constexpr int DPAR_SPLIT_DEPTH_LIMIT = 6;
constexpr int DPAR_BOX_DEPTH_LIMIT = 7;
constexpr int DPAR_HBOX_FUZZ = 8;
constexpr int DPAR_VBOX_FUZZ = 9;
constexpr int DPAR_DELIMITER_MAX_SHORT = 10;
constexpr int DPAR_EMPTY_DELIMITER_SPACE = 11;
constexpr int DPAR_SPACE_AFTER_SCRIPT = 12;
constexpr int DPAR_LINE_BEFORE_DISPLAY_WIDTH = 13;
constexpr int DPAR_DISPLAY_LINE_WIDTH = 14;
constexpr int DPAR_DISPLAY_LINE_INDENT = 15;
constexpr int DPAR_OVERFULL_RULE_WIDTH = 16;
constexpr int DPAR_HANGING_INDENT = 17;
constexpr int DPAR_HORIZONTAL_OFFSET = 18;
constexpr int DPAR_VERTICAL_OFFSET = 19;
constexpr int DPAR_FINAL_PASS_STRETCH = 20;
constexpr int DPAR_COUNT = 21;

// ---- Glue parameters (entry EQ_GLUE_PARAMS + index; glue made from k has subtype k + 1) ------
constexpr int GPAR_INTERLINE = 0;
constexpr int GPAR_BASELINE = 1;
constexpr int GPAR_PARAGRAPH_SEP = 2;
constexpr int GPAR_ABOVE_DISPLAY = 3;
constexpr int GPAR_BELOW_DISPLAY = 4;
constexpr int GPAR_ABOVE_DISPLAY_SHORT = 5;
constexpr int GPAR_BELOW_DISPLAY_SHORT = 6;
constexpr int GPAR_LEFT_MARGIN = 7;
constexpr int GPAR_RIGHT_MARGIN = 8;
constexpr int GPAR_PAGE_TOP = 9;
constexpr int GPAR_SPLIT_TOP = 10;
constexpr int GPAR_ALIGN_TAB = 11;
constexpr int GPAR_WORD_SPACE = 12;
constexpr int GPAR_SENTENCE_SPACE = 13;
constexpr int GPAR_LAST_LINE_FILL = 14;
constexpr int GPAR_MATH_THIN = 15;    // 15..17 are in math units
constexpr int GPAR_MATH_MEDIUM = 16;
constexpr int GPAR_MATH_THICK = 17;
constexpr int GPAR_COUNT = 18;

// ---- Regions ---------------------------------------------------------------------------------
// Each region follows the one before it; the numbers are fixed because format files and tokens
// carry entry numbers.
constexpr int32_t CHAR_CODES = 256;         // character codes 0..255
constexpr int32_t REGISTER_COUNT = 256;     // registers of each kind, 0..255
constexpr int32_t FROZEN_COUNT = 10;        // frozen entries below the font identifiers
constexpr int32_t FONT_NAME_ENTRIES = 257;  // the empty font's identifier and the loaded fonts'
constexpr int32_t TOKS_COUNT = 9;           // token-list parameters
constexpr int32_t FAMILY_COUNT = 16;        // math families of each size
constexpr int32_t FAMILY_SCRIPT_SIZE = FAMILY_COUNT;
constexpr int32_t FAMILY_SCRIPTSCRIPT_SIZE = 2 * FAMILY_COUNT;

// Active character c at EQ_ACTIVE_CHARS + c, the control sequence of character c at
// EQ_ONE_CHAR_NAMES + c, the name built from nothing, the names reached through the name table,
// the entries that cannot be redefined, the font identifiers (the first is the empty font's), the
// permanently undefined entry.
constexpr int32_t EQ_ACTIVE_CHARS = 1;
constexpr int32_t EQ_ONE_CHAR_NAMES = EQ_ACTIVE_CHARS + CHAR_CODES;
constexpr int32_t EQ_EMPTY_NAME = EQ_ONE_CHAR_NAMES + CHAR_CODES;
constexpr int32_t EQ_MULTI_NAMES = EQ_EMPTY_NAME + 1;
constexpr int32_t EQ_FROZEN = EQ_MULTI_NAMES + NAME_TABLE_SIZE;
constexpr int32_t EQ_FONT_NAMES = EQ_FROZEN + FROZEN_COUNT;
constexpr int32_t EQ_UNDEFINED_NAME = EQ_FONT_NAMES + FONT_NAME_ENTRIES;
constexpr int32_t EQ_GLUE_PARAMS = EQ_UNDEFINED_NAME + 1;
constexpr int32_t EQ_GLUE_REGISTERS = EQ_GLUE_PARAMS + GPAR_COUNT;
constexpr int32_t EQ_MATH_GLUE_REGISTERS = EQ_GLUE_REGISTERS + REGISTER_COUNT;
constexpr int32_t EQ_PARAGRAPH_SHAPE = EQ_MATH_GLUE_REGISTERS + REGISTER_COUNT;
constexpr int32_t EQ_TOKEN_PARAMS = EQ_PARAGRAPH_SHAPE + 1;
constexpr int32_t EQ_TOKEN_REGISTERS = EQ_TOKEN_PARAMS + TOKS_COUNT;
constexpr int32_t EQ_BOX_REGISTERS = EQ_TOKEN_REGISTERS + REGISTER_COUNT;
constexpr int32_t EQ_CURRENT_FONT = EQ_BOX_REGISTERS + REGISTER_COUNT;
constexpr int32_t EQ_FAMILY_FONTS = EQ_CURRENT_FONT + 1;  // text size 0..15, script +16, +32
constexpr int32_t EQ_CATEGORY_CODES = EQ_FAMILY_FONTS + 3 * FAMILY_COUNT;
constexpr int32_t EQ_LOWER_CODES = EQ_CATEGORY_CODES + CHAR_CODES;
constexpr int32_t EQ_UPPER_CODES = EQ_LOWER_CODES + CHAR_CODES;
constexpr int32_t EQ_SPACE_FACTORS = EQ_UPPER_CODES + CHAR_CODES;
constexpr int32_t EQ_MATH_CODES = EQ_SPACE_FACTORS + CHAR_CODES;
constexpr int32_t EQ_INT_PARAMS = EQ_MATH_CODES + CHAR_CODES;  // whole words from here on
constexpr int32_t EQ_COUNT_REGISTERS = EQ_INT_PARAMS + IPAR_COUNT;
constexpr int32_t EQ_DELIMITER_CODES = EQ_COUNT_REGISTERS + REGISTER_COUNT;
constexpr int32_t EQ_DIMEN_PARAMS = EQ_DELIMITER_CODES + CHAR_CODES;
constexpr int32_t EQ_DIMEN_REGISTERS = EQ_DIMEN_PARAMS + DPAR_COUNT;
constexpr int32_t EQ_LAST = EQ_DIMEN_REGISTERS + REGISTER_COUNT - 1;

static_assert(EQ_ONE_CHAR_NAMES == 257 && EQ_EMPTY_NAME == 513 && EQ_MULTI_NAMES == 514 &&
              EQ_FROZEN == 10014 && EQ_FONT_NAMES == 10024 && EQ_UNDEFINED_NAME == 10281);
static_assert(EQ_GLUE_PARAMS == 10282 && EQ_GLUE_REGISTERS == 10300 &&
              EQ_MATH_GLUE_REGISTERS == 10556 && EQ_PARAGRAPH_SHAPE == 10812 &&
              EQ_TOKEN_PARAMS == 10813 && EQ_TOKEN_REGISTERS == 10822 && EQ_BOX_REGISTERS == 11078);
static_assert(EQ_CURRENT_FONT == 11334 && EQ_FAMILY_FONTS == 11335 && EQ_CATEGORY_CODES == 11383 &&
              EQ_LOWER_CODES == 11639 && EQ_UPPER_CODES == 11895 && EQ_SPACE_FACTORS == 12151 &&
              EQ_MATH_CODES == 12407);
static_assert(EQ_INT_PARAMS == 12663 && EQ_COUNT_REGISTERS == 12718 &&
              EQ_DELIMITER_CODES == 12974 && EQ_DIMEN_PARAMS == 13230 &&
              EQ_DIMEN_REGISTERS == 13251 && EQ_LAST == 13506);

// Frozen control sequences, in this order from EQ_FROZEN.
constexpr int32_t FROZEN_PROTECTION = EQ_FROZEN;  // the name that cannot be typed; undefined
constexpr int32_t FROZEN_ROW_END = EQ_FROZEN + 1;
constexpr int32_t FROZEN_SEMI_GROUP_CLOSE = EQ_FROZEN + 2;
constexpr int32_t FROZEN_RIGHT_FENCE = EQ_FROZEN + 3;
constexpr int32_t FROZEN_CONDITIONAL_END = EQ_FROZEN + 4;
constexpr int32_t FROZEN_END_TEMPLATE = EQ_FROZEN + 5;
constexpr int32_t FROZEN_END_CELL = EQ_FROZEN + 6;
constexpr int32_t FROZEN_NO_OP = EQ_FROZEN + 7;
constexpr int32_t FROZEN_END_WRITE = EQ_FROZEN + 8;
constexpr int32_t FROZEN_NOT_EXPANDED = EQ_FROZEN + 9;
constexpr int32_t FROZEN_EMPTY_FONT = EQ_FONT_NAMES;  // just above the ten, as a font identifier
static_assert(FROZEN_NOT_EXPANDED + 1 == EQ_FROZEN + FROZEN_COUNT);
static_assert(FROZEN_END_TEMPLATE == 10019 && FROZEN_NOT_EXPANDED == 10023 &&
              FROZEN_EMPTY_FONT == 10024);

// Token-list parameters (entries), in this order from EQ_TOKEN_PARAMS.
constexpr int32_t TOKS_OUTPUT_TEXT = EQ_TOKEN_PARAMS;
constexpr int32_t TOKS_AT_PARAGRAPH = EQ_TOKEN_PARAMS + 1;
constexpr int32_t TOKS_AT_MATH = EQ_TOKEN_PARAMS + 2;
constexpr int32_t TOKS_AT_DISPLAY = EQ_TOKEN_PARAMS + 3;
constexpr int32_t TOKS_AT_HBOX = EQ_TOKEN_PARAMS + 4;
constexpr int32_t TOKS_AT_VBOX = EQ_TOKEN_PARAMS + 5;
constexpr int32_t TOKS_AT_JOB = EQ_TOKEN_PARAMS + 6;
constexpr int32_t TOKS_AT_CR = EQ_TOKEN_PARAMS + 7;
constexpr int32_t TOKS_USER_HELP = EQ_TOKEN_PARAMS + 8;
static_assert(TOKS_USER_HELP + 1 == EQ_TOKEN_REGISTERS);
static_assert(TOKS_OUTPUT_TEXT == 10813 && TOKS_USER_HELP == 10821);

// Tokens: a character token is 256 * category + code, so the largest is 256 * 15 + 255; a
// control-sequence token is this offset plus its entry, which lies above every character token.
constexpr int32_t CS_TOKEN_OFFSET = 256 * CAT_INVALID + (CHAR_CODES - 1);
static_assert(CS_TOKEN_OFFSET == 4095);
// The end-template token of the omitted template (LOC_OMITTED_TEMPLATE).
constexpr int32_t OMITTED_TEMPLATE_TOKEN = CS_TOKEN_OFFSET + FROZEN_END_TEMPLATE;
static_assert(OMITTED_TEMPLATE_TOKEN == 14114);

// A token-list parameter or register that holds a list is defined with command CMD_MACRO and
// the list (with its reference cell) as value, so that replacing the meaning frees the list; an
// empty one is CMD_UNDEFINED with value NULL.

// ---- The table -------------------------------------------------------------------------------
struct EquivalentsState {
  MemoryWord entries[EQ_LAST + 1];   // meanings, then whole words from EQ_INT_PARAMS on
  uint8_t word_levels[EQ_LAST + 1];  // levels of the whole-word entries (used from EQ_INT_PARAMS)
};
extern EquivalentsState equivalents;

inline int entry_command(int32_t p) { return equivalents.entries[p].type(); }
inline void set_entry_command(int32_t p, int c) { equivalents.entries[p].set_type(c); }
inline int entry_level(int32_t p) { return equivalents.entries[p].subtype(); }
inline void set_entry_level(int32_t p, int l) { equivalents.entries[p].set_subtype(l); }
inline int32_t entry_value(int32_t p) { return equivalents.entries[p].link(); }
inline void set_entry_value(int32_t p, int32_t v) { equivalents.entries[p].set_link(v); }
inline int32_t entry_word(int32_t p) { return equivalents.entries[p].int_value(); }
inline void set_entry_word(int32_t p, int32_t v) { equivalents.entries[p].set_int(v); }

inline int32_t int_par(int k) { return entry_word(EQ_INT_PARAMS + k); }
inline void set_int_par(int k, int32_t v) { set_entry_word(EQ_INT_PARAMS + k, v); }
inline Fixed16 dimen_par(int k) { return entry_word(EQ_DIMEN_PARAMS + k); }
inline void set_dimen_par(int k, Fixed16 v) { set_entry_word(EQ_DIMEN_PARAMS + k, v); }
inline Pointer glue_par(int k) { return entry_value(EQ_GLUE_PARAMS + k); }
inline Pointer token_par(int32_t entry) { return entry_value(entry); }
inline Pointer paragraph_shape() { return entry_value(EQ_PARAGRAPH_SHAPE); }

inline int32_t count_register(int n) { return entry_word(EQ_COUNT_REGISTERS + n); }
inline Fixed16 dimen_register(int n) { return entry_word(EQ_DIMEN_REGISTERS + n); }
inline Pointer glue_register(int n) { return entry_value(EQ_GLUE_REGISTERS + n); }
inline Pointer math_glue_register(int n) { return entry_value(EQ_MATH_GLUE_REGISTERS + n); }
inline Pointer token_register(int n) { return entry_value(EQ_TOKEN_REGISTERS + n); }
inline Pointer box_register(int n) { return entry_value(EQ_BOX_REGISTERS + n); }
inline void set_box_register(int n, Pointer b) { set_entry_value(EQ_BOX_REGISTERS + n, b); }

inline int32_t current_font() { return entry_value(EQ_CURRENT_FONT); }
inline int32_t family_font(int size_and_family) { return entry_value(EQ_FAMILY_FONTS + size_and_family); }
inline int32_t cat_code(int c) { return entry_value(EQ_CATEGORY_CODES + c); }
inline int32_t lower_code(int c) { return entry_value(EQ_LOWER_CODES + c); }
inline int32_t upper_code(int c) { return entry_value(EQ_UPPER_CODES + c); }
inline int32_t space_factor_code(int c) { return entry_value(EQ_SPACE_FACTORS + c); }
inline int32_t math_code(int c) { return entry_value(EQ_MATH_CODES + c); }
inline int32_t delimiter_code(int c) { return entry_word(EQ_DELIMITER_CODES + c); }

// Every region with its initial contents and the frozen meanings that need no registration.
void init_equivalents();

}  // namespace zav
