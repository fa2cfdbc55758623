// Command codes of the font engine's symbols and the operation codes of its expressions.
// A symbol's equivalent is a command code and a meaning (the modifier); codes 1..10 expand,
// the rest are acted on by the statement and expression layers.
#pragma once

namespace vl {

// skip_conditional_text relies on this being below VCMD_COND_END_OR_ELSE, with no other command at
// or below that code. One comparison finds both words, and a second tells a nested opening, which
// raises the level, from a branch word.
constexpr int VCMD_IF = 1;
constexpr int VCMD_COND_END_OR_ELSE = 2;
constexpr int VCMD_INPUT = 3;
constexpr int VCMD_LOOP = 4;
constexpr int VCMD_REPEAT = 5;
constexpr int VCMD_LOOP_EXIT = 6;
constexpr int VCMD_NO_OP = 7;
constexpr int VCMD_SCAN_STRING = 8;
constexpr int VCMD_EXPAND_AFTER = 9;
constexpr int VCMD_MACRO = 10;
// An alias of the first code that does not expand, not a command of its own. It has to move with
// VCMD_DISPLAY if an expanding command is added before it.
constexpr int VCMD_MIN_COMMAND = 11;
constexpr int VCMD_DISPLAY = 11;
constexpr int VCMD_SAVE = 12;
constexpr int VCMD_LOCAL_INTERNAL = 13;
constexpr int VCMD_LET = 14;
constexpr int VCMD_DECLARE_INTERNAL = 15;
constexpr int VCMD_MACRO_DEF = 16;
constexpr int VCMD_SHIP = 17;
constexpr int VCMD_ADD_TO = 18;
constexpr int VCMD_CULL = 19;
constexpr int VCMD_METRIC = 20;
constexpr int VCMD_PROTECTION = 21;
constexpr int VCMD_SHOW = 22;
constexpr int VCMD_MODE = 23;
constexpr int VCMD_RANDOM_SEED = 24;
constexpr int VCMD_MESSAGE = 25;
constexpr int VCMD_JOB_START_SYMBOL = 26;
constexpr int VCMD_DELIMITERS = 27;
constexpr int VCMD_OPEN_WINDOW = 28;
constexpr int VCMD_SPECIAL = 29;
constexpr int VCMD_TYPE_NAME = 30;
constexpr int VCMD_LEFT_DELIM = 31;
constexpr int VCMD_BEGIN_GROUP = 32;
// begin_conditional traces a condition's result by passing its boolean value as the modifier of
// this command.
constexpr int VCMD_NULLARY = 33;
constexpr int VCMD_UNARY = 34;
constexpr int VCMD_SUFFIX_TO_STRING = 35;
constexpr int VCMD_CYCLE = 36;
constexpr int VCMD_OF_BINARY = 37;
constexpr int VCMD_CAPSULE = 38;
// The modifier is a string reference, so code that discards such a token must release it, as
// skip_conditional_text does with delete_string_ref.
constexpr int VCMD_STRING_TOKEN = 39;
// The modifier is an index into the internal quantities, counted from 1.
constexpr int VCMD_INTERNAL = 40;
constexpr int CMD_VAR_TAG = 41;
constexpr int VCMD_NUMERIC_TOKEN = 42;
constexpr int VCMD_PLUS_MINUS = 43;
// The three operator macro commands are not adjacent (44, 49 and 53), so they have to be tested
// one by one, as put_command does, and not as a range.
constexpr int VCMD_SECONDARY_MACRO = 44;
constexpr int VCMD_TERTIARY_BINARY = 45;
constexpr int VCMD_LEFT_BRACE = 46;
constexpr int VCMD_PATH_JOIN = 47;
constexpr int VCMD_AMPERSAND = 48;
constexpr int VCMD_TERTIARY_MACRO = 49;
constexpr int VCMD_RELATION = 50;
constexpr int VCMD_EQUALS = 51;
constexpr int VCMD_AND = 52;
constexpr int VCMD_PRIMARY_MACRO = 53;
constexpr int VCMD_SLASH = 54;
constexpr int VCMD_SECONDARY_BINARY = 55;
constexpr int VCMD_PARAM_TYPE = 56;
constexpr int VCMD_CONTROLS = 57;
constexpr int VCMD_TENSION = 58;
constexpr int VCMD_TENSION_MINIMUM = 59;
constexpr int VCMD_CURL = 60;
constexpr int VCMD_MACRO_SPECIAL = 61;
constexpr int VCMD_RIGHT_DELIM = 62;
constexpr int VCMD_LEFT_BRACKET = 63;
constexpr int VCMD_RIGHT_BRACKET = 64;
constexpr int VCMD_RIGHT_BRACE = 65;
constexpr int VCMD_WITH_OPTION = 66;
constexpr int VCMD_CULL_OP = 67;
constexpr int VCMD_ADD_KIND = 68;
constexpr int VCMD_OF = 69;
constexpr int VCMD_FROM = 70;
constexpr int VCMD_TO = 71;
constexpr int VCMD_AT = 72;
constexpr int VCMD_IN_WINDOW = 73;
constexpr int VCMD_STEP = 74;
constexpr int VCMD_UNTIL = 75;
constexpr int VCMD_LIG_KERN_OP = 76;
constexpr int VCMD_ASSIGN = 77;
constexpr int VCMD_LIG_SKIP = 78;
constexpr int VCMD_BOUNDARY_LABEL = 79;
constexpr int VCMD_DOUBLE_COLON = 80;
constexpr int VCMD_COLON = 81;
constexpr int VCMD_COMMA = 82;
constexpr int VCMD_SEMICOLON = 83;
constexpr int VCMD_END_GROUP = 84;
constexpr int VCMD_STOP = 85;
// Larger than every command code, so the sum stays outside the plain range and can be undone by
// subtraction: an outer VCMD_SEMICOLON is 83 + 86 = 169. This holds only while VCMD_STOP remains
// the highest command.
constexpr int OUTER_FLAG = VCMD_STOP + 1;  // added to the command of a symbol that is outer
static_assert(OUTER_FLAG == 86);

// Modifiers of the macro definers, the loops, the parameter kinds and the conditionals.
constexpr int DEF_END = 0;
constexpr int DEF_PLAIN = 1;
constexpr int DEF_VARIABLE = 2;
constexpr int PARAMS_PER_KIND = 150;      // parameters of each kind a macro may have
// The three parameter kinds occupy adjacent ranges of PARAMS_PER_KIND codes, so a code alone gives
// both kind and number. Expression parameters run from 9770 for k = 0 to 9919 for k = 149, and
// 9920 is suffix parameter 0.
constexpr int PARAM_BASE = 9770;          // expression parameter k is PARAM_BASE + k
constexpr int PARAM_SUFFIX_BASE = PARAM_BASE + PARAMS_PER_KIND;
constexpr int PARAM_TEXT_BASE = PARAM_SUFFIX_BASE + PARAMS_PER_KIND;
constexpr int PARAM_END = PARAM_TEXT_BASE + PARAMS_PER_KIND;  // one past the last parameter code
// Pins the derived bases, so a change to the base or the count per kind stops the build until
// these numbers are revised too.
static_assert(PARAM_SUFFIX_BASE == 9920 && PARAM_TEXT_BASE == 10070 && PARAM_END == 10220);
constexpr int PARAM_PRIMARY = 1;
constexpr int PARAM_SECONDARY = 2;
constexpr int PARAM_TERTIARY = 3;
// Shares its value with expression parameter 0, so the modifier that starts such a loop is itself
// a parameter code.
constexpr int LOOP_EXPRESSIONS = PARAM_BASE;
constexpr int LOOP_SUFFIXES = PARAM_SUFFIX_BASE;
constexpr int LOOP_FOREVER = 1;
// The same number as DEF_END. Modifiers may repeat between groups because they are read together
// with their command, as the paired test in put_command shows.
constexpr int LOOP_END = 0;
// The order of these four codes is a rule: handle_end_or_else accepts a branch word only if its
// modifier is at most cond_allowed. While a condition is being read the limit is 1, which admits
// none of the words 2..4, and the missing colon is reported.
constexpr int IF_CODE = 1;
// The limit once an else branch is chosen. Only the end word passes then; a second else has 3 > 2
// and is reported as extra.
constexpr int FI_CODE = 2;
constexpr int ELSE_CODE = 3;
// The limit inside a branch chosen by a true condition, which admits all three branch words. It
// must stay the largest of the group.
constexpr int ELSE_IF_CODE = 4;
constexpr int INPUT_FILE = 0;
constexpr int INPUT_END_FILE = 1;
constexpr int SPECIAL_QUOTE = 0;
constexpr int SPECIAL_PREFIX = 1;
constexpr int SPECIAL_TAG = 2;
constexpr int SPECIAL_SUFFIX = 3;
constexpr int PROTECT_INNER = 0;
constexpr int PROTECT_OUTER = 1;
constexpr int SHOW_TOKEN = 0;
constexpr int SHOW_STATS = 1;
constexpr int SHOW_VALUE = 2;
constexpr int SHOW_VARIABLE = 3;
constexpr int SHOW_DEPENDENCIES = 4;
constexpr int MESSAGE_PLAIN = 0;
constexpr int MESSAGE_ERROR = 1;
constexpr int MESSAGE_ERROR_HELP = 2;
constexpr int ADD_DOUBLE_PATH = 0;
constexpr int ADD_CONTOUR = 1;
constexpr int ADD_PICTURE = 2;
constexpr int WITH_PEN = 6;
constexpr int WITH_WEIGHT = 16;
constexpr int CULL_DROP = 0;
constexpr int CULL_KEEP = 1;
constexpr int METRIC_CHAR_LIST = 0;
constexpr int METRIC_LIG_TABLE = 1;
constexpr int METRIC_EXTENSIBLE = 2;
constexpr int METRIC_HEADER_BYTE = 3;
constexpr int METRIC_FONT_PARAM = 4;
constexpr int LIG_KERN_STEP = 128;
constexpr int SPECIAL_STRING = 4;
constexpr int SPECIAL_NUMERIC = 16;
constexpr int STOP_END = 0;
constexpr int STOP_DUMP = 1;

// Operation codes (0..15 are the type codes, which act as type tests).
constexpr int OP_TRUE = 30;
// Operation codes start at 30, clear of the type codes 0..15, so a type test and an operation
// cannot be confused when both are carried as operation codes.
constexpr int OP_FALSE = 31;
constexpr int OP_NULL_PICTURE = 32;
constexpr int OP_NULL_PEN = 33;
constexpr int OP_JOB_NAME = 34;
constexpr int OP_READ_STRING = 35;
constexpr int OP_PEN_CIRCLE = 36;
constexpr int OP_NORMAL_DEVIATE = 37;
constexpr int OP_ODD = 38;
constexpr int OP_KNOWN = 39;
constexpr int OP_UNKNOWN = 40;
constexpr int OP_NOT = 41;
constexpr int OP_DECIMAL = 42;
constexpr int OP_REVERSE = 43;
constexpr int OP_MAKE_PATH = 44;
constexpr int OP_MAKE_PEN = 45;
constexpr int OP_TOTAL_WEIGHT = 46;
constexpr int OP_OCT = 47;
constexpr int OP_HEX = 48;
constexpr int OP_ASCII = 49;
constexpr int OP_CHAR = 50;
constexpr int OP_LENGTH = 51;
constexpr int OP_TURNING_NUMBER = 52;
constexpr int OP_X_PART = 53;
constexpr int OP_Y_PART = 54;
constexpr int OP_XX_PART = 55;
constexpr int OP_XY_PART = 56;
constexpr int OP_YX_PART = 57;
constexpr int OP_YY_PART = 58;
constexpr int OP_SQRT = 59;
constexpr int OP_EXP_SCALED = 60;
constexpr int OP_LOG_SCALED = 61;
constexpr int OP_SIN_DEG = 62;
constexpr int OP_COS_DEG = 63;
constexpr int OP_FLOOR = 64;
constexpr int OP_UNIFORM_DEVIATE = 65;
constexpr int OP_CHAR_EXISTS = 66;
constexpr int OP_ANGLE = 67;
constexpr int OP_CYCLE = 68;
constexpr int OP_PLUS = 69;
constexpr int OP_MINUS = 70;
constexpr int OP_TIMES = 71;
constexpr int OP_OVER = 72;
constexpr int OP_PYTH_ADD = 73;
constexpr int OP_PYTH_SUB = 74;
constexpr int OP_OR = 75;
// Not to be mixed up with the command VCMD_AND. Commands and operations are numbered separately,
// and the command's value 52 is OP_TURNING_NUMBER among the operations.
constexpr int OP_AND = 76;
constexpr int OP_LESS = 77;
constexpr int OP_LESS_EQ = 78;
constexpr int OP_GREATER = 79;
constexpr int OP_GREATER_EQ = 80;
constexpr int OP_EQUAL = 81;
constexpr int OP_UNEQUAL = 82;
constexpr int OP_CONCAT = 83;
constexpr int OP_ROTATE = 84;
constexpr int OP_SLANT = 85;
constexpr int OP_SCALE = 86;
constexpr int OP_SHIFT = 87;
constexpr int OP_TRANSFORM = 88;
constexpr int OP_SCALE_X = 89;
constexpr int OP_SCALE_Y = 90;
constexpr int OP_SCALE_COMPLEX = 91;
constexpr int OP_INTERSECTION_TIMES = 92;
// Code 93 is not assigned, so a table or loop over the operation codes has to allow for the gap.
constexpr int OP_SUBSTRING = 94;
constexpr int OP_SUBPATH = 95;
constexpr int OP_DIRECTION_TIME = 96;
constexpr int OP_POINT = 97;
constexpr int OP_PRECONTROL = 98;
constexpr int OP_POSTCONTROL = 99;
constexpr int OP_PEN_OFFSET = 100;

// Whether a command's modifier is an operation code whose spelling names the operation.
constexpr bool is_operation_command(int cmd) {
  // Judges by the command alone and does not check the modifier. VCMD_TYPE_NAME belongs here
  // because its type codes double as type tests, while VCMD_INTERNAL does not: its modifier 40 is
  // an index, not OP_UNKNOWN. A new command whose modifiers are operation codes must be added to
  // this list.
  return cmd == VCMD_NULLARY || cmd == VCMD_UNARY || cmd == VCMD_CYCLE || cmd == VCMD_PLUS_MINUS ||
         cmd == VCMD_SECONDARY_BINARY || cmd == VCMD_SLASH || cmd == VCMD_TERTIARY_BINARY ||
         cmd == VCMD_AND || cmd == VCMD_RELATION || cmd == VCMD_EQUALS || cmd == VCMD_AMPERSAND ||
         cmd == VCMD_OF_BINARY || cmd == VCMD_TYPE_NAME;
}

}  // namespace vl
