#include "typesetter/display.h"

#include "typesetter/commands.h"
#include "typesetter/equivalents.h"
#include "typesetter/errors.h"
#include "typesetter/name_table.h"
#include "typesetter/nodes.h"
#include "typesetter/print.h"
#include "typesetter/strings/display.h"

#include "typesetter/strings/print.h"
#include "typesetter/token_display.h"

namespace zav {

DisplayState display;

void init_display() { display = DisplayState{}; }

void begin_diagnostic() {
  display.saved_target = printer.output_target;
  if (int_par(IPAR_TRACE_TO_TERMINAL) <= 0 && printer.output_target == OUT_BOTH) {
    printer.output_target = OUT_LOG;
    if (run_history == HISTORY_CLEAN) run_history = HISTORY_WARNING;
  }
}

void end_diagnostic(bool blank_line) {
  put_string_fresh(msg::EMPTY_STRING);
  if (blank_line) end_line();
  printer.output_target = display.saved_target;
}

void put_mode(int m) {
  if (m > 0) {
    const int k = m / (MODE_HORIZONTAL - MODE_VERTICAL);
    put_string(k == 0 ? msg::MODE_VERTICAL_NAME : k == 1 ? msg::MODE_HORIZONTAL_NAME : msg::MODE_DISPLAY_NAME);
  } else if (m == 0) {
    put_string(msg::MODE_NONE_NAME);
  } else {
    const int k = -m / (MODE_HORIZONTAL - MODE_VERTICAL);
    put_string(k == 0 ? msg::MODE_INNER_VERTICAL_NAME : k == 1 ? msg::MODE_RESTRICTED_NAME : msg::MODE_MATH_NAME);
  }
  put_string(msg::MODE_WORD);
}

void show_entry(int32_t p) {
  if (p >= EQ_ACTIVE_CHARS && p <= EQ_UNDEFINED_NAME) {
    put_control_sequence_plain(p);
    put_char('=');
    put_command_name(entry_command(p), entry_value(p));
    if (entry_command(p) >= CMD_MACRO) {
      put_char(':');
      if (entry_value(p) != 0) display_tokens(link(entry_value(p)), NULL_POINTER, 32);
    }
  } else if (p >= EQ_INT_PARAMS && p < EQ_COUNT_REGISTERS) {
    put_command_name(CMD_INTEGER_PARAMETER, p);
    put_char('=');
    put_integer(entry_word(p));
  } else if (p >= EQ_COUNT_REGISTERS && p < EQ_DELIMITER_CODES) {
    put_command_name(CMD_INTEGER_PARAMETER, p);
    put_char('=');
    put_integer(entry_word(p));
  } else {
    // The other regions are shown by number until the box and list displays exist.
    put_char('#');
    put_integer(p);
  }
}

void display_list_briefly(int32_t p) {
  for (; p != NULL_POINTER; p = link(p)) {
    if (is_char_node(p)) {
      put_string(char_code(p));
      continue;
    }
    const int k = type(p);
    if (k == NODE_HBOX || k == NODE_VBOX || k == NODE_INSERT || k == NODE_UNSET) {
      put_char('[');
      put_char(']');
    } else if (k == NODE_RULE) {
      put_char('|');
    } else if (k == NODE_GLUE) {
      if (glue_spec(p) != LOC_GLUE_ZERO) put_char(' ');
    } else if (k == NODE_MATH_SHIFT) {
      put_char('$');
    } else if (k == NODE_LIGATURE) {
      display_list_briefly(lig_list(p));
    } else if (k == NODE_DISCRETIONARY) {
      display_list_briefly(before_break(p));
      display_list_briefly(after_break(p));
    }
  }
}

void display_box(int32_t p) {
  put_escaped(type(p) == NODE_VBOX ? 'v' : 'h');
  put_string(msg::BOX_OPEN);
  put_fixed(height(p));
  put_char('+');
  put_fixed(depth(p));
  put_string(msg::BOX_TIMES);
  put_fixed(width(p));
  const GlueRatio r = glue_ratio(p);
  if (glue_sign(p) != SET_SIGN_NONE && r.numerator() != 0) {
    put_string(msg::GLUE_SET);
    if (glue_sign(p) == SET_SIGN_SHRINKING) put_string(msg::GLUE_SET_MINUS);
    put_fixed(glue_ratio_times(FIXED_ONE, r));
    if (glue_order(p) != ORDER_NORMAL) put_string(msg::ORDER_FIL);
    for (int k = 1; k < glue_order(p); ++k) put_char('l');
  }
  end_line();
}

void display_tokens(int32_t p, int32_t limit) {
  int32_t shown = 0;
  for (; p != NULL_POINTER && shown < limit; p = link(p), ++shown) {
    const int32_t t = info(p);
    if (t > CS_TOKEN_OFFSET)
      show_entry(t - CS_TOKEN_OFFSET);
    else
      put_string(t % 256);
  }
}

}  // namespace zav
