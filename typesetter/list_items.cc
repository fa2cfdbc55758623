/*
 * Carries out the commands that add items to the list being built, or take them off or unpack them
 * there: glue, kerns, boxes, rules, insertions, marks, penalties, discretionaries and accents.
 * Operand readers leave their result in scanning.scanned_value, and the node made from it is
 * linked after the tail of the current mode level. Material in braces takes two steps: the opening
 * step stores numbers on the save stack, opens a group and pushes a mode level; the closing step
 * closes the group, reads the numbers back, detaches the finished list and pops the level before
 * attaching the result outside. For boxes, one integer, the context, travels this way and tells
 * finish_box where the box goes.
 */
#include "typesetter/list_items.h"

#include "runtime/mtr_format.h"
#include "typesetter/arithmetic.h"
#include "typesetter/assignments.h"
#include "typesetter/commands.h"
#include "typesetter/display.h"
#include "typesetter/dvi_output.h"
#include "typesetter/equivalents.h"
#include "typesetter/errors.h"
#include "typesetter/expansion.h"
#include "typesetter/font_metrics.h"
#include "typesetter/input_stack.h"
#include "typesetter/list_building.h"
#include "typesetter/math_mode.h"
#include "typesetter/main_control.h"
#include "typesetter/mode_nest.h"
#include "typesetter/nodes.h"
#include "typesetter/packaging.h"
#include "typesetter/page_builder.h"
#include "typesetter/print.h"
#include "typesetter/save_stack.h"
#include "typesetter/scanning.h"
#include "typesetter/strings/keywords.h"
#include "typesetter/strings/list_items.h"
#include "typesetter/token_display.h"
#include "typesetter/token_lists.h"

namespace zav {

namespace {

InputStackState& in = input_stack;

// The sign of the mode separates the outer modes (positive) from the inner ones, so callers that
// care only about the direction of the list compare this absolute value.
int abs_mode() { return current_mode() < 0 ? -current_mode() : current_mode(); }

ModeLevel& level() { return mode_nest.current; }

// A save entry holding a number, pushed above the current top.
void push_saved_number(int32_t v) {
  check_save_room();
  // The whole word is cleared first, so that nothing of an earlier entry survives beside the
  // number.
  save_stack.entries[save_stack.top] = MemoryWord{};
  save_stack.entries[save_stack.top].set_int(v);
  ++save_stack.top;
}
// Entries are counted from the top: 0 is the cell just above it, which is the entry just popped or
// one stored but not yet counted, and -1 is the topmost live entry.
int32_t saved_number(int k) { return save_stack.entries[save_stack.top + k].int_value(); }

// Finds the node before the tail, searching from the head. Null when the tail belongs to the
// replacement of a discretionary and must stay.
Pointer node_before_tail() {
  // The list must not be empty: with head and tail equal, the walk would start past the tail and
  // never meet it. Callers check this first.
  Pointer q = level().list_head;
  Pointer p;
  do {
    p = q;
    if (!is_char_node(q) && type(q) == NODE_DISCRETIONARY) {
      // The replaced nodes follow the discretionary in the same list and are stepped over as a
      // unit. With a count of 2, p ends on the second of them; if that is the tail, removing it
      // would leave the count too large.
      for (int k = 1; k <= replaced_count(q); ++k) p = link(p);
      if (p == level().list_tail) return NULL_POINTER;
    }
    q = link(p);
  } while (q != level().list_tail);
  return p;
}

// Takes the tail off the current list when it may be removed; returns it, or null.
Pointer take_tail() {
  const Pointer p = node_before_tail();
  if (p == NULL_POINTER) return NULL_POINTER;
  const Pointer t = level().list_tail;
  set_link(p, NULL_POINTER);
  level().list_tail = p;
  return t;
}

// Opens the group of a discretionary part and its restricted horizontal list.
void open_disc_part() {
  open_group(GROUP_DISC);
  read_group_open();
  push_mode();
  // The negative value makes this the restricted form of horizontal mode. The part gets a level of
  // its own, so its nodes stay apart from the list that holds the discretionary.
  level().mode = -MODE_HORIZONTAL;
  set_space_factor(1000);
}

// For these commands the token modifier is itself the character code, which make_accent relies on
// when it takes the accented character straight from the token.
bool text_character(int cmd) {
  return cmd == CMD_LETTER || cmd == CMD_OTHER_SYMBOL || cmd == CMD_CHAR_CONSTANT;
}

}  // namespace

// The fixed kinds use shared predefined specifications and read nothing more from the input; the
// explicit kinds read a specification. The new node becomes the tail, and finish_box depends on
// that when it turns the glue into leaders.
void append_glue() {
  const int32_t chr = in.token_modifier;
  Pointer spec = NULL_POINTER;
  switch (chr) {
    case GLUE_FIL: spec = LOC_GLUE_INF1; break;
    case GLUE_FILL: spec = LOC_GLUE_INF2; break;
    case GLUE_FIL_BOTH: spec = LOC_GLUE_INF1_BOTH; break;
    case GLUE_FIL_NEGATIVE: spec = LOC_GLUE_INF1_NEGATIVE; break;
    case GLUE_EXPLICIT: read_glue(REGISTER_GLUE); break;
    default: read_glue(REGISTER_MATH_GLUE); break;  // the math glue command, in math mode only
  }
  // The comparison relies on the explicit kinds being numbered after the fixed ones. Only a
  // specification that was read carries a reference to give back; the shared ones must not be
  // released here.
  const bool read = chr >= GLUE_EXPLICIT;
  if (read) spec = scanning.scanned_value;
  const Pointer g = make_glue(spec);
  if (read) glue_spec_release(spec);  // the node holds the reference the reader made
  if (chr == GLUE_MATH_EXPLICIT) set_subtype(g, NODE_GLUE_MATH_UNITS);
  append_to_list(g);
}

// The command's modifier serves twice: it decides whether the dimension is read in math units, and
// it becomes the subtype of the node.
void append_kern() {
  const int32_t chr = in.token_modifier;
  read_dimension(chr == KERN_MATH_CODE, false, false);
  const Pointer k = make_kern(scanning.scanned_value);
  set_subtype(k, chr);
  append_to_list(k);
}

// The caller has put the context in the cell just above the save stack top without counting it. On
// return the stack holds context, mode and size, in that order, below the new group; close_box
// reads them back in the same order.
void read_box_spec(int group) {
  const int32_t context = saved_number(0);
  // Without a keyword the box gets its natural size, expressed as an extra amount of zero.
  int mode = SIZE_PLUS;
  Fixed16 size = 0;
  if (match_keyword(msg::KW_SIZE)) {
    mode = SIZE_EXACT;
    read_normal_dimension();
    size = scanning.scanned_value;
  } else if (match_keyword(msg::KW_EXTRA)) {
    read_normal_dimension();
    size = scanning.scanned_value;
  }
  // Reading the size may have expanded anything: the context is stored again.
  save_stack.entries[save_stack.top].set_int(context);
  ++save_stack.top;
  push_saved_number(mode);
  push_saved_number(size);
  open_group(group);
  read_group_open();
}

// Boxes that exist already, or are split off at once, go straight to finish_box. A box built from
// braces only has its group opened here, and finish_box is reached later through close_box.
void start_box(int32_t context) {
  const int32_t chr = in.token_modifier;
  Pointer b = NULL_POINTER;
  switch (chr) {
    case BOX_FROM_REGISTER: {
      read_register_number();
      const int n = scanning.scanned_value;
      b = box_register(n);
      set_box_register(n, NULL_POINTER);  // void at its current level
      break;
    }
    case BOX_COPY:
      read_register_number();
      // The register keeps its box, so the new owner gets a duplicate; a void register leaves b
      // null.
      if (box_register(scanning.scanned_value) != NULL_POINTER)
        b = duplicate_node_list(box_register(scanning.scanned_value));
      break;
    case BOX_LAST:
      if (current_mode() == MODE_VERTICAL && level().list_head == level().list_tail) {
        print_error_head(msg::LAST_BOX_VOID);
        put_command_name(CMD_BOX_MAKER, BOX_LAST);
        put_string(msg::LAST_BOX_VOID_REST);
        set_help(help::LAST_BOX_ON_PAGE);
        report_error();
      } else if (level().list_head != level().list_tail && !is_char_node(level().list_tail) &&
                 (type(level().list_tail) == NODE_HBOX || type(level().list_tail) == NODE_VBOX)) {
        // The tail can still be refused when it belongs to a discretionary's replacement, and the
        // result is then void. The shift is cleared because it applied to the old position only.
        b = take_tail();
        if (b != NULL_POINTER) set_shift(b, 0);
      }
      break;
    case BOX_SPLIT: {
      read_register_number();
      // The register number is kept in a local because reading the dimension overwrites
      // scanned_value. A missing keyword is reported, and the dimension is read all the same.
      const int n = scanning.scanned_value;
      if (!match_keyword(msg::KW_SIZE)) {
        print_error_head(msg::MISSING_SIZE_KEYWORD);
        set_help(help::MISSING_SIZE_KEYWORD);
        report_error();
      }
      read_normal_dimension();
      b = split_box(n, scanning.scanned_value);
      break;
    }
    default: {
      const int k = chr - BOX_TOP_ALIGNED_VBOX;  // 0 top-aligned, MODE_VERTICAL, MODE_HORIZONTAL
      check_save_room();
      save_stack.entries[save_stack.top] = MemoryWord{};
      // The top is not raised yet: read_box_spec picks the context up from this cell and counts it
      // after the size has been read.
      save_stack.entries[save_stack.top].set_int(context);
      if (k == MODE_HORIZONTAL) {
        // The mode tested is still that of the enclosing list, since the new level is pushed
        // further down. A context below BOX_CONTEXT_REGISTER means that the box will be placed in
        // that list and not stored, shipped or used for leaders.
        read_box_spec(context < BOX_CONTEXT_REGISTER && abs_mode() == MODE_VERTICAL ? GROUP_HBOX_IN_VLIST
                                                                                   : GROUP_HBOX);
      } else {
        read_box_spec(k == MODE_VERTICAL ? GROUP_VBOX : GROUP_TOP_ALIGNED_VBOX);
        reset_paragraph_shape();
      }
      push_mode();
      if (k == MODE_HORIZONTAL) {
        level().mode = -MODE_HORIZONTAL;
        set_space_factor(1000);
        if (token_par(TOKS_AT_HBOX) != NULL_POINTER) push_token_list(token_par(TOKS_AT_HBOX), TL_AT_HBOX);
      } else {
        level().mode = -MODE_VERTICAL;
        set_previous_depth(PREV_DEPTH_IGNORED);
        if (token_par(TOKS_AT_VBOX) != NULL_POINTER) push_token_list(token_par(TOKS_AT_VBOX), TL_AT_VBOX);
      }
      // The contents come from the input that follows, so there is no box to hand on yet.
      return;
    }
  }
  finish_box(context, b);
}

// A rule is accepted in place of a box only for leaders. Anything else is reported, and the token
// is put back to be read again.
void read_box_operand(int32_t context) {
  skip_blanks_and_no_ops();
  if (in.token_command == CMD_BOX_MAKER) {
    start_box(context);
  } else if (context >= BOX_CONTEXT_LEADERS &&
             (in.token_command == CMD_HORIZONTAL_RULE || in.token_command == CMD_VERTICAL_RULE)) {
    finish_box(context, read_rule_dimensions(in.token_command == CMD_VERTICAL_RULE));
  } else {
    print_error_head(msg::BOX_EXPECTED);
    set_help(help::BOX_EXPECTED);
    back_up_error();
  }
}

void close_box(int kind) {
  // Read before the group closes, so that a value set inside the box still counts.
  const Fixed16 depth_limit = dimen_par(DPAR_BOX_DEPTH_LIMIT);
  close_group();
  // With the group closed, the three numbers of read_box_spec are on top; lowering the top by 3
  // makes them entries 0, 1 and 2.
  save_stack.top -= 3;
  const int32_t context = saved_number(0);
  const int mode = saved_number(1);
  const Fixed16 size = saved_number(2);
  const Pointer list = link(level().list_head);
  // The list now belongs to the new box, so the head is cleared before the level is popped.
  set_link(level().list_head, NULL_POINTER);
  Pointer b;
  if (current_mode() == -MODE_HORIZONTAL) {
    b = pack_hbox(list, size, mode);
  } else {
    b = pack_vbox(list, size, mode, depth_limit);
    if (kind == CLOSE_BOX_TOP_ALIGNED) {
      // The baseline is that of the first item when it is a box or a rule.
      Fixed16 h = 0;
      const Pointer p = list;
      if (p != NULL_POINTER && !is_char_node(p) && type(p) <= NODE_RULE) h = height(p);
      // The total of height and depth is kept while the baseline moves. With height 30pt, depth
      // 2pt and a first item 7pt high, the depth becomes 2 - 7 + 30 = 25pt and the height 7pt. The
      // sum is formed in 64 bits and capped at DIMEN_LIMIT.
      const int64_t d = int64_t{depth(b)} - h + height(b);
      set_depth(b, static_cast<Fixed16>(d > DIMEN_LIMIT ? DIMEN_LIMIT : d));
      set_height(b, h);
    }
  }
  pop_mode();
  finish_box(context, b);
}

// The ranges of the context are tested in ascending order: a shift amount, a local register, a
// global register, shipping out, and last the kinds of leaders. The order of the tests matters,
// because each one assumes that the lower ranges are gone. The function takes over ownership of b.
void finish_box(int32_t context, Pointer b) {
  if (context < BOX_CONTEXT_REGISTER) {
    if (b != NULL_POINTER) {
      // In this lowest range the context is itself the shift of the box.
      set_shift(b, context);
      if (abs_mode() == MODE_VERTICAL) {
        append_with_interline(b);
      } else if (abs_mode() == MODE_MATH) {
        append_box_atom(b);
      } else {
        append_to_list(b);
        set_space_factor(1000);
      }
    }
    append_migrated_material();
    // Only the outer vertical list feeds the page; in an inner one the material waits until its
    // box is complete.
    if (current_mode() > 0 && abs_mode() == MODE_VERTICAL) run_page_builder();
  } else if (context < BOX_CONTEXT_SHIP) {
    if (context < BOX_CONTEXT_GLOBAL)
      define(EQ_BOX_REGISTERS + (context - BOX_CONTEXT_REGISTER), CMD_BOX_VALUE, b);
    else
      define_global(EQ_BOX_REGISTERS + (context - BOX_CONTEXT_GLOBAL), CMD_BOX_VALUE, b);
  } else if (b != NULL_POINTER) {  // a void box is neither shipped nor made into leaders
    if (context == BOX_CONTEXT_SHIP) {
      ship_page(b);
      return;
    }
    skip_blanks_and_no_ops();
    const int cmd = in.token_command;
    // The glue must run in the direction of the current list, so horizontal glue also serves in
    // math mode.
    if ((cmd == CMD_HORIZONTAL_GLUE && abs_mode() != MODE_VERTICAL) ||
        (cmd == CMD_VERTICAL_GLUE && abs_mode() == MODE_VERTICAL)) {
      append_glue();
      // append_glue has just made the glue node the tail. The distance of the context from
      // BOX_CONTEXT_LEADERS selects the subtype, so both sets of constants must keep the same
      // order.
      set_subtype(level().list_tail, context - BOX_CONTEXT_LEADERS + NODE_GLUE_ALIGNED_LEADERS);
      set_leader_box(level().list_tail, b);
    } else {
      print_error_head(msg::LEADERS_NOT_FOLLOWED);
      set_help(help::LEADERS_NOT_FOLLOWED);
      back_up_error();
      // No node has taken the box over at this point, so it is freed here.
      release_node_list(b);
    }
  }
}

void append_rule() {
  const bool vertical = in.token_command == CMD_VERTICAL_RULE;
  append_to_list(read_rule_dimensions(vertical));
  // In a vertical list the ignored depth keeps interline glue from being put between the rule and
  // the next box.
  if (abs_mode() == MODE_VERTICAL)
    set_previous_depth(PREV_DEPTH_IGNORED);
  else
    set_space_factor(1000);
}

void unpack_box() {
  const int32_t chr = in.token_modifier;
  read_register_number();
  const int n = scanning.scanned_value;
  const Pointer p = box_register(n);
  // A void register is no error in any mode, so this test comes before the one for matching kinds.
  if (p == NULL_POINTER) return;
  if (abs_mode() == MODE_MATH || (abs_mode() == MODE_VERTICAL && type(p) != NODE_VBOX) ||
      (abs_mode() == MODE_HORIZONTAL && type(p) != NODE_HBOX)) {
    print_error_head(msg::INCOMPATIBLE_UNPACK);
    set_help(help::INCOMPATIBLE_UNPACK);
    report_error();
    return;
  }
  if (chr == UNPACK_COPY) {
    set_link(level().list_tail, duplicate_node_list(list(p)));
  } else {
    // The contents move into the current list, the register is emptied, and only the box node
    // itself is freed; releasing it as a node list would destroy the contents just linked in. The
    // loop after this moves the tail to the last of them.
    set_link(level().list_tail, list(p));
    set_box_register(n, NULL_POINTER);
    release_node(p, NODE_BOX_SIZE);
  }
  while (link(level().list_tail) != NULL_POINTER) level().list_tail = link(level().list_tail);
}

// The number 255 stands for vertical adjustment, which shares this path. An insertion that asks
// for 255 would be taken for one in finish_insertion, so it is reported and changed to 0.
void begin_insertion() {
  int32_t n = 255;
  if (in.token_command != CMD_VERTICAL_ADJUST) {
    read_register_number();
    n = scanning.scanned_value;
    if (n == 255) {
      print_error_head(msg::INSERT_255);
      put_command_name(CMD_INSERTION, 0);
      put_integer(255);
      set_help(help::INSERT_255);
      report_error();
      n = 0;
    }
  }
  push_saved_number(n);
  open_group(GROUP_INSERT);
  read_group_open();
  reset_paragraph_shape();
  push_mode();
  level().mode = -MODE_VERTICAL;
  set_previous_depth(PREV_DEPTH_IGNORED);
}

void finish_insertion() {
  // The parameters count as they are inside the group.
  const Pointer top_glue = glue_par(GPAR_SPLIT_TOP);
  // Closing the group may restore the parameter and drop its reference; the extra one keeps the
  // specification alive until the insertion node takes it over or the adjustment branch releases
  // it.
  glue_spec_add_ref(top_glue);
  const Fixed16 d = dimen_par(DPAR_SPLIT_DEPTH_LIMIT);
  const int32_t f = int_par(IPAR_INSERT_SPLIT_PENALTY);
  close_group();
  --save_stack.top;
  const int32_t n = saved_number(0);
  const Pointer material = link(level().list_head);
  set_link(level().list_head, NULL_POINTER);
  // Packing at natural size serves to measure the material; the box node is dropped again at the
  // end.
  const Pointer p = pack_vbox(material, 0, SIZE_PLUS);
  pop_mode();
  Pointer r;
  if (n < 255) {
    r = alloc_node(NODE_INSERT_SIZE);
    set_type(r, NODE_INSERT);
    set_subtype(r, n);
    set_link(r, NULL_POINTER);
    // An insertion records the height plus depth of its material as one height, added in 64 bits
    // and capped at DIMEN_LIMIT. Its depth field holds the split depth limit instead.
    const int64_t h = int64_t{height(p)} + depth(p);
    set_height(r, static_cast<Fixed16>(h > DIMEN_LIMIT ? DIMEN_LIMIT : h));
    set_insert_list(r, list(p));
    set_split_top_glue(r, top_glue);
    set_depth(r, d);
    set_split_penalty(r, f);
  } else {
    r = alloc_node(NODE_SMALL_SIZE);
    set_type(r, NODE_ADJUST);
    set_subtype(r, 0);
    set_link(r, NULL_POINTER);
    set_adjust_list(r, list(p));
    glue_spec_release(top_glue);
  }
  append_to_list(r);
  // The list has passed to the new node, so only the box node is freed.
  release_node(p, NODE_BOX_SIZE);
  if (mode_nest.depth == 0) run_page_builder();
}

// The text is read before the node is allocated, and the node then holds the finished token list.
void make_mark() {
  read_token_text(false, true);  // the list with its reference cell is list_being_built
  const Pointer p = alloc_node(NODE_SMALL_SIZE);
  set_type(p, NODE_MARK);
  set_subtype(p, 0);
  set_link(p, NULL_POINTER);
  set_mark_tokens(p, token_lists.list_being_built);
  append_to_list(p);
}

void append_penalty() {
  read_integer();
  append_to_list(make_penalty(scanning.scanned_value));
  // The page builder runs only in outer vertical mode, where the penalty has joined the material
  // waiting for the page.
  if (current_mode() == MODE_VERTICAL) run_page_builder();
}

void delete_last() {
  const int32_t kind = in.token_modifier;
  if (current_mode() == MODE_VERTICAL && level().list_head == level().list_tail) {
    // What went to the page stays there: only removing glue when the item put on the page
    // last was no glue goes unreported.
    if (kind != REMOVE_GLUE || page_builder.last_glue != POINTER_MAX) {
      print_error_head(msg::CANT_USE_IN_MODE_PREFIX);
      put_command_name(in.token_command, kind);
      put_string(msg::CANT_REMOVE_FROM_PAGE);
      set_help(kind == REMOVE_KERN    ? help::REMOVE_KERN_FROM_PAGE
               : kind == REMOVE_GLUE ? help::REMOVE_GLUE_FROM_PAGE
                                     : help::REMOVE_PENALTY_FROM_PAGE);
      report_error();
    }
    return;
  }
  const Pointer t = level().list_tail;
  // The removal kinds are numbered as the node types, hence the direct comparison. Character nodes
  // are ruled out first because they have no type field. A tail of another kind is left alone
  // without a message, as is one that take_tail refuses.
  if (level().list_head == t || is_char_node(t) || type(t) != kind) return;
  const Pointer removed = take_tail();
  if (removed != NULL_POINTER) release_node_list(removed);
}

void italic_correction() {
  // On an empty list the tail is the head cell, which is no character.
  const Pointer t = level().list_tail;
  if (t == level().list_head) return;
  Pointer p;
  if (is_char_node(t))
    p = t;
  else if (type(t) == NODE_LIGATURE)
    p = lig_char(t);
  else
    return;
  const int f = char_font(p);
  // The kern is appended even when the correction is zero, and it is marked explicit.
  const Pointer k = make_kern(glyph_italic(f, glyph_info(f, char_code(p))));
  set_subtype(k, NODE_KERN_EXPLICIT);
  append_to_list(k);
}

void append_discretionary() {
  const Pointer d = make_discretionary();
  // The node goes into the list before any part is read: build_discretionary expects to find it as
  // the tail once a part's level has been popped.
  append_to_list(d);
  if (in.token_modifier == DISC_EXPLICIT_HYPHEN) {
    const int f = current_font();
    const int32_t c = font_record(f).hyphen_code;
    // A hyphen code outside 0..255 leaves the text before the break empty, and the discretionary
    // is still a legal break.
    if (c >= 0 && c < 256) set_before_break(d, make_char_node(f, c));
    return;
  }
  // The number counts the parts: 0 is the text before the break, 1 the text after it, 2 the
  // replacement. It stays below the group of each part and is raised as the parts are finished.
  push_saved_number(0);
  open_disc_part();
}

// Runs at the closing brace of each part: it checks the list, attaches it to the discretionary
// outside, and opens the next part or, after the third, drops the part number.
void build_discretionary() {
  close_group();
  // Only characters, boxes, rules, kerns and ligatures may stand in a discretionary's lists.
  Pointer q = level().list_head;
  Pointer p = link(q);
  int32_t n = 0;
  while (p != NULL_POINTER) {
    if (!is_char_node(p) && type(p) > NODE_RULE && type(p) != NODE_KERN && type(p) != NODE_LIGATURE) {
      print_error_head(msg::IMPROPER_DISC_LIST);
      set_help(help::IMPROPER_DISC_LIST);
      report_error();
      begin_diagnostic();
      put_string_fresh(msg::DISC_SUBLIST_DELETED);
      display_list_briefly(p);
      end_diagnostic(true);
      // The offending node and all that follow it are deleted. The valid nodes before it are kept,
      // with q as the last of them and n as their number.
      release_node_list(p);
      set_link(q, NULL_POINTER);
      break;
    }
    q = p;
    p = link(q);
    ++n;
  }
  p = link(level().list_head);
  set_link(level().list_head, NULL_POINTER);
  pop_mode();
  const Pointer d = level().list_tail;
  // The group's own entries are gone after close_group, so the part number is the topmost live
  // entry.
  const int32_t part = saved_number(-1);
  if (part == 0) {
    set_before_break(d, p);
  } else if (part == 1) {
    set_after_break(d, p);
  } else {
    // The replacement is not stored inside the node but follows it in the enclosing list; the
    // count tells how many of the following nodes belong to it.
    set_link(d, p);
    if (n <= 255) {
      set_replaced_count(d, n);
    } else {
      print_error_head(msg::DISC_TOO_LONG);
      set_help(help::DISC_TOO_LONG);
      report_error();
    }
    // With an empty replacement q is still the head of the popped level, so the discretionary
    // itself must remain the tail.
    if (n > 0) level().list_tail = q;
    --save_stack.top;
    return;
  }
  save_stack.entries[save_stack.top - 1].set_int(part + 1);
  open_disc_part();
}

// The accent is read first and measured in its own font. Assignments may follow and change the
// current font before the accented character is found. If no such character follows, the accent is
// appended alone; if the accent's own character cannot be made, nothing is appended.
void make_accent() {
  read_char_code();
  int f = current_font();
  Pointer p = make_char_node(f, scanning.scanned_value);
  if (p != NULL_POINTER) {
    const Fixed16 x = font_param(f, runtime::mtr::PARAM_X_HEIGHT);
    const Fixed16 s = font_param(f, runtime::mtr::PARAM_SLANT);
    const Fixed16 a = glyph_width(f, glyph_info(f, char_code(p)));
    run_assignments();
    Pointer q = NULL_POINTER;
    // The font is fetched again because the assignments just run may have selected another one.
    f = current_font();
    if (text_character(in.token_command)) {
      q = make_char_node(f, in.token_modifier);
    } else if (in.token_command == CMD_CHAR_BY_NUMBER) {
      read_char_code();
      q = make_char_node(f, scanning.scanned_value);
    } else {
      back_up_token();
    }
    if (q != NULL_POINTER) {
      const Fixed16 t = font_param(f, runtime::mtr::PARAM_SLANT);
      const FontWord i = glyph_info(f, char_code(q));
      const Fixed16 w = glyph_width(f, i);
      const Fixed16 h = glyph_height(f, i);
      // The accent is designed to sit over a letter of x-height. A character node has no shift, so
      // the accent is boxed to move it: with x = 4pt and h = 7pt the shift is -3pt, which raises
      // it by 3pt.
      if (h != x) {
        p = pack_hbox(p, 0, SIZE_PLUS);
        set_shift(p, x - h);
      }
      const int32_t delta = slant_shift(h, t, x, s, w, a);
      const Pointer before = make_kern(delta);
      set_subtype(before, NODE_KERN_ACCENT);
      append_to_list(before);
      append_to_list(p);
      // The second kern undoes the first one and the accent's width, so that the character starts
      // where the accent group began. With a = 6pt and delta = 2pt it is -8pt, and 2 + 6 - 8 = 0.
      const int64_t back = -int64_t{a} - delta;
      const Pointer after = make_kern(static_cast<Fixed16>(back < -DIMEN_LIMIT ? -DIMEN_LIMIT : back));
      set_subtype(after, NODE_KERN_ACCENT);
      append_to_list(after);
      // From here on p is the node still to be appended: the accented character, or the bare
      // accent when there was none.
      p = q;
    }
    append_to_list(p);
    set_space_factor(1000);
  }
}

}  // namespace zav
