/*
 * Turns token lists and command codes into text for whatever output target the printer currently
 * has. A list is walked cell by cell and each token is shown by its kind; a command is named by a
 * fixed phrase or by looking up its primitive. The meaning and tracing displays take the current
 * token from input_stack and combine its command name with the token list or the mode that goes
 * with it.
 */
#include "typesetter/token_display.h"

#include "typesetter/display.h"
#include "typesetter/equivalents.h"
#include "typesetter/expansion.h"
#include "typesetter/font_metrics.h"
#include "typesetter/input_stack.h"
#include "typesetter/mode_nest.h"
#include "typesetter/name_table.h"
#include "typesetter/nodes.h"
#include "typesetter/print.h"
#include "typesetter/strings/display.h"
#include "typesetter/strings/prim.h"
#include "typesetter/strings/token_display.h"

namespace zav {

void put_font_name(int f) {
  const FontRecord& r = font_store.fonts[f];
  put_string_printable(r.file_name);
  if (r.size != r.design_size) {
    put_string(msg::SELECT_FONT_SIZE);
    put_fixed(r.size);
    put_string(msg::SELECT_FONT_PT);
  }
}

// The limit is tested before each token, not inside one, so a long control sequence may run past
// it. Setting chars_printed to zero discards the count a caller had.
void display_tokens(Pointer p, Pointer mark, int32_t limit) {
  int32_t match_char = '#';
  int counter = '0';
  printer.chars_printed = 0;
  while (p != NULL_POINTER && printer.chars_printed < limit) {
    if (p == mark) set_context_mark();
    // The range check comes before the cell is read, so a damaged link ends the display with a
    // message.
    if (p < memory.allocator.high_bottom || p > memory.allocator.high_top) {
      put_escaped(msg::TOKENS_CLOBBERED);
      return;
    }
    const int32_t t = info(p);
    if (t >= CS_TOKEN_OFFSET) {
      put_control_sequence(t - CS_TOKEN_OFFSET);
    } else if (t < 0) {
      put_escaped(msg::TOKEN_BAD);
    } else {
      // A character token is 256 times its command code plus the character: 3363 splits into 13
      // and 35, a match token for '#'.
      const int m = t / 256;
      const int c = t % 256;
      switch (m) {
        case CMD_GROUP_OPEN:
        case CMD_GROUP_CLOSE:
        case CMD_MATH_TOGGLE:
        case CMD_ALIGN_TAB:
        case CMD_SUPERSCRIPT:
        case CMD_SUBSCRIPT:
        case CMD_BLANK:
        case CMD_LETTER:
        case CMD_OTHER_SYMBOL:
          put_string(c);
          break;
        case CMD_PARAM_MARK:
          put_string(c);
          put_string(c);
          break;
        case CMD_CELL_END:  // an argument reference
          put_string(match_char);
          if (c > 9) {
            put_char('!');
            return;
          }
          put_char('0' + c);
          break;
        case 13:  // a match token
          // Later argument references are shown with the character of the latest match token
          // instead of the initial '#'. The first match token shows 1; a tenth moves the counter
          // past '9' and ends the display.
          match_char = c;
          put_string(c);
          ++counter;
          put_char(counter);
          if (counter > '9') return;
          break;
        case 14:  // the end of the parameter text
          put_string(msg::ARROW);
          break;
        default:
          put_escaped(msg::TOKEN_BAD);
          break;
      }
    }
    p = link(p);
  }
  // Cells are left over here only when the limit stopped the loop; the early returns above skip
  // this.
  if (p != NULL_POINTER) put_escaped(msg::TOKENS_ETC);
}

void show_tokens(Pointer p) {
  if (p != NULL_POINTER) display_tokens(link(p), NULL_POINTER, 10000000);
}

namespace {

// Names of registers reached through a parameter command (the named-constant definitions).
bool put_register_name(int cmd, int32_t modifier) {
  struct Range {
    int cmd;
    int32_t base;
    StrNumber name;
  };
  const Range ranges[] = {
      {CMD_INTEGER_PARAMETER, EQ_COUNT_REGISTERS, prim::COUNTREGISTER},
      {CMD_DIMENSION_PARAMETER, EQ_DIMEN_REGISTERS, prim::LENGTHREGISTER},
      {CMD_GLUE_PARAMETER, EQ_GLUE_REGISTERS, prim::GLUEREGISTER},
      {CMD_MATH_GLUE_PARAMETER, EQ_MATH_GLUE_REGISTERS, prim::MATHGLUEREGISTER},
      {CMD_TOKEN_PARAMETER, EQ_TOKEN_REGISTERS, prim::TOKENREGISTER},
  };
  // A register class covers REGISTER_COUNT consecutive entries from its base, so a modifier of
  // base + 12 prints the register name followed by 12.
  for (const Range& r : ranges) {
    if (r.cmd != cmd || modifier < r.base || modifier >= r.base + REGISTER_COUNT) continue;
    put_escaped(r.name);
    put_integer(modifier - r.base);
    return true;
  }
  return false;
}

// Codes 0..255 double as the numbers of their printable strings, so c goes to put_string directly.
void put_character_command(StrNumber phrase, int32_t c) {
  put_string(phrase);
  put_string(c);
}

}  // namespace

void put_command_name(int cmd, int32_t modifier) {
  switch (cmd) {
    case CMD_GROUP_OPEN: return put_character_command(msg::CHR_GROUP_OPEN, modifier);
    case CMD_GROUP_CLOSE: return put_character_command(msg::CHR_GROUP_CLOSE, modifier);
    case CMD_MATH_TOGGLE: return put_character_command(msg::CHR_MATH, modifier);
    case CMD_ALIGN_TAB:
      // The span marker shares its command with the alignment character but has a primitive's
      // name, so it leaves the switch for the lookup below.
      if (modifier == ALIGN_SPAN) break;
      return put_character_command(msg::CHR_ALIGN_TAB, modifier);
    case CMD_PARAM_MARK: return put_character_command(msg::CHR_PARAM, modifier);
    case CMD_SUPERSCRIPT: return put_character_command(msg::CHR_SUPERSCRIPT, modifier);
    case CMD_SUBSCRIPT: return put_character_command(msg::CHR_SUBSCRIPT, modifier);
    case CMD_SKIPPED_CHAR: return put_string(msg::END_OF_TEMPLATE);
    case CMD_BLANK: return put_character_command(msg::CHR_BLANK, modifier);
    case CMD_LETTER: return put_character_command(msg::CHR_LETTER, modifier);
    case CMD_OTHER_SYMBOL: return put_character_command(msg::CHR_OTHER, modifier);
    case CMD_NO_OP:
      put_escaped(prim::DONOTHING);
      return;
    case CMD_CHAR_CONSTANT:
      put_escaped(prim::CHARACTER);
      put_hex(modifier);
      return;
    case CMD_MATH_CHAR_CONSTANT:
      put_escaped(prim::MATHCHARACTER);
      put_hex(modifier);
      return;
    case CMD_SELECT_FONT:
      put_string(msg::SELECT_FONT);
      if (modifier >= 0 && modifier < FONT_NAME_ENTRIES) put_font_name(modifier);
      return;
    case CMD_UNDEFINED: return put_string(msg::UNDEFINED_WORD);
    case CMD_MACRO: return put_string(msg::MACRO_WORD);
    case CMD_LONG_MACRO: return put_escaped(msg::LONG_MACRO);
    case CMD_OUTER_MACRO: return put_escaped(msg::OUTER_MACRO);
    case CMD_LONG_OUTER_MACRO:
      put_escaped(prim::ALLOWPAR);
      put_escaped(msg::OUTER_MACRO);
      return;
    case CMD_TEMPLATE_END: return put_escaped(msg::OUTER_END_TEMPLATE);
    default:
      break;
  }
  if (cmd >= CMD_PARAGRAPH_END && cmd < CMD_NOT_EXPANDED) {
    // Registers are tried first; a modifier outside their blocks goes to the primitive table,
    // where a negative result means no name.
    if (put_register_name(cmd, modifier)) return;
    const StrNumber name = primitive_name(cmd, modifier);
    if (name >= 0) {
      put_escaped(name);
      return;
    }
  } else if (cmd == CMD_ALIGN_TAB || cmd == CMD_CELL_END) {
    const StrNumber name = primitive_name(cmd, modifier);
    if (name >= 0) {
      put_escaped(name);
      return;
    }
  }
  put_string(msg::UNEXPECTED_COMMAND);
}

void show_meaning() {
  const int cmd = input_stack.token_command;
  const int32_t modifier = input_stack.token_modifier;
  put_command_name(cmd, modifier);
  // For macros the modifier is the reference cell of the token list, so it can go to show_tokens
  // unchanged.
  if (cmd >= CMD_MACRO) {
    put_char(':');
    end_line();
    show_tokens(modifier);
  } else if (cmd == CMD_MARK_QUERY && modifier >= MARK_TOP && modifier <= MARK_SPLIT_BOTTOM) {
    // The modifier doubles as the index into current_marks, which is why its range is tested
    // first. A null mark prints nothing after the colon.
    put_char(':');
    end_line();
    show_tokens(expansion.current_marks[modifier]);
  }
}

void show_current_command() {
  begin_diagnostic();
  put_string_fresh('{');
  // Remembering the mode shown last keeps a run of commands in one mode from repeating it.
  if (current_mode() != mode_nest.shown_mode) {
    put_mode(current_mode());
    put_string(msg::COLON_BLANK);
    mode_nest.shown_mode = current_mode();
  }
  put_command_name(input_stack.token_command, input_stack.token_modifier);
  put_char('}');
  end_diagnostic(false);
}

}  // namespace zav
