/*
 * Replaces expandable tokens by what they stand for, working through the input stack: expand_token
 * acts on the current token by pushing a token list, putting tokens back or starting a file, and
 * its caller then reads on from the new top. Macro calls match their parameter text against the
 * input before the body is pushed. Conditionals keep the innermost state in `expansion` and the
 * enclosing states in a linked stack of nodes. The scanners used by conditionals read through
 * next_expanded_token and so can come back here, which is why expand_token saves the scanning
 * results it may disturb. A token must already have been read before expand_token, call_macro or
 * evaluate_conditional is called.
 */
#include "typesetter/expansion.h"

#include "runtime/line_input.h"
#include "typesetter/display.h"
#include "typesetter/equivalents.h"
#include "typesetter/errors.h"
#include "typesetter/input_stack.h"
#include "typesetter/mode_nest.h"
#include "typesetter/name_table.h"
#include "typesetter/nodes.h"
#include "typesetter/print.h"
#include "typesetter/save_stack.h"
#include "typesetter/scanning.h"
#include "typesetter/strings/capacities.h"
#include "typesetter/strings/expansion.h"
#include "typesetter/strings/prim.h"
#include "typesetter/strings/token_display.h"
#include "typesetter/token_display.h"
#include "typesetter/token_lists.h"

namespace zav {

ExpansionState expansion;

namespace {

InputStackState& in() { return input_stack; }

// Packs the current token into one integer, which the loops over next_raw_token need once they
// stop. Without an entry, command 11 and character 97 give 256 * 11 + 97 = 2913; with an entry,
// only the entry counts.
void set_token_value() {
  in().token_value = in().token_entry == 0 ? 256 * in().token_command + in().token_modifier
                                           : CS_TOKEN_OFFSET + in().token_entry;
}

// The cell-end token that stands for a template end met by expansion.
void put_back_cell_end() { put_back_token(CS_TOKEN_OFFSET + FROZEN_END_CELL); }

// Appends token t after cell p and returns the new cell.
Pointer store_token(Pointer p, int32_t t) {
  const Pointer q = alloc_word();
  set_link(p, q);
  set_info(q, t);
  return q;
}

// ---- Name building ---------------------------------------------------------------------------

void build_name() {
  const Pointer r = alloc_word();
  Pointer p = r;
  do {
    next_expanded_token();
    if (in().token_entry == 0) p = store_token(p, in().token_value);
  } while (in().token_entry == 0);
  // The first token with an entry stops the loop, whichever it is. If it is not the end marker the
  // error is reported, and the name is still made from the characters before it.
  if (in().token_command != CMD_NAME_END) {
    print_error_head(msg::MISSING);
    put_escaped(prim::ENDNAME);
    put_string(msg::INSERTED);
    set_help(help::MISSING_NAME_END);
    back_up_error();
  }
  // The characters go into the buffer above the lines being read.
  int32_t j = runtime::buffer_first;
  for (Pointer q = link(r); q != NULL_POINTER; q = link(q)) {
    if (j >= runtime::max_buffer_used) {
      runtime::max_buffer_used = j + 1;
      if (runtime::max_buffer_used >= INPUT_BUFFER_SIZE) stop_capacity(msg::CAP_BUFFER_SIZE, INPUT_BUFFER_SIZE);
    }
    // The remainder drops the command part of the token: 2913 becomes 97. Characters of different
    // categories therefore build the same name.
    runtime::input_buffer[j++] = static_cast<uint8_t>(info(q) % 256);
  }
  int32_t entry;
  const int32_t length = j - runtime::buffer_first;
  // Only names of two or more characters go through the name table, with lookup_only off so that a
  // new name can be entered, and on again at once. The empty name and the one-character names have
  // fixed entries: "a" is EQ_ONE_CHAR_NAMES + 97.
  if (length > 1) {
    name_table.lookup_only = false;
    entry = lookup_name(runtime::buffer_first, length);
    name_table.lookup_only = true;
  } else if (length == 0) {
    entry = EQ_EMPTY_NAME;
  } else {
    entry = EQ_ONE_CHAR_NAMES + runtime::input_buffer[runtime::buffer_first];
  }
  release_word_list(r);
  // A name without a meaning becomes the no-op before it is put back, so reading it again does not
  // lead to the undefined-name error.
  if (entry_command(entry) == CMD_UNDEFINED) define(entry, CMD_NO_OP, NO_OP_PRIMITIVE);
  put_back_token(CS_TOKEN_OFFSET + entry);
}

// For the input A B, A is held in t while B is expanded once, or put back if it is not expandable.
// A goes back last, so it is read first, followed by the result of B.
void expand_after() {
  next_token();
  const int32_t t = in().token_value;
  next_token();
  if (in().token_command > CMD_MAX_COMMAND)
    expand_token();
  else
    back_up_token();
  put_back_token(t);
}

void suppress_expansion() {
  const int saved = in().scanner_context;
  in().scanner_context = SCAN_NORMAL;
  next_token();
  in().scanner_context = saved;
  const int32_t t = in().token_value;
  back_up_token();
  // Character tokens have no entry and are never expanded, so only tokens from CS_TOKEN_OFFSET up
  // need the marker.
  if (t >= CS_TOKEN_OFFSET) {
    // The marker cell goes in front of the backed-up token.
    InputLevel& level = current_input();
    const Pointer p = alloc_word();
    set_info(p, CS_TOKEN_OFFSET + FROZEN_NOT_EXPANDED);
    set_link(p, level.next_pos);
    // Start and reading position both move to the marker, so the list still begins at the cell
    // that is read next.
    level.first_pos = p;
    level.next_pos = p;
  }
}

// Meeting an acceptable end token in the input means that the chosen branch has been read to its
// end. The remaining branches are skipped up to the closing token, and then the condition is
// popped.
void end_conditional_branch() {
  const int modifier = in().token_modifier;
  if (modifier > expansion.branch_limit) {
    // The condition is still reading its operands, for instance a number that runs straight into
    // the end token. The no-op put in front stops that scan, and the end token is met again once
    // the limit has been set.
    if (expansion.branch_limit == LIMIT_EVALUATING) {
      insert_no_op();
    } else {
      print_error_head(msg::EXTRA);
      put_command_name(CMD_CONDITIONAL_END, modifier);
      set_help(help::EXTRA_CONDITIONAL_END);
      report_error();
    }
    return;
  }
  while (in().token_modifier != LIMIT_END) skip_conditional_text();
  pop_condition();
}

void report_undefined() {
  print_error_head(msg::UNDEFINED_CS);
  set_help(help::UNDEFINED_CS);
  report_error();
}

// ---- Macro calls -----------------------------------------------------------------------------

constexpr int MAX_ARGUMENTS = 9;

// The arguments collected so far are released and the call abandoned.
void abandon_call(Pointer* args, int n, int32_t unbalance) {
  // The unfinished argument still hangs from the scratch head, so it is stored as one more entry
  // and released with the others. With nine arguments collected this is args[9], which is why the
  // array has MAX_ARGUMENTS + 1 places.
  args[n] = link(LOC_SCRATCH_HEAD);
  in().align_balance -= unbalance;
  for (int m = 0; m <= n; ++m) release_word_list(args[m]);
}

// A paragraph end in the argument of a macro that does not allow it: true when the call must
// be abandoned.
bool paragraph_end_in_argument(int32_t unbalance, Pointer* args, int n) {
  if (in().token_value != name_table.paragraph_end_token || expansion.long_kind == CMD_LONG_MACRO)
    return false;
  // Only the plain kind reports here. The other kind that gets this far has had its error reported
  // already, and the call is just dropped.
  if (expansion.long_kind == CMD_MACRO) {
    show_runaway();
    print_error_head(msg::PARAGRAPH_ENDED);
    put_control_sequence_plain(in().context_name);
    put_string(msg::WAS_COMPLETE);
    set_help(help::PARAGRAPH_ENDED);
    back_up_error();
  }
  abandon_call(args, n, unbalance);
  return true;
}

// Matches the parameter text from r on and collects the arguments; false when the call is
// abandoned. On success r is the end-of-match cell.
bool scan_arguments(Pointer& r, Pointer* args, int& n) {
  in().scanner_context = SCAN_MATCHING;
  int32_t unbalance = 0;
  expansion.long_kind = entry_command(in().context_name);
  // The two outer kinds lie two above their counterparts, so this leaves CMD_MACRO or
  // CMD_LONG_MACRO, the values that paragraph_end_in_argument tests.
  if (expansion.long_kind >= CMD_OUTER_MACRO) expansion.long_kind -= 2;
  int match_char = 0;
  Pointer s = NULL_POINTER;  // start of the current delimiter, NULL for the text before the first
  Pointer p = LOC_SCRATCH_HEAD;  // last cell of the argument
  Pointer rbrace = LOC_SCRATCH_HEAD;  // cell before the last group-close of the argument
  int32_t m = 0;  // units in the argument
  do {
    set_link(LOC_SCRATCH_HEAD, NULL_POINTER);
    if (info(r) > TOKEN_MATCH_BASE + 255 || info(r) < TOKEN_MATCH_BASE) {
      s = NULL_POINTER;
    } else {
      match_char = info(r) - TOKEN_MATCH_BASE;
      s = link(r);
      r = s;
      p = LOC_SCRATCH_HEAD;
      m = 0;
    }
    bool found = false;
    while (!found) {
      next_token();
      const int32_t t = in().token_value;
      if (t == info(r)) {
        r = link(r);
        if (info(r) >= TOKEN_MATCH_BASE && info(r) <= TOKEN_END_MATCH) {
          // A group-open token that completes the match was counted in align_balance when it was
          // read, but it opens no group of the argument, so the count is taken back.
          if (t < TOKEN_GROUP_OPEN_LIMIT) --in().align_balance;
          found = true;
        }
        continue;
      }
      // The tokens matched so far are not the delimiter: they join the argument, and the
      // longest tail of them that starts the delimiter stays matched.
      if (s != r) {
        // Before the first parameter there is no argument that could take the tokens, so a
        // mismatch ends the call.
        if (s == NULL_POINTER) {
          print_error_head(msg::USE_OF);
          put_control_sequence_plain(in().context_name);
          put_string(msg::DOES_NOT_MATCH);
          set_help(help::USE_DOES_NOT_MATCH);
          report_error();
          return false;
        }
        // Take the delimiter "aab" and the input "aaab". At the third "a" two cells are matched
        // and r is at "b". The first "a" joins the argument, the second still matches the
        // delimiter's start, and t matches its second cell, so r returns to "b". The last "b" then
        // completes the delimiter, and the argument is "a".
        Pointer tt = s;
        bool rematched = false;
        do {
          p = store_token(p, info(tt));
          ++m;
          Pointer u = link(tt);
          Pointer v = s;
          for (;;) {
            if (u == r) {
              if (t != info(v)) break;
              r = link(v);
              rematched = true;
              break;
            }
            if (info(u) != info(v)) break;
            u = link(u);
            v = link(v);
          }
          if (rematched) break;
          tt = link(tt);
        } while (tt != r);
        if (rematched) continue;
        // No tail could be kept, so matching starts again at the delimiter's first cell, and the
        // current token is treated below as part of the argument.
        r = s;
      }
      if (paragraph_end_in_argument(unbalance, args, n)) return false;
      if (t < TOKEN_GROUP_CLOSE_LIMIT) {
        // Group-open tokens have the lowest values and group-close tokens come next, so two limits
        // tell them apart from the rest.
        if (t < TOKEN_GROUP_OPEN_LIMIT) {
          // A whole group joins the argument.
          unbalance = 1;
          for (;;) {
            p = store_token(p, in().token_value);
            next_token();
            if (paragraph_end_in_argument(unbalance, args, n)) return false;
            const int32_t u = in().token_value;
            if (u < TOKEN_GROUP_CLOSE_LIMIT) {
              if (u < TOKEN_GROUP_OPEN_LIMIT) {
                ++unbalance;
              } else if (--unbalance == 0) {
                break;
              }
            }
          }
          // Remembers the cell before the closing brace, because the lists have no back links and
          // stripping the braces must cut the list there.
          rbrace = p;
          p = store_token(p, in().token_value);
        } else {
          // A group close that was never opened goes back to the input, and a paragraph end is
          // inserted in front of it to break off the call. Setting long_kind to CMD_MACRO makes
          // that work even for a macro that allows paragraph ends.
          back_up_token();
          print_error_head(msg::ARGUMENT_OF);
          put_control_sequence_plain(in().context_name);
          put_string(msg::EXTRA_BRACE);
          set_help(help::EXTRA_BRACE);
          ++in().align_balance;
          expansion.long_kind = CMD_MACRO;
          in().token_value = name_table.paragraph_end_token;
          insert_error();
          continue;
        }
      } else {
        // With r already at a match or end-of-match cell the parameter has no delimiter, and
        // blanks in front of its argument are skipped.
        if (t == TOKEN_BLANK && info(r) <= TOKEN_END_MATCH && info(r) >= TOKEN_MATCH_BASE) continue;
        p = store_token(p, t);
      }
      // A token or a whole group counts as one unit. A parameter without a delimiter is complete
      // after one; a delimited one goes on reading.
      ++m;
      if (info(r) > TOKEN_END_MATCH || info(r) < TOKEN_MATCH_BASE) continue;
      found = true;
    }
    if (s != NULL_POINTER) {
      if (n == MAX_ARGUMENTS) {
        // A parameter text never holds more than nine parameters; more are dropped.
        release_word_list(link(LOC_SCRATCH_HEAD));
      } else if (m == 1 && info(p) < TOKEN_GROUP_CLOSE_LIMIT && p != LOC_SCRATCH_HEAD) {
        // One group: its outer braces are stripped.
        set_link(rbrace, NULL_POINTER);
        // For "{ab}" the list was just cut after "b"; now the closing and the opening cell are
        // released and "ab" remains. "{}" leaves a null list. "{a}{b}" has two units and keeps its
        // braces.
        release_word(p);
        const Pointer first = link(LOC_SCRATCH_HEAD);
        args[n++] = link(first);
        release_word(first);
      } else {
        args[n++] = link(LOC_SCRATCH_HEAD);
      }
      if (int_par(IPAR_TRACE_EXPANSION) > 0 && n <= MAX_ARGUMENTS) {
        begin_diagnostic();
        put_string_fresh(match_char);
        put_integer(n);
        put_string(msg::ARROW_BACK);
        display_tokens(args[n - 1], NULL_POINTER, 1000);
        end_diagnostic(false);
      }
    }
  } while (info(r) != TOKEN_END_MATCH);
  return true;
}

}  // namespace

void init_expansion() { expansion = ExpansionState{}; }

// The macro's list starts with a reference cell, followed by the parameter text, the end-of-match
// cell and the body. An abandoned call pushes nothing, so the tokens it has read simply disappear;
// the scanner context and name are restored either way.
void call_macro() {
  const int saved_context = in().scanner_context;
  const int32_t saved_name = in().context_name;
  in().context_name = in().token_entry;
  const Pointer ref = in().token_modifier;
  Pointer r = link(ref);
  Pointer args[MAX_ARGUMENTS + 1] = {};
  int n = 0;
  if (int_par(IPAR_TRACE_EXPANSION) > 0) {
    begin_diagnostic();
    end_line();
    put_control_sequence(in().context_name);
    show_tokens(ref);
    end_diagnostic(false);
  }
  bool called = true;
  // A parameter text that begins with the end-of-match cell takes no arguments, so nothing is read
  // from the input.
  if (info(r) != TOKEN_END_MATCH) called = scan_arguments(r, args, n);
  if (called) {
    // Lists that have been read to their end are popped before the body is pushed. A macro that
    // calls itself as its last token thus does not fill the input stack.
    while (current_input().scan_state == STATE_TOKEN_LIST && current_input().next_pos == NULL_POINTER &&
           current_input().kind_or_slot != TL_TEMPLATE_AFTER)
      pop_token_list();
    push_token_list(ref, TL_MACRO_BODY);
    current_input().source_name = in().context_name;
    current_input().next_pos = link(r);
    // The arguments go above those already in use: with the top at 4 and two arguments, places 4
    // and 5 are filled and the top becomes 6. The capacity is checked before anything is written.
    if (n > 0) {
      if (expansion.macro_args_top + n > expansion.macro_args_max) {
        expansion.macro_args_max = expansion.macro_args_top + n;
        if (expansion.macro_args_max > MACRO_PARAM_STACK_SIZE)
          stop_capacity(msg::CAP_PARAMETER_STACK, MACRO_PARAM_STACK_SIZE);
      }
      for (int m = 0; m < n; ++m) expansion.macro_args[expansion.macro_args_top + m] = args[m];
      expansion.macro_args_top += n;
    }
  }
  in().scanner_context = saved_context;
  in().context_name = saved_name;
}

void insert_no_op() {
  // What is put back last is read first, so the current token goes back before the no-op that must
  // precede it.
  put_back_token(CS_TOKEN_OFFSET + in().token_entry);
  put_back_token(CS_TOKEN_OFFSET + FROZEN_NO_OP);
  current_input().kind_or_slot = TL_INSERTION;
}

void expand_token() {
  // Expansion inside expansion (conditionals reading numbers that expand conditionals, and so
  // on) is bounded like the input levels it stands for.
  if (++expansion.expansion_depth > INPUT_STACK_SIZE) stop_capacity(msg::CAP_INPUT_STACK, INPUT_STACK_SIZE);
  // Suppose read_integer meets a conditional in the middle of a number. That conditional may read
  // integers of its own into the same fields, so the outer scan's values and the backup list are
  // kept here and restored at the end.
  const int32_t saved_value = scanning.scanned_value;
  const int saved_level = scanning.scanned_level;
  const int saved_radix = scanning.number_radix;
  const int saved_order = scanning.infinity_order;
  const Pointer saved_backup = link(LOC_BACKUP_LIST);
  const int cmd = in().token_command;
  // The command ranges decide the route: built-in commands lie below CMD_MACRO, macros from there
  // up to CMD_TEMPLATE_END, and template ends from that value on.
  if (cmd >= CMD_MACRO && cmd < CMD_TEMPLATE_END) {
    call_macro();
  } else if (cmd >= CMD_TEMPLATE_END) {
    put_back_cell_end();
  } else {
    if (int_par(IPAR_TRACE_COMMANDS) > 1) show_current_command();
    switch (cmd) {
      case CMD_MARK_QUERY: {
        // The range test guards the index into current_marks. A mark that has not been set expands
        // to nothing.
        const int32_t k = in().token_modifier;
        if (k >= MARK_TOP && k <= MARK_SPLIT_BOTTOM && expansion.current_marks[k] != NULL_POINTER)
          push_token_list(expansion.current_marks[k], TL_MARK_CONTENT);
        break;
      }
      case CMD_EXPAND_NEXT_FIRST: expand_after(); break;
      case CMD_SUPPRESS_EXPANSION: suppress_expansion(); break;
      case CMD_NAME_BUILD: build_name(); break;
      case CMD_TO_TEXT: text_conversion(); break;
      case CMD_VALUE_TEXT: insert_value_tokens(); break;
      case CMD_CONDITIONAL: evaluate_conditional(); break;
      case CMD_CONDITIONAL_END: end_conditional_branch(); break;
      // Ending a file only sets a flag here. While a file name is being scanned, a new file must
      // not start in the middle of it, so the command is put back behind a no-op.
      case CMD_FILE_INPUT:
        if (in().token_modifier == INPUT_END_FILE)
          in().end_file_pending = true;
        else if (token_lists.scanning_file_name)
          insert_no_op();
        else
          begin_reading_file();
        break;
      default: report_undefined(); break;
    }
  }
  scanning.scanned_value = saved_value;
  scanning.scanned_level = saved_level;
  scanning.number_radix = saved_radix;
  scanning.infinity_order = saved_order;
  set_link(LOC_BACKUP_LIST, saved_backup);
  --expansion.expansion_depth;
}

void next_expanded_token() {
  for (;;) {
    next_raw_token();
    const int cmd = in().token_command;
    if (cmd <= CMD_MAX_COMMAND) break;
    if (cmd >= CMD_MACRO) {
      if (cmd < CMD_TEMPLATE_END) {
        // Macros are called directly, without the saving and depth count of expand_token; their
        // arguments are matched with next_token, not by expanding.
        call_macro();
        continue;
      }
      // The three fields are set as if the frozen cell-end token had been read, so set_token_value
      // produces its value without putting anything back.
      in().token_entry = FROZEN_END_CELL;
      in().token_command = CMD_SKIPPED_CHAR;
      in().token_modifier = LOC_EMPTY_LIST;
      break;
    }
    expand_token();
  }
  set_token_value();
}

// Unlike next_expanded_token this starts with a token that is already current, and a template end
// takes the longer way: expand_token puts the cell-end token back and it is read again.
void expand_current() {
  while (in().token_command > CMD_MAX_COMMAND) {
    expand_token();
    next_raw_token();
  }
  set_token_value();
}

// ---- Conditionals ----------------------------------------------------------------------------

void skip_conditional_text() {
  const int saved = in().scanner_context;
  in().scanner_context = SCAN_SKIPPING;
  int level = 0;
  expansion.skip_start_line = in().current_line;
  for (;;) {
    next_raw_token();
    if (in().token_command == CMD_CONDITIONAL_END) {
      if (level == 0) break;
      if (in().token_modifier == LIMIT_END) --level;
    } else if (in().token_command == CMD_CONDITIONAL) {
      ++level;
    }
  }
  in().scanner_context = saved;
}

// When the operands of a condition have opened another conditional that is still open, own_node is
// no longer on top. Its limit then belongs in the node directly above it, because each node stores
// the enclosing limit, and pop_condition will bring it back into branch_limit.
void set_branch_limit(int limit, Pointer own_node) {
  if (own_node == expansion.condition_top) {
    expansion.branch_limit = limit;
    return;
  }
  for (Pointer q = expansion.condition_top; q != NULL_POINTER; q = link(q)) {
    if (link(q) == own_node) {
      set_type(q, limit);
      return;
    }
  }
  stop_internal(msg::WHERE_CONDITIONAL);
}

// The stack must not be empty. All fields are copied out before the node is released.
void pop_condition() {
  const Pointer p = expansion.condition_top;
  expansion.condition_line = word_int(p + 1);
  expansion.current_condition = subtype(p);
  expansion.branch_limit = type(p);
  expansion.condition_top = link(p);
  release_node(p, CONDITION_NODE_SIZE);
}

namespace {

// An expanded token for the character comparisons: its code and command, or 256 and CMD_NO_OP
// for anything that is not a character; a protected active character counts as itself.
void read_comparable(int& command, int32_t& code) {
  next_expanded_token();
  // A token protected from expansion arrives as a no-op, but token_value still holds its entry.
  // Subtracting both offsets gives the character code, such as 126 for an active "~"; a result
  // above 255 is handled as no character.
  if (in().token_command == CMD_NO_OP && in().token_modifier == NO_OP_NOT_EXPANDED) {
    in().token_command = CAT_ACTIVE;
    in().token_modifier = in().token_value - CS_TOKEN_OFFSET - EQ_ACTIVE_CHARS;
  }
  if (in().token_command > CAT_ACTIVE || in().token_modifier > 255) {
    command = CMD_NO_OP;
    code = 256;
  } else {
    command = in().token_command;
    code = in().token_modifier;
  }
}

// Both tokens are read raw, so a macro is compared by its definition and not by its expansion.
bool same_meaning() {
  const int saved = in().scanner_context;
  in().scanner_context = SCAN_NORMAL;
  next_raw_token();
  const int cmd = in().token_command;
  const int32_t q = in().token_modifier;
  next_raw_token();
  bool b;
  if (in().token_command != cmd) {
    b = false;
  } else if (cmd < CMD_MACRO) {
    b = in().token_modifier == q;
  } else {
    // Skips the reference cells and compares parameter text and body cell by cell. Two names that
    // share one list are equal at once.
    Pointer p = link(in().token_modifier);
    Pointer r = link(q);
    if (p == r) {
      b = true;
    } else {
      while (p != NULL_POINTER && r != NULL_POINTER) {
        if (info(p) != info(r)) {
          // Clearing p while r is not null ends the loop and makes the final test false. That test
          // also rejects a list that is only the beginning of the other.
          p = NULL_POINTER;
        } else {
          p = link(p);
          r = link(r);
        }
      }
      b = p == NULL_POINTER && r == NULL_POINTER;
    }
  }
  in().scanner_context = saved;
  return b;
}

bool compare_values(int this_condition) {
  if (this_condition == COND_INT_COMPARE)
    read_integer();
  else
    read_normal_dimension();
  // Reading the second operand overwrites scanned_value, so the first is kept here.
  const int32_t n = scanning.scanned_value;
  do next_expanded_token();
  while (in().token_command == CMD_BLANK);
  int relation;
  // The characters "<", "=" and ">" have the adjacent codes 60, 61 and 62, so one range covers
  // them. If none is found the token goes back to become part of the second operand, and "=" is
  // assumed.
  if (in().token_value >= TOKEN_OTHER_BASE + '<' && in().token_value <= TOKEN_OTHER_BASE + '>') {
    relation = in().token_value - TOKEN_OTHER_BASE;
  } else {
    print_error_head(msg::MISSING_RELATION);
    put_command_name(CMD_CONDITIONAL, this_condition);
    set_help(help::MISSING_RELATION);
    back_up_error();
    relation = '=';
  }
  if (this_condition == COND_INT_COMPARE)
    read_integer();
  else
    read_normal_dimension();
  const int32_t v = scanning.scanned_value;
  return relation == '<' ? n < v : relation == '=' ? n == v : n > v;
}

void trace_diagnostic(StrNumber s) {
  begin_diagnostic();
  put_string(s);
  end_diagnostic(false);
}

}  // namespace

void evaluate_conditional() {
  // The enclosing state moves into a new node before the fields take on this conditional. The node
  // is remembered in `own`, and the modifier in this_condition, since reading operands can change
  // both the stack and the current token.
  const Pointer node = alloc_node(CONDITION_NODE_SIZE);
  set_link(node, expansion.condition_top);
  set_type(node, expansion.branch_limit);
  set_subtype(node, expansion.current_condition);
  set_word_int(node + 1, expansion.condition_line);
  expansion.condition_top = node;
  expansion.current_condition = in().token_modifier;
  expansion.branch_limit = LIMIT_EVALUATING;
  expansion.condition_line = in().current_line;
  const Pointer own = node;
  const int this_condition = in().token_modifier;
  bool b = false;
  switch (this_condition) {
    case COND_CHAR_EQUAL:
    case COND_CATEGORY_EQUAL: {
      int m1, m2;
      int32_t c1, c2;
      read_comparable(m1, c1);
      read_comparable(m2, c2);
      b = this_condition == COND_CHAR_EQUAL ? c1 == c2 : m1 == m2;
      break;
    }
    case COND_INT_COMPARE:
    case COND_DIMEN_COMPARE:
      b = compare_values(this_condition);
      break;
    case COND_ODD_NUMBER:
      read_integer();
      // The remainder of a negative odd number is -1, as for -3 % 2, so the test is against zero
      // and not for one.
      b = scanning.scanned_value % 2 != 0;
      break;
    case COND_IN_VERTICAL: b = current_mode() == MODE_VERTICAL || current_mode() == -MODE_VERTICAL; break;
    case COND_IN_HORIZONTAL: b = current_mode() == MODE_HORIZONTAL || current_mode() == -MODE_HORIZONTAL; break;
    case COND_IN_MATH: b = current_mode() == MODE_MATH || current_mode() == -MODE_MATH; break;
    case COND_IN_INNER: b = current_mode() < 0; break;
    case COND_BOX_EMPTY:
    case COND_BOX_HORIZONTAL:
    case COND_BOX_VERTICAL: {
      read_register_number();
      const Pointer p = box_register(scanning.scanned_value);
      // An empty register has no node, so the type is looked at only after the null tests.
      if (this_condition == COND_BOX_EMPTY)
        b = p == NULL_POINTER;
      else if (p == NULL_POINTER)
        b = false;
      else
        b = type(p) == (this_condition == COND_BOX_HORIZONTAL ? NODE_HBOX : NODE_VBOX);
      break;
    }
    case COND_SAME_MEANING: b = same_meaning(); break;
    case COND_STREAM_ENDED:
      read_small_number();
      b = token_lists.read_stream_state[scanning.scanned_value] == READ_CLOSED;
      break;
    case COND_ALWAYS: b = true; break;
    case COND_NEVER: b = false; break;
    case COND_CASE_SELECT: {
      read_integer();
      int32_t n = scanning.scanned_value;
      if (int_par(IPAR_TRACE_COMMANDS) > 1) {
        begin_diagnostic();
        put_string(msg::CASE_WORD);
        put_integer(n);
        put_char('}');
        end_diagnostic(false);
      }
      // For 2 the first two branches are skipped, each ending at an "or", and the third is read. A
      // negative number moves away from zero and so runs on to the else or the end. Conditionals
      // left open by the operands are popped when their own end goes by.
      while (n != 0) {
        skip_conditional_text();
        if (expansion.condition_top == own) {
          if (in().token_modifier != LIMIT_OR) goto common_ending;
          --n;
        } else if (in().token_modifier == LIMIT_END) {
          pop_condition();
        }
      }
      set_branch_limit(LIMIT_OR, own);
      return;
    }
    default: break;
  }
  if (int_par(IPAR_TRACE_COMMANDS) > 1) trace_diagnostic(b ? msg::TRUE_TEXT : msg::FALSE_TEXT);
  if (b) {
    // After a true condition, an else or the end may finish the branch, while an "or" would be
    // reported as extra.
    set_branch_limit(LIMIT_ELSE, own);
    return;
  }
  // Looks for this conditional's own else or end. An end met while another node is on top belongs
  // to a conditional opened by the operands.
  for (;;) {
    skip_conditional_text();
    if (expansion.condition_top == own) {
      if (in().token_modifier != LIMIT_OR) break;
      print_error_head(msg::EXTRA);
      put_escaped(prim::NEXTCASE);
      set_help(help::EXTRA_NEXT_CASE);
      report_error();
    } else if (in().token_modifier == LIMIT_END) {
      pop_condition();
    }
  }
// The end token closes the conditional at once. After an else the node stays, and only the end
// token is acceptable from then on.
common_ending:
  if (in().token_modifier == LIMIT_END)
    pop_condition();
  else
    expansion.branch_limit = LIMIT_END;
}

}  // namespace zav
