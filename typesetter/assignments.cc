/*
 * Carries out assignments. perform_assignment gathers the prefixes into one number, lets a
 * parameter override the global bit, and dispatches on the current command to a helper or a short
 * case of its own. Scans overwrite the shared input state and usually leave their result in
 * scanning.scanned_value, so whatever is needed later is copied to a local first. Most results
 * reach the table of equivalents through define_as or word_define_as, which choose the scope from
 * the prefix number; page, mode and box fields are written directly. Finally a token held in
 * assignments.deferred_token goes back to the input.
 */
#include "typesetter/assignments.h"

#include "pathsearch/path_search.h"
#include "runtime/input_file.h"
#include "typesetter/equivalents.h"
#include "typesetter/errors.h"
#include "typesetter/expansion.h"
#include "typesetter/hyphenation.h"
#include "typesetter/font_metrics.h"
#include "typesetter/input_stack.h"
#include "typesetter/list_items.h"
#include "typesetter/main_control.h"
#include "typesetter/mode_nest.h"
#include "typesetter/name_table.h"
#include "typesetter/nodes.h"
#include "typesetter/page_builder.h"
#include "typesetter/print.h"
#include "typesetter/save_stack.h"
#include "typesetter/scanning.h"
#include "typesetter/strings/font_metrics.h"
#include "typesetter/strings/assignments.h"
#include "typesetter/strings/capacities.h"
#include "typesetter/strings/print.h"
#include "runtime/process_entry.h"
#include "typesetter/strings/keywords.h"
#include "typesetter/strings/font_definition.h"
#include "typesetter/strings/transcript.h"
#include "typesetter/token_display.h"
#include "typesetter/token_lists.h"
#include "typesetter/transcript.h"

namespace zav {

AssignmentsState assignments;

void init_assignments() { assignments = AssignmentsState{}; }

namespace {

InputStackState& in = input_stack;

// Defines locally, or globally when the global bit is among the prefixes.
void define_as(int a, int32_t p, int t, int32_t e) {
  // The global bit outweighs the long and outer bits together, so a plain comparison tests for it
  // whatever the lower bits are.
  if (a >= PREFIX_GLOBAL)
    define_global(p, t, e);
  else
    define(p, t, e);
}

// The same choice of scope for entries that hold a full word and no command code: integers,
// dimensions and delimiter codes. An entry must be written by the same one of the two functions
// each time.
void word_define_as(int a, int32_t p, int32_t w) {
  if (a >= PREFIX_GLOBAL)
    define_word_global(p, w);
  else
    define_word(p, w);
}

// A glue specification equal to the zero glue is replaced by the zero glue itself, which is
// shared; scanning.scanned_value is the result.
void trap_zero_glue() {
  const Pointer v = scanning.scanned_value;
  if (width(v) == 0 && stretch(v) == 0 && shrink(v) == 0) {
    // The zero glue gains its reference before v loses one. If v already is the zero glue, the
    // opposite order could bring its count to nothing in between and free the shared
    // specification.
    glue_spec_add_ref(LOC_GLUE_ZERO);
    glue_spec_release(v);
    scanning.scanned_value = LOC_GLUE_ZERO;
  }
}

// The current command's name in quotes, as the prefix errors show it.
void put_quoted_command() {
  put_char('`');
  put_command_name(in.token_command, in.token_modifier);
  put_char('\'');
}

// Token-list registers and parameters.
void assign_token_list(int a) {
  // Kept because the scans below overwrite token_entry; it is put back just before the list text
  // is read.
  const int32_t q = in.token_entry;
  int32_t p;
  if (in.token_command == CMD_TOKEN_REGISTER) {
    read_register_number();
    p = EQ_TOKEN_REGISTERS + scanning.scanned_value;
  } else {
    p = in.token_modifier;
  }
  skip_optional_equals();
  skip_blanks_and_no_ops();
  if (in.token_command != CMD_GROUP_OPEN) {
    // Another list's value is shared, not copied.
    if (in.token_command == CMD_TOKEN_REGISTER) {
      // A register on the right-hand side is rewritten as the parameter command for its entry, so
      // the single test below serves both forms. For register 5 the modifier becomes
      // EQ_TOKEN_REGISTERS + 5.
      read_register_number();
      in.token_command = CMD_TOKEN_PARAMETER;
      in.token_modifier = EQ_TOKEN_REGISTERS + scanning.scanned_value;
    }
    if (in.token_command == CMD_TOKEN_PARAMETER) {
      const Pointer list = entry_value(in.token_modifier);
      // An empty source has no list to share, so the target becomes undefined with a null value,
      // the same form that an empty braced text gets further down.
      if (entry_command(in.token_modifier) != CMD_MACRO || list == NULL_POINTER) {
        define_as(a, p, CMD_UNDEFINED, NULL_POINTER);
      } else {
        // Both entries now point at one list, which therefore needs a reference for the new owner.
        // Without it, releasing either entry could free the list under the other.
        token_list_add_ref(list);
        define_as(a, p, CMD_MACRO, list);
      }
      return;
    }
  }
  // The token that was examined goes back, because read_token_text reads the text from its opening
  // onward. Anything that is neither a brace nor a token list also takes this path.
  back_up_token();
  in.token_entry = q;
  // The call returns the last word of the list and leaves its head in list_being_built. The head
  // is a word of its own: the first token hangs from its link, so a null link means empty text.
  Pointer last = read_token_text(false, false);
  const Pointer head = token_lists.list_being_built;
  if (link(head) == NULL_POINTER) {
    define_as(a, p, CMD_UNDEFINED, NULL_POINTER);
    // With a null value stored in the entry, nothing owns the head word, so it is given back here.
    release_word(head);
    return;
  }
  // A text of tokens x y becomes { x y }: the closing brace is linked after the last token and the
  // opening one between the head and the first token. Empty text has returned already and gets no
  // braces.
  if (p == TOKS_OUTPUT_TEXT) {
    // The output routine's text is kept inside braces of its own.
    const Pointer close = alloc_word();
    set_link(last, close);
    set_info(close, TOKEN_GROUP_CLOSE_BRACE);
    set_link(close, NULL_POINTER);
    const Pointer open = alloc_word();
    set_info(open, TOKEN_GROUP_OPEN_BRACE);
    set_link(open, link(head));
    set_link(head, open);
    last = close;
  }
  define_as(a, p, CMD_MACRO, head);
}

void assign_paragraph_shape(int a) {
  skip_optional_equals();
  read_integer();
  // Copied before the loop, whose dimension scans overwrite scanned_value. A count of zero or less
  // leaves p null, which stores an empty shape.
  const int32_t n = scanning.scanned_value;
  Pointer p = NULL_POINTER;
  if (n > 0) {
    // 2n + 1 words, formed in 64 bits: a shape that cannot fit in memory stops the run before
    // anything is allocated.
    const int64_t words = 2 * static_cast<int64_t>(n) + 1;
    if (words > MAIN_MEMORY_CAPACITY) stop_capacity(msg::CAP_MAIN_MEMORY, MAIN_MEMORY_CAPACITY);
    p = alloc_node(static_cast<int32_t>(words));
    set_info(p, n);
    for (int32_t j = 1; j <= n; ++j) {
      read_normal_dimension();
      set_word_int(p + 2 * j - 1, scanning.scanned_value);
      read_normal_dimension();
      set_word_int(p + 2 * j, scanning.scanned_value);
    }
  }
  define_as(a, EQ_PARAGRAPH_SHAPE, CMD_SHAPE_VALUE, p);
}

void assign_code(int a) {
  // The modifier is the start of the code table. It selects the limit here and, with the character
  // code added, gives the entry to change, so it must be saved before the character is read.
  const int32_t base = in.token_modifier;
  int32_t limit;
  if (base == EQ_CATEGORY_CODES)
    limit = CAT_INVALID;
  else if (base == EQ_MATH_CODES)
    limit = 0x8000;
  else if (base == EQ_SPACE_FACTORS)
    limit = 0x7FFF;
  else if (base == EQ_DELIMITER_CODES)
    limit = 0xFFFFFF;
  else
    limit = 255;
  read_char_code();
  const int32_t p = base + scanning.scanned_value;
  skip_optional_equals();
  read_integer();
  int32_t v = scanning.scanned_value;
  // Both ends of the range are allowed, so 0x7FFF itself is a valid space factor code and 0x8000 a
  // valid math code. Delimiter codes may also be negative, which is why their message states just
  // an upper limit. A refused value is reported and 0 is stored in its place.
  if ((v < 0 && base != EQ_DELIMITER_CODES) || v > limit) {
    print_error_head(msg::INVALID_CODE);
    put_integer(v);
    put_string(base != EQ_DELIMITER_CODES ? msg::CODE_RANGE : msg::CODE_AT_MOST);
    put_integer(limit);
    set_help(help::INVALID_CODE);
    report_error();
    v = 0;
  }
  // Delimiter codes are stored as full words, while the other tables keep a command code beside
  // the value.
  if (base == EQ_DELIMITER_CODES)
    word_define_as(a, p, v);
  else
    define_as(a, p, CMD_PLAIN_VALUE, v);
}

void assign_alias(int a) {
  const int32_t mode = in.token_modifier;
  read_definable_name();
  const int32_t p = in.token_entry;
  if (mode == ALIAS_NOW) {
    // Skips blanks, then at most one equals sign and at most one blank after it. If two blank
    // tokens follow the equals sign, the second one becomes the new meaning of the name.
    do next_token(); while (in.token_command == CMD_BLANK);
    if (in.token_value == TOKEN_OTHER_BASE + '=') {
      next_token();
      if (in.token_command == CMD_BLANK) next_token();
    }
  } else {
    // Both tokens stay in the input; the name takes the second one's meaning.
    next_token();
    const int32_t first = in.token_value;
    next_token();
    const int cmd = in.token_command;
    const int32_t chr = in.token_modifier;
    const int32_t entry = in.token_entry;
    // The second token goes back first, so that the first one is in front of it again when the
    // input is read. The saved fields are then restored, since the code after the branch defines
    // the name from them.
    back_up_token();
    put_back_token(first);
    in.token_command = cmd;
    in.token_modifier = chr;
    in.token_entry = entry;
  }
  // A macro's token list is shared by both names, not copied, so the new name needs a reference of
  // its own.
  if (is_macro_command(in.token_command)) token_list_add_ref(in.token_modifier);
  define_as(a, p, in.token_command, in.token_modifier);
}

void assign_shorthand(int a) {
  // Saved before the name is read, since reading it replaces the current token and its modifier.
  const int n = in.token_modifier;
  read_definable_name();
  const int32_t p = in.token_entry;
  // Harmless while the value is read: the name cannot expand into its own definition.
  define_as(a, p, CMD_NO_OP, NO_OP_PRIMITIVE);
  skip_optional_equals();
  switch (n) {
    case CONST_CHAR:
      read_char_code();
      define_as(a, p, CMD_CHAR_CONSTANT, scanning.scanned_value);
      return;
    case CONST_MATH_CHAR:
      read_math_code();
      define_as(a, p, CMD_MATH_CHAR_CONSTANT, scanning.scanned_value);
      return;
    default:
      break;
  }
  // The remaining kinds name a register. Its number is resolved to an entry address now, so later
  // uses need no number: a name for count register 5 acts as the integer parameter at
  // EQ_COUNT_REGISTERS + 5, and arith_on_register takes that address straight from the modifier.
  read_register_number();
  const int32_t r = scanning.scanned_value;
  switch (n) {
    case CONST_COUNT:
      define_as(a, p, CMD_INTEGER_PARAMETER, EQ_COUNT_REGISTERS + r);
      break;
    case CONST_DIMEN:
      define_as(a, p, CMD_DIMENSION_PARAMETER, EQ_DIMEN_REGISTERS + r);
      break;
    case CONST_GLUE:
      define_as(a, p, CMD_GLUE_PARAMETER, EQ_GLUE_REGISTERS + r);
      break;
    case CONST_MATH_GLUE:
      define_as(a, p, CMD_MATH_GLUE_PARAMETER, EQ_MATH_GLUE_REGISTERS + r);
      break;
    default:
      define_as(a, p, CMD_TOKEN_PARAMETER, EQ_TOKEN_REGISTERS + r);
      break;
  }
}

void assign_read_line(int a) {
  read_integer();
  const int32_t n = scanning.scanned_value;
  // A missing keyword is reported, but the command goes on as if it had been there.
  if (!match_keyword(msg::KW_INTO)) {
    print_error_head(msg::MISSING_INTO);
    set_help(help::MISSING_INTO);
    report_error();
  }
  read_definable_name();
  const int32_t p = in.token_entry;
  // The stream reader leaves the finished token list in scanned_value. The name is then defined as
  // a plain macro, with neither the long nor the outer bit.
  read_stream_line_tokens(n, p);
  define_as(a, p, CMD_MACRO, scanning.scanned_value);
}

void assign_macro(int a) {
  const int mod = in.token_modifier;
  // The global form of the command supplies the bit itself. It is not added twice, and a negative
  // parameter value suppresses it, in keeping with what perform_assignment has already done to an
  // explicit prefix.
  if ((mod & MACRO_DEF_GLOBAL) && a < PREFIX_GLOBAL && int_par(IPAR_ALL_DEFS_GLOBAL) >= 0) a += PREFIX_GLOBAL;
  const int kind = a % 4;  // the long and outer bits
  read_definable_name();
  const int32_t p = in.token_entry;
  read_token_text(true, (mod & MACRO_DEF_EXPAND) != 0);
  // The four macro commands follow one another from CMD_MACRO, so the two bits select one by
  // addition: a macro with both prefixes gets CMD_MACRO + 3.
  define_as(a, p, CMD_MACRO + kind, token_lists.list_being_built);
}

// The font-definition command: the identifier selects the empty font until the metric file
// is loaded (or a loaded font of the same name, area and size is reused). A name or area
// longer than 255 bytes cannot be written into the page file's font definition: it is refused.
void assign_load_font(int a) {
  read_definable_name();
  const int32_t u = in.token_entry;
  const StrNumber t = font_identifier_text(u);
  define_as(a, u, CMD_SELECT_FONT, EMPTY_FONT);
  skip_optional_equals();
  read_file_name();
  const StrNumber name = token_lists.scanned_base;
  const StrNumber area = token_lists.scanned_area;
  in.context_name = u;
  // One number carries both ways of giving a size: a positive value is an absolute size and a
  // negative one a scale factor. A scale of 1200 is passed on as -1200.
  int32_t size = SIZE_DESIGN;
  if (match_keyword(msg::KW_SIZE)) {
    read_normal_dimension();
    size = scanning.scanned_value;
    // The size must be above zero and below 2048 units. A bad size is replaced by 10 units,
    // whereas a bad scale below falls back to the design size.
    if (size <= 0 || size >= 2048 * FIXED_ONE) {
      print_error_head(msg::IMPROPER_FONT_SIZE);
      put_fixed(size);
      put_string(msg::KW_PT);
      set_help(help::IMPROPER_FONT_SIZE);
      report_error();
      size = 10 * FIXED_ONE;
    }
  } else if (match_keyword(msg::KW_SCALE)) {
    read_integer();
    size = -scanning.scanned_value;
    if (scanning.scanned_value <= 0 || scanning.scanned_value > 32768) {
      print_error_head(msg::ILLEGAL_FONT_SCALE);
      set_help(help::ILLEGAL_FONT_SCALE);
      report_int_error(scanning.scanned_value);
      size = SIZE_DESIGN;
    }
  }
  // Stays the empty font if the name is refused, so the definition made at the start is left as it
  // is.
  int f = EMPTY_FONT;
  if (string_length(name) > 255 || string_length(area) > 255) {
    print_error_head(msg::FONT_NAME_TOO_LONG);
    set_help(help::FONT_NAME_TOO_LONG);
    report_error();
  } else {
    f = find_or_load_font(u, name, area, size);
  }
  // The empty font keeps its own identifier.
  if (f != EMPTY_FONT) {
    // The value is replaced inside the entry that define_as made above. Its command and its scope,
    // local or global, therefore stay as they were set then.
    set_entry_value(u, f);
    name_font_identifier(f, u, t);
  }
}

void set_interaction(int mode) {
  // The pending line must end while the old output target is still in force, before the new mode
  // redirects printing.
  end_line();
  interaction_mode = mode;
  printer.output_target = mode == INTERACT_BATCH ? OUT_NONE : OUT_TERMINAL;
  // The two base targets leave out the transcript. Adding 2 turns either one into its counterpart
  // that also writes there.
  if (transcript.transcript_open) printer.output_target += 2;
}

}  // namespace

void read_definable_name() {
  for (;;) {
    do next_token(); while (in.token_value == TOKEN_BLANK);
    if (in.token_entry != 0 && in.token_entry <= FROZEN_PROTECTION) return;
    print_error_head(msg::MISSING_CONTROL_SEQUENCE);
    set_help(help::MISSING_CONTROL_SEQUENCE);
    if (in.token_entry == 0) back_up_token();
    in.token_value = CS_TOKEN_OFFSET + FROZEN_PROTECTION;
    insert_error();
  }
}

void arith_on_register(int a) {
  // The command decides the syntax. A register command already names its target's kind, while the
  // arithmetic commands must first read a target, which may be a register or a parameter.
  const int q = in.token_command;
  int p;       // the register kind, REGISTER_...
  int32_t l;   // its entry
  if (q != CMD_REGISTER_ACCESS) {
    next_expanded_token();
    if (in.token_command >= CMD_INTEGER_PARAMETER && in.token_command <= CMD_MATH_GLUE_PARAMETER) {
      l = in.token_modifier;
      // This works because the four parameter commands are numbered in the same order as the
      // register kinds: the dimension command minus the integer one gives REGISTER_DIMEN.
      p = in.token_command - CMD_INTEGER_PARAMETER;
    } else if (in.token_command == CMD_REGISTER_ACCESS) {
      p = in.token_modifier;
      read_register_number();
      l = p == REGISTER_INT     ? EQ_COUNT_REGISTERS
          : p == REGISTER_DIMEN ? EQ_DIMEN_REGISTERS
          : p == REGISTER_GLUE  ? EQ_GLUE_REGISTERS
                                : EQ_MATH_GLUE_REGISTERS;
      l += scanning.scanned_value;
    } else {
      print_error_head(msg::CANT_USE);
      put_command_name(in.token_command, in.token_modifier);
      put_string(msg::CANT_USE_AFTER);
      put_command_name(q, 0);
      set_help(help::CANT_USE_AFTER);
      report_error();
      return;
    }
  } else {
    p = in.token_modifier;
    read_register_number();
    l = p == REGISTER_INT     ? EQ_COUNT_REGISTERS
        : p == REGISTER_DIMEN ? EQ_DIMEN_REGISTERS
        : p == REGISTER_GLUE  ? EQ_GLUE_REGISTERS
                              : EQ_MATH_GLUE_REGISTERS;
    l += scanning.scanned_value;
  }
  // Plain assignment takes an optional equals sign and the arithmetic commands an optional
  // keyword. Its absence is no error, so the result is ignored.
  if (q == CMD_REGISTER_ACCESS)
    skip_optional_equals();
  else
    match_keyword(msg::KW_WITH);
  // The sums below raise this flag but do not lower it, so it is cleared once here and tested once
  // at the end, covering all three parts of a glue together.
  arithmetic.overflow = false;
  int32_t v;
  // Relies on the command numbering: plain assignment and addition come before multiplication and
  // read an operand of the register's own kind. Multiplication and division read an integer
  // instead.
  if (q < CMD_ARITH_MULTIPLY) {
    if (p < REGISTER_GLUE) {
      if (p == REGISTER_INT)
        read_integer();
      else
        read_normal_dimension();
      v = scanning.scanned_value;
      if (q == CMD_ARITH_ADD) {
        // The sum is formed in 64 bits; outside the register's range it is an overflow.
        const int64_t sum = static_cast<int64_t>(v) + entry_word(l);
        const int64_t limit = p == REGISTER_INT ? INT_LIMIT : DIMEN_LIMIT;
        if (sum > limit || sum < -limit)
          arithmetic.overflow = true;
        else
          v = static_cast<int32_t>(sum);
      }
    } else {
      read_glue(p == REGISTER_GLUE ? VALUE_GLUE : VALUE_MATH_GLUE);
      v = scanning.scanned_value;
      if (q == CMD_ARITH_ADD) {
        // The scanned specification may be shared, so the sum is built in a private copy and the
        // scanned reference is given up. From here this function owns g, until it is stored or
        // released after an overflow.
        const Pointer g = copy_glue_spec(v);
        const Pointer r = entry_value(l);
        glue_spec_release(v);
        auto add = [](Fixed16 x, Fixed16 y) -> Fixed16 {
          const int64_t s = static_cast<int64_t>(x) + y;
          if (s > DIMEN_LIMIT || s < -DIMEN_LIMIT) {
            arithmetic.overflow = true;
            // The zero does not reach the register, because the raised flag makes the whole result
            // be dropped below.
            return 0;
          }
          return static_cast<Fixed16>(s);
        };
        set_width(g, add(width(g), width(r)));
        // A zero stretch is reduced to order 0 first, so that it cannot outrank a real stretch of
        // the register. Then equal orders add and otherwise the higher order wins: 3 of order 0
        // plus 1 of order 1 gives 1 of order 1. Shrink follows the same rules.
        if (stretch(g) == 0) set_stretch_order(g, 0);
        if (stretch_order(g) == stretch_order(r)) {
          set_stretch(g, add(stretch(g), stretch(r)));
        } else if (stretch_order(g) < stretch_order(r) && stretch(r) != 0) {
          set_stretch(g, stretch(r));
          set_stretch_order(g, stretch_order(r));
        }
        if (shrink(g) == 0) set_shrink_order(g, 0);
        if (shrink_order(g) == shrink_order(r)) {
          set_shrink(g, add(shrink(g), shrink(r)));
        } else if (shrink_order(g) < shrink_order(r) && shrink(r) != 0) {
          set_shrink(g, shrink(r));
          set_shrink_order(g, shrink_order(r));
        }
        v = g;
      }
    }
  } else {
    read_integer();
    const int32_t n = scanning.scanned_value;
    if (p < REGISTER_GLUE) {
      const int32_t old = entry_word(l);
      if (q == CMD_ARITH_MULTIPLY)
        v = p == REGISTER_INT ? multiply_integers(old, n) : add_scaled_product(old, n, 0);
      else
        v = divide_scaled(old, n);
    } else {
      const Pointer s = entry_value(l);
      // The copy keeps the stretch and shrink orders, as scaling changes just the three sizes, and
      // leaves the old specification intact for its other users.
      const Pointer r = copy_glue_spec(s);
      if (q == CMD_ARITH_MULTIPLY) {
        set_width(r, add_scaled_product(width(s), n, 0));
        set_stretch(r, add_scaled_product(stretch(s), n, 0));
        set_shrink(r, add_scaled_product(shrink(s), n, 0));
      } else {
        set_width(r, divide_scaled(width(s), n));
        set_stretch(r, divide_scaled(stretch(s), n));
        set_shrink(r, divide_scaled(shrink(s), n));
      }
      v = r;
    }
  }
  // After an overflow the register keeps its old value. A glue result is still owned here and has
  // to be released; a number needs no such care.
  if (arithmetic.overflow) {
    print_error_head(msg::ARITHMETIC_OVERFLOW);
    set_help(help::ARITHMETIC_OVERFLOW);
    report_error();
    if (p >= REGISTER_GLUE) glue_spec_release(v);
    return;
  }
  if (p < REGISTER_GLUE) {
    word_define_as(a, l, v);
  } else {
    // trap_zero_glue works on scanned_value, so the result passes through it on its way to the
    // register.
    scanning.scanned_value = v;
    trap_zero_glue();
    define_as(a, l, CMD_GLUE_VALUE, scanning.scanned_value);
  }
}

void perform_assignment() {
  int a = 0;
  while (in.token_command == CMD_DEFINITION_PREFIX) {
    // Prefix values are single bits, and dividing by one brings that bit to the lowest place. With
    // a = 3, a repeated prefix of value 2 gives 3 / 2 = 1, which is odd, so it is not added again.
    if (!((a / in.token_modifier) & 1)) a += in.token_modifier;
    skip_blanks_and_no_ops();
    // Commands up to this code are not assignments. The collected prefixes are dropped and the
    // command is put back, to be carried out by itself.
    if (in.token_command <= CMD_READ_ONLY_VALUE) {
      print_error_head(msg::PREFIX_MISUSE);
      put_quoted_command();
      set_help(help::PREFIX_MISUSE);
      back_up_error();
      return;
    }
  }
  // The long and outer bits have a meaning for macro definitions alone. Elsewhere they are
  // reported, yet the assignment still takes place and a global prefix still counts.
  if (in.token_command != CMD_MACRO_DEF && a % 4 != 0) {
    print_error_head(msg::LONG_OUTER_MISUSE);
    put_quoted_command();
    set_help(help::LONG_OUTER_MISUSE);
    report_error();
  }
  // A negative value strips the global bit, a positive one forces it, and zero leaves the prefixes
  // to decide. This has to come after all prefixes are collected and before any helper sees the
  // number.
  if (int_par(IPAR_ALL_DEFS_GLOBAL) != 0) {
    if (int_par(IPAR_ALL_DEFS_GLOBAL) < 0) {
      if (a >= PREFIX_GLOBAL) a -= PREFIX_GLOBAL;
    } else if (a < PREFIX_GLOBAL) {
      a += PREFIX_GLOBAL;
    }
  }
  // Copied because the scans in the cases below overwrite the current token.
  const int cmd = in.token_command;
  const int32_t chr = in.token_modifier;
  switch (cmd) {
    case CMD_SELECT_FONT:
      define_as(a, EQ_CURRENT_FONT, CMD_PLAIN_VALUE, chr);
      break;
    case CMD_MACRO_DEF:
      assign_macro(a);
      break;
    case CMD_ALIAS:
      assign_alias(a);
      break;
    case CMD_NAMED_CONSTANT_DEF:
      assign_shorthand(a);
      break;
    case CMD_READ_LINE_INTO:
      assign_read_line(a);
      break;
    case CMD_TOKEN_REGISTER:
    case CMD_TOKEN_PARAMETER:
      assign_token_list(a);
      break;
    case CMD_INTEGER_PARAMETER:
      skip_optional_equals();
      read_integer();
      word_define_as(a, chr, scanning.scanned_value);
      break;
    case CMD_DIMENSION_PARAMETER:
      skip_optional_equals();
      read_normal_dimension();
      word_define_as(a, chr, scanning.scanned_value);
      break;
    case CMD_GLUE_PARAMETER:
    case CMD_MATH_GLUE_PARAMETER:
      skip_optional_equals();
      read_glue(cmd == CMD_MATH_GLUE_PARAMETER ? VALUE_MATH_GLUE : VALUE_GLUE);
      trap_zero_glue();
      define_as(a, chr, CMD_GLUE_VALUE, scanning.scanned_value);
      break;
    case CMD_CODE_TABLE:
      assign_code(a);
      break;
    case CMD_FAMILY_FONT: {
      read_small_number();
      // The modifier is the start of a table indexed by family number. The entry must be worked
      // out before the font is read, since that replaces scanned_value.
      const int32_t p = chr + scanning.scanned_value;
      skip_optional_equals();
      read_font_ident();
      define_as(a, p, CMD_PLAIN_VALUE, scanning.scanned_value);
      break;
    }
    case CMD_REGISTER_ACCESS:
    case CMD_ARITH_ADD:
    case CMD_ARITH_MULTIPLY:
    case CMD_ARITH_DIVIDE:
      arith_on_register(a);
      break;
    case CMD_PARAGRAPH_SHAPE:
      assign_paragraph_shape(a);
      break;
    case CMD_HYPHENATION_DATA:
      if (chr == HYPH_PATTERNS && !runtime::is_initializing) {
        print_error_head(msg::PATTERNS_ONLY_INITIALIZING);
        set_help({});
        report_error();
        // Skips the refused patterns up to the first closing brace, so that they are not taken as
        // text. The return also passes by the code that puts back the deferred token.
        do next_token(); while (in.token_command != CMD_GROUP_CLOSE);
        return;
      }
      if (chr == HYPH_PATTERNS) {
        enter_patterns();
      } else {
        enter_exceptions();
      }
      break;
    case CMD_LIST_AUXILIARY: {
      // The inner form of a mode is the negative of its number, so the comparison uses the
      // absolute value and accepts both forms.
      const int m = current_mode() < 0 ? -current_mode() : current_mode();
      if (chr != m) {
        reject_in_mode();
        break;
      }
      skip_optional_equals();
      if (chr == MODE_VERTICAL) {
        read_normal_dimension();
        set_previous_depth(scanning.scanned_value);
      } else {
        read_integer();
        if (scanning.scanned_value <= 0 || scanning.scanned_value > 32767) {
          print_error_head(msg::BAD_SPACE_FACTOR);
          set_help(help::BAD_SPACE_FACTOR);
          report_int_error(scanning.scanned_value);
        } else {
          set_space_factor(scanning.scanned_value);
        }
      }
      break;
    }
    case CMD_PARAGRAPH_LINES: {
      skip_optional_equals();
      read_integer();
      const int32_t v = scanning.scanned_value;
      if (v < 0 || v > PARAGRAPH_LINES_LIMIT) {
        print_error_head(msg::BAD_PARAGRAPH_LINES);
        set_help(help::BAD_PARAGRAPH_LINES);
        report_int_error(v);
        break;
      }
      // The innermost vertical level keeps the count.
      if (current_mode() == MODE_VERTICAL || current_mode() == -MODE_VERTICAL) {
        mode_nest.current.paragraph_lines = v;
      } else {
        int k = mode_nest.depth;
        while (k > 0 && mode_nest.levels[k].mode != MODE_VERTICAL && mode_nest.levels[k].mode != -MODE_VERTICAL) --k;
        mode_nest.levels[k].paragraph_lines = v;
      }
      break;
    }
    case CMD_BOX_DIMENSION: {
      read_register_number();
      const int32_t b = box_register(scanning.scanned_value);
      skip_optional_equals();
      read_normal_dimension();
      // The modifier is the offset of the dimension within the box node. For an empty register the
      // dimension is still read, so that the input stays in step, and is then dropped.
      if (b != NULL_POINTER) set_word_int(b + chr, scanning.scanned_value);
      break;
    }
    case CMD_FONT_DIMENSION:
      read_integer();
      read_font_ident();
      skip_optional_equals();
      read_normal_dimension();
      // The operands are read in full before the report, so they do not spill into the following
      // text; nothing is stored.
      report_not_available(cmd, chr);
      break;
    case CMD_FONT_INTEGER:
      read_font_ident();
      skip_optional_equals();
      read_integer();
      report_not_available(cmd, chr);
      break;
    case CMD_PAGE_DIMENSION:
      skip_optional_equals();
      read_normal_dimension();
      // Written straight to the page builder, so prefixes have no effect here and no old value is
      // saved.
      page_builder.page_so_far[chr] = scanning.scanned_value;
      break;
    case CMD_PAGE_INTEGER:
      skip_optional_equals();
      read_integer();
      if (chr == PAGE_EMPTY_OUTPUTS)
        page_builder.dead_cycles = scanning.scanned_value;
      else
        page_builder.insert_penalties = scanning.scanned_value;
      break;
    case CMD_BOX_ASSIGN: {
      read_register_number();
      // The box goes to the register when it is complete (list_items.cc).
      const int32_t context = (a >= PREFIX_GLOBAL ? BOX_CONTEXT_GLOBAL : BOX_CONTEXT_REGISTER) + scanning.scanned_value;
      skip_optional_equals();
      if (errors.box_assign_ok) {
        read_box_operand(context);
      } else {
        print_error_head(msg::IMPROPER_BOX_ASSIGN);
        set_help(help::IMPROPER_BOX_ASSIGN);
        report_error();
      }
      break;
    }
    case CMD_LOAD_FONT:
      assign_load_font(a);
      break;
    case CMD_INTERACTION_MODE:
      set_interaction(chr);
      break;
    default:
      stop_internal(msg::WHERE_ASSIGNING);
  }
  // Reached by the cases that break out of the switch. The field is cleared so that the token is
  // put back just once.
  if (assignments.deferred_token != 0) {
    put_back_token(assignments.deferred_token);
    assignments.deferred_token = 0;
  }
}

void run_assignments() {
  for (;;) {
    skip_blanks_and_no_ops();
    if (in.token_command <= CMD_READ_ONLY_VALUE) return;
    // Set around each single assignment, so that the flag is true again when the loop returns.
    // perform_assignment tests it before it reads a box.
    errors.box_assign_ok = false;
    perform_assignment();
    errors.box_assign_ok = true;
  }
}

}  // namespace zav
