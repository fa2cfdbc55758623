#include "fontengine/conditionals.h"

#include "fontengine/command_names.h"
#include "fontengine/commands.h"
#include "fontengine/errors.h"
#include "fontengine/expansion.h"
#include "fontengine/expressions.h"
#include "fontengine/input_stack.h"
#include "fontengine/internals.h"
#include "fontengine/parser.h"
#include "fontengine/print.h"
#include "fontengine/strings/conditionals.h"
#include "fontengine/symbols.h"
#include "fontengine/tokenizer.h"
#include "fontengine/values.h"

namespace vl {

ConditionalsState conditionals;

void init_conditionals() { conditionals = ConditionalsState{}; }

namespace {

// A condition node keeps the enclosing conditional's limit in its type byte, its branch in
// its name-kind byte and its line in the second word.
constexpr int32_t CONDITION_NODE_SIZE = 2;
constexpr int32_t CONDITION_LINE_WORD = 1;

void push_condition() {
  const Pointer p = alloc_node(CONDITION_NODE_SIZE);
  set_link(p, conditionals.cond_top);
  set_type(p, conditionals.cond_allowed);
  set_name_kind(p, conditionals.cond_branch);
  set_word_int(p + CONDITION_LINE_WORD, conditionals.cond_line);
  conditionals.cond_top = p;
  conditionals.cond_allowed = IF_CODE;
  conditionals.cond_line = current_line_number();
  conditionals.cond_branch = IF_CODE;
}

// The limit of the conditional whose node is p becomes `limit`: the current one when p is on
// top, else the one kept in the node just inside it.
void change_limit(int limit, Pointer p) {
  if (p == conditionals.cond_top) {
    conditionals.cond_allowed = limit;
    return;
  }
  for (Pointer q = conditionals.cond_top;; q = link(q)) {
    if (q == NULL_POINTER) stop_internal(msg::WHERE_CONDITION);
    if (link(q) == p) {
      set_type(q, limit);
      return;
    }
  }
}

void check_colon() {
  if (tokenizer.token_cmd != VCMD_COLON) {
    report_missing(':');
    set_help(help::MISSING_COLON_AFTER_CONDITION);
    push_back_and_report();
  }
}

}  // namespace

void pop_condition() {
  const Pointer p = conditionals.cond_top;
  conditionals.cond_line = word_int(p + CONDITION_LINE_WORD);
  conditionals.cond_branch = name_kind(p);
  conditionals.cond_allowed = type(p);
  conditionals.cond_top = link(p);
  release_node(p, CONDITION_NODE_SIZE);
}

void skip_conditional_text() {
  tokenizer.scanner_state = SCANNING_SKIPPED;
  tokenizer.scanner_info = current_line_number();
  int level = 0;
  for (;;) {
    next_token();
    if (tokenizer.token_cmd <= VCMD_COND_END_OR_ELSE) {
      if (tokenizer.token_cmd < VCMD_COND_END_OR_ELSE) {
        ++level;
      } else {
        if (level == 0) break;
        if (tokenizer.token_mod == FI_CODE) --level;
      }
    } else if (tokenizer.token_cmd == VCMD_STRING_TOKEN) {
      delete_string_ref(tokenizer.token_mod);
    }
  }
  tokenizer.scanner_state = SCANNING_NORMAL;
}

void begin_conditional() {
  NestingGuard guard;
  push_condition();
  const Pointer mine = conditionals.cond_top;
  int new_limit = ELSE_IF_CODE;
  bool condition_read = false;
  for (;;) {
    if (!condition_read) {
      parse_boolean();
      new_limit = ELSE_IF_CODE;
      if (internal(INT_TRACE_COMMANDS) > FIXED_ONE)
        trace_command(VCMD_NULLARY, expressions.expr_value);
    }
    condition_read = false;
    check_colon();
    if (expressions.expr_value == BOOLEAN_TRUE) {
      change_limit(new_limit, mine);
      return;
    }
    // Skip to this conditional's next else-if, else or end.
    for (;;) {
      skip_conditional_text();
      if (conditionals.cond_top == mine) break;
      if (tokenizer.token_mod == FI_CODE) pop_condition();
    }
    conditionals.cond_branch = tokenizer.token_mod;
    conditionals.cond_line = current_line_number();
    if (tokenizer.token_mod == FI_CODE) {
      pop_condition();
      return;
    }
    if (tokenizer.token_mod == ELSE_IF_CODE) continue;
    // An else branch acts as a condition that holds.
    expressions.expr_value = BOOLEAN_TRUE;
    new_limit = FI_CODE;
    next_expanded_token();
    condition_read = true;
  }
}

void handle_end_or_else() {
  if (tokenizer.token_mod > conditionals.cond_allowed) {
    if (conditionals.cond_allowed == IF_CODE) {
      // Still inside the condition: a colon is missing.
      report_missing(':');
      back_token();
      tokenizer.token_sym = SYM_COLON;
      set_help(help::MISSING_COLON_BEFORE_BRANCH);
      insert_and_report();
    } else {
      print_error_head(msg::EXTRA_BRANCH);
      put_command(VCMD_COND_END_OR_ELSE, tokenizer.token_mod);
      set_help(help::EXTRA_BRANCH);
      report_error();
    }
    return;
  }
  while (tokenizer.token_mod != FI_CODE) skip_conditional_text();
  pop_condition();
}

}  // namespace vl
