/*
 * Turns tokens from the input stack into values. Tokens are pulled one at a time, and one that
 * does not belong to the value is put back for the next scanner. read_glue builds on
 * read_dimension, which builds on read_integer, and all three turn to read_internal when the
 * current token names a stored quantity. Numbers, dimensions and glue travel through the shared
 * scanning state, so a caller has to copy scanned_value before it starts another scan. After an
 * error a usable value is put in place and scanning goes on.
 */
#include "typesetter/scanning.h"

#include <cstdint>

#include "typesetter/equivalents.h"
#include "typesetter/errors.h"
#include "typesetter/expansion.h"
#include "typesetter/font_metrics.h"
#include "typesetter/input_stack.h"
#include "typesetter/mode_nest.h"
#include "typesetter/nodes.h"
#include "typesetter/packaging.h"
#include "typesetter/page_builder.h"
#include "typesetter/print.h"
#include "typesetter/save_stack.h"
#include "typesetter/strings/keywords.h"
#include "typesetter/strings/prim.h"
#include "typesetter/strings/scanning.h"
#include "typesetter/token_display.h"

namespace zav {

ScanningState scanning;

namespace {

// The current token is described by fields of this state, and reading another token replaces them.
InputStackState& in() { return input_stack; }

// A token value here is a category base plus a character code, so a plus sign of another category
// does not count as a sign.
constexpr int32_t TOKEN_PLUS = TOKEN_OTHER_BASE + '+';
constexpr int32_t TOKEN_MINUS = TOKEN_OTHER_BASE + '-';
constexpr int32_t TOKEN_BACK_QUOTE = TOKEN_OTHER_BASE + '`';
constexpr int32_t TOKEN_SINGLE_QUOTE = TOKEN_OTHER_BASE + '\'';
constexpr int32_t TOKEN_DOUBLE_QUOTE = TOKEN_OTHER_BASE + '"';
constexpr int32_t TOKEN_ZERO = TOKEN_OTHER_BASE + '0';
constexpr int32_t TOKEN_PERIOD = TOKEN_OTHER_BASE + '.';
constexpr int32_t TOKEN_COMMA = TOKEN_OTHER_BASE + ',';
constexpr int32_t TOKEN_EQUALS = TOKEN_OTHER_BASE + '=';
// Hexadecimal digits above 9 are accepted both as letters and as other characters, hence two bases
// for A.
constexpr int32_t TOKEN_LETTER_A = TOKEN_LETTER_BASE + 'A';
constexpr int32_t TOKEN_OTHER_A = TOKEN_OTHER_BASE + 'A';

constexpr int MAX_FRACTION_DIGITS = 17;

// Relies on the command codes of internal quantities being consecutive: a code outside these
// bounds is not seen as a quantity by the number scanners.
bool is_internal(int cmd) { return cmd >= CMD_CHAR_CONSTANT && cmd <= CMD_REGISTER_ACCESS; }

// -v without overflow: the most negative integer stays as it is.
int32_t negated(int32_t v) { return static_cast<int32_t>(0u - static_cast<uint32_t>(v)); }

void skip_blanks_expanded() {
  do next_expanded_token();
  while (in().token_command == CMD_BLANK);
}

// Blanks and signs; true when the signs make the value negative.
bool read_signs() {
  bool negative = false;
  for (;;) {
    // Blanks may stand between signs, and each minus flips the result, so "- - 5" is positive. The
    // first token that is neither stays current and is not put back.
    skip_blanks_expanded();
    if (in().token_value == TOKEN_MINUS) {
      negative = !negative;
      continue;
    }
    if (in().token_value != TOKEN_PLUS) return negative;
  }
}

void skip_optional_blank() {
  // Takes at most one blank. Looking for it expands the input that follows.
  next_expanded_token();
  if (in().token_command != CMD_BLANK) back_up_token();
}

void range_error(StrNumber message, std::span<const int32_t> help) {
  print_error_head(message);
  set_help(help);
  // The bad value has to be shown before 0 replaces it.
  report_int_error(scanning.scanned_value);
  scanning.scanned_value = 0;
}

void read_in_range(int32_t limit, StrNumber message, std::span<const int32_t> help) {
  read_integer();
  if (scanning.scanned_value < 0 || scanning.scanned_value > limit) range_error(message, help);
}

void incompatible_units() {
  print_error_head(msg::INCOMPATIBLE_UNITS);
  set_help(help::INCOMPATIBLE_UNITS);
  report_error();
}

void set_result(int32_t v, int level) {
  scanning.scanned_value = v;
  scanning.scanned_level = level;
}

// Reduces a glue value to its width, dropping the reference the scan took.
void coerce_glue_to_width() {
  // scanned_level is left alone, so callers can still test whether the width came from math glue.
  // The release pairs with the reference read_internal took.
  if (scanning.scanned_level >= VALUE_GLUE) {
    const Pointer spec = scanning.scanned_value;
    scanning.scanned_value = width(spec);
    glue_spec_release(spec);
  }
}

void illegal_unit(StrNumber ending, std::span<const int32_t> help) {
  print_error_head(msg::ILLEGAL_UNIT);
  put_string(ending);
  set_help(help);
  report_error();
}

// Integer part i and fraction f (in 2^-16) multiplied by n/d.
void convert_units(int32_t& i, int32_t& f, int32_t n, int32_t d) {
  // scale_ratio leaves its remainder in arithmetic.remainder, and the next line carries it into
  // the fraction. For i = 1, f = 0 and 7227/100: i = 72, the remainder is 27 and g = 65536 * 27 /
  // 100 = 17694.
  i = scale_ratio(i, n, d);
  const int64_t g = (int64_t{n} * f + int64_t{65536} * arithmetic.remainder) / d;
  // Whole units in g move to i and f stays below 65536. For 1.5 times 12/1, i is 12, g is 393216 =
  // 6 * 65536, and the result is i = 18, f = 0.
  i += static_cast<int32_t>(g / 65536);
  f = static_cast<int32_t>(g % 65536);
}

// The internal quantity of a font-dependent command, for fonts not loaded yet.

}  // namespace

void init_scanning() { scanning = ScanningState{}; }

void skip_blanks() { skip_blanks_expanded(); }

void skip_blanks_and_no_ops() {
  do next_expanded_token();
  while (in().token_command == CMD_BLANK || in().token_command == CMD_NO_OP);
}

bool match_keyword(StrNumber s) {
  // Matched tokens are chained from LOC_BACKUP_LIST so that a failed match can return them. p is
  // the tail of the chain; while it equals the head, nothing has matched yet.
  Pointer p = LOC_BACKUP_LIST;
  set_link(p, NULL_POINTER);
  int32_t k = string_pool.offsets[s];
  const int32_t end = string_pool.offsets[s + 1];
  while (k < end) {
    next_expanded_token();
    const int c = string_pool.chars[k];
    // A nonzero token_entry marks a control sequence, which never matches; the category of a
    // character is not tested. Subtracting 32 gives the upper-case form of a lower-case letter.
    if (in().token_entry == 0 && (in().token_modifier == c || in().token_modifier == c - 32)) {
      const Pointer q = alloc_word();
      set_link(p, q);
      set_info(q, in().token_value);
      p = q;
      ++k;
    } else if (in().token_command != CMD_BLANK || p != LOC_BACKUP_LIST) {
      // The mismatched token goes back first because what is pushed last is read first. Blanks
      // before the first match are dropped for good, while a blank inside the keyword ends the
      // match: keyword "ab" against " ax" returns a and x without the blank.
      back_up_token();
      if (p != LOC_BACKUP_LIST) {
        // The matched tokens go back in front of it.
        push_token_list(link(LOC_BACKUP_LIST), TL_BACKUP);
      }
      return false;
    }
  }
  release_word_list(link(LOC_BACKUP_LIST));
  set_link(LOC_BACKUP_LIST, NULL_POINTER);
  return true;
}

void skip_optional_equals() {
  skip_blanks_expanded();
  if (in().token_value != TOKEN_EQUALS) back_up_token();
}

void read_group_open() {
  skip_blanks_and_no_ops();
  if (in().token_command != CMD_GROUP_OPEN) {
    print_error_head(msg::MISSING_GROUP_OPEN);
    set_help(help::MISSING_GROUP_OPEN);
    back_up_error();
    // The brace is made the current token without being read from the input, so align_balance has
    // to be raised by hand. The offending token was put back and is read after it.
    in().token_value = TOKEN_GROUP_OPEN_BRACE;
    in().token_command = CMD_GROUP_OPEN;
    in().token_modifier = '{';
    in().token_entry = 0;
    ++in().align_balance;
  }
}

// Whatever the input was, the result of these scanners lies between 0 and the limit, so it can
// serve as a table index without another test.
void read_register_number() { read_in_range(255, msg::BAD_REGISTER, help::BAD_REGISTER); }
void read_char_code() { read_in_range(255, msg::BAD_CHAR_CODE, help::BAD_CHAR_CODE); }
void read_small_number() { read_in_range(15, msg::BAD_NUMBER, help::BAD_NUMBER); }
void read_math_code() { read_in_range(32767, msg::BAD_MATH_CODE, help::BAD_MATH_CODE); }
void read_delimiter_code() {
  read_in_range((1 << 27) - 1, msg::BAD_DELIMITER_CODE, help::BAD_DELIMITER_CODE);
}

void read_integer() {
  // Stays 0 for character constants and internal quantities, which tells read_dimension that no
  // decimal fraction can follow.
  scanning.number_radix = 0;
  const bool negative = read_signs();
  if (in().token_value == TOKEN_BACK_QUOTE) {
    // Read without expansion, so a macro or active character after the quote stands for its own
    // character code.
    next_token();
    int32_t v;
    if (in().token_value < CS_TOKEN_OFFSET) {
      v = in().token_modifier;
      // The brace was counted when it was read; as a number it is no brace.
      if (in().token_command == CMD_GROUP_CLOSE)
        ++in().align_balance;
      else if (in().token_command == CMD_GROUP_OPEN)
        --in().align_balance;
    } else if (in().token_value < CS_TOKEN_OFFSET + EQ_ONE_CHAR_NAMES) {
      v = in().token_value - CS_TOKEN_OFFSET - EQ_ACTIVE_CHARS;
    } else {
      // A one-character name gives its code; a longer name comes out above 255 and is rejected
      // below.
      v = in().token_value - CS_TOKEN_OFFSET - EQ_ONE_CHAR_NAMES;
    }
    if (v > 255) {
      print_error_head(msg::IMPROPER_ALPHABETIC);
      set_help(help::IMPROPER_ALPHABETIC);
      v = '0';
      back_up_error();
    } else {
      skip_optional_blank();
    }
    scanning.scanned_value = v;
  } else if (is_internal(in().token_command)) {
    read_internal(VALUE_INT, false);
  } else {
    int radix = 10;
    // The largest value that may still take another decimal digit: 214748364 * 10 + 7 is
    // INT_LIMIT. For octal and hexadecimal, m times the radix is 2^31, so reaching m is already
    // too much.
    int32_t m = 214748364;
    if (in().token_value == TOKEN_SINGLE_QUOTE) {
      radix = 8;
      m = 1 << 28;
      next_expanded_token();
    } else if (in().token_value == TOKEN_DOUBLE_QUOTE) {
      radix = 16;
      m = 1 << 27;
      next_expanded_token();
    }
    scanning.number_radix = radix;
    bool vacuous = true;
    bool reported = false;
    int32_t v = 0;
    for (;;) {
      const int32_t t = in().token_value;
      int d;
      // The last bound matters for radix 16, where the six characters after 9 would otherwise pass
      // as digits.
      if (t >= TOKEN_ZERO && t < TOKEN_ZERO + radix && t <= TOKEN_ZERO + 9)
        d = t - TOKEN_ZERO;
      else if (radix == 16 && t >= TOKEN_LETTER_A && t <= TOKEN_LETTER_A + 5)
        d = t - TOKEN_LETTER_A + 10;
      else if (radix == 16 && t >= TOKEN_OTHER_A && t <= TOKEN_OTHER_A + 5)
        d = t - TOKEN_OTHER_A + 10;
      else
        break;
      vacuous = false;
      // At v = 214748364 a decimal 7 still fits and an 8 does not. After the error v is INT_LIMIT,
      // so further digits land here again and are swallowed without a second message.
      if (v >= m && (v > m || d > 7 || radix != 10)) {
        if (!reported) {
          print_error_head(msg::NUMBER_TOO_BIG);
          set_help(help::NUMBER_TOO_BIG);
          report_error();
          v = INT_LIMIT;
          reported = true;
        }
      } else {
        v = v * radix + d;
      }
      next_expanded_token();
    }
    if (vacuous) {
      print_error_head(msg::MISSING_NUMBER);
      set_help(help::MISSING_NUMBER);
      // Without a digit the value is 0 and the token found instead goes back.
      back_up_error();
    } else if (in().token_command != CMD_BLANK) {
      // One blank after a constant is absorbed. Any other token goes back but also stays in
      // token_value, where read_dimension looks for a decimal point.
      back_up_token();
    }
    scanning.scanned_value = v;
  }
  if (negative) scanning.scanned_value = negated(scanning.scanned_value);
}

// Works in steps: a factor v + f/65536, a unit that turns it into a Fixed16, then the range test
// and the sign. With integer_given the factor is already in scanned_value; a quantity that is
// itself a dimension skips the unit.
void read_dimension(bool math_units, bool infinite_allowed, bool integer_given) {
  int32_t f = 0;
  arithmetic.overflow = false;
  scanning.infinity_order = ORDER_NORMAL;
  bool negative = false;
  // An alias of the shared result, so nested scans change v as well. That is why integer_part is
  // copied before the unit is read.
  int32_t& v = scanning.scanned_value;
  bool done = false;  // the value is complete: only the sign is left
  if (!integer_given) {
    negative = read_signs();
    if (is_internal(in().token_command)) {
      if (math_units) {
        read_internal(VALUE_MATH_GLUE, false);
        coerce_glue_to_width();
        // A math width is complete, while a plain integer goes on as the factor of a unit.
        if (scanning.scanned_level == VALUE_MATH_GLUE) done = true;
        else if (scanning.scanned_level != VALUE_INT) incompatible_units();
      } else {
        read_internal(VALUE_DIMEN, false);
        if (scanning.scanned_level == VALUE_DIMEN) done = true;
      }
    } else {
      back_up_token();
      // A comma serves as a decimal point. The test works after the token was put back because the
      // current token fields still describe it.
      if (in().token_value == TOKEN_COMMA) in().token_value = TOKEN_PERIOD;
      if (in().token_value != TOKEN_PERIOD) {
        read_integer();
      } else {
        // With no integer part, as in ".5", read_integer would report a missing number, so it is
        // bypassed. Radix 10 lets the fraction be read.
        scanning.number_radix = 10;
        v = 0;
      }
      if (in().token_value == TOKEN_COMMA) in().token_value = TOKEN_PERIOD;
      if (scanning.number_radix == 10 && in().token_value == TOKEN_PERIOD) {
        // The decimal fraction: the period is read again, then at most 17 digits count.
        uint8_t digits[MAX_FRACTION_DIGITS];
        int k = 0;
        next_token();
        for (;;) {
          next_expanded_token();
          const int32_t t = in().token_value;
          if (t > TOKEN_ZERO + 9 || t < TOKEN_ZERO) break;
          // Digits past the limit are still consumed, so they do not turn up as input after the
          // dimension.
          if (k < MAX_FRACTION_DIGITS) digits[k++] = static_cast<uint8_t>(t - TOKEN_ZERO);
        }
        // f counts units of 2^-16: the single digit 5 gives 32768.
        f = decimal_fraction(digits, k);
        if (in().token_command != CMD_BLANK) back_up_token();
      }
    }
  }
  if (!done) {
    // A negative factor, for instance from a register, gives its sign to the flag, since the
    // conversions below work on non-negative parts. A register holding -3 after a minus sign
    // counts as 3.
    if (v < 0) {
      negative = !negative;
      v = negated(v);
    }
    bool conversion = true;  // the integer part and the fraction still make the value
    bool optional_blank = true;
    if (infinite_allowed && match_keyword(msg::KW_FUL)) {
      scanning.infinity_order = ORDER_FIL;
      // Each further match raises the order by one up to ORDER_FILLL; beyond that it is an error
      // and the order stays.
      while (match_keyword(msg::KW_L)) {
        if (scanning.infinity_order == ORDER_FILLL)
          illegal_unit(msg::UNIT_FILLL, help::UNIT_FILLL);
        else
          ++scanning.infinity_order;
      }
    } else {
      // A quantity used as the unit.
      const int32_t integer_part = v;
      skip_blanks_expanded();
      bool unit_found = false;
      int32_t unit = 0;
      if (is_internal(in().token_command)) {
        if (math_units) {
          read_internal(VALUE_MATH_GLUE, false);
          coerce_glue_to_width();
          if (scanning.scanned_level != VALUE_MATH_GLUE) incompatible_units();
        } else {
          read_internal(VALUE_DIMEN, false);
        }
        unit = scanning.scanned_value;
        unit_found = true;
      } else {
        back_up_token();
        if (!math_units) {
          // The current font's quad and x-height.
          if (match_keyword(msg::KW_EM)) {
            unit = font_param(current_font(), runtime::mtr::PARAM_QUAD);
            skip_optional_blank();
            unit_found = true;
          } else if (match_keyword(msg::KW_EX)) {
            unit = font_param(current_font(), runtime::mtr::PARAM_X_HEIGHT);
            skip_optional_blank();
            unit_found = true;
          }
        }
      }
      if (unit_found) {
        // Integer part and fraction are multiplied by the unit separately. For 1.5 and a unit of
        // 655360 (10pt) that is 655360 + 327680 = 983040, or 15pt, already a Fixed16.
        v = add_scaled_product(integer_part, unit, scale_ratio(unit, f, 65536));
        conversion = false;
        optional_blank = false;
      } else if (math_units) {
        if (!match_keyword(msg::KW_MU)) illegal_unit(msg::UNIT_MU, help::UNIT_MU);
      } else {
        if (match_keyword(msg::KW_ACTUAL)) {
          // Has to come first, because it replaces a magnification outside 1..32768 before that
          // value is used as a divisor. At 2000 a factor of 10 becomes 5.
          check_magnification();
          if (int_par(IPAR_MAGNIFICATION) != 1000) convert_units(v, f, 1000, int_par(IPAR_MAGNIFICATION));
        }
        if (!match_keyword(msg::KW_PT)) {
          struct Unit {
            StrNumber keyword;
            int32_t n, d;
          };
          // Each pair n/d is the length of the unit in points.
          const Unit units[] = {{msg::KW_IN, 7227, 100},   {msg::KW_PC, 12, 1},
                                {msg::KW_CM, 7227, 254},   {msg::KW_MM, 7227, 2540},
                                {msg::KW_BP, 7227, 7200},  {msg::KW_DD, 1238, 1157},
                                {msg::KW_CC, 14856, 1157}};
          bool matched = false;
          for (const Unit& u : units) {
            // A failed match puts its tokens back, so the units can be tried one after another.
            if (!match_keyword(u.keyword)) continue;
            convert_units(v, f, u.n, u.d);
            matched = true;
            break;
          }
          if (!matched) {
            // Here v already counts the smallest unit, 2^-16 pt, so it is not scaled and the
            // fraction is dropped.
            if (match_keyword(msg::KW_SP))
              conversion = false;
            else
              illegal_unit(msg::UNIT_PT, help::UNIT_PT);
          }
        }
      }
    }
    if (conversion) {
      // 16384 * 65536 is 2^30, the first value out of range. Testing before the multiplication
      // keeps the product within 32 bits.
      if (v >= 16384)
        arithmetic.overflow = true;
      else
        v = v * 65536 + f;
    }
    if (optional_blank) skip_optional_blank();
  }
  // Covers the paths that skip the conversion too. The sign is applied afterwards, so -20000pt
  // ends as -DIMEN_LIMIT.
  if (arithmetic.overflow || v >= (1 << 30) || v <= -(1 << 30)) {
    print_error_head(msg::DIMENSION_TOO_LARGE);
    set_help(help::DIMENSION_TOO_LARGE);
    report_error();
    v = DIMEN_LIMIT;
    arithmetic.overflow = false;
  }
  if (negative) v = negated(v);
}

void read_glue(int level) {
  const bool math_units = level == VALUE_MATH_GLUE;
  const bool negative = read_signs();
  if (is_internal(in().token_command)) {
    // read_internal applies the sign itself, so this branch must not negate again.
    read_internal(level, negative);
    if (scanning.scanned_level >= VALUE_GLUE) {
      if (scanning.scanned_level != level) incompatible_units();
      // Complete glue, already holding the reference that passes to the caller.
      return;
    }
    // An integer is only the factor, and its unit is still to be read.
    if (scanning.scanned_level == VALUE_INT)
      read_dimension(math_units, false, true);
    else if (math_units)
      incompatible_units();
  } else {
    back_up_token();
    read_dimension(math_units, false, false);
    // The signs were consumed before read_dimension started, so they are applied here, and only to
    // the width: stretch and shrink bring their own.
    if (negative) scanning.scanned_value = negated(scanning.scanned_value);
  }
  // A fresh copy of zero glue, so the changes below touch no shared spec and parts that are not
  // given stay zero.
  const Pointer q = copy_glue_spec(LOC_GLUE_ZERO);
  set_width(q, scanning.scanned_value);
  if (match_keyword(msg::KW_STRETCH)) {
    read_dimension(math_units, true, false);
    set_stretch(q, scanning.scanned_value);
    // infinity_order belongs to the dimension just read; the next read_dimension resets it.
    set_stretch_order(q, scanning.infinity_order);
  }
  if (match_keyword(msg::KW_SHRINK)) {
    read_dimension(math_units, true, false);
    set_shrink(q, scanning.scanned_value);
    set_shrink_order(q, scanning.infinity_order);
  }
  scanning.scanned_value = q;
  scanning.scanned_level = level;
}

void read_font_ident() {
  skip_blanks_expanded();
  int32_t f;
  if (in().token_command == CMD_LOAD_FONT) {
    // The font loading command, used as an identifier, stands for the current font.
    f = current_font();
  } else if (in().token_command == CMD_SELECT_FONT) {
    f = in().token_modifier;
  } else if (in().token_command == CMD_FAMILY_FONT) {
    // Copied first because read_small_number replaces the current token.
    const int32_t base = in().token_modifier;
    read_small_number();
    f = entry_value(base + scanning.scanned_value);
  } else {
    print_error_head(msg::MISSING_FONT);
    set_help(help::MISSING_FONT);
    back_up_error();
    f = 0;
  }
  scanning.scanned_value = f;
}

void read_internal(int level, bool negative) {
  // The command and modifier are copied because several cases read further tokens, which replace
  // the current one.
  const int cmd = in().token_command;
  const int32_t m = in().token_modifier;
  switch (cmd) {
    case CMD_CODE_TABLE:
      read_char_code();
      // Delimiter codes are kept as whole words; the other tables use the value part of an entry.
      if (m == EQ_DELIMITER_CODES)
        set_result(entry_word(m + scanning.scanned_value), VALUE_INT);
      else
        set_result(entry_value(m + scanning.scanned_value), VALUE_INT);
      break;
    case CMD_TOKEN_REGISTER:
    case CMD_TOKEN_PARAMETER:
    case CMD_FAMILY_FONT:
    case CMD_SELECT_FONT:
    case CMD_LOAD_FONT:
      if (level != VALUE_TOKENS) {
        print_error_head(msg::MISSING_NUMBER);
        set_help(help::MISSING_NUMBER);
        back_up_error();
        set_result(0, VALUE_DIMEN);
      } else if (cmd <= CMD_TOKEN_PARAMETER) {
        int32_t entry = m;
        if (cmd == CMD_TOKEN_REGISTER) {
          read_register_number();
          entry = EQ_TOKEN_REGISTERS + scanning.scanned_value;
        }
        set_result(entry_value(entry), VALUE_TOKENS);
      } else {
        // read_font_ident reads the command itself, so it goes back first. The result is the table
        // entry of the font's name, not the font number.
        back_up_token();
        read_font_ident();
        set_result(EQ_FONT_NAMES + scanning.scanned_value, VALUE_FONT);
      }
      break;
    case CMD_INTEGER_PARAMETER: set_result(entry_word(m), VALUE_INT); break;
    case CMD_DIMENSION_PARAMETER: set_result(entry_word(m), VALUE_DIMEN); break;
    case CMD_GLUE_PARAMETER: set_result(entry_value(m), VALUE_GLUE); break;
    case CMD_MATH_GLUE_PARAMETER: set_result(entry_value(m), VALUE_MATH_GLUE); break;
    case CMD_LIST_AUXILIARY: {
      // Modes come in pairs of opposite sign, and only the magnitude matters here.
      const int mode = current_mode() < 0 ? -current_mode() : current_mode();
      if (mode != m) {
        print_error_head(msg::IMPROPER);
        put_command_name(CMD_LIST_AUXILIARY, m);
        set_help(help::IMPROPER);
        report_error();
        set_result(0, level != VALUE_TOKENS ? VALUE_DIMEN : VALUE_INT);
      } else if (m == MODE_VERTICAL) {
        set_result(previous_depth(), VALUE_DIMEN);
      } else {
        set_result(space_factor(), VALUE_INT);
      }
      break;
    }
    case CMD_PARAGRAPH_LINES:
      if (current_mode() == 0) {
        set_result(0, VALUE_INT);
      } else {
        // The search below starts at levels[depth], so the current level has to be stored there
        // first. It goes outward to the nearest vertical list of either sign, or stops at level 0.
        store_current_level();
        int p = mode_nest.depth;
        while (p > 0 && mode_nest.levels[p].mode != MODE_VERTICAL && mode_nest.levels[p].mode != -MODE_VERTICAL) --p;
        set_result(mode_nest.levels[p].paragraph_lines, VALUE_INT);
      }
      break;
    case CMD_PAGE_INTEGER:
      set_result(m == PAGE_EMPTY_OUTPUTS ? page_builder.dead_cycles : page_builder.insert_penalties, VALUE_INT);
      break;
    case CMD_PAGE_DIMENSION:
      // An empty page outside the output routine has no goal yet: the largest dimension.
      if (page_builder.page_contents == PAGE_CONTENTS_EMPTY && !page_builder.output_active)
        set_result(m == PAGE_GOAL ? DIMEN_LIMIT : 0, VALUE_DIMEN);
      else
        set_result(page_builder.page_so_far[m], VALUE_DIMEN);
      break;
    case CMD_PARAGRAPH_SHAPE:
      set_result(paragraph_shape() == NULL_POINTER ? 0 : info(paragraph_shape()), VALUE_INT);
      break;
    case CMD_BOX_DIMENSION: {
      read_register_number();
      const Pointer b = box_register(scanning.scanned_value);
      // m is the offset of the wanted field in the box node; an empty register reads as 0.
      set_result(b == NULL_POINTER ? 0 : word_int(b + m), VALUE_DIMEN);
      break;
    }
    case CMD_CHAR_CONSTANT:
    case CMD_MATH_CHAR_CONSTANT: set_result(m, VALUE_INT); break;
    case CMD_FONT_DIMENSION: {
      read_integer();
      // Saved before read_font_ident overwrites scanned_value with the font number.
      const int32_t n = scanning.scanned_value;
      read_font_ident();
      const int32_t k = font_param_word(false, n, scanning.scanned_value);
      // A parameter the font lacks reads the free word, which an earlier failed
      // assignment may have written: it reads as 0.
      font_store.words[font_store.next_free_word] = FontWord{};
      set_result(font_store.words[k].fixed(), VALUE_DIMEN);
      break;
    }
    case CMD_FONT_INTEGER: {
      read_font_ident();
      const FontRecord& r = font_record(scanning.scanned_value);
      set_result(m == FONT_HYPHEN_CHAR ? r.hyphen_code : r.skew_code, VALUE_INT);
      break;
    }
    case CMD_REGISTER_ACCESS: {
      read_register_number();
      const int n = scanning.scanned_value;
      if (m == REGISTER_INT) set_result(count_register(n), VALUE_INT);
      else if (m == REGISTER_DIMEN) set_result(dimen_register(n), VALUE_DIMEN);
      else if (m == REGISTER_GLUE) set_result(glue_register(n), VALUE_GLUE);
      else set_result(math_glue_register(n), VALUE_MATH_GLUE);
      break;
    }
    case CMD_READ_ONLY_VALUE:
      if (m > LAST_GLUE_VALUE) {
        set_result(m == INPUT_LINE_VALUE ? in().current_line : packaging.recent_badness, VALUE_INT);
      } else {
        // m doubles as the level of the result. The value set here stands when the last node is of
        // another kind.
        set_result(m == LAST_GLUE_VALUE ? LOC_GLUE_ZERO : 0, m);
        const Pointer tail = mode_nest.current.list_tail;
        // Character nodes are ruled out before type() is asked, and a tail equal to the head means
        // an empty list.
        if (!is_char_node(tail) && current_mode() != 0 && tail != mode_nest.current.list_head) {
          if (m == LAST_PENALTY_VALUE && type(tail) == NODE_PENALTY) {
            scanning.scanned_value = penalty(tail);
          } else if (m == LAST_KERN_VALUE && type(tail) == NODE_KERN) {
            scanning.scanned_value = width(tail);
          } else if (m == LAST_GLUE_VALUE && type(tail) == NODE_GLUE) {
            scanning.scanned_value = glue_spec(tail);
            if (subtype(tail) == NODE_GLUE_MATH_UNITS) scanning.scanned_level = VALUE_MATH_GLUE;
          }
        }
        // An empty outer vertical list: what the page builder took from it last.
        if (current_mode() == MODE_VERTICAL && tail == mode_nest.current.list_head) {
          // POINTER_MAX in last_glue means there is none, and the zero glue set above stays.
          if (m == LAST_PENALTY_VALUE)
            scanning.scanned_value = page_builder.last_penalty;
          else if (m == LAST_KERN_VALUE)
            scanning.scanned_value = page_builder.last_kern;
          else if (page_builder.last_glue != POINTER_MAX)
            scanning.scanned_value = page_builder.last_glue;
        }
      }
      break;
    default:
      print_error_head(msg::YOU_CANT_USE);
      put_command_name(cmd, m);
      put_string(msg::AFTER_TEXT);
      put_escaped(prim::VALUEOF);
      set_help(help::YOU_CANT_USE);
      report_error();
      set_result(0, level != VALUE_TOKENS ? VALUE_DIMEN : VALUE_INT);
      break;
  }
  // Goes down one level at a time: glue becomes its width, and a dimension becomes an integer with
  // the same number. Math glue is reported as incompatible and then treated as glue. No reference
  // is held yet, so none is released.
  while (scanning.scanned_level > level) {
    if (scanning.scanned_level == VALUE_GLUE)
      scanning.scanned_value = width(scanning.scanned_value);
    else if (scanning.scanned_level == VALUE_MATH_GLUE)
      incompatible_units();
    --scanning.scanned_level;
  }
  if (negative) {
    if (scanning.scanned_level >= VALUE_GLUE) {
      // The spec may be shared with a register or parameter, so the three negated parts go into a
      // copy.
      const Pointer q = copy_glue_spec(scanning.scanned_value);
      set_width(q, negated(width(q)));
      set_stretch(q, negated(stretch(q)));
      set_shrink(q, negated(shrink(q)));
      scanning.scanned_value = q;
    } else {
      scanning.scanned_value = negated(scanning.scanned_value);
    }
  } else if (scanning.scanned_level >= VALUE_GLUE && scanning.scanned_level <= VALUE_MATH_GLUE) {
    // The unnegated spec is shared, so it gains a reference; either way the caller holds one of
    // its own.
    glue_spec_add_ref(scanning.scanned_value);
  }
}

Pointer read_rule_dimensions(bool vertical) {
  constexpr Fixed16 DEFAULT_RULE = 26214;  // 0.4pt
  const Pointer q = make_rule();
  if (vertical) {
    set_width(q, DEFAULT_RULE);
  } else {
    set_height(q, DEFAULT_RULE);
    set_depth(q, 0);
  }
  // The keywords may come in any order, and a repeated one replaces the earlier value. Dimensions
  // not given keep what was set above or by make_rule.
  for (;;) {
    if (match_keyword(msg::KW_WIDE)) {
      read_normal_dimension();
      set_width(q, scanning.scanned_value);
    } else if (match_keyword(msg::KW_HIGH)) {
      read_normal_dimension();
      set_height(q, scanning.scanned_value);
    } else if (match_keyword(msg::KW_DEEP)) {
      read_normal_dimension();
      set_depth(q, scanning.scanned_value);
    } else {
      return q;
    }
  }
}

void check_magnification() {
  const int32_t used = scanning.magnification_used;
  if (used > 0 && int_par(IPAR_MAGNIFICATION) != used) {
    print_error_head(msg::INCOMPATIBLE_MAG);
    put_integer(int_par(IPAR_MAGNIFICATION));
    put_string(msg::MAG_RETAINED);
    set_help(help::INCOMPATIBLE_MAG);
    report_int_error(used);
    // The first magnification used wins: with 1200 in use, a later 2000 is reported and set back
    // to 1200. The definition is global, so the end of a group does not bring the rejected value
    // back.
    define_word_global(EQ_INT_PARAMS + IPAR_MAGNIFICATION, used);
  }
  const int32_t mag = int_par(IPAR_MAGNIFICATION);
  if (mag <= 0 || mag > 32768) {
    print_error_head(msg::ILLEGAL_MAG);
    set_help(help::ILLEGAL_MAG);
    report_int_error(mag);
    define_word_global(EQ_INT_PARAMS + IPAR_MAGNIFICATION, 1000);
  }
  // Stored only after both tests, so the frozen value lies in 1..32768 and later calls compare
  // against it.
  scanning.magnification_used = int_par(IPAR_MAGNIFICATION);
}

}  // namespace zav
