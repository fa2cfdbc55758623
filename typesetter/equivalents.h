// The table of equivalents: the meaning of every control sequence and active character, every
// register, parameter and code table, and the current font, in one array of memory words.
// Entries below EQ_INT_PARAMS are meanings (command, level, value); entries from EQ_INT_PARAMS
// on are whole 32-bit values whose levels are kept in `word_levels`.
#pragma once
#include <cstdint>

#include "typesetter/commands.h"
#include "typesetter/memory.h"

namespace zav {

// ---- Regions ---------------------------------------------------------------------------------
constexpr int32_t EQ_ACTIVE_CHARS = 1;           // active character c at 1 + c
constexpr int32_t EQ_ONE_CHAR_NAMES = 257;       // control sequence of character c at 257 + c
constexpr int32_t EQ_EMPTY_NAME = 513;           // the name built from nothing
constexpr int32_t EQ_MULTI_NAMES = 514;          // reached through the name table
constexpr int32_t EQ_FROZEN = 10014;             // ten entries that cannot be redefined
constexpr int32_t EQ_FONT_NAMES = 10024;         // font identifiers; 10024 is the empty font
constexpr int32_t EQ_UNDEFINED_NAME = 10281;     // permanently undefined
constexpr int32_t EQ_GLUE_PARAMS = 10282;
constexpr int32_t EQ_GLUE_REGISTERS = 10300;
constexpr int32_t EQ_MATH_GLUE_REGISTERS = 10556;
constexpr int32_t EQ_PARAGRAPH_SHAPE = 10812;
constexpr int32_t EQ_TOKEN_PARAMS = 10813;
constexpr int32_t EQ_TOKEN_REGISTERS = 10822;
constexpr int32_t EQ_BOX_REGISTERS = 11078;
constexpr int32_t EQ_CURRENT_FONT = 11334;
constexpr int32_t EQ_FAMILY_FONTS = 11335;       // text size 0..15, script +16, scriptscript +32
constexpr int32_t EQ_CATEGORY_CODES = 11383;
constexpr int32_t EQ_LOWER_CODES = 11639;
constexpr int32_t EQ_UPPER_CODES = 11895;
constexpr int32_t EQ_SPACE_FACTORS = 12151;
constexpr int32_t EQ_MATH_CODES = 12407;
constexpr int32_t EQ_INT_PARAMS = 12663;         // whole words from here on
constexpr int32_t EQ_COUNT_REGISTERS = 12718;
constexpr int32_t EQ_DELIMITER_CODES = 12974;
constexpr int32_t EQ_DIMEN_PARAMS = 13230;
constexpr int32_t EQ_DIMEN_REGISTERS = 13251;
constexpr int32_t EQ_LAST = 13506;

constexpr int32_t FAMILY_SCRIPT_SIZE = 16;
constexpr int32_t FAMILY_SCRIPTSCRIPT_SIZE = 32;

// Frozen control sequences.
constexpr int32_t FROZEN_PROTECTION = 10014;     // the name that cannot be typed; undefined
constexpr int32_t FROZEN_ROW_END = 10015;
constexpr int32_t FROZEN_SEMI_GROUP_CLOSE = 10016;
constexpr int32_t FROZEN_RIGHT_FENCE = 10017;
constexpr int32_t FROZEN_CONDITIONAL_END = 10018;
constexpr int32_t FROZEN_END_TEMPLATE = 10019;
constexpr int32_t FROZEN_END_CELL = 10020;
constexpr int32_t FROZEN_NO_OP = 10021;
constexpr int32_t FROZEN_END_WRITE = 10022;
constexpr int32_t FROZEN_NOT_EXPANDED = 10023;
constexpr int32_t FROZEN_EMPTY_FONT = EQ_FONT_NAMES;

// A control-sequence token is this offset plus its entry.
constexpr int32_t CS_TOKEN_OFFSET = 4095;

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

// ---- Token-list parameters (entries) --------------------------------------------------------
constexpr int32_t TOKS_OUTPUT_TEXT = 10813;
constexpr int32_t TOKS_AT_PARAGRAPH = 10814;
constexpr int32_t TOKS_AT_MATH = 10815;
constexpr int32_t TOKS_AT_DISPLAY = 10816;
constexpr int32_t TOKS_AT_HBOX = 10817;
constexpr int32_t TOKS_AT_VBOX = 10818;
constexpr int32_t TOKS_AT_JOB = 10819;
constexpr int32_t TOKS_AT_CR = 10820;
constexpr int32_t TOKS_USER_HELP = 10821;

// A token-list parameter or register that holds a list is defined with command CMD_MACRO and
// the list (with its reference cell) as value, so that replacing the meaning frees the list; an
// empty one is CMD_UNDEFINED with value NULL.

// ---- The table -------------------------------------------------------------------------------
extern MemoryWord equiv_table[EQ_LAST + 1];
extern uint8_t word_levels[EQ_LAST + 1];  // used from EQ_INT_PARAMS on

inline int entry_command(int32_t p) { return equiv_table[p].type(); }
inline void set_entry_command(int32_t p, int c) { equiv_table[p].set_type(c); }
inline int entry_level(int32_t p) { return equiv_table[p].subtype(); }
inline void set_entry_level(int32_t p, int l) { equiv_table[p].set_subtype(l); }
inline int32_t entry_value(int32_t p) { return equiv_table[p].link(); }
inline void set_entry_value(int32_t p, int32_t v) { equiv_table[p].set_link(v); }
inline int32_t entry_word(int32_t p) { return equiv_table[p].int_value(); }
inline void set_entry_word(int32_t p, int32_t v) { equiv_table[p].set_int(v); }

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

// Every region with its initial contents and the frozen meanings that need no registration;
// also empties the name table, the save stack and the mode nest.
void init_equivalents();

// ---- Implemented with the name table, save stack and mode nest ------------------------------
void register_primitives();      // name_table.cc: every built-in command, in table order
int32_t multiletter_cs_count();  // name_table.cc: multi-letter names entered
int max_save_stack_used();       // save_stack.cc
int max_nest_used();             // mode_nest.cc
extern int current_level;        // save_stack.cc: the group level, LEVEL_OUTERMOST outside groups

}  // namespace zav
