/*
 * Reads expanded tokens one at a time and carries out the command each stands for, until the
 * end-job command finds nothing left to typeset. Assignments are tried first, then commands the
 * current mode forbids, then list building, and last a switch over what remains. The current token
 * sits in the shared input state, so a handler that reads ahead or backs a token up changes what
 * the loop meets next. Missing braces, math shifts and group ends are repaired by backing up the
 * offending token and inserting the absent one before it. The group on top of the save stack
 * decides what a closing command does.
 */
#include "typesetter/main_control.h"

#include "runtime/clock.h"
#include "typesetter/assignments.h"
#include "typesetter/display.h"
#include "typesetter/equivalents.h"
#include "typesetter/errors.h"
#include "typesetter/expansion.h"
#include "typesetter/input_stack.h"
#include "typesetter/list_building.h"
#include "typesetter/math_mode.h"
#include "typesetter/mode_nest.h"
#include "typesetter/name_table.h"
#include "typesetter/nodes.h"
#include "typesetter/page_builder.h"
#include "typesetter/print.h"
#include "typesetter/save_stack.h"
#include "typesetter/scanning.h"
#include "typesetter/strings/expansion.h"
#include "typesetter/strings/main_control.h"
#include "typesetter/token_display.h"
#include "typesetter/utility_commands.h"

namespace zav {

namespace {

// A reference, not a copy: token_value is written through it just before insert_error, which takes
// the token to insert from there.
InputStackState& in = input_stack;

// Inner modes are the negatives of the outer ones, so this asks for the kind of mode whether inner
// or outer.
int abs_mode() { return current_mode() < 0 ? -current_mode() : current_mode(); }

// The end-job command: the run ends when nothing waits to be put on a page and no output
// routine has run since a page was last shipped.
bool job_is_over() {
  // In an inner mode the error has been reported by this call; false keeps the main loop going,
  // and the end-job token is not backed up.
  if (!require_outer_mode()) return false;
  if (link(LOC_CURRENT_PAGE) == NULL_POINTER && mode_nest.current.list_head == mode_nest.current.list_tail &&
      page_builder.dead_cycles == 0)
    return true;
  // Something is left: an empty line-wide box, fill glue and a forcing penalty end the last
  // page, and the end-job command is read again afterwards.
  back_up_token();
  // The box comes first because TeX-style page building discards glue and penalties that have no
  // box before them on the page.
  const Pointer b = make_empty_box();
  set_width(b, dimen_par(DPAR_LINE_WIDTH));
  append_to_list(b);
  append_to_list(make_glue(LOC_GLUE_INF2));
  append_to_list(make_penalty(-0x40000000));
  run_page_builder();
  // The backed-up command comes round again and the conditions are tested afresh, so this may
  // happen several times before the job ends.
  return false;
}

// The alignment tab and cell-end characters outside an alignment.
void alignment_error() {
  // A balance from -2 to 2 is treated as a missing brace and repaired below. At 3 the command is
  // only reported and dropped.
  if (in.align_balance > 2 || in.align_balance < -2) {
    print_error_head(msg::MISPLACED);
    put_command_name(in.token_command, in.token_modifier);
    // A character token is 256 times its category plus its character code, so this matches only an
    // ampersand with the alignment-tab category. Another character of that category gets the other
    // help text.
    if (in.token_value == 256 * CAT_ALIGN_TAB + '&')
      set_help(help::MISPLACED_TAB);
    else
      set_help(help::MISPLACED_CELL_END);
    report_error();
    return;
  }
  back_up_token();
  // The balance is stepped along with the chosen brace: -1 becomes 0 with an opening brace, 1
  // becomes 0 with a closing one. A balance of 0 also takes the closing branch and becomes -1.
  if (in.align_balance < 0) {
    print_error_head(msg::MISSING_BRACE_OPEN);
    ++in.align_balance;
    in.token_value = TOKEN_GROUP_OPEN_BRACE;
  } else {
    print_error_head(msg::MISSING_BRACE_CLOSE);
    --in.align_balance;
    in.token_value = TOKEN_GROUP_CLOSE_BRACE;
  }
  set_help(help::ALIGNMENT_BRACE);
  insert_error();
}

// Commands that only build lists: their list items are still to come.
bool builds_lists(int cmd) {
  // Asked only after perform_list_command has declined a command. A code listed here ends in a
  // not-available error, while one absent both here and from the switch in dispatch stops the run
  // as an internal error.
  switch (cmd) {
    case CMD_MARK_TEXT:
    case CMD_BOX_MAKER:
    case CMD_MOVE_SIDEWAYS:
    case CMD_MOVE_UP_DOWN:
    case CMD_UNPACK_HBOX:
    case CMD_UNPACK_VBOX:
    case CMD_REMOVE_LAST:
    case CMD_HORIZONTAL_GLUE:
    case CMD_VERTICAL_GLUE:
    case CMD_MATH_GLUE:
    case CMD_EXPLICIT_KERN:
    case CMD_MATH_KERN:
    case CMD_SHIP_OR_LEADERS:
    case CMD_ALIGN_ROWS:
    case CMD_ALIGN_COLUMNS:
    case CMD_VERTICAL_RULE:
    case CMD_HORIZONTAL_RULE:
    case CMD_INSERTION:
    case CMD_VERTICAL_ADJUST:
    case CMD_PENALTY:
    case CMD_PARAGRAPH_START:
    case CMD_ITALIC_CORRECTION:
    case CMD_TEXT_ACCENT:
    case CMD_ACCENT_IN_MATH:
    case CMD_DISCRETIONARY_BREAK:
    case CMD_EQUATION_NUMBER:
    case CMD_MATH_TOGGLE:
    case CMD_SKIPPED_CHAR:
    case CMD_DELIMITER_BY_NUMBER:
    case CMD_MATH_CHAR_BY_NUMBER:
    case CMD_MATH_CHAR_CONSTANT:
    case CMD_SUPERSCRIPT:
    case CMD_SUBSCRIPT:
    case CMD_FENCE:
    case CMD_ATOM_KIND:
    case CMD_LIMITS_PLACEMENT:
    case CMD_FRACTION:
    case CMD_STYLE_CHANGE:
    case CMD_STYLE_CHOICE:
    case CMD_CANCEL_IN_SCRIPT:
    case CMD_CENTERED_VBOX:
    case CMD_ROOT_SIGN:
      return true;
    default:
      return false;
  }
}

// Commands that may not appear in vertical mode at all.
bool illegal_in_vertical(int cmd) {
  // The first two are refused in every mode by the test in dispatch; the other four only in
  // vertical mode, inner or outer.
  return cmd == CMD_PARAM_MARK || cmd == CMD_READ_ONLY_VALUE || cmd == CMD_VERTICAL_ADJUST ||
         cmd == CMD_ITALIC_CORRECTION || cmd == CMD_EQUATION_NUMBER || cmd == CMD_MOVE_UP_DOWN;
}

// Performs the current command; false when the job is over. The commands that reswitch go
// round again with the token they hold.
bool dispatch() {
  // Only a continue goes round again, and such a token skips the interrupt check and command
  // tracing that run_main_loop gives a freshly read one.
  for (;;) {
    const int cmd = in.token_command;
    // Depends on the numbering of the command codes: whatever lies between these two is sent to
    // perform_assignment, so a new code must not land in the range by accident.
    if (cmd >= CMD_TOKEN_REGISTER && cmd <= CMD_INTERACTION_MODE) {
      perform_assignment();
      return true;
    }
    if (cmd == CMD_PARAM_MARK || cmd == CMD_READ_ONLY_VALUE ||
        (abs_mode() == MODE_VERTICAL && illegal_in_vertical(cmd))) {
      reject_in_mode();
      return true;
    }
    // The list-building commands of the current mode (list_building.cc).
    const ListAction list_action = perform_list_command();
    if (list_action == ListAction::DONE) return true;
    // The token fields may have changed, so cmd has to be read again from the top of the loop.
    if (list_action == ListAction::RESWITCH) continue;
    switch (cmd) {
      case CMD_NO_OP:
      case CMD_BLANK:
        return true;
      // Math-only commands outside formulas: a math shift is inserted before them.
      case CMD_SUPERSCRIPT:
      case CMD_SUBSCRIPT:
      case CMD_MATH_CHAR_BY_NUMBER:
      case CMD_MATH_CHAR_CONSTANT:
      case CMD_DELIMITER_BY_NUMBER:
      case CMD_ATOM_KIND:
      case CMD_FENCE:
      case CMD_FRACTION:
      case CMD_ACCENT_IN_MATH:
      case CMD_STYLE_CHANGE:
      case CMD_STYLE_CHOICE:
      case CMD_CANCEL_IN_SCRIPT:
      case CMD_CENTERED_VBOX:
      case CMD_ROOT_SIGN:
      case CMD_LIMITS_PLACEMENT:
      case CMD_MATH_GLUE:
      case CMD_MATH_KERN:
      case CMD_EQUATION_NUMBER:
        missing_math_shift();
        return true;
      case CMD_SUPPRESS_BOUNDARY:  // in math mode it has no effect
        return true;
      case CMD_GROUP_OPEN:
        open_group(GROUP_SIMPLE);
        return true;
      case CMD_GROUP_CLOSE:
        on_right_brace();
        return true;
      case CMD_SEMI_GROUP_OPEN:
        open_group(GROUP_BEGIN_END);
        return true;
      case CMD_SEMI_GROUP_CLOSE:
        // With another group open, repair_group first supplies that group's own closer, or reports
        // an extra command at the outermost level.
        if (save_stack.current_group == GROUP_BEGIN_END)
          close_group();
        else
          repair_group();
        return true;
      case CMD_ALIGN_TAB:
      case CMD_CELL_END:
        alignment_error();
        return true;
      case CMD_ALIGN_INTERRUPT:
      case CMD_OMIT_TEMPLATE:
        print_error_head(msg::MISPLACED);
        put_command_name(cmd, in.token_modifier);
        set_help(help::MISPLACED_ALIGN_COMMAND);
        report_error();
        return true;
      case CMD_PARAGRAPH_END:
        reset_paragraph_shape();
        // Only an outer mode feeds the page, so the end of a paragraph in an inner list leaves the
        // page builder alone.
        if (current_mode() > 0) run_page_builder();
        return true;
      case CMD_END_JOB:
        if (abs_mode() == MODE_MATH) {
          missing_math_shift();
          return true;
        }
        // The one place where dispatch returns false, and so the one way run_main_loop returns.
        return !job_is_over();
      case CMD_NAME_END:
        print_error_head(msg::EXTRA_PREFIX);
        put_escaped(primitive_name(CMD_NAME_END, 0));
        set_help(help::EXTRA_NAME_END);
        report_error();
        return true;
      case CMD_SKIP_BLANKS:
        do next_expanded_token(); while (in.token_command == CMD_BLANK);
        continue;  // the token after the blanks is performed
      case CMD_TOKEN_AFTER_ASSIGNMENT:
        // Read unexpanded, so the token is kept as written. There is a single slot: a second such
        // command before the slot is used replaces the first token.
        next_token();
        assignments.deferred_token = in.token_value;
        return true;
      case CMD_TOKEN_AFTER_GROUP:
        next_token();
        reinsert_after_group(in.token_value);
        return true;
      case CMD_SHOW_THINGS:
        show_command();
        return true;
      case CMD_CHANGE_CASE:
        convert_case();
        return true;
      case CMD_SHOW_MESSAGE:
        emit_message();
        return true;
      case CMD_OUTPUT_EXTENSION:
        make_extension_item();
        return true;
      case CMD_READ_STREAM_CONTROL:
        read_stream_command();
        return true;
      default:
        if (builds_lists(cmd)) {
          report_not_available(cmd, in.token_modifier);
          return true;
        }
        stop_internal(msg::WHERE_MAIN_CONTROL);
    }
  }
}

}  // namespace

void reject_in_mode() {
  print_error_head(msg::CANT_USE_IN_MODE);
  put_command_name(in.token_command, in.token_modifier);
  put_string(msg::IN_MODE);
  put_mode(current_mode());
  set_help(help::CANT_USE_IN_MODE);
  report_error();
}

bool require_outer_mode() {
  if (current_mode() > 0) return true;
  reject_in_mode();
  return false;
}

void missing_math_shift() {
  // The token must be backed up before token_value is overwritten, or it would be lost. A
  // superscript mark in plain text thus becomes a dollar sign followed by the mark.
  back_up_token();
  in.token_value = 256 * CAT_MATH + '$';
  print_error_head(msg::MISSING_MATH_SHIFT);
  set_help(help::MISSING_MATH_SHIFT);
  insert_error();
}

void repair_group() {
  // Nothing is open at the outermost level, so the command is dropped. Backing it up would bring
  // it straight back here without end.
  if (save_stack.current_group == GROUP_BOTTOM) {
    print_error_head(msg::EXTRA_PREFIX);
    put_command_name(in.token_command, in.token_modifier);
    set_help(help::EXTRA_COMMAND);
    report_error();
    return;
  }
  // The command goes back behind the closer built below. When several groups are nested, it
  // returns here once for each mismatched group until its own is on top.
  back_up_token();
  Pointer p = alloc_word();
  set_link(p, NULL_POINTER);
  const Pointer first = p;
  print_error_head(msg::MISSING_PREFIX);
  switch (save_stack.current_group) {
    case GROUP_BEGIN_END:
      set_info(p, CS_TOKEN_OFFSET + FROZEN_SEMI_GROUP_CLOSE);
      put_escaped(primitive_name(CMD_SEMI_GROUP_CLOSE, 0));
      break;
    case GROUP_INLINE_MATH:
      set_info(p, 256 * CAT_MATH + '$');
      put_char('$');
      break;
    // A right fence must be followed by a delimiter, so two tokens are linked; the period stands
    // for an empty one.
    case GROUP_FENCED_MATH: {
      set_info(p, CS_TOKEN_OFFSET + FROZEN_RIGHT_FENCE);
      const Pointer q = alloc_word();
      set_link(p, q);
      set_info(q, TOKEN_OTHER_BASE + '.');
      set_link(q, NULL_POINTER);
      put_escaped(name_table.text[FROZEN_RIGHT_FENCE]);
      put_char('.');
      break;
    }
    default:
      set_info(p, TOKEN_GROUP_CLOSE_BRACE);
      put_char('}');
      break;
  }
  put_string(msg::INSERTED);
  push_token_list(first, TL_INSERTION);
  set_help(help::MISSING_GROUP_END);
  report_error();
}

void on_right_brace() {
  switch (save_stack.current_group) {
    case GROUP_BOTTOM:
      print_error_head(msg::TOO_MANY_BRACES);
      set_help(help::TOO_MANY_BRACES);
      report_error();
      return;
    case GROUP_SIMPLE:
      close_group();
      return;
    case GROUP_BEGIN_END:
    case GROUP_INLINE_MATH:
    case GROUP_FENCED_MATH:
      print_error_head(msg::EXTRA_BRACE_OR_FORGOTTEN);
      if (save_stack.current_group == GROUP_BEGIN_END)
        put_escaped(primitive_name(CMD_SEMI_GROUP_CLOSE, 0));
      else if (save_stack.current_group == GROUP_INLINE_MATH)
        put_char('$');
      else
        put_escaped(name_table.text[FROZEN_RIGHT_FENCE]);
      set_help(help::EXTRA_BRACE_GROUP);
      report_error();
      // Cancels the count of the brace that is being ignored, which would otherwise leave the
      // balance one too low.
      ++in.align_balance;
      return;
    default:
      // The groups that build lists (list_building.cc); no other can be open.
      if (!close_list_group() && !close_math_group()) stop_internal(msg::WHERE_MAIN_CONTROL);
  }
}

void report_not_available(int cmd, int32_t modifier) {
  print_error_head(msg::NOT_AVAILABLE);
  put_command_name(cmd, modifier);
  put_string(msg::NOT_AVAILABLE_YET);
  set_help(help::NOT_AVAILABLE);
  report_error();
}

void reset_paragraph_shape() {
  // Testing first avoids needless definitions, and so needless save stack entries, at paragraph
  // ends where the values already hold.
  if (int_par(IPAR_LINE_COUNT_CHANGE) != 0) define_word(EQ_INT_PARAMS + IPAR_LINE_COUNT_CHANGE, 0);
  if (dimen_par(DPAR_HANGING_INDENT) != 0) define_word(EQ_DIMEN_PARAMS + DPAR_HANGING_INDENT, 0);
  if (int_par(IPAR_HANGING_AFTER) != 1) define_word(EQ_INT_PARAMS + IPAR_HANGING_AFTER, 1);
  if (paragraph_shape() != NULL_POINTER) define(EQ_PARAGRAPH_SHAPE, CMD_SHAPE_VALUE, NULL_POINTER);
}

void run_main_loop() {
  // Pushed before the first read, so these tokens are performed ahead of input that is already
  // waiting.
  if (token_par(TOKS_AT_JOB) != NULL_POINTER) push_token_list(token_par(TOKS_AT_JOB), TL_AT_JOB);
  for (;;) {
    next_expanded_token();
    // Interrupts are served between commands only. The token just read goes back first, so it is
    // fetched again afterwards and not lost.
    if (runtime::interrupt_pending && interrupt_enabled) {
      back_up_token();
      handle_interrupt();
      continue;
    }
    if (int_par(IPAR_TRACE_COMMANDS) > 0) show_current_command();
    if (!dispatch()) return;
  }
}

}  // namespace zav
