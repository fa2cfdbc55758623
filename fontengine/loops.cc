/*
 * Runs loops from a stack of loop nodes. start_loop reads the heading into a list of values or a
 * progression, stores the body with the loop variable turned into a parameter, pushes the node and
 * starts the first round. A round hands the body to the input stack as a token list, with the next
 * value as its parameter unless the loop is endless. A node owns its body and the values still to
 * come, and end_loop gives both back, whether the values ran out or exit_loop left early.
 */
#include "fontengine/loops.h"

#include "fontengine/command_names.h"
#include "fontengine/commands.h"
#include "fontengine/errors.h"
#include "fontengine/expansion.h"
#include "fontengine/expressions.h"
#include "fontengine/input_stack.h"
#include "fontengine/internals.h"
#include "fontengine/macros.h"
#include "fontengine/parser.h"
#include "fontengine/print.h"
#include "fontengine/strings/loops.h"
#include "fontengine/strings/prim.h"
#include "fontengine/symbols.h"
#include "fontengine/token_lists.h"
#include "fontengine/tokenizer.h"
#include "fontengine/values.h"
#include "fontengine/variables.h"

namespace vl {

LoopsState loops;

void init_loops() { loops = LoopsState{}; }

namespace {

// A progression node: the current value, the step and the final value, and in the type byte
// of its first word whether the next value would leave the number range (the loop then ends).
constexpr int32_t PROGRESSION_CURRENT = 1;
constexpr int32_t PROGRESSION_STEP = 2;
constexpr int32_t PROGRESSION_FINAL = 3;

inline void set_loop_body(Pointer p, Pointer b) { set_info(p, b); }
inline void set_loop_kind(Pointer p, Pointer k) { set_info(p + 1, k); }
inline void set_loop_values(Pointer p, Pointer v) { set_link(p + 1, v); }

// Releases a loop value or argument: a capsule (link NO_LIST) or a suffix list.
void release_loop_value(Pointer p) {
  // An empty suffix list is NULL_POINTER and owns nothing; it has to be sorted out before link(p)
  // is read.
  if (p == NULL_POINTER) return;
  if (link(p) == NO_LIST) {
    release_value(p);
    release_node(p, VALUE_NODE_SIZE);
  } else {
    release_token_list(p);
  }
}

// A value of a progression must be a known number; else an error and 0.
int32_t known_progression_value(StrNumber what) {
  if (expressions.expr_type != TYPE_KNOWN) {
    show_value_error(NULL_POINTER, msg::IMPROPER_LOOP_VALUE);
    put_string(what);
    put_string(msg::LOOP_VALUE_REPLACED);
    set_help(help::IMPROPER_LOOP_VALUE);
    push_back_report_drop(0);
  }
  // The error case has no return of its own: what push_back_report_drop(0) leaves in expr_value is
  // what the progression node gets.
  return expressions.expr_value;
}

void trace_loop_value(Pointer q) {
  open_trace();
  put_new_line();
  put_string(msg::LOOP_VALUE_TRACE);
  if (q != NULL_POINTER && link(q) == NO_LIST) {
    display_value(q, 1);
  } else {
    print_token_list(q, NULL_POINTER, 50, 0);
  }
  put_char('}');
  close_trace(false);
}

}  // namespace

void start_loop() {
  const int m = tokenizer.token_mod;
  const int32_t loop_symbol = tokenizer.token_sym;
  const Pointer s = alloc_node(LOOP_NODE_SIZE);
  set_loop_kind(s, LOOP_KIND_LIST);
  set_loop_values(s, NULL_POINTER);
  Pointer substitutions = NULL_POINTER;
  if (m == LOOP_FOREVER) {
    set_loop_kind(s, LOOP_KIND_FOREVER);
    next_expanded_token();
  } else {
    read_symbol();
    // The loop's modifier doubles as the parameter reference, so in the body the loop variable
    // stands for the one argument that a round puts on the parameter stack.
    substitutions = new_substitution(tokenizer.token_sym, m, NULL_POINTER);
    next_expanded_token();
    if (tokenizer.token_cmd != VCMD_EQUALS && tokenizer.token_cmd != VCMD_ASSIGN) {
      report_missing('=');
      set_help(help::MISSING_EQUALS_IN_LOOP);
      push_back_and_report();
    }
    // The values, separated by commas.
    Pointer tail = NULL_POINTER;
    do {
      next_expanded_token();
      if (m != LOOP_EXPRESSIONS) {
        parse_suffix();
      } else {
        // An empty entry is skipped.
        if (tokenizer.token_cmd >= VCMD_COLON && tokenizer.token_cmd <= VCMD_COMMA) continue;
        parse_expression();
        // A progression is accepted only as the first entry, and the break below ends the list
        // after it. After an earlier value, the step token is no comma, so the list ends there and
        // the colon check reports it.
        if (tokenizer.token_cmd == VCMD_STEP && tail == NULL_POINTER) {
          const Pointer pp = alloc_node(PROGRESSION_NODE_SIZE);
          set_type(pp, 0);
          set_word_int(pp + PROGRESSION_CURRENT, known_progression_value(msg::LOOP_INITIAL_VALUE));
          drop_expression(0);
          next_expanded_token();
          parse_expression();
          set_word_int(pp + PROGRESSION_STEP, known_progression_value(msg::LOOP_STEP_SIZE));
          drop_expression(0);
          if (tokenizer.token_cmd != VCMD_UNTIL) {
            report_missing(prim::THROUGH);
            set_help(help::MISSING_UNTIL);
            push_back_and_report();
          }
          next_expanded_token();
          parse_expression();
          set_word_int(pp + PROGRESSION_FINAL, known_progression_value(msg::LOOP_FINAL_VALUE));
          drop_expression(0);
          set_loop_kind(s, pp);
          break;
        }
      }
      const Pointer v = expressions.expr_type == TYPE_TOKEN_LIST ? expressions.expr_value
                                                                  : save_expression();
      // The cell now owns the value or list, so the current expression must give it up; otherwise
      // two places would hold it.
      expressions.expr_type = TYPE_NO_VALUE;
      const Pointer cell = alloc_word();
      set_info(cell, v);
      set_link(cell, NULL_POINTER);
      if (tail == NULL_POINTER) {
        set_loop_values(s, cell);
      } else {
        set_link(tail, cell);
      }
      tail = cell;
    } while (tokenizer.token_cmd == VCMD_COMMA);
  }
  if (tokenizer.token_cmd != VCMD_COLON) {
    report_missing(':');
    set_help(help::MISSING_COLON_IN_LOOP);
    push_back_and_report();
  }
  // The body, up to the matching loop end, followed by the repeat token.
  const Pointer repeat = new_symbol_token(SYM_LOOP_REPEAT);
  tokenizer.scanner_state = SCANNING_LOOP;
  tokenizer.scanner_info = loop_symbol;
  set_loop_body(s, read_body(VCMD_LOOP, substitutions, repeat, 0));
  tokenizer.scanner_state = SCANNING_NORMAL;
  // The node joins the stack only once its values and body are complete, because next_loop_round
  // takes both from loop_top at once.
  set_link(s, loops.loop_top);
  loops.loop_top = s;
  next_loop_round();
}

void next_loop_round() {
  const Pointer s = loops.loop_top;
  const Pointer kind = loop_kind(s);
  Pointer argument = NULL_POINTER;
  if (kind == LOOP_KIND_FOREVER) {
    push_token_list(loop_body(s), LIST_LOOP_FOREVER);
    return;
  }
  if (kind == LOOP_KIND_LIST) {
    const Pointer cell = loop_values(s);
    if (cell == NULL_POINTER) {
      end_loop();
      return;
    }
    set_loop_values(s, link(cell));
    argument = info(cell);
    release_word(cell);
  } else {
    const int32_t current = word_int(kind + PROGRESSION_CURRENT);
    const int32_t step = word_int(kind + PROGRESSION_STEP);
    const int32_t final = word_int(kind + PROGRESSION_FINAL);
    // The test comes before the round, so a start beyond the final value gives no round at all.
    // With 1, step 2 and final 4, the rounds get 1 and 3, then 5 > 4 ends the loop. A step of 0
    // meets neither comparison and repeats the same value.
    if (type(kind) != 0 || (step > 0 && current > final) || (step < 0 && current < final)) {
      end_loop();
      return;
    }
    set_expression(TYPE_KNOWN, current);
    argument = save_expression();
    // The next value; one that would leave the number range ends the loop instead.
    const int64_t next = int64_t{current} + step;
    if (next > FIXED_MAX || next < -int64_t{FIXED_MAX}) {
      // The round being prepared still runs with the current value; the mark ends the loop at the
      // next call. The sum is formed in 64 bits so that the range test sees its true value.
      set_type(kind, 1);
    } else {
      set_word_int(kind + PROGRESSION_CURRENT, static_cast<int32_t>(next));
    }
  }
  push_token_list(loop_body(s), LIST_LOOP);
  // Room for one parameter is requested before the store, which checks no bound itself.
  reserve_params(1);
  input_stack.param_stack[input_stack.param_count++] = argument;
  if (internal(INT_TRACE_COMMANDS) > FIXED_ONE) trace_loop_value(argument);
}

void end_loop() {
  const Pointer s = loops.loop_top;
  const Pointer kind = loop_kind(s);
  if (kind == LOOP_KIND_LIST) {
    Pointer q = loop_values(s);
    // Cells are left here when the loop is exited early; a list that ran out is already empty.
    while (q != NULL_POINTER) {
      release_loop_value(info(q));
      const Pointer next = link(q);
      release_word(q);
      q = next;
    }
  } else if (kind != LOOP_KIND_FOREVER) {
    release_node(kind, PROGRESSION_NODE_SIZE);
  }
  loops.loop_top = link(s);
  release_token_list(loop_body(s));
  release_node(s, LOOP_NODE_SIZE);
}

void exit_loop() {
  Pointer body = NULL_POINTER;
  do {
    // With nothing left to leave, the loop's own level is gone: the exit cannot be made.
    if (at_bottom_level()) stop_fatal(msg::LOOP_CONFUSION);
    if (!reading_token_list()) {
      pop_file_level();
    } else {
      // Both kinds of loop body pass this test. The body's start is noted before the pop, since
      // the pop replaces input_stack.current.
      if (input_stack.current.kind <= LIST_LOOP) body = input_stack.current.begin_at;
      pop_token_list();
    }
  } while (body == NULL_POINTER);
  // The body found on the input stack must be that of the innermost loop; otherwise end_loop would
  // release a different loop's body and values.
  if (body != loop_body(loops.loop_top)) stop_fatal(msg::LOOP_CONFUSION);
  end_loop();
}

}  // namespace vl
