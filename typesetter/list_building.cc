/*
 * Carries out the commands that build vertical and horizontal lists, and closes the groups that
 * hold them. The dispatcher takes the current command from the input stack, tries the handler for
 * the current mode, then the commands common to the modes. Modes change through the input:
 * horizontal material met in vertical mode is put back and a paragraph opened, while vertical
 * material met in a paragraph is put back behind a paragraph end token. Opening a paragraph pushes
 * a nest level; ending it hands that level to the line breaker and, in outer vertical mode, runs
 * the page builder.
 */
#include "typesetter/list_building.h"

#include "typesetter/line_break.h"
#include "typesetter/page_builder.h"

#include "runtime/error_routine.h"
#include "runtime/mtr_format.h"
#include "typesetter/alignment.h"
#include "typesetter/arithmetic.h"
#include "typesetter/character_loop.h"
#include "typesetter/commands.h"
#include "typesetter/equivalents.h"
#include "typesetter/errors.h"
#include "typesetter/expansion.h"
#include "typesetter/font_metrics.h"
#include "typesetter/input_stack.h"
#include "typesetter/list_items.h"
#include "typesetter/main_control.h"
#include "typesetter/math_mode.h"
#include "typesetter/name_table.h"
#include "typesetter/nodes.h"
#include "typesetter/packaging.h"
#include "typesetter/print.h"
#include "typesetter/save_stack.h"
#include "typesetter/scanning.h"
#include "typesetter/strings/list_building.h"
#include "typesetter/token_display.h"

namespace zav {

namespace {

InputStackState& in = input_stack;

// The sign marks the inner variant of a mode and is dropped for dispatch; code that must tell the
// variants apart tests current_mode() itself.
int abs_mode() { return current_mode() < 0 ? -current_mode() : current_mode(); }

bool is_text_character(int cmd) {
  return cmd == CMD_LETTER || cmd == CMD_OTHER_SYMBOL || cmd == CMD_CHAR_CONSTANT;
}

// The font's interword glue, made from its parameters 2 to 4 on first use and kept.
Pointer font_space_glue(int f) {
  FontRecord& r = font_store.fonts[f];
  // A font with a kept specification skips this block, so changed font parameters show here only
  // once space_glue is null again.
  if (r.space_glue == NULL_POINTER) {
    const Pointer g = copy_glue_spec(LOC_GLUE_ZERO);
    set_width(g, font_param(f, runtime::mtr::PARAM_SPACE));
    set_stretch(g, font_param(f, runtime::mtr::PARAM_SPACE_STRETCH));
    set_shrink(g, font_param(f, runtime::mtr::PARAM_SPACE_SHRINK));
    r.space_glue = g;
  }
  return r.space_glue;
}

// Outside vertical mode, a command that belongs to vertical lists ends the paragraph first.
void head_for_vertical_mode() {
  // A negative mode is a horizontal list inside a box, which no paragraph end can close. A
  // horizontal rule there is reported and dropped; other commands are left to the group repair.
  if (current_mode() < 0) {
    if (in.token_command != CMD_HORIZONTAL_RULE) {
      repair_group();
      return;
    }
    print_error_head(msg::RULE_NOT_ALLOWED);
    put_command_name(in.token_command, in.token_modifier);
    put_string(msg::RULE_NOT_ALLOWED_REST);
    set_help(help::RULE_NOT_ALLOWED);
    report_error();
    return;
  }
  // The input is read last in, first out: the command goes back first and the paragraph end token
  // on top of it. The paragraph thus ends before the command is read again, now in the enclosing
  // mode.
  back_up_token();
  in.token_value = name_table.paragraph_end_token;
  back_up_token();
  current_input().kind_or_slot = TL_INSERTION;
}

// An empty box of the paragraph indentation's width.
Pointer indent_box() {
  const Pointer b = make_empty_box();
  set_width(b, dimen_par(DPAR_PARAGRAPH_INDENT));
  return b;
}

// Reads the distance first and then the box; modifier 0 keeps the sign of the distance and other
// values negate it.
void read_box_after_move(int sign_modifier) {
  read_normal_dimension();
  const Fixed16 d = scanning.scanned_value;
  read_box_operand(sign_modifier == 0 ? d : -d);
}

ListAction in_vertical(int cmd, int32_t chr) {
  switch (cmd) {
    case CMD_LETTER:
    case CMD_OTHER_SYMBOL:
    case CMD_CHAR_CONSTANT:
    case CMD_CHAR_BY_NUMBER:
    case CMD_EXPLICIT_SPACE:
    case CMD_SUPPRESS_BOUNDARY:
    case CMD_UNPACK_HBOX:
    case CMD_HORIZONTAL_GLUE:
    case CMD_VERTICAL_RULE:
    case CMD_TEXT_ACCENT:
    case CMD_DISCRETIONARY_BREAK:
    case CMD_ALIGN_COLUMNS:
    case CMD_MATH_TOGGLE:
      // The token must go back before the paragraph opens, because new_paragraph may push the
      // at-paragraph tokens, which are then read ahead of it. The token itself is handled later in
      // horizontal mode.
      back_up_token();
      new_paragraph(true);
      return ListAction::DONE;
    case CMD_ALIGN_ROWS:
      start_alignment();
      return ListAction::DONE;
    case CMD_PARAGRAPH_START:
      new_paragraph(chr > 0);
      return ListAction::DONE;
    case CMD_VERTICAL_GLUE:
      append_glue();
      return ListAction::DONE;
    case CMD_HORIZONTAL_RULE:
      append_rule();
      return ListAction::DONE;
    case CMD_MOVE_SIDEWAYS:
      read_box_after_move(chr);
      return ListAction::DONE;
    case CMD_UNPACK_VBOX:
      unpack_box();
      return ListAction::DONE;
    default:
      return ListAction::NOT_HANDLED;
  }
}

ListAction in_horizontal(int cmd, int32_t chr) {
  switch (cmd) {
    case CMD_LETTER:
    case CMD_OTHER_SYMBOL:
    case CMD_CHAR_CONSTANT:
      // A true result means the loop stopped at a command it did not handle, already fetched, so
      // the caller must act on it without reading another token.
      return run_character_loop(chr) ? ListAction::RESWITCH : ListAction::DONE;
    case CMD_CHAR_BY_NUMBER:
      read_char_code();
      return run_character_loop(scanning.scanned_value) ? ListAction::RESWITCH : ListAction::DONE;
    case CMD_MATH_TOGGLE:
      start_math();
      return ListAction::DONE;
    case CMD_SUPPRESS_BOUNDARY:
      // The flag is set only if a character follows directly. Whatever follows has been fetched
      // already, hence the reswitch instead of DONE.
      next_expanded_token();
      if (is_text_character(in.token_command) || in.token_command == CMD_CHAR_BY_NUMBER)
        char_loop.no_left_bound = true;
      return ListAction::RESWITCH;
    case CMD_BLANK:
      // At factor 1000 scaling would change nothing, so the unmodified glue serves and no copy is
      // needed.
      if (space_factor() == 1000)
        append_normal_space();
      else
        add_interword_glue();
      return ListAction::DONE;
    case CMD_EXPLICIT_SPACE:
      append_normal_space();
      return ListAction::DONE;
    case CMD_HORIZONTAL_GLUE:
      append_glue();
      return ListAction::DONE;
    case CMD_VERTICAL_GLUE:
    case CMD_UNPACK_VBOX:
    case CMD_HORIZONTAL_RULE:
    case CMD_END_JOB:
    case CMD_ALIGN_ROWS:
      head_for_vertical_mode();
      return ListAction::DONE;
    case CMD_PARAGRAPH_END:
      if (in.align_balance < 0) repair_group();
      end_paragraph();
      return ListAction::DONE;
    case CMD_MOVE_SIDEWAYS:
      reject_in_mode();
      return ListAction::DONE;
    case CMD_MOVE_UP_DOWN:
      read_box_after_move(chr);
      return ListAction::DONE;
    case CMD_UNPACK_HBOX:
      unpack_box();
      return ListAction::DONE;
    case CMD_VERTICAL_RULE:
      append_rule();
      set_space_factor(1000);
      return ListAction::DONE;
    case CMD_VERTICAL_ADJUST:
      begin_insertion();
      return ListAction::DONE;
    case CMD_ITALIC_CORRECTION:
      italic_correction();
      return ListAction::DONE;
    case CMD_TEXT_ACCENT:
      make_accent();
      return ListAction::DONE;
    case CMD_DISCRETIONARY_BREAK:
      append_discretionary();
      return ListAction::DONE;
    case CMD_ALIGN_COLUMNS:
      start_alignment();
      return ListAction::DONE;
    case CMD_PARAGRAPH_START:
      // The paragraph is already open, so only the indentation box is added, in the middle of the
      // line if need be; without indentation the command does nothing.
      if (chr > 0) {
        append_to_list(indent_box());
        set_space_factor(1000);
      }
      return ListAction::DONE;
    default:
      return ListAction::NOT_HANDLED;
  }
}

}  // namespace

// Returns NOT_HANDLED when neither the mode's handler nor the common switch knows the command,
// leaving it to the caller.
ListAction perform_list_command() {
  const int cmd = in.token_command;
  const int32_t chr = in.token_modifier;
  // In math mode the math commands come first (math_mode.cc), then the ones of every mode.
  const ListAction a = abs_mode() == MODE_VERTICAL     ? in_vertical(cmd, chr)
                       : abs_mode() == MODE_HORIZONTAL ? in_horizontal(cmd, chr)
                                                       : perform_math_command();
  if (a != ListAction::NOT_HANDLED) return a;
  switch (cmd) {
    case CMD_EXPLICIT_KERN:
      append_kern();
      return ListAction::DONE;
    case CMD_BOX_MAKER:
      start_box(0);
      return ListAction::DONE;
    case CMD_REMOVE_LAST:
      delete_last();
      return ListAction::DONE;
    case CMD_SHIP_OR_LEADERS:
      // The operand is a context code here, where a moved box passes its shift. Leader kinds map
      // to consecutive codes: LEADERS_ALIGNED gives BOX_CONTEXT_LEADERS, the next kind one more.
      read_box_operand(chr == SHIP_OUT ? BOX_CONTEXT_SHIP : BOX_CONTEXT_LEADERS - LEADERS_ALIGNED + chr);
      return ListAction::DONE;
    case CMD_INSERTION:
      begin_insertion();
      return ListAction::DONE;
    case CMD_PENALTY:
      append_penalty();
      return ListAction::DONE;
    case CMD_MARK_TEXT:
      make_mark();
      return ListAction::DONE;
    case CMD_SKIPPED_CHAR:  // the end of a cell's template
      end_template_command();
      return ListAction::DONE;
    default:
      return ListAction::NOT_HANDLED;
  }
}

// The test compares pointers: only the shared zero specification counts as "not set", and the
// font's own glue then takes over.
void append_normal_space() {
  const Pointer g = glue_par(GPAR_WORD_SPACE) == LOC_GLUE_ZERO
                        ? make_glue(font_space_glue(current_font()))
                        : make_param_glue(GPAR_WORD_SPACE);
  append_to_list(g);
}

// Interword glue for a space factor other than 1000. From 2000 on, a sentence space parameter that
// is set is used as it stands, with no scaling.
void add_interword_glue() {
  const int32_t f = space_factor();
  if (f >= 2000 && glue_par(GPAR_SENTENCE_SPACE) != LOC_GLUE_ZERO) {
    append_to_list(make_param_glue(GPAR_SENTENCE_SPACE));
    return;
  }
  Pointer base = glue_par(GPAR_WORD_SPACE);
  if (base == LOC_GLUE_ZERO) base = font_space_glue(current_font());
  // The base belongs to the parameter or the font and is shared, so the changes below must go to a
  // copy.
  const Pointer g = copy_glue_spec(base);
  if (f >= 2000) {
    // Summed in 64 bits and clamped, so that a huge width plus the extra space cannot wrap around.
    const int64_t w = int64_t{width(g)} + font_param(current_font(), runtime::mtr::PARAM_EXTRA_SPACE);
    set_width(g, static_cast<Fixed16>(w > DIMEN_LIMIT ? DIMEN_LIMIT : w < -DIMEN_LIMIT ? -DIMEN_LIMIT : w));
  }
  // Stretch grows with the factor and shrink falls: at 1250, a stretch of 5pt becomes 6.25pt and a
  // shrink of 3pt becomes 2.4pt.
  set_stretch(g, scale_ratio(stretch(g), f, 1000));
  set_shrink(g, scale_ratio(shrink(g), 1000, f));
  const Pointer node = make_glue(g);
  glue_spec_release(g);  // the node owns its glue specification alone
  append_to_list(node);
}

// Opens a paragraph on a new nest level. The separating glue must be appended before the push, as
// it belongs to the enclosing list; the indentation comes after it and starts the new one.
void new_paragraph(bool indented) {
  mode_nest.current.paragraph_lines = 0;
  // An inner vertical list that is still empty gets no separating glue, so a box does not begin
  // with it.
  if (current_mode() == MODE_VERTICAL || mode_nest.current.list_head != mode_nest.current.list_tail)
    append_to_list(make_param_glue(GPAR_PARAGRAPH_SEP));
  push_mode();
  mode_nest.current.mode = MODE_HORIZONTAL;
  set_space_factor(1000);
  int32_t lang = int_par(IPAR_CURRENT_LANGUAGE);
  if (lang <= 0 || lang > 255) lang = 0;
  set_list_language(lang);
  // Each minimum is held to 1..63 to fit six bits: 0 becomes 1, and 70 becomes 63.
  auto clamp_min = [](int32_t v) { return v <= 0 ? 1 : v > 63 ? 63 : v; };
  // Packs both minimums and the language into one number, which the hyphenating pass starts from.
  // Minimums 2 and 3 with language 5 give (2 * 64 + 3) * 65536 + 5 = 8585221.
  mode_nest.current.paragraph_lines =
      (clamp_min(int_par(IPAR_MIN_CHARS_BEFORE_HYPHEN)) * 64 + clamp_min(int_par(IPAR_MIN_CHARS_AFTER_HYPHEN))) *
          65536 +
      lang;
  if (indented) append_to_list(indent_box());
  if (token_par(TOKS_AT_PARAGRAPH) != NULL_POINTER) push_token_list(token_par(TOKS_AT_PARAGRAPH), TL_AT_PARAGRAPH);
  if (mode_nest.depth == 1) run_page_builder();  // the paragraph glue goes to the page
}

void end_paragraph() {
  // In other modes, a horizontal list inside a box included, this does nothing, so callers need
  // not check whether a paragraph is open.
  if (current_mode() == MODE_HORIZONTAL) {
    // An empty paragraph leaves no line behind. Its level is popped here, whereas break_paragraph
    // pops the level itself.
    if (mode_nest.current.list_head == mode_nest.current.list_tail) {
      pop_mode();
    } else {
      // The paragraph is broken into lines, which go to the enclosing vertical list.
      break_paragraph(int_par(IPAR_BEFORE_LAST_LINE_PENALTY));
    }
    // The shape must last until the lines are broken, since their lengths and indentations come
    // from it; only then is it reset for the next paragraph.
    reset_paragraph_shape();
    runtime::error_routine::errors_in_row = 0;
    // The level has been popped by now, so this tests the enclosing mode.
    if (current_mode() == MODE_VERTICAL) run_page_builder();
  }
}

// Does the closing work for the current group and returns false, having done nothing, for a group
// kind not listed here.
bool close_list_group() {
  switch (save_stack.current_group) {
    case GROUP_HBOX:
      close_box(CLOSE_BOX_PLAIN);
      return true;
    case GROUP_HBOX_IN_VLIST:
      // Sets up an empty adjustments list, with the tail at its head, before the box is packed; a
      // plain hbox group gets no such list.
      packaging.migration_tail = LOC_ADJUSTMENTS_HEAD;
      set_link(LOC_ADJUSTMENTS_HEAD, NULL_POINTER);
      close_box(CLOSE_BOX_PLAIN);
      return true;
    case GROUP_VBOX:
      // The group may close while a paragraph is still open; its lines must reach the vertical
      // list before that list is packed.
      end_paragraph();
      close_box(CLOSE_BOX_PLAIN);
      return true;
    case GROUP_TOP_ALIGNED_VBOX:
      end_paragraph();
      close_box(CLOSE_BOX_TOP_ALIGNED);
      return true;
    case GROUP_INSERT:
      end_paragraph();
      finish_insertion();
      return true;
    case GROUP_DISC:
      build_discretionary();
      return true;
    case GROUP_OUTPUT:
      resume_after_output();
      return true;
    case GROUP_ALIGN:
      close_alignment_group();
      return true;
    case GROUP_ALIGN_INTERRUPT:
      close_interlude_group();
      return true;
    default:
      return false;
  }
}

}  // namespace zav
