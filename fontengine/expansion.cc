/*
 * Carries out expandable commands until the current token is one the parser can use.
 * next_expanded_token loops over raw tokens, handing macros to invoke_macro and the rest to
 * expand_one, which chooses by command code. An expansion mostly works by changing the input, so
 * its outcome is met by the next next_token. Conditions and strings are parsed on the way, which
 * leads back into next_expanded_token, so this code is recursive.
 */
#include "fontengine/expansion.h"

#include "fontengine/command_names.h"
#include "fontengine/commands.h"
#include "fontengine/conditionals.h"
#include "fontengine/errors.h"
#include "fontengine/expressions.h"
#include "fontengine/input_stack.h"
#include "fontengine/internals.h"
#include "fontengine/loops.h"
#include "fontengine/macros.h"
#include "fontengine/parser.h"
#include "fontengine/print.h"
#include "fontengine/source_files.h"
#include "fontengine/strings/capacities.h"
#include "fontengine/strings/expansion.h"
#include "fontengine/symbols.h"
#include "fontengine/token_lists.h"
#include "fontengine/tokenizer.h"
#include "fontengine/values.h"
#include "runtime/line_input.h"

namespace vl {

void next_expanded_token() {
  next_token();
  // Unexpandable tokens leave here before the cost of saving the expression.
  if (tokenizer.token_cmd >= VCMD_MIN_COMMAND) return;
  // Expansion may parse expressions of its own, which would overwrite the one the caller is
  // building. One capsule covers the whole run of expansions.
  const Pointer saved = save_expression();
  do {
    if (tokenizer.token_cmd == VCMD_MACRO) {
      invoke_macro(tokenizer.token_mod, NULL_POINTER, tokenizer.token_sym);
    } else {
      expand_one();
    }
    next_token();
  } while (tokenizer.token_cmd < VCMD_MIN_COMMAND);
  restore_expression(saved);
}

namespace {

// The loop-exit test: a condition, then a semicolon.
void loop_exit_test() {
  // Parsing the condition also reads the token after it, which is the one tested for a semicolon
  // below.
  parse_boolean();
  if (internal(INT_TRACE_COMMANDS) > FIXED_ONE) trace_command(VCMD_NULLARY, expressions.expr_value);
  if (expressions.expr_value == BOOLEAN_TRUE) {
    if (loops.loop_top == NULL_POINTER) {
      print_error_head(msg::NO_LOOP_TO_EXIT);
      set_help(help::NO_LOOP_TO_EXIT);
      // A semicolon is used up with the error; another token is pushed back so that it is not
      // lost.
      if (tokenizer.token_cmd == VCMD_SEMICOLON) {
        report_error();
      } else {
        push_back_and_report();
      }
    } else {
      exit_loop();
    }
  } else if (tokenizer.token_cmd != VCMD_SEMICOLON) {
    report_missing(';');
    set_help(help::MISSING_SEMICOLON_AFTER_EXIT);
    push_back_and_report();
  }
}

// The rescanning of a string: its characters become a line of input, read before the token
// that followed the string.
void rescan_string() {
  next_expanded_token();
  parse_primary();
  if (expressions.expr_type != TYPE_STRING) {
    show_value_error(NULL_POINTER, msg::NOT_A_STRING);
    set_help(help::NOT_A_STRING);
    push_back_report_drop(0);
    return;
  }
  // parse_primary has read one token past the string. It must go back before the new level is
  // pushed, so that it is read after the string's text.
  back_token();
  const StrNumber s = expressions.expr_value;
  const int32_t length = string_length(s);
  if (length > 0) {
    push_file_level();
    InputLevel& c = input_stack.current;
    c.source = SOURCE_STRING;
    // With buffer_first at 100 and a length of 5, the text fills 100 to 104, the percent sign goes
    // to 105 and buffer_first becomes 106. An end equal to INPUT_BUFFER_SIZE is already too far,
    // as the percent sign needs a slot.
    const int32_t end = runtime::buffer_first + length;
    if (end >= runtime::max_buffer_used) {
      if (end >= INPUT_BUFFER_SIZE) {
        runtime::max_buffer_used = INPUT_BUFFER_SIZE;
        stop_capacity(msg::CAP_BUFFER, INPUT_BUFFER_SIZE);
      }
      runtime::max_buffer_used = end + 1;
    }
    const int32_t from = string_pool.string_offsets[s];
    for (int32_t k = 0; k < length; ++k)
      runtime::input_buffer[runtime::buffer_first + k] = string_pool.pool_chars[from + k];
    c.bound = end;
    c.read_at = c.begin_at;
    runtime::input_buffer[end] = '%';
    runtime::buffer_first = end + 1;
  }
  // The string can be given up only now that its characters have been copied into the buffer.
  drop_expression(0);
}

// The token after the next is expanded first: the next one is kept aside and read again
// after that expansion.
void expand_after() {
  // expand_one can lead back here, so a run of these commands nests.
  NestingGuard guard;
  next_token();
  const Pointer kept = current_token_as_token();
  next_token();
  if (tokenizer.token_cmd < VCMD_MIN_COMMAND) {
    expand_one();
  } else {
    back_token();
  }
  // Put back last, so the kept token is read first, ahead of whatever the expansion left in the
  // input. If the second token was not expandable, the two simply return in their old order.
  back_list(kept);
}

}  // namespace

void expand_one() {
  // Copied because the handlers read further tokens, which changes the tokenizer's fields.
  const int cmd = tokenizer.token_cmd;
  const int32_t mod = tokenizer.token_mod;
  if (internal(INT_TRACE_COMMANDS) > FIXED_ONE && cmd != VCMD_MACRO) trace_command(cmd, mod);
  if (cmd == VCMD_IF) {
    begin_conditional();
  } else if (cmd == VCMD_COND_END_OR_ELSE) {
    handle_end_or_else();
  } else if (cmd == VCMD_INPUT) {
    // A positive modifier ends the current file instead of opening another.
    if (mod > 0) {
      input_stack.force_end_of_file = true;
    } else {
      open_source_file();
    }
  } else if (cmd == VCMD_LOOP) {
    if (mod == LOOP_END) {
      print_error_head(msg::EXTRA_LOOP_END);
      set_help(help::EXTRA_LOOP_END);
      report_error();
    } else {
      start_loop();
    }
  } else if (cmd == VCMD_REPEAT) {
    pop_finished_lists();
    if (loops.loop_top == NULL_POINTER) {
      print_error_head(msg::LOST_LOOP);
      set_help(help::LOST_LOOP);
      report_error();
    } else {
      next_loop_round();
    }
  } else if (cmd == VCMD_LOOP_EXIT) {
    loop_exit_test();
  } else if (cmd == VCMD_SCAN_STRING) {
    rescan_string();
  } else if (cmd == VCMD_EXPAND_AFTER) {
    expand_after();
  } else if (cmd == VCMD_MACRO) {
    invoke_macro(mod, NULL_POINTER, tokenizer.token_sym);
  }
  // VCMD_NO_OP does nothing.
}

// A symbol number of zero means the token is not a symbol, and one above SYM_INACCESSIBLE is a
// symbol that may not be redefined. After the error the inserted symbol is read by the next round,
// which accepts it and ends the loop.
void read_symbol() {
  for (;;) {
    next_token();
    const int32_t s = tokenizer.token_sym;
    if (s != 0 && s <= SYM_INACCESSIBLE) return;
    print_error_head(msg::MISSING_SYMBOL);
    if (s > 0) {
      set_help(help::MISSING_SYMBOL_FROZEN);
    } else {
      set_help(help::MISSING_SYMBOL);
      // The string token is about to be overwritten, so the reference it holds is given up here.
      if (tokenizer.token_cmd == VCMD_STRING_TOKEN) delete_string_ref(tokenizer.token_mod);
    }
    tokenizer.token_sym = SYM_INACCESSIBLE;
    insert_and_report();
  }
}

void check_delimiter(int32_t left, int32_t right) {
  // A right delimiter carries its left partner as modifier, so a right delimiter of another pair
  // doesn't match.
  if (tokenizer.token_cmd == VCMD_RIGHT_DELIM && tokenizer.token_mod == left) return;
  // A different symbol is pushed back, as if the delimiter had been there. The expected symbol
  // that has lost its meaning is used up instead.
  if (tokenizer.token_sym != right) {
    report_missing(name_string(right));
    set_help(help::MISSING_RIGHT_DELIMITER);
    push_back_and_report();
  } else {
    print_error_head(msg::NO_LONGER_DELIMITER);
    put_string(name_string(right));
    put_string(msg::NO_LONGER_DELIMITER_END);
    set_help(help::NO_LONGER_DELIMITER);
    report_error();
  }
}

}  // namespace vl
