// Stands in for the diagnostic display until the box and list displays exist.
#include "typesetter/display.h"

#include "typesetter/equivalents.h"
#include "typesetter/name_table.h"
#include "typesetter/nodes.h"
#include "typesetter/print.h"
#include "typesetter/strings/display.h"

namespace zav {

void begin_diagnostic() {}

void end_diagnostic(bool) {}

void show_entry(int32_t p) {
  if (p < EQ_GLUE_PARAMS) {
    put_control_sequence_plain(p);
  } else {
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
