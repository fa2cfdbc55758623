/*
 * Builds the math lists of formulas from tokens and turns finished lists into inline material or a
 * centred display line. start_math opens a list level with its own group, perform_math_command
 * appends atoms to the current level, and end_math lays out the finished list. An operand in
 * braces is read across calls: scan_field saves the address of the field and returns, and
 * close_math_group fills the field when the group ends. The save stack therefore has to be pushed
 * and popped in exactly mirrored order, and a level's list must be taken before the level is
 * popped. A display also breaks the paragraph before it and reopens the paragraph afterwards.
 */
#include "typesetter/math_mode.h"

#include "runtime/error_routine.h"
#include "runtime/mtr_format.h"
#include "typesetter/alignment.h"
#include "typesetter/arithmetic.h"
#include "typesetter/commands.h"
#include "typesetter/equivalents.h"
#include "typesetter/errors.h"
#include "typesetter/expansion.h"
#include "typesetter/font_metrics.h"
#include "typesetter/input_stack.h"
#include "typesetter/line_break.h"
#include "typesetter/list_items.h"
#include "typesetter/main_control.h"
#include "typesetter/math_layout.h"
#include "typesetter/mode_nest.h"
#include "typesetter/name_table.h"
#include "typesetter/nodes.h"
#include "typesetter/packaging.h"
#include "typesetter/page_builder.h"
#include "typesetter/print.h"
#include "typesetter/save_stack.h"
#include "typesetter/scanning.h"
#include "typesetter/strings/math_mode.h"
#include "typesetter/strings/prim.h"

namespace zav {

namespace {

InputStackState& in = input_stack;
ModeLevel& level() { return mode_nest.current; }

// Each entry pushed here has to be dropped again by the code that closes the group opened after
// it.
void push_saved(int32_t v) {
  check_save_room();
  save_stack.entries[save_stack.top] = MemoryWord{};
  save_stack.entries[save_stack.top].set_int(v);
  ++save_stack.top;
}
// The index counts from the current top: after `--save_stack.top`, saved_value(0) reads the entry
// just dropped, while saved_value(-1) reads the top entry and leaves it in place.
int32_t saved_value(int k) { return save_stack.entries[save_stack.top + k].int_value(); }

// The words after the first are zeroed here, so no field depends on what alloc_node left in them.
Pointer new_atom(int kind, int32_t size = NODE_ATOM_SIZE) {
  const Pointer p = alloc_node(size);
  set_type(p, kind);
  set_subtype(p, 0);
  set_link(p, NULL_POINTER);
  for (int k = 1; k < size; ++k) memory.words[p + k] = MemoryWord{};
  return p;
}

void append(Pointer p) { append_to_list(p); }

// A math list level of its own in inner math mode, in group c.
void push_math(int c) {
  push_mode();
  level().mode = -MODE_MATH;
  // The pending fraction belongs to the level, so it is cleared only after push_mode; otherwise
  // the enclosing list's fraction would be lost.
  set_pending_fraction(NULL_POINTER);
  open_group(c);
}

// The family of math code c: the current family for the variable class when it is 0..15.
int code_family(int32_t c) {
  // A math code is class × 4096 + family × 256 + character: 0x1234 is class 1, family 2, character
  // 0x34. Formulas start with the current family at -1, so variable-class characters keep the
  // family of their code until the document sets one.
  const int32_t f = int_par(IPAR_CURRENT_FAMILY);
  if (c / 4096 == MATH_CLASS_VARIABLE && f >= 0 && f < 16) return f;
  return (c / 256) % 16;
}

void set_math_field(Pointer p, int32_t c) {
  set_field_kind(p, FIELD_MATH_CHAR);
  set_field_char(p, c % 256);
  set_field_family(p, code_family(c));
}

// A character whose math code is active is read again as its active meaning.
void reread_as_active(int32_t c) {
  // The token is put back rather than interpreted, so the caller's next read sees the active
  // meaning.
  in.token_value = CS_TOKEN_OFFSET + EQ_ACTIVE_CHARS + c;
  back_up_token();
}

// `chr` matters only when the code is active; callers whose code does not come from the table of a
// character pass 0.
void set_math_char(int32_t c, int32_t chr) {
  if (c >= MATH_CODE_ACTIVE) {
    reread_as_active(chr);
    return;
  }
  const Pointer p = new_atom(ATOM_ORD);
  set_math_field(nucleus(p), c);
  const int cls = c / 4096;
  // Atom types follow ATOM_ORD in class order, so class 3 becomes ATOM_ORD + 3. The variable class
  // only affects the family and gives an ordinary atom.
  set_type(p, cls == MATH_CLASS_VARIABLE ? ATOM_ORD : ATOM_ORD + cls);
  append(p);
}

void read_next_significant() {
  do next_expanded_token(); while (in.token_command == CMD_BLANK || in.token_command == CMD_NO_OP);
}

// Completes the current list (with a pending fraction) and leaves its level; `right` is the
// closing fence atom or null.
Pointer finish_math_list(Pointer right) {
  Pointer q;
  const Pointer f = pending_fraction();
  if (f != NULL_POINTER) {
    // math_fraction moved the earlier material to the numerator, so what the level holds now is
    // the denominator.
    set_field_kind(denominator(f), FIELD_SUB_LIST);
    set_field_list(denominator(f), link(level().list_head));
    if (right == NULL_POINTER) {
      q = f;
    } else {
      // The opening fence leaves the numerator: fence, fraction, closing fence.
      q = field_list(numerator(f));
      // math_left_right makes the opening fence the first node of its level, so it must also be
      // the first node of the numerator.
      if (q == NULL_POINTER || type(q) != ATOM_LEFT) stop_internal(msg::WHERE_MATH_FENCE);
      set_field_list(numerator(f), link(q));
      set_link(q, f);
      set_link(f, right);
    }
  } else {
    // A null `right` simply leaves the list ended; an empty list then gives a null result.
    set_link(level().list_tail, right);
    q = link(level().list_head);
  }
  // The list has been taken by now. After this call level() is the enclosing level, where callers
  // append the result.
  pop_mode();
  return q;
}

// The modifier holds the rule kind, plus FRACTION_DELIMITED when two delimiters follow; the
// remainder gives the kind back.
void math_fraction() {
  const int32_t c = in.token_modifier;
  if (pending_fraction() != NULL_POINTER) {
    // A second fraction in the same list is refused, but its delimiters and thickness are still
    // read, so that they do not end up in the formula as ordinary material.
    if (c >= FRACTION_DELIMITED) {
      const Pointer dropped = alloc_word();
      read_delimiter(dropped, false);
      read_delimiter(dropped, false);
      release_word(dropped);
    }
    if (c % FRACTION_DELIMITED == FRACTION_RULE_GIVEN) read_normal_dimension();
    print_error_head(msg::AMBIGUOUS_FRACTION);
    set_help(help::AMBIGUOUS_FRACTION);
    report_error();
    return;
  }
  const Pointer f = new_atom(ATOM_FRACTION, NODE_FRACTION_SIZE);
  set_field_kind(numerator(f), FIELD_SUB_LIST);
  // Everything in the level so far becomes the numerator and the list is emptied. Material that
  // follows collects as the denominator until finish_math_list attaches it.
  set_field_list(numerator(f), link(level().list_head));
  set_link(level().list_head, NULL_POINTER);
  level().list_tail = level().list_head;
  set_pending_fraction(f);
  if (c >= FRACTION_DELIMITED) {
    read_delimiter(left_delimiter(f), false);
    read_delimiter(right_delimiter(f), false);
  }
  switch (c % FRACTION_DELIMITED) {
    case FRACTION_RULE_GIVEN:
      read_normal_dimension();
      set_thickness(f, scanning.scanned_value);
      break;
    case FRACTION_RULE_DEFAULT:
      set_thickness(f, FRACTION_DEFAULT_THICKNESS);
      break;
    default:
      set_thickness(f, 0);
      break;
  }
}

// The script field is reached as superscript + `which`, which relies on the subscript command
// following the superscript command and on the subscript field lying one word after the
// superscript field.
void sub_sup() {
  const int which = in.token_command - CMD_SUPERSCRIPT;  // 0 superscript, 1 subscript
  Pointer p = NULL_POINTER;
  int t = FIELD_EMPTY;
  const Pointer tail = level().list_tail;
  // Only atoms from ATOM_ORD up to, but not including, ATOM_LEFT can carry scripts. After anything
  // else, or at the start of the list, the script goes on a new empty atom.
  if (tail != level().list_head && type(tail) >= ATOM_ORD && type(tail) < ATOM_LEFT) {
    p = superscript(tail) + which;
    t = field_kind(p);
  }
  if (p == NULL_POINTER || t != FIELD_EMPTY) {
    append(new_atom(ATOM_ORD));
    p = superscript(level().list_tail) + which;
    // `t` still holds the kind of the occupied field. For x^a^b the error is reported and b
    // becomes the superscript of an empty atom placed after x^a.
    if (t != FIELD_EMPTY) {
      print_error_head(which == 0 ? msg::DOUBLE_SUPERSCRIPT : msg::DOUBLE_SUBSCRIPT);
      set_help(which == 0 ? help::DOUBLE_SUPERSCRIPT : help::DOUBLE_SUBSCRIPT);
      report_error();
    }
  }
  scan_field(p);
}

void math_left_right() {
  const int t = in.token_modifier;
  // A closing fence without its opening one is dropped together with its delimiter when the
  // formula's own group is innermost; in other groups repair_group deals with the token.
  if (t == ATOM_RIGHT && save_stack.current_group != GROUP_FENCED_MATH) {
    if (save_stack.current_group == GROUP_INLINE_MATH) {
      const Pointer dropped = alloc_word();
      read_delimiter(dropped, false);
      release_word(dropped);
      print_error_head(msg::EXTRA_PREFIX_MATH);
      put_escaped(prim::FENCERIGHT);
      set_help(help::EXTRA_RIGHT_FENCE);
      report_error();
    } else {
      repair_group();
    }
    return;
  }
  const Pointer p = new_atom(t);
  read_delimiter(fence_delimiter(p), false);
  if (t == ATOM_LEFT) {
    push_math(GROUP_FENCED_MATH);
    // The fence goes in first, directly behind the head; finish_math_list checks for it there when
    // a fraction is pending.
    set_link(level().list_head, p);
    level().list_tail = p;
    return;
  }
  // finish_math_list leaves the fence's level, so the inner atom made below is appended to the
  // enclosing list.
  const Pointer list = finish_math_list(p);
  close_group();
  const Pointer a = new_atom(ATOM_INNER);
  set_field_kind(nucleus(a), FIELD_SUB_LIST);
  set_field_list(nucleus(a), list);
  append(a);
}

void math_radical() {
  const Pointer p = new_atom(ATOM_RADICAL, NODE_RADICAL_SIZE);
  // The atom is linked in before its operands are read, because scan_field may return with the
  // nucleus still to come from a group.
  append(p);
  read_delimiter(left_delimiter(p), true);
  scan_field(nucleus(p));
}

void math_accent() {
  // A text accent is reported and then handled as a math accent, so its operands are still
  // consumed.
  if (in.token_command == CMD_TEXT_ACCENT) {
    print_error_head(msg::ACCENT_IN_MATH);
    put_escaped(prim::ACCENTMATH);
    put_string(msg::ACCENT_IN_MATH_REST);
    set_help(help::ACCENT_IN_MATH);
    report_error();
  }
  const Pointer p = new_atom(ATOM_ACCENT, NODE_ACCENT_SIZE);
  append(p);
  read_math_code();
  set_math_field(accent_field(p), scanning.scanned_value);
  scan_field(nucleus(p));
}

void math_limits() {
  const Pointer t = level().list_tail;
  // The setting applies only to an operator atom that is the very last node; otherwise the list
  // stays unchanged and an error is reported.
  if (t != level().list_head && type(t) == ATOM_OP) {
    set_subtype(t, in.token_modifier);
    return;
  }
  print_error_head(msg::LIMITS_MISPLACED);
  set_help(help::LIMITS_MISPLACED);
  report_error();
}

void append_style(int s) {
  const Pointer p = alloc_node(NODE_STYLE_SIZE);
  set_type(p, NODE_STYLE);
  set_subtype(p, s);
  set_link(p, NULL_POINTER);
  set_width(p, 0);
  set_depth(p, 0);
  append(p);
}

void append_choices() {
  const Pointer p = alloc_node(NODE_CHOICE_SIZE);
  set_type(p, NODE_CHOICE);
  set_subtype(p, 0);
  set_link(p, NULL_POINTER);
  memory.words[p + NODE_DATA_WORD] = MemoryWord{};
  memory.words[p + NODE_DATA2_WORD] = MemoryWord{};
  append(p);
  // The counter tells which of the four lists is being read. close_math_group files each list by
  // it and opens the next group until the fourth is done.
  push_saved(0);
  push_math(GROUP_MATH_CHOICE);
  read_group_open();
}

void start_centered_vbox() {
  // The word is written at the top without advancing it, ready for read_box_spec. When the group
  // closes, three entries are dropped and the second and third are read as packing mode and size.
  save_stack.entries[save_stack.top] = MemoryWord{};  // no box context
  read_box_spec(GROUP_CENTERED_VBOX);
  reset_paragraph_shape();
  push_mode();
  level().mode = -MODE_VERTICAL;
  set_previous_depth(PREV_DEPTH_IGNORED);
  if (token_par(TOKS_AT_VBOX) != NULL_POINTER) push_token_list(token_par(TOKS_AT_VBOX), TL_AT_VBOX);
}

void start_equation_number() {
  // The side of the number lies below the new group, so end_math reads it only after close_group.
  push_saved(in.token_modifier);
  // The number is a formula in inner math mode directly inside the display. end_math recognises it
  // by the enclosing mode being the exact negative of its own.
  push_math(GROUP_INLINE_MATH);
  define_word(EQ_INT_PARAMS + IPAR_CURRENT_FAMILY, -1);
  if (token_par(TOKS_AT_MATH) != NULL_POINTER) push_token_list(token_par(TOKS_AT_MATH), TL_AT_MATH);
}

// Reports missing math fonts; true when the formula must be dropped.
bool fonts_missing() {
  bool symbol = false;
  if (math_fonts_sufficient(symbol)) return false;
  print_error_head(msg::INSUFFICIENT_FONTS);
  put_string(symbol ? msg::INSUFFICIENT_SYMBOL_FONTS : msg::INSUFFICIENT_EXTENSION_FONTS);
  set_help(symbol ? help::INSUFFICIENT_SYMBOL_FONTS : help::INSUFFICIENT_EXTENSION_FONTS);
  report_error();
  // Both the list and a pending fraction are discarded, so the finish_math_list call that follows
  // returns null and nothing is laid out with the missing parameters.
  release_node_list(link(level().list_head));
  set_link(level().list_head, NULL_POINTER);
  level().list_tail = level().list_head;
  const Pointer f = pending_fraction();
  if (f != NULL_POINTER) {
    release_node_list(f);
    set_pending_fraction(NULL_POINTER);
  }
  return true;
}

// The second math shift that ends a display.
void require_second_shift() {
  next_expanded_token();
  if (in.token_command != CMD_MATH_TOGGLE) {
    print_error_head(msg::DISPLAY_END);
    set_help(help::DISPLAY_END);
    back_up_error();
  }
}

// `p` may be a whole list, so the tail is moved to its last node. A null `p` leaves the tail where
// it was.
Pointer append_math_node_list(Pointer p) {
  set_link(level().list_tail, p);
  while (link(level().list_tail) != NULL_POINTER) level().list_tail = link(level().list_tail);
  return level().list_tail;
}

void finish_display(Pointer p, Pointer a, bool number_left, bool danger);

void end_math() {
  bool danger = fonts_missing();
  // The mode has to be read before finish_math_list pops the level; comparing it with the mode
  // afterwards tells an equation number from an inline formula.
  int m = current_mode();
  bool number_left = false;
  Pointer p = finish_math_list(NULL_POINTER);
  Pointer a = NULL_POINTER;
  if (current_mode() == -m) {
    // The equation number ends; its display follows.
    require_second_shift();
    const Pointer h = math_to_hlist(p, STYLE_TEXT, false);
    a = pack_hbox(h, 0, SIZE_PLUS);
    close_group();
    --save_stack.top;
    if (saved_value(0) == EQNO_LEFT) number_left = true;
    // The current level is now the display itself, so the font check, mode and list are all taken
    // again for it.
    danger = fonts_missing();
    m = current_mode();
    p = finish_math_list(NULL_POINTER);
  }
  if (m < 0) {
    append(make_math_shift(dimen_par(DPAR_SPACE_AROUND_MATH), NODE_MATH_BEFORE));
    // Break penalties are wanted only when the enclosing mode is positive; in restricted
    // horizontal mode the list is not broken into lines.
    const Pointer h = math_to_hlist(p, STYLE_TEXT, current_mode() > 0);
    if (h != NULL_POINTER) append_math_node_list(h);
    append(make_math_shift(dimen_par(DPAR_SPACE_AROUND_MATH), NODE_MATH_AFTER));
    set_space_factor(1000);
    close_group();
    return;
  }
  // With an equation number, the second shift was already required when the number ended.
  if (a == NULL_POINTER) require_second_shift();
  finish_display(p, a, number_left, danger);
}

// Works in 64 bits with w the display's width, z the line width, s its indent, e the number's
// width (0 when the number gets no place on the display's line), q that width plus a quad, and d
// the display's offset within the line.
void finish_display(Pointer p, Pointer a, bool number_left, bool danger) {
  const Pointer h = math_to_hlist(p, STYLE_DISPLAY, false);
  packaging.migration_tail = LOC_ADJUSTMENTS_HEAD;
  set_link(LOC_ADJUSTMENTS_HEAD, NULL_POINTER);
  Pointer b = pack_hbox(h, 0, SIZE_PLUS);
  // The tail of the migrated material is kept aside and collection switched off, so the later
  // pack_hbox calls do not disturb it.
  const Pointer migrated_tail = packaging.migration_tail;
  packaging.migration_tail = NULL_POINTER;
  Pointer list_b = list(b);
  int64_t w = width(b);
  const int64_t z = dimen_par(DPAR_DISPLAY_LINE_WIDTH);
  const int64_t s = dimen_par(DPAR_DISPLAY_LINE_INDENT);
  int64_t e = 0, q = 0;
  // With missing fonts the quad cannot be read, so e stays 0 and the number is set on a line of
  // its own.
  if (a != NULL_POINTER && !danger) {
    e = width(a);
    q = e + math_symbol_param(runtime::mtr::PARAM_QUAD, MATH_TEXT_SIZE);
  }
  auto dimen = [](int64_t v) {
    return static_cast<Fixed16>(v > DIMEN_LIMIT ? DIMEN_LIMIT : v < -DIMEN_LIMIT ? -DIMEN_LIMIT : v);
  };
  if (w + q > z) {
    const bool infinite_shrink = packaging.shrink_sum[ORDER_FIL] != 0 || packaging.shrink_sum[ORDER_FILL] != 0 ||
                                 packaging.shrink_sum[ORDER_FILLL] != 0;
    // shrink_sum still holds the totals from packing the display, so it must be used before any
    // repacking. With z = 300, w = 290 and q = 30, the number fits beside the display if the
    // finite shrink is at least 20, or if there is infinite shrink.
    if (e != 0 && (w - packaging.shrink_sum[ORDER_NORMAL] + q <= z || infinite_shrink)) {
      // Only the box node is released; its contents live on in list_b and are packed again.
      release_node(b, NODE_BOX_SIZE);
      b = pack_hbox(list_b, dimen(z - q), SIZE_EXACT);
    } else {
      e = 0;
      if (w > z) {
        release_node(b, NODE_BOX_SIZE);
        b = pack_hbox(list_b, dimen(z), SIZE_EXACT);
      }
    }
    w = width(b);
    list_b = list(b);
  }
  int64_t d = (z - w + 1) >> 1;
  // A display closer to the number than twice the number's width is centred in the remaining
  // space. With z = 300, w = 200 and e = 30, d is first 50, which is below 60, so it becomes 71 >>
  // 1 = 35.
  if (e > 0 && d < 2 * e) {
    d = (z - w - e + 1) >> 1;
    // A display that begins with glue is set flush left, leaving the positioning to that glue.
    if (list_b != NULL_POINTER && !is_char_node(list_b) && type(list_b) == NODE_GLUE) d = 0;
  }
  append(make_penalty(int_par(IPAR_BEFORE_DISPLAY_PENALTY)));
  int g1, g2;
  // The short skips are used only when the display starts to the right of where the preceding line
  // reaches. A number on the left occupies the start of the line, so it always takes the full
  // skips.
  if (d + s <= dimen_par(DPAR_LINE_BEFORE_DISPLAY_WIDTH) || number_left) {
    g1 = GPAR_ABOVE_DISPLAY;
    g2 = GPAR_BELOW_DISPLAY;
  } else {
    g1 = GPAR_ABOVE_DISPLAY_SHORT;
    g2 = GPAR_BELOW_DISPLAY_SHORT;
  }
  // A left number without room goes on its own line above and replaces the skip; the penalty of
  // 10000 forbids a page break between the two.
  if (number_left && e == 0) {
    set_shift(a, dimen(s));
    append_with_interline(a);
    append(make_penalty(10000));
  } else {
    append(make_param_glue(g1));
  }
  if (e != 0) {
    // The kern brings the combined width to z - d. Continuing the example with d = 35, it is 300 -
    // 200 - 30 - 35 = 35. A number on the left starts at the indent itself, hence d = 0 there.
    const Pointer r = make_kern(dimen(z - w - e - d));
    if (number_left) {
      set_link(a, r);
      set_link(r, b);
      b = a;
      d = 0;
    } else {
      set_link(b, r);
      set_link(r, a);
    }
    b = pack_hbox(b, 0, SIZE_PLUS);
  }
  set_shift(b, dimen(s + d));
  append_with_interline(b);
  // A right number without room goes below, flush with the right end of the line and tied to the
  // display by a penalty; g2 = 0 then suppresses the skip below.
  if (a != NULL_POINTER && e == 0 && !number_left) {
    append(make_penalty(10000));
    set_shift(a, dimen(s + z - width(a)));
    append_with_interline(a);
    g2 = 0;
  }
  // The tail saved after the first packing is restored so that the migrated material follows the
  // display in the vertical list.
  packaging.migration_tail = migrated_tail;
  append_migrated_material();
  append(make_penalty(int_par(IPAR_AFTER_DISPLAY_PENALTY)));
  if (g2 > 0) append(make_param_glue(g2));
  // This comes last because it closes the display's group, and the display parameters used above
  // are local to that group.
  reopen_paragraph();
}

// Breaks the paragraph so far with the display widow penalty and returns its last line: the
// last line box the breaker appended after the enclosing list's old tail (material that
// migrated out of that line follows it).
Pointer break_before_display() {
  // The old tail has to be noted before breaking, since the search for the line starts just behind
  // it.
  Pointer p = mode_nest.levels[mode_nest.depth - 1].list_tail;
  break_paragraph(int_par(IPAR_BEFORE_DISPLAY_LAST_LINE_PENALTY));
  Pointer line = NULL_POINTER;
  for (p = link(p); p != NULL_POINTER; p = link(p))
    if (!is_char_node(p) && type(p) == NODE_HBOX) line = p;
  return line;
}

// The width the last line of the paragraph reaches, for the choice of the display skips:
// -(2^30 - 1) without a line, 2^30 - 1 when glue before visible material stretched or shrank.
Fixed16 measure_line(Pointer line) {
  const int64_t big = DIMEN_LIMIT;
  // `v` is the running position, starting two quads to the right of the line's shift, so a display
  // must clear the text by that much to get the short skips. `w` is the position after the last
  // visible item.
  int64_t v = int64_t{shift(line)} + 2 * int64_t{font_param(entry_value(EQ_CURRENT_FONT), runtime::mtr::PARAM_QUAD)};
  int64_t w = -big;
  for (Pointer p = list(line); p != NULL_POINTER; p = link(p)) {
    int64_t d = 0;
    bool visible = false;
    if (is_char_node(p)) {
      d = glyph_width(char_font(p), glyph_info(char_font(p), char_code(p)));
      visible = true;
    } else {
      switch (type(p)) {
        case NODE_HBOX: case NODE_VBOX: case NODE_RULE:
          d = width(p);
          visible = true;
          break;
        case NODE_LIGATURE: {
          // A ligature counts as the character it shows.
          const Pointer c = lig_char(p);
          d = glyph_width(char_font(c), glyph_info(char_font(c), char_code(c)));
          visible = true;
          break;
        }
        case NODE_KERN: case NODE_MATH_SHIFT:
          d = width(p);
          break;
        case NODE_GLUE: {
          const Pointer g = glue_spec(p);
          d = width(g);
          // Glue that the line really stretched or shrank makes the position unknown, marked by v
          // = big. It affects the result only if something visible follows: a last line filled out
          // by trailing glue still yields the end of its text.
          if ((glue_sign(line) == SET_SIGN_STRETCHING && glue_order(line) == stretch_order(g) && stretch(g) != 0) ||
              (glue_sign(line) == SET_SIGN_SHRINKING && glue_order(line) == shrink_order(g) && shrink(g) != 0))
            v = big;
          // Leaders count as visible, unlike plain glue.
          if (subtype(p) >= NODE_GLUE_ALIGNED_LEADERS) visible = true;
          break;
        }
        default:
          break;
      }
    }
    if (v < big) v += d;
    if (visible) {
      if (v < big) {
        w = v;
      } else {
        w = big;
        break;
      }
    }
  }
  if (w > big) w = big;
  return static_cast<Fixed16>(w);
}

void start_display() {
  Fixed16 w;
  // An empty paragraph is dropped without producing a line, and the width of -DIMEN_LIMIT then
  // favours the short skips.
  if (level().list_head == level().list_tail) {
    pop_mode();
    w = -DIMEN_LIMIT;
  } else {
    const Pointer line = break_before_display();
    w = line == NULL_POINTER ? -DIMEN_LIMIT : measure_line(line);
  }
  // The display's line: the paragraph shape, else the hanging indentation, else the measure.
  const int32_t lines = level().paragraph_lines;
  Fixed16 l, s;
  const Pointer shape = paragraph_shape();
  if (shape != NULL_POINTER) {
    const int32_t n = info(shape);
    // A display counts as three lines and takes its shape from the middle one, lines + 2. With 1
    // line before and 5 pairs, k = 3: the indent is at word 5 and the width at word 6. Beyond the
    // last pair, that pair is repeated.
    const int32_t k = lines + 2 >= n ? n : lines + 2;
    l = word_int(shape + 2 * k);
    s = word_int(shape + 2 * k - 1);
  } else {
    const Fixed16 hi = dimen_par(DPAR_HANGING_INDENT);
    const int32_t after = int_par(IPAR_HANGING_AFTER);
    if (hi != 0 && ((after >= 0 && lines + 2 > after) || (after < 0 && lines + 1 < -int64_t{after}))) {
      const int64_t habs = hi < 0 ? -int64_t{hi} : hi;
      const int64_t len = int64_t{dimen_par(DPAR_LINE_WIDTH)} - habs;
      l = static_cast<Fixed16>(len < -DIMEN_LIMIT ? -DIMEN_LIMIT : len);
      // A negative indent shortens the line at the right, so only a positive one moves its start.
      s = hi > 0 ? hi : 0;
    } else {
      l = dimen_par(DPAR_LINE_WIDTH);
      s = 0;
    }
  }
  push_math(GROUP_INLINE_MATH);
  // push_math sets the inner mode; the positive mode marks a display, and end_math and the
  // equation number command depend on that sign.
  level().mode = MODE_MATH;
  define_word(EQ_INT_PARAMS + IPAR_CURRENT_FAMILY, -1);
  // These definitions come after push_math so that they belong to the display's group and end with
  // it. The document's tokens for displays are read later and can still change them.
  define_word(EQ_DIMEN_PARAMS + DPAR_LINE_BEFORE_DISPLAY_WIDTH, w);
  define_word(EQ_DIMEN_PARAMS + DPAR_DISPLAY_LINE_WIDTH, l);
  define_word(EQ_DIMEN_PARAMS + DPAR_DISPLAY_LINE_INDENT, s);
  if (token_par(TOKS_AT_DISPLAY) != NULL_POINTER) push_token_list(token_par(TOKS_AT_DISPLAY), TL_AT_DISPLAY);
  if (mode_nest.depth == 1) run_page_builder();
}

}  // namespace

// The next token is read without expansion. Two shifts open a display only in a positive mode; in
// restricted horizontal mode the second one is put back and ends an empty inline formula.
void start_math() {
  next_token();
  if (in.token_command == CMD_MATH_TOGGLE && current_mode() > 0) {
    start_display();
    return;
  }
  back_up_token();
  push_math(GROUP_INLINE_MATH);
  define_word(EQ_INT_PARAMS + IPAR_CURRENT_FAMILY, -1);
  if (token_par(TOKS_AT_MATH) != NULL_POINTER) push_token_list(token_par(TOKS_AT_MATH), TL_AT_MATH);
}

// A single character fills the field at once. For a group, the function returns with the field
// unfilled, so callers must already have linked the atom into the list.
void scan_field(Pointer p) {
  int32_t c;
  for (;;) {
    read_next_significant();
    int cmd = in.token_command;
    int32_t chr = in.token_modifier;
    if (cmd == CMD_CHAR_BY_NUMBER) {
      read_char_code();
      chr = scanning.scanned_value;
      cmd = CMD_CHAR_CONSTANT;
    }
    if (cmd == CMD_LETTER || cmd == CMD_OTHER_SYMBOL || cmd == CMD_CHAR_CONSTANT) {
      c = math_code(chr);
      if (c == MATH_CODE_ACTIVE) {
        reread_as_active(chr);
        continue;
      }
    } else if (cmd == CMD_MATH_CHAR_BY_NUMBER) {
      read_math_code();
      c = scanning.scanned_value;
    } else if (cmd == CMD_MATH_CHAR_CONSTANT) {
      c = chr;
    } else if (cmd == CMD_DELIMITER_BY_NUMBER) {
      read_delimiter_code();
      // Dropping the low 12 bits removes the large variant and leaves the math code of the small
      // character: 0x1234567 becomes 0x1234.
      c = scanning.scanned_value / 4096;
    } else {
      back_up_token();
      read_group_open();
      // The field's address goes below the group, so close_math_group closes the group first and
      // then pops the address.
      push_saved(p);
      push_math(GROUP_MATH);
      return;
    }
    break;
  }
  set_math_field(p, c);
}

// `number` demands a numeric delimiter code straight away; otherwise a character with a delimiter
// code or an explicit delimiter command is accepted.
void read_delimiter(Pointer p, bool number) {
  int32_t v;
  if (number) {
    read_delimiter_code();
    v = scanning.scanned_value;
  } else {
    read_next_significant();
    if (in.token_command == CMD_LETTER || in.token_command == CMD_OTHER_SYMBOL) {
      v = delimiter_code(in.token_modifier);
    } else if (in.token_command == CMD_DELIMITER_BY_NUMBER) {
      read_delimiter_code();
      v = scanning.scanned_value;
    } else {
      v = -1;
    }
  }
  // A negative code means the character is no delimiter. The token goes back to be read again and
  // an empty delimiter takes its place.
  if (v < 0) {
    print_error_head(msg::MISSING_DELIMITER);
    set_help(help::MISSING_DELIMITER);
    back_up_error();
    v = 0;
  }
  // Small family and character, then large family and character: 0x1234567 gives 2, 0x34, 5 and
  // 0x67. The class digit above them is ignored.
  set_delimiter(p, (v >> 20) % 16, (v >> 12) % 256, (v >> 8) % 16, v % 256);
}

void append_box_atom(Pointer b) {
  const Pointer p = new_atom(ATOM_ORD);
  set_field_kind(nucleus(p), FIELD_SUB_BOX);
  set_field_list(nucleus(p), b);
  append(p);
}

void reopen_paragraph() {
  close_group();
  // The display counts as three lines of the paragraph, matching the lines + 2 used by
  // start_display. The count belongs to the enclosing level, so it is raised before the new level
  // is pushed.
  level().paragraph_lines += 3;
  push_mode();
  level().mode = MODE_HORIZONTAL;
  set_space_factor(1000);
  int32_t lang = int_par(IPAR_CURRENT_LANGUAGE);
  if (lang <= 0 || lang > 255) lang = 0;
  set_list_language(lang);
  auto clamp_min = [](int32_t v) { return v <= 0 ? 1 : v > 63 ? 63 : v; };
  // In the new horizontal level this field packs the hyphenation minima, held to 1..63 to fit six
  // bits each, and the language: minima 2 and 3 with language 0 give (2 × 64 + 3) × 65536.
  level().paragraph_lines =
      (clamp_min(int_par(IPAR_MIN_CHARS_BEFORE_HYPHEN)) * 64 + clamp_min(int_par(IPAR_MIN_CHARS_AFTER_HYPHEN))) * 65536 +
      lang;
  // One space after the closing shift is swallowed; other tokens are put back.
  next_expanded_token();
  if (in.token_command != CMD_BLANK) back_up_token();
  if (mode_nest.depth == 1) run_page_builder();
}

// Returns false when the innermost group is not one of the three kinds handled here, leaving it to
// the caller.
bool close_math_group() {
  switch (save_stack.current_group) {
    case GROUP_MATH: {
      close_group();
      --save_stack.top;
      const Pointer field = saved_value(0);
      set_field_kind(field, FIELD_SUB_LIST);
      const Pointer p = finish_math_list(NULL_POINTER);
      set_field_list(field, p);
      // A group holding one ordinary atom without scripts is reduced to its nucleus, so {x} gives
      // the same field as x.
      if (p != NULL_POINTER && link(p) == NULL_POINTER) {
        if (type(p) == ATOM_ORD) {
          if (field_kind(subscript(p)) == FIELD_EMPTY && field_kind(superscript(p)) == FIELD_EMPTY) {
            memory.words[field] = memory.words[nucleus(p)];
            release_node(p, NODE_ATOM_SIZE);
          }
        } else if (type(p) == ATOM_ACCENT && field == nucleus(level().list_tail) &&
                   type(level().list_tail) == ATOM_ORD) {
          // An accent alone in the braces of an ordinary atom replaces that atom, so later scripts
          // attach to the accent itself. The list is linked one way only, so the predecessor is
          // found by walking from the head.
          Pointer q = level().list_head;
          while (link(q) != level().list_tail) q = link(q);
          set_link(q, p);
          release_node(level().list_tail, NODE_ATOM_SIZE);
          level().list_tail = p;
        }
      }
      return true;
    }
    case GROUP_MATH_CHOICE: {
      close_group();
      const Pointer p = finish_math_list(NULL_POINTER);
      const Pointer t = level().list_tail;
      // The counter stays on the stack between the groups: it is read in place, raised for the
      // next list and dropped only after the fourth.
      const int32_t k = saved_value(-1);
      switch (k) {
        case 0: set_display_list(t, p); break;
        case 1: set_text_list(t, p); break;
        case 2: set_script_list(t, p); break;
        default:
          set_scriptscript_list(t, p);
          --save_stack.top;
          return true;
      }
      save_stack.entries[save_stack.top - 1].set_int(k + 1);
      push_math(GROUP_MATH_CHOICE);
      read_group_open();
      return true;
    }
    case GROUP_CENTERED_VBOX: {
      // The paragraph is ended while the group's settings still hold, and before the list is
      // packed.
      end_paragraph();
      close_group();
      save_stack.top -= 3;
      const int mode = saved_value(1);
      const Fixed16 size = saved_value(2);
      const Pointer p = pack_vbox(link(level().list_head), size, mode);
      // The list now belongs to the packed box, so the level lets go of it before being popped.
      set_link(level().list_head, NULL_POINTER);
      pop_mode();
      const Pointer a = new_atom(ATOM_VCENTER);
      set_field_kind(nucleus(a), FIELD_SUB_BOX);
      set_field_list(nucleus(a), p);
      append(a);
      return true;
    }
    default:
      return false;
  }
}

// Command and modifier are copied first because reading operands overwrites the current token.
// NOT_HANDLED leaves the command to the caller.
ListAction perform_math_command() {
  const int cmd = in.token_command;
  const int32_t chr = in.token_modifier;
  switch (cmd) {
    case CMD_LETTER:
    case CMD_OTHER_SYMBOL:
    case CMD_CHAR_CONSTANT:
      set_math_char(math_code(chr), chr);
      return ListAction::DONE;
    case CMD_CHAR_BY_NUMBER:
      read_char_code();
      set_math_char(math_code(scanning.scanned_value), scanning.scanned_value);
      return ListAction::DONE;
    case CMD_MATH_CHAR_CONSTANT:
      set_math_char(chr, 0);
      return ListAction::DONE;
    case CMD_MATH_CHAR_BY_NUMBER:
      read_math_code();
      set_math_char(scanning.scanned_value, 0);
      return ListAction::DONE;
    case CMD_DELIMITER_BY_NUMBER:
      read_delimiter_code();
      set_math_char(scanning.scanned_value / 4096, 0);
      return ListAction::DONE;
    case CMD_GROUP_OPEN:
      append(new_atom(ATOM_ORD));
      // The brace is put back because scan_field expects to read the opening of the group itself.
      back_up_token();
      scan_field(nucleus(level().list_tail));
      return ListAction::DONE;
    case CMD_ATOM_KIND: {
      const Pointer p = new_atom(chr);
      append(p);
      scan_field(nucleus(p));
      return ListAction::DONE;
    }
    case CMD_LIMITS_PLACEMENT:
      math_limits();
      return ListAction::DONE;
    case CMD_ROOT_SIGN:
      math_radical();
      return ListAction::DONE;
    case CMD_ACCENT_IN_MATH:
    case CMD_TEXT_ACCENT:
      math_accent();
      return ListAction::DONE;
    case CMD_CENTERED_VBOX:
      start_centered_vbox();
      return ListAction::DONE;
    case CMD_STYLE_CHANGE:
      append_style(chr);
      return ListAction::DONE;
    case CMD_CANCEL_IN_SCRIPT: {
      const Pointer g = make_glue(LOC_GLUE_ZERO);
      set_subtype(g, NODE_GLUE_COND_MATH);
      append(g);
      return ListAction::DONE;
    }
    case CMD_STYLE_CHOICE:
      append_choices();
      return ListAction::DONE;
    case CMD_SUPERSCRIPT:
    case CMD_SUBSCRIPT:
      sub_sup();
      return ListAction::DONE;
    case CMD_FRACTION:
      math_fraction();
      return ListAction::DONE;
    case CMD_FENCE:
      math_left_right();
      return ListAction::DONE;
    case CMD_MATH_TOGGLE:
      // A shift ends the formula only when the formula's own group is innermost; an open brace or
      // fence has to be repaired first.
      if (save_stack.current_group == GROUP_INLINE_MATH)
        end_math();
      else
        repair_group();
      return ListAction::DONE;
    case CMD_EQUATION_NUMBER:
      // An equation number is accepted only in a display, and only outside its inner groups.
      if (current_mode() > 0 && save_stack.current_group == GROUP_INLINE_MATH)
        start_equation_number();
      else if (current_mode() > 0)
        repair_group();
      else
        reject_in_mode();
      return ListAction::DONE;
    case CMD_BLANK:
      return ListAction::DONE;
    case CMD_EXPLICIT_SPACE:
      append_normal_space();
      return ListAction::DONE;
    case CMD_HORIZONTAL_GLUE:
    case CMD_MATH_GLUE:
      append_glue();
      return ListAction::DONE;
    case CMD_MATH_KERN:
      append_kern();
      return ListAction::DONE;
    case CMD_VERTICAL_RULE:  // the space factor's word holds the pending fraction here
      append(read_rule_dimensions(true));
      return ListAction::DONE;
    case CMD_ITALIC_CORRECTION:
      append(make_kern(0));
      return ListAction::DONE;
    case CMD_DISCRETIONARY_BREAK:
      append_discretionary();
      return ListAction::DONE;
    case CMD_VERTICAL_ADJUST:
      begin_insertion();
      return ListAction::DONE;
    case CMD_UNPACK_HBOX:
      unpack_box();
      return ListAction::DONE;
    case CMD_MOVE_UP_DOWN: {
      read_normal_dimension();
      const Fixed16 d = scanning.scanned_value;
      // The modifier gives the direction: 0 keeps the sign of the dimension, other values negate
      // it.
      read_box_operand(chr == 0 ? d : -d);
      return ListAction::DONE;
    }
    case CMD_PARAGRAPH_START:
      // The indent becomes an ordinary atom around an empty box of the paragraph indent's width; a
      // modifier of 0 adds nothing.
      if (chr > 0) {
        const Pointer b = make_empty_box();
        set_width(b, dimen_par(DPAR_PARAGRAPH_INDENT));
        append_box_atom(b);
      }
      return ListAction::DONE;
    case CMD_PARAGRAPH_END:
    case CMD_VERTICAL_GLUE:
    case CMD_UNPACK_VBOX:
    case CMD_HORIZONTAL_RULE:
    case CMD_ALIGN_COLUMNS:
      // These commands have no meaning inside a formula, so missing_math_shift takes over.
      missing_math_shift();
      return ListAction::DONE;
    case CMD_MOVE_SIDEWAYS:
      reject_in_mode();
      return ListAction::DONE;
    case CMD_ALIGN_ROWS:
      // A row table in a display is a display table; inside a group of the formula the
      // group is repaired first.
      if (require_outer_mode()) {
        if (save_stack.current_group == GROUP_INLINE_MATH)
          start_alignment();
        else
          repair_group();
      }
      return ListAction::DONE;
    default:
      return ListAction::NOT_HANDLED;
  }
}

}  // namespace zav
