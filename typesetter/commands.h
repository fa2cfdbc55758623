// Command codes: the `entry_command` of a meaning and the command part of a token, with the
// modifiers under which the built-in commands are registered. Codes 0..15 double as category
// codes; codes up to CMD_MAX_COMMAND are performed by main control, the ones above are expandable
// or mark special kinds of equivalent.
#pragma once
#include <cstdint>

namespace zav {

// Category codes of characters (the command a character token gets).
constexpr int CAT_ESCAPE = 0;
constexpr int CAT_GROUP_OPEN = 1;
constexpr int CAT_GROUP_CLOSE = 2;
constexpr int CAT_MATH = 3;
constexpr int CAT_ALIGN_TAB = 4;
constexpr int CAT_LINE_END = 5;
constexpr int CAT_PARAM = 6;
constexpr int CAT_SUPERSCRIPT = 7;
constexpr int CAT_SUBSCRIPT = 8;
constexpr int CAT_IGNORED = 9;
constexpr int CAT_BLANK = 10;
constexpr int CAT_LETTER = 11;
constexpr int CAT_OTHER = 12;
constexpr int CAT_ACTIVE = 13;
constexpr int CAT_COMMENT = 14;
constexpr int CAT_INVALID = 15;

// Modes. The inner forms (internal vertical, restricted horizontal, non-display math) are the
// negatives; 0 is the mode of write texts. The codes also serve as modifiers.
constexpr int MODE_NONE = 0;
constexpr int MODE_VERTICAL = 1;
constexpr int MODE_HORIZONTAL = 102;
constexpr int MODE_MATH = 203;

constexpr int CMD_NO_OP = 0;
constexpr int CMD_GROUP_OPEN = 1;
constexpr int CMD_GROUP_CLOSE = 2;
constexpr int CMD_MATH_TOGGLE = 3;
constexpr int CMD_ALIGN_TAB = 4;
constexpr int CMD_CELL_END = 5;
constexpr int CMD_PARAM_MARK = 6;
constexpr int CMD_SUPERSCRIPT = 7;
constexpr int CMD_SUBSCRIPT = 8;
constexpr int CMD_SKIPPED_CHAR = 9;
constexpr int CMD_BLANK = 10;
constexpr int CMD_LETTER = 11;
constexpr int CMD_OTHER_SYMBOL = 12;
constexpr int CMD_PARAGRAPH_END = 13;
constexpr int CMD_END_JOB = 14;
constexpr int CMD_DELIMITER_BY_NUMBER = 15;
constexpr int CMD_CHAR_BY_NUMBER = 16;
constexpr int CMD_MATH_CHAR_BY_NUMBER = 17;
constexpr int CMD_MARK_TEXT = 18;
constexpr int CMD_SHOW_THINGS = 19;
constexpr int CMD_BOX_MAKER = 20;
constexpr int CMD_MOVE_SIDEWAYS = 21;
constexpr int CMD_MOVE_UP_DOWN = 22;
constexpr int CMD_UNPACK_HBOX = 23;
constexpr int CMD_UNPACK_VBOX = 24;
constexpr int CMD_REMOVE_LAST = 25;
constexpr int CMD_HORIZONTAL_GLUE = 26;
constexpr int CMD_VERTICAL_GLUE = 27;
constexpr int CMD_MATH_GLUE = 28;
constexpr int CMD_EXPLICIT_KERN = 29;
constexpr int CMD_MATH_KERN = 30;
constexpr int CMD_SHIP_OR_LEADERS = 31;
constexpr int CMD_ALIGN_ROWS = 32;
constexpr int CMD_ALIGN_COLUMNS = 33;
constexpr int CMD_ALIGN_INTERRUPT = 34;
constexpr int CMD_VERTICAL_RULE = 35;
constexpr int CMD_HORIZONTAL_RULE = 36;
constexpr int CMD_INSERTION = 37;
constexpr int CMD_VERTICAL_ADJUST = 38;
constexpr int CMD_SKIP_BLANKS = 39;
constexpr int CMD_TOKEN_AFTER_ASSIGNMENT = 40;
constexpr int CMD_TOKEN_AFTER_GROUP = 41;
constexpr int CMD_PENALTY = 42;
constexpr int CMD_PARAGRAPH_START = 43;
constexpr int CMD_ITALIC_CORRECTION = 44;
constexpr int CMD_TEXT_ACCENT = 45;
constexpr int CMD_ACCENT_IN_MATH = 46;
constexpr int CMD_DISCRETIONARY_BREAK = 47;
constexpr int CMD_EQUATION_NUMBER = 48;
constexpr int CMD_FENCE = 49;
constexpr int CMD_ATOM_KIND = 50;
constexpr int CMD_LIMITS_PLACEMENT = 51;
constexpr int CMD_FRACTION = 52;
constexpr int CMD_STYLE_CHANGE = 53;
constexpr int CMD_STYLE_CHOICE = 54;
constexpr int CMD_CANCEL_IN_SCRIPT = 55;
constexpr int CMD_CENTERED_VBOX = 56;
constexpr int CMD_CHANGE_CASE = 57;
constexpr int CMD_SHOW_MESSAGE = 58;
constexpr int CMD_OUTPUT_EXTENSION = 59;
constexpr int CMD_READ_STREAM_CONTROL = 60;
constexpr int CMD_SEMI_GROUP_OPEN = 61;
constexpr int CMD_SEMI_GROUP_CLOSE = 62;
constexpr int CMD_OMIT_TEMPLATE = 63;
constexpr int CMD_EXPLICIT_SPACE = 64;
constexpr int CMD_SUPPRESS_BOUNDARY = 65;
constexpr int CMD_ROOT_SIGN = 66;
constexpr int CMD_NAME_END = 67;
constexpr int CMD_CHAR_CONSTANT = 68;
constexpr int CMD_MATH_CHAR_CONSTANT = 69;
constexpr int CMD_READ_ONLY_VALUE = 70;
constexpr int CMD_TOKEN_REGISTER = 71;
constexpr int CMD_TOKEN_PARAMETER = 72;
constexpr int CMD_INTEGER_PARAMETER = 73;
constexpr int CMD_DIMENSION_PARAMETER = 74;
constexpr int CMD_GLUE_PARAMETER = 75;
constexpr int CMD_MATH_GLUE_PARAMETER = 76;
constexpr int CMD_FONT_DIMENSION = 77;
constexpr int CMD_FONT_INTEGER = 78;
constexpr int CMD_LIST_AUXILIARY = 79;
constexpr int CMD_PARAGRAPH_LINES = 80;
constexpr int CMD_PAGE_DIMENSION = 81;
constexpr int CMD_PAGE_INTEGER = 82;
constexpr int CMD_BOX_DIMENSION = 83;
constexpr int CMD_PARAGRAPH_SHAPE = 84;
constexpr int CMD_CODE_TABLE = 85;
constexpr int CMD_FAMILY_FONT = 86;
constexpr int CMD_SELECT_FONT = 87;
constexpr int CMD_LOAD_FONT = 88;
constexpr int CMD_REGISTER_ACCESS = 89;
constexpr int CMD_ARITH_ADD = 90;
constexpr int CMD_ARITH_MULTIPLY = 91;
constexpr int CMD_ARITH_DIVIDE = 92;
constexpr int CMD_DEFINITION_PREFIX = 93;
constexpr int CMD_ALIAS = 94;
constexpr int CMD_NAMED_CONSTANT_DEF = 95;
constexpr int CMD_READ_LINE_INTO = 96;
constexpr int CMD_MACRO_DEF = 97;
constexpr int CMD_BOX_ASSIGN = 98;
constexpr int CMD_HYPHENATION_DATA = 99;
constexpr int CMD_INTERACTION_MODE = 100;
constexpr int CMD_MAX_COMMAND = 100;
constexpr int CMD_UNDEFINED = 101;
constexpr int CMD_EXPAND_NEXT_FIRST = 102;
constexpr int CMD_SUPPRESS_EXPANSION = 103;
constexpr int CMD_FILE_INPUT = 104;
constexpr int CMD_CONDITIONAL = 105;
constexpr int CMD_CONDITIONAL_END = 106;
constexpr int CMD_NAME_BUILD = 107;
constexpr int CMD_TO_TEXT = 108;
constexpr int CMD_VALUE_TEXT = 109;
constexpr int CMD_MARK_QUERY = 110;
constexpr int CMD_MACRO = 111;
constexpr int CMD_LONG_MACRO = 112;
constexpr int CMD_OUTER_MACRO = 113;
constexpr int CMD_LONG_OUTER_MACRO = 114;
constexpr int CMD_TEMPLATE_END = 115;
constexpr int CMD_NOT_EXPANDED = 116;
constexpr int CMD_GLUE_VALUE = 117;
constexpr int CMD_SHAPE_VALUE = 118;
constexpr int CMD_BOX_VALUE = 119;
constexpr int CMD_PLAIN_VALUE = 120;
constexpr int CMD_LAST = 120;

// True for the four macro commands, whose value is a token list with a reference cell.
constexpr bool is_macro_command(int cmd) { return cmd >= CMD_MACRO && cmd <= CMD_LONG_OUTER_MACRO; }

// ---- Modifiers ------------------------------------------------------------------------------

// CMD_NO_OP: the do-nothing primitive; 257 marks a character protected from expansion.
constexpr int NO_OP_PRIMITIVE = 256;
constexpr int NO_OP_NOT_EXPANDED = 257;
// CMD_ALIGN_TAB and CMD_CELL_END.
constexpr int ALIGN_SPAN = 256;
constexpr int ROW_END = 257;
constexpr int ROW_END_ONCE = 258;
// CMD_PARAGRAPH_END.
constexpr int PARAGRAPH_END_PRIMITIVE = 256;
// CMD_END_JOB.
constexpr int END_JOB_STOP = 0;
constexpr int END_JOB_DUMP = 1;
// CMD_SHOW_THINGS.
constexpr int SHOW_MEANING = 0;
constexpr int SHOW_BOX = 1;
constexpr int SHOW_VALUE = 2;
constexpr int SHOW_LISTS = 3;
// CMD_BOX_MAKER.
constexpr int BOX_FROM_REGISTER = 0;
constexpr int BOX_COPY = 1;
constexpr int BOX_LAST = 2;
constexpr int BOX_SPLIT = 3;
constexpr int BOX_TOP_ALIGNED_VBOX = 4;
constexpr int BOX_VBOX = 5;
constexpr int BOX_HBOX = BOX_TOP_ALIGNED_VBOX + MODE_HORIZONTAL;  // 106
// CMD_MOVE_SIDEWAYS and CMD_MOVE_UP_DOWN.
constexpr int MOVE_RIGHT = 0;
constexpr int MOVE_LEFT = 1;
constexpr int MOVE_DOWN = 0;
constexpr int MOVE_UP = 1;
// CMD_UNPACK_HBOX and CMD_UNPACK_VBOX.
constexpr int UNPACK_BOX = 0;
constexpr int UNPACK_COPY = 1;
// CMD_REMOVE_LAST: the kind of node removed.
constexpr int REMOVE_GLUE = 10;
constexpr int REMOVE_KERN = 11;
constexpr int REMOVE_PENALTY = 12;
// CMD_HORIZONTAL_GLUE, CMD_VERTICAL_GLUE and CMD_MATH_GLUE.
constexpr int GLUE_FIL = 0;
constexpr int GLUE_FILL = 1;
constexpr int GLUE_FIL_BOTH = 2;
constexpr int GLUE_FIL_NEGATIVE = 3;
constexpr int GLUE_EXPLICIT = 4;
constexpr int GLUE_MATH_EXPLICIT = 5;
// CMD_EXPLICIT_KERN and CMD_MATH_KERN: the kern subtypes they make.
constexpr int KERN_EXPLICIT_CODE = 1;
constexpr int KERN_MATH_CODE = 99;
// CMD_SHIP_OR_LEADERS: shipping out, and the three leader kinds (glue subtypes 100..102).
constexpr int SHIP_OUT = 99;
constexpr int LEADERS_ALIGNED = 100;
constexpr int LEADERS_CENTERED = 101;
constexpr int LEADERS_EXPANDED = 102;
// CMD_PARAGRAPH_START.
constexpr int START_UNINDENTED = 0;
constexpr int START_INDENTED = 1;
// CMD_DISCRETIONARY_BREAK.
constexpr int DISC_GENERAL = 0;
constexpr int DISC_EXPLICIT_HYPHEN = 1;
// CMD_EQUATION_NUMBER.
constexpr int EQNO_RIGHT = 0;
constexpr int EQNO_LEFT = 1;
// CMD_LIMITS_PLACEMENT: the subtypes of ATOM_OP.
constexpr int LIMITS_NORMAL = 0;
constexpr int LIMITS_ABOVE_BELOW = 1;
constexpr int LIMITS_BESIDE = 2;
// CMD_FRACTION.
constexpr int FRACTION_RULE_GIVEN = 0;
constexpr int FRACTION_RULE_DEFAULT = 1;
constexpr int FRACTION_NO_RULE = 2;
constexpr int FRACTION_DELIMITED = 3;  // added to the three above
// CMD_STYLE_CHANGE: the style codes 0, 2, 4, 6 (cramped = +1).
constexpr int STYLE_DISPLAY = 0;
constexpr int STYLE_TEXT = 2;
constexpr int STYLE_SCRIPT = 4;
constexpr int STYLE_SCRIPTSCRIPT = 6;
// CMD_SHOW_MESSAGE.
constexpr int MESSAGE_PLAIN = 0;
constexpr int MESSAGE_ERROR = 1;
// CMD_OUTPUT_EXTENSION: 0..4 double as the subtypes of extension nodes (see nodes.h).
constexpr int EXTENSION_OPEN = 0;
constexpr int EXTENSION_WRITE = 1;
constexpr int EXTENSION_CLOSE = 2;
constexpr int EXTENSION_SPECIAL = 3;
constexpr int EXTENSION_IMMEDIATE = 4;
constexpr int EXTENSION_SET_LANGUAGE = 5;
// CMD_READ_STREAM_CONTROL.
constexpr int READ_STREAM_CLOSE = 0;
constexpr int READ_STREAM_OPEN = 1;
// CMD_READ_ONLY_VALUE.
constexpr int LAST_PENALTY_VALUE = 0;
constexpr int LAST_KERN_VALUE = 1;
constexpr int LAST_GLUE_VALUE = 2;
constexpr int INPUT_LINE_VALUE = 3;
constexpr int LAST_BADNESS_VALUE = 4;
// CMD_FONT_INTEGER.
constexpr int FONT_HYPHEN_CHAR = 0;
constexpr int FONT_SKEW_CHAR = 1;
// CMD_PAGE_DIMENSION: indices of the page totals.
constexpr int PAGE_GOAL = 0;
constexpr int PAGE_TOTAL = 1;
constexpr int PAGE_STRETCH = 2;
constexpr int PAGE_STRETCH_FIL = 3;
constexpr int PAGE_STRETCH_FILL = 4;
constexpr int PAGE_STRETCH_FILLL = 5;
constexpr int PAGE_SHRINK = 6;
constexpr int PAGE_DEPTH = 7;
// CMD_PAGE_INTEGER.
constexpr int PAGE_EMPTY_OUTPUTS = 0;
constexpr int PAGE_INSERT_PENALTIES = 1;
// CMD_BOX_DIMENSION: the word of the box node that holds the dimension.
constexpr int BOX_DIMEN_WIDTH = 1;
constexpr int BOX_DIMEN_DEPTH = 2;
constexpr int BOX_DIMEN_HEIGHT = 3;
// CMD_REGISTER_ACCESS: register kinds (also the value levels of the scanner).
constexpr int REGISTER_INT = 0;
constexpr int REGISTER_DIMEN = 1;
constexpr int REGISTER_GLUE = 2;
constexpr int REGISTER_MATH_GLUE = 3;
// CMD_DEFINITION_PREFIX: bits.
constexpr int PREFIX_LONG = 1;
constexpr int PREFIX_OUTER = 2;
constexpr int PREFIX_GLOBAL = 4;
// CMD_ALIAS.
constexpr int ALIAS_NOW = 0;
constexpr int ALIAS_AFTER_NEXT = 1;
// CMD_NAMED_CONSTANT_DEF.
constexpr int CONST_CHAR = 0;
constexpr int CONST_MATH_CHAR = 1;
constexpr int CONST_COUNT = 2;
constexpr int CONST_DIMEN = 3;
constexpr int CONST_GLUE = 4;
constexpr int CONST_MATH_GLUE = 5;
constexpr int CONST_TOKENS = 6;
// CMD_MACRO_DEF: bit 0 global, bit 1 expand the body.
constexpr int MACRO_DEF_GLOBAL = 1;
constexpr int MACRO_DEF_EXPAND = 2;
// CMD_HYPHENATION_DATA.
constexpr int HYPH_EXCEPTIONS = 0;
constexpr int HYPH_PATTERNS = 1;
// CMD_FILE_INPUT.
constexpr int INPUT_FILE = 0;
constexpr int INPUT_END_FILE = 1;
// CMD_CONDITIONAL.
constexpr int COND_CHAR_EQUAL = 0;
constexpr int COND_CATEGORY_EQUAL = 1;
constexpr int COND_INT_COMPARE = 2;
constexpr int COND_DIMEN_COMPARE = 3;
constexpr int COND_ODD_NUMBER = 4;
constexpr int COND_IN_VERTICAL = 5;
constexpr int COND_IN_HORIZONTAL = 6;
constexpr int COND_IN_MATH = 7;
constexpr int COND_IN_INNER = 8;
constexpr int COND_BOX_EMPTY = 9;
constexpr int COND_BOX_HORIZONTAL = 10;
constexpr int COND_BOX_VERTICAL = 11;
constexpr int COND_SAME_MEANING = 12;
constexpr int COND_STREAM_ENDED = 13;
constexpr int COND_ALWAYS = 14;
constexpr int COND_NEVER = 15;
constexpr int COND_CASE_SELECT = 16;
// CMD_CONDITIONAL_END (the values above 1 of the conditional limit).
constexpr int LIMIT_END = 2;
constexpr int LIMIT_ELSE = 3;
constexpr int LIMIT_OR = 4;
// CMD_TO_TEXT.
constexpr int TEXT_NUMBER = 0;
constexpr int TEXT_ROMAN = 1;
constexpr int TEXT_STRING = 2;
constexpr int TEXT_MEANING = 3;
constexpr int TEXT_FONT_NAME = 4;
constexpr int TEXT_JOB_NAME = 5;
// CMD_MARK_QUERY.
constexpr int MARK_TOP = 0;
constexpr int MARK_FIRST = 1;
constexpr int MARK_BOTTOM = 2;
constexpr int MARK_SPLIT_FIRST = 3;
constexpr int MARK_SPLIT_BOTTOM = 4;

}  // namespace zav
