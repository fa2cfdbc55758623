#include "fontengine/parser.h"

#include <cstdlib>

#include "fontengine/arithmetic.h"
#include "fontengine/command_names.h"
#include "fontengine/commands.h"
#include "fontengine/dependencies.h"
#include "fontengine/elementary_functions.h"
#include "fontengine/errors.h"
#include "fontengine/expansion.h"
#include "fontengine/expressions.h"
#include "fontengine/input_stack.h"
#include "fontengine/internals.h"
#include "fontengine/macros.h"
#include "fontengine/operations.h"
#include "fontengine/paths.h"
#include "fontengine/print.h"
#include "fontengine/save_stack.h"
#include "fontengine/statements.h"
#include "fontengine/strings/parser.h"
#include "fontengine/symbols.h"
#include "fontengine/token_lists.h"
#include "fontengine/tokenizer.h"
#include "fontengine/values.h"
#include "fontengine/variables.h"
#include "runtime/clock.h"

namespace vl {

ParserState parser;

void init_parser() { parser = ParserState{}; }

void enter_nesting() {
  if (parser.nesting_depth >= MAX_NESTING_DEPTH) stop_capacity(msg::CAP_NESTING, MAX_NESTING_DEPTH);
  ++parser.nesting_depth;
}

namespace {

constexpr Fixed16 MIN_TENSION = 49152;  // three quarters

void set_token(int cmd, int32_t mod, int32_t sym) {
  tokenizer.token_cmd = cmd;
  tokenizer.token_mod = mod;
  tokenizer.token_sym = sym;
}

// Reads the inserted 0 of a bad start, with interrupts held off and no name wanted.
void read_inserted_zero() {
  const int saved = parser.want_name_cmd;
  const bool interrupts = interrupt_enabled;
  parser.want_name_cmd = 0;
  interrupt_enabled = false;
  next_expanded_token();
  interrupt_enabled = interrupts;
  parser.want_name_cmd = saved;
}

// A level cannot begin with the current command: an error, then 0 is read in its place.
void bad_start(StrNumber level) {
  print_error_head(level);
  put_string(msg::CANT_BEGIN_WITH);
  put_command(tokenizer.token_cmd, tokenizer.token_mod);
  put_char('\'');
  set_help(help::CANT_BEGIN_WITH);
  back_token();
  set_token(VCMD_NUMERIC_TOKEN, 0, 0);
  insert_and_report();
  read_inserted_zero();
}

bool starts_primary(int cmd) { return cmd >= VCMD_TYPE_NAME && cmd <= VCMD_PLUS_MINUS; }

// Puts the current expression back as input, the token before it current.
void back_expression() {
  const Pointer p = save_expression();
  set_link(p, NULL_POINTER);
  push_token_list(p, LIST_BACKED_UP);
}

// Pushes the current token back and makes a left bracket current, so that what follows a
// name is read again as a bracket and the expression inside it.
void back_bracket_and_expression() {
  back_token();
  back_expression();
  set_token(VCMD_LEFT_BRACKET, 0, SYM_LEFT_BRACKET);
}

void bad_subscript() {
  show_value_error(NULL_POINTER, msg::BAD_SUBSCRIPT);
  set_help(help::BAD_SUBSCRIPT);
  report_and_drop(0);
}

void missing_and_back(StrNumber what, std::span<const int32_t> help_text) {
  report_missing(what);
  set_help(help_text);
  push_back_and_report();
}

// A one-knot curve at the point of the current expression (which must be a known pair).
Pointer knot_from_pair() {
  Fixed16 x = 0, y = 0;
  take_known_pair(x, y);
  const Pointer q = new_knot();
  set_in_type(q, KNOT_ENDPOINT);
  set_out_type(q, KNOT_ENDPOINT);
  set_link(q, q);
  set_knot_x(q, x);
  set_knot_y(q, y);
  return q;
}

// Ends a partial curve from p: its last knot (a closed curve is opened by a copy of its first
// knot), with the open ends made open.
Pointer open_partial_curve(Pointer p) {
  Pointer q = p;
  while (link(q) != p) q = link(q);
  if (in_type(p) != KNOT_ENDPOINT) {
    const Pointer r = clone_knot(p);
    set_link(q, r);
    q = r;
  }
  set_in_type(p, KNOT_OPEN);
  set_out_type(q, KNOT_OPEN);
  return q;
}

// A direction in braces, the left brace current: its knot type (given, curl, or open for a
// zero vector) with the angle or curl in `v`; the token after the right brace is current.
int scan_direction(int32_t& v) {
  next_expanded_token();
  int t = KNOT_OPEN;
  v = 0;
  if (tokenizer.token_cmd == VCMD_CURL) {
    next_expanded_token();
    parse_expression();
    if (expressions.expr_type != TYPE_KNOWN || expressions.expr_value < 0) {
      show_value_error(NULL_POINTER, msg::BAD_CURL);
      set_help(help::BAD_CURL);
      push_back_report_drop(FIXED_ONE);
    }
    t = KNOT_CURL;
    v = expressions.expr_value;
  } else {
    parse_expression();
    Fixed16 x = 0, y = 0;
    if (expressions.expr_type > TYPE_PAIR) {
      if (expressions.expr_type != TYPE_KNOWN) {
        show_value_error(NULL_POINTER, msg::DIRECTION_X_UNKNOWN);
        set_help(help::DIRECTION_X_UNKNOWN);
        push_back_report_drop(0);
      }
      x = expressions.expr_value;
      if (tokenizer.token_cmd != VCMD_COMMA) missing_and_back(msg::DIRECTION_COMMA, help::MISSING_DIRECTION_COMMA);
      next_expanded_token();
      parse_expression();
      if (expressions.expr_type != TYPE_KNOWN) {
        show_value_error(NULL_POINTER, msg::DIRECTION_Y_UNKNOWN);
        set_help(help::DIRECTION_Y_UNKNOWN);
        push_back_report_drop(0);
      }
      y = expressions.expr_value;
    } else {
      take_known_pair(x, y);
    }
    if (x != 0 || y != 0) {
      t = KNOT_GIVEN;
      v = angle_of(x, y);
    }
  }
  if (tokenizer.token_cmd != VCMD_RIGHT_BRACE) missing_and_back(msg::DIRECTION_RIGHT_BRACE, help::MISSING_RIGHT_BRACE);
  next_expanded_token();
  return t;
}

// A tightness after `tightness` or `and_also`: an optional minimum word and a known primary of
// at least three quarters; a minimum is stored negated.
Fixed16 scan_tension() {
  next_expanded_token();
  const bool minimum = tokenizer.token_cmd == VCMD_TENSION_MINIMUM;
  if (minimum) next_expanded_token();
  parse_primary();
  if (expressions.expr_type != TYPE_KNOWN || expressions.expr_value < MIN_TENSION) {
    show_value_error(NULL_POINTER, msg::BAD_TENSION);
    set_help(help::BAD_TENSION);
    push_back_report_drop(FIXED_ONE);
  }
  return minimum ? -expressions.expr_value : expressions.expr_value;
}

// A binary operator defined as a macro: the left operand p and the right one (the current
// expression) are its two arguments; its expansion becomes the input.
void call_binary_macro(Pointer p, Pointer body, int32_t name) {
  const Pointer q = alloc_word();
  const Pointer r = alloc_word();
  set_link(q, r);
  set_link(r, NULL_POINTER);
  set_info(q, p);
  set_info(r, save_expression());
  invoke_macro(body, q, name);
}

// Whether value node p (a numeric part) can be scaled in place: known or a dependency list.
bool scalable(int t) { return t == TYPE_KNOWN || t == TYPE_DEPENDENT || t == TYPE_FIXED_DEPENDENT; }

// Multiplies numeric part p (known or a dependency list, threaded as a dependent) by the
// Fraction28 v; a list left without variables makes p known.
void scale_part(Pointer p, Fraction28 v) {
  if (type(p) == TYPE_KNOWN) {
    set_value(p, mul_fraction(value(p), v));
    return;
  }
  const int t = type(p);
  const Pointer q = dep_scale(dep_list(p), v, t, t, false);
  set_dep_list(p, q);
  if (dep_var(q) == NULL_POINTER) {
    const int32_t x = dep_coef(q);
    release_value(p);
    set_type(p, TYPE_KNOWN);
    set_value(p, x);
  }
}

// The current expression times n/d with |n| < |d|: the fraction is formed as a Fraction28,
// more precise than the quotient as a Fixed16. Left is the stashed Fixed16 quotient, used
// when the current expression cannot be scaled in place.
void multiply_by_fraction(Pointer left, Fixed16 n, Fixed16 d) {
  if (internal(INT_TRACE_COMMANDS) > 2 * FIXED_ONE) {
    open_trace();
    put_string_fresh(msg::TRACE_FRACTION_OPEN);
    put_fixed(n);
    put_char('/');
    put_fixed(d);
    put_string(msg::TRACE_FRACTION_TIMES);
    display_value(NULL_POINTER, 0);
    put_string(msg::TRACE_FRACTION_CLOSE);
    close_trace(false);
  }
  const int t = expressions.expr_type;
  if (t == TYPE_PAIR) {
    const Pointer big = value(expressions.expr_value);
    const Pointer px = big_node_part(big, NAME_X_PART);
    const Pointer py = big_node_part(big, NAME_Y_PART);
    if (!scalable(type(px)) || !scalable(type(py))) {
      apply_binary(left, OP_TIMES);
      return;
    }
    release_node(left, VALUE_NODE_SIZE);
    const Fraction28 v = div_to_fraction(n, d);
    scale_part(px, v);
    scale_part(py, v);
  } else if (scalable(t)) {
    release_node(left, VALUE_NODE_SIZE);
    const Fraction28 v = div_to_fraction(n, d);
    if (t == TYPE_KNOWN) {
      expressions.expr_value = mul_fraction(expressions.expr_value, v);
    } else {
      const Pointer c = expressions.expr_value;
      const Pointer q = dep_scale(dep_list(c), v, t, t, false);
      set_dep_list(c, q);
      if (dep_var(q) == NULL_POINTER) drop_expression(dep_coef(q));
    }
  } else {
    apply_binary(left, OP_TIMES);
    return;
  }
  rescale_if_pending();
  check_arith_overflow();
}

// The numeric constant primary, its fraction and the product with a primary after it.
void numeric_primary() {
  expressions.expr_type = TYPE_KNOWN;
  expressions.expr_value = tokenizer.token_mod;
  next_expanded_token();
  Fixed16 num = 0, denom = 0;
  if (tokenizer.token_cmd == VCMD_SLASH) {
    next_expanded_token();
    if (tokenizer.token_cmd != VCMD_NUMERIC_TOKEN) {
      back_token();
      set_token(VCMD_SLASH, OP_OVER, SYM_SLASH);
      return;
    }
    num = expressions.expr_value;
    denom = tokenizer.token_mod;
    if (denom == 0) {
      print_error_head(msg::FRACTION_BY_ZERO);
      set_help(help::FRACTION_BY_ZERO);
      report_error();
    } else {
      expressions.expr_value = div_to_fixed(num, denom);
    }
    check_arith_overflow();
    next_expanded_token();
  }
  if (tokenizer.token_cmd >= VCMD_TYPE_NAME && tokenizer.token_cmd < VCMD_NUMERIC_TOKEN) {
    const Pointer p = save_expression();
    parse_primary();
    if (std::abs(static_cast<int64_t>(num)) >= std::abs(static_cast<int64_t>(denom)) ||
        expressions.expr_type < TYPE_PAIR) {
      apply_binary(p, OP_TIMES);
    } else {
      multiply_by_fraction(p, num, denom);
    }
  }
}

// A bracketed subscript inside a suffix: the value becomes a numeric token current.
void suffix_subscript() {
  next_expanded_token();
  parse_expression();
  if (expressions.expr_type != TYPE_KNOWN) bad_subscript();
  if (tokenizer.token_cmd != VCMD_RIGHT_BRACKET) missing_and_back(msg::SUBSCRIPT_RIGHT_BRACKET, help::MISSING_RIGHT_BRACKET);
  set_token(VCMD_NUMERIC_TOKEN, expressions.expr_value, 0);
  expressions.expr_type = TYPE_NO_VALUE;
}

// The variable-attached macro (or other value) that the name list after `head` leads to:
// its type, TYPE_UNDEFINED when the walk leaves the variable structure; `node` is the last
// node reached.
int approximate_type(Pointer head, Pointer& node) {
  Pointer p = link(head);
  int32_t q = info(p);
  if (command_code(q) % OUTER_FLAG != CMD_VAR_TAG) return TYPE_UNDEFINED;
  q = meaning(q);
  if (q == NULL_POINTER) return TYPE_UNDEFINED;
  for (;;) {
    p = link(p);
    if (p == NULL_POINTER) {
      node = q;
      return type(q);
    }
    if (type(q) != TYPE_STRUCTURED) return TYPE_UNDEFINED;
    q = link(self_node(q));  // the collective subscript
    if (in_one_word_area(p)) {
      do {
        q = link(q);
      } while (attribute_symbol(q) < info(p));
      if (attribute_symbol(q) > info(p)) return TYPE_UNDEFINED;
    }
  }
}

// A variable primary: the name, with subscripts, followed through the variables to a macro
// attached to it. Returns true when a macro was called, so that the primary starts anew.
bool variable_primary(int want) {
  const Pointer pre_head = alloc_word();
  set_link(pre_head, NULL_POINTER);
  Pointer tail = pre_head;
  Pointer post_head = NULL_POINTER;
  Pointer macro_body = NULL_POINTER;
  int tt = TYPE_NO_VALUE;
  for (;;) {
    const Pointer t = current_token_as_token();
    set_link(tail, t);
    if (tt != TYPE_UNDEFINED) {
      Pointer q = NULL_POINTER;
      tt = approximate_type(pre_head, q);
      if (tt >= TYPE_UNSUFFIXED_MACRO) {
        set_link(tail, NULL_POINTER);
        if (tt > TYPE_UNSUFFIXED_MACRO) {
          post_head = alloc_word();
          tail = post_head;
          set_link(tail, t);
          tt = TYPE_UNDEFINED;
          macro_body = value(q);
          set_info(macro_body, info(macro_body) + 1);
        } else {
          // The prefix and the tag are the two arguments.
          const Pointer p = alloc_word();
          set_info(pre_head, link(pre_head));
          set_link(pre_head, p);
          set_info(p, t);
          set_link(p, NULL_POINTER);
          invoke_macro(value(q), pre_head, NULL_POINTER);
          next_expanded_token();
          return true;
        }
      }
    }
    next_expanded_token();
    tail = t;
    if (tokenizer.token_cmd == VCMD_LEFT_BRACKET) {
      next_expanded_token();
      parse_expression();
      if (tokenizer.token_cmd != VCMD_RIGHT_BRACKET) {
        back_bracket_and_expression();
      } else {
        if (expressions.expr_type != TYPE_KNOWN) bad_subscript();
        set_token(VCMD_NUMERIC_TOKEN, expressions.expr_value, 0);
        expressions.expr_type = TYPE_NO_VALUE;
      }
    }
    if (tokenizer.token_cmd > VCMD_NUMERIC_TOKEN || tokenizer.token_cmd < VCMD_INTERNAL) break;
  }
  if (post_head != NULL_POINTER) {
    // The prefix, the tag and the suffix after it are the three arguments.
    back_token();
    const Pointer p = alloc_word();
    const Pointer q = link(post_head);
    set_info(pre_head, link(pre_head));
    set_link(pre_head, post_head);
    set_info(post_head, q);
    set_link(post_head, p);
    set_info(p, link(q));
    set_link(p, NULL_POINTER);
    set_link(q, NULL_POINTER);
    invoke_macro(macro_body, pre_head, NULL_POINTER);
    set_info(macro_body, info(macro_body) - 1);
    next_expanded_token();
    return true;
  }
  const Pointer name = link(pre_head);
  release_word(pre_head);
  if (tokenizer.token_cmd == want) {
    expressions.expr_type = TYPE_TOKEN_LIST;
    expressions.expr_value = name;
    return false;
  }
  const Pointer v = locate_variable(name);
  if (v != NULL_POINTER) {
    copy_value(v);
  } else {
    report_obliterated(name);
    push_back_report_drop(0);
  }
  release_token_list(name);
  return false;
}

// A block: statements up to its end; its value is what the last one left.
void block_primary() {
  const int32_t line = current_line_number();
  if (internal(INT_TRACE_COMMANDS) > 0) show_command_trace();
  begin_save_group();
  do {
    run_statement();
  } while (tokenizer.token_cmd == VCMD_SEMICOLON);
  if (tokenizer.token_cmd != VCMD_END_GROUP) {
    print_error_head(msg::BLOCK_NEVER_ENDED);
    put_integer(line);
    put_string(msg::NEVER_ENDED);
    set_help(help::BLOCK_NEVER_ENDED);
    push_back_and_report();
    tokenizer.token_cmd = VCMD_END_GROUP;
  }
  restore_group();
  if (internal(INT_TRACE_COMMANDS) > 0) show_command_trace();
}

// The text of a suffix as a string.
void suffix_text_primary() {
  next_expanded_token();
  parse_suffix();
  const int saved = printer.output_target;
  printer.output_target = OUT_NEW_STRING;
  print_token_list(expressions.expr_value, NULL_POINTER, 100000, 0);
  release_token_list(expressions.expr_value);
  expressions.expr_value = close_string();
  printer.output_target = saved;
  expressions.expr_type = TYPE_STRING;
}

// After a numeric primary and a left bracket: a point between two values.
void mediation() {
  const Pointer p = save_expression();
  next_expanded_token();
  parse_expression();
  if (tokenizer.token_cmd != VCMD_COMMA) {
    back_bracket_and_expression();
    restore_expression(p);
    return;
  }
  const Pointer q = save_expression();
  next_expanded_token();
  parse_expression();
  if (tokenizer.token_cmd != VCMD_RIGHT_BRACKET) missing_and_back(msg::SUBSCRIPT_RIGHT_BRACKET, help::MISSING_MEDIATION_BRACKET);
  const Pointer r = save_expression();
  copy_value(q);
  apply_binary(r, OP_MINUS);
  apply_binary(p, OP_TIMES);
  apply_binary(q, OP_PLUS);
  next_expanded_token();
}

// The primary proper; false when it has read the token after itself already.
void primary_body(int want, bool& restart) {
  restart = false;
  switch (tokenizer.token_cmd) {
    case VCMD_LEFT_DELIM: {
      const int32_t left = tokenizer.token_sym;
      const int32_t right = tokenizer.token_mod;
      next_expanded_token();
      parse_expression();
      if (tokenizer.token_cmd == VCMD_COMMA && expressions.expr_type >= TYPE_KNOWN) {
        const Pointer p = new_capsule(TYPE_PAIR);
        const Pointer big = value(p);
        stash_into(big_node_part(big, NAME_X_PART));
        next_expanded_token();
        parse_expression();
        if (expressions.expr_type < TYPE_KNOWN) {
          show_value_error(NULL_POINTER, msg::NONNUMERIC_Y);
          set_help(help::NONNUMERIC_Y);
          push_back_report_drop(0);
        }
        stash_into(big_node_part(big, NAME_Y_PART));
        expressions.expr_type = TYPE_PAIR;
        expressions.expr_value = p;
      }
      check_delimiter(left, right);
      break;
    }
    case VCMD_BEGIN_GROUP:
      block_primary();
      break;
    case VCMD_NULLARY:
      apply_nullary(tokenizer.token_mod);
      break;
    case VCMD_SUFFIX_TO_STRING:
      suffix_text_primary();
      return;
    case VCMD_OF_BINARY: {
      const int c = tokenizer.token_mod;
      next_expanded_token();
      parse_expression();
      if (tokenizer.token_cmd != VCMD_OF) {
        report_missing(msg::OF_WORD);
        put_string(msg::OF_WORD_FOR);
        put_command(VCMD_OF_BINARY, c);
        set_help(help::MISSING_OF);
        push_back_and_report();
      }
      const Pointer p = save_expression();
      next_expanded_token();
      parse_primary();
      apply_binary(p, c);
      return;
    }
    case VCMD_CAPSULE:
      copy_value(tokenizer.token_mod);
      break;
    case VCMD_STRING_TOKEN:
      expressions.expr_type = TYPE_STRING;
      expressions.expr_value = tokenizer.token_mod;
      break;
    case VCMD_INTERNAL: {
      const int32_t k = tokenizer.token_mod;
      if (want == VCMD_ASSIGN) {
        next_expanded_token();
        if (tokenizer.token_cmd == VCMD_ASSIGN) {
          expressions.expr_type = TYPE_TOKEN_LIST;
          expressions.expr_value = new_symbol_token(LAST_SYMBOL + k);
          return;
        }
        back_token();
      }
      expressions.expr_type = TYPE_KNOWN;
      expressions.expr_value = internal(k);
      break;
    }
    case CMD_VAR_TAG:
      restart = variable_primary(want);
      return;
    case VCMD_NUMERIC_TOKEN:
      numeric_primary();
      return;
    case VCMD_TYPE_NAME:
    case VCMD_UNARY:
    case VCMD_CYCLE:
    case VCMD_PLUS_MINUS: {
      const int c = tokenizer.token_mod;
      next_expanded_token();
      parse_primary();
      apply_unary(c);
      return;
    }
    default:
      bad_start(msg::LEVEL_PRIMARY);
      restart = true;
      return;
  }
  next_expanded_token();
}

}  // namespace

void parse_primary() {
  NestingGuard guard;
  const int want = parser.want_name_cmd;
  parser.want_name_cmd = 0;
  for (;;) {
    check_arith_overflow();
    if (runtime::interrupt_pending != 0 && interrupt_enabled) {
      back_token();
      handle_interrupt();
      next_expanded_token();
    }
    bool restart = false;
    primary_body(want, restart);
    if (!restart) break;
  }
  if (tokenizer.token_cmd == VCMD_LEFT_BRACKET && expressions.expr_type >= TYPE_KNOWN) mediation();
}

namespace {

// One binary operator of a level, after the level's first operand: the operand of the level
// below is read, then the operation is applied, or, for an operator defined as a macro, the
// macro is called on the two operands and the level starts again from the tokens it leaves.
// True when the level starts again.
bool apply_level_operator(void (*operand)(), int macro_cmd) {
  const Pointer p = save_expression();
  const int32_t c = tokenizer.token_mod;
  const int d = tokenizer.token_cmd;
  const int32_t name = tokenizer.token_sym;
  if (d == macro_cmd) set_info(c, info(c) + 1);
  next_expanded_token();
  operand();
  if (d != macro_cmd) {
    apply_binary(p, c);
    return false;
  }
  back_token();
  call_binary_macro(p, c, name);
  set_info(c, info(c) - 1);
  next_expanded_token();
  return true;
}

}  // namespace

void parse_secondary() {
  for (;;) {
    if (!starts_primary(tokenizer.token_cmd)) bad_start(msg::LEVEL_SECONDARY);
    parse_primary();
    bool restart = false;
    while (!restart && tokenizer.token_cmd >= VCMD_AND && tokenizer.token_cmd <= VCMD_SECONDARY_BINARY)
      restart = apply_level_operator(parse_primary, VCMD_PRIMARY_MACRO);
    if (!restart) return;
  }
}

void parse_tertiary() {
  for (;;) {
    if (!starts_primary(tokenizer.token_cmd)) bad_start(msg::LEVEL_TERTIARY);
    parse_secondary();
    if (expressions.expr_type == TYPE_PENDING_PEN) make_pending_pen();
    bool restart = false;
    while (!restart && tokenizer.token_cmd >= VCMD_PLUS_MINUS && tokenizer.token_cmd <= VCMD_TERTIARY_BINARY)
      restart = apply_level_operator(parse_secondary, VCMD_SECONDARY_MACRO);
    if (!restart) return;
  }
}

namespace {

// Curve construction: p is the stashed left operand, `d` the joining command current. False
// when the left operand is no pair or curve (it is restored as the current expression).
bool construct_curve(Pointer left) {
  restore_expression(left);
  Pointer p;
  if (expressions.expr_type == TYPE_PAIR) {
    p = knot_from_pair();
  } else if (expressions.expr_type == TYPE_PATH) {
    p = expressions.expr_value;
  } else {
    return false;
  }
  expressions.expr_type = TYPE_NO_VALUE;
  Pointer q = open_partial_curve(p);
  bool cycle_hit = false;
  int d = 0;
  int32_t x = 0, y = 0;
  int t = KNOT_OPEN;
  for (;;) {
    if (tokenizer.token_cmd == VCMD_LEFT_BRACE) {
      int32_t v = 0;
      const int k = scan_direction(v);
      if (k != KNOT_OPEN) {
        set_out_type(q, k);
        set_out_x(q, v);
        if (in_type(q) == KNOT_OPEN) {
          set_in_type(q, k);
          set_in_x(q, v);
        }
      }
    }
    d = tokenizer.token_cmd;
    if (d == VCMD_PATH_JOIN) {
      next_expanded_token();
      bool explicit_join = true;
      if (tokenizer.token_cmd == VCMD_TENSION) {
        set_out_y(q, scan_tension());
        y = out_y(q);
        if (tokenizer.token_cmd == VCMD_AND) y = scan_tension();
        expressions.expr_type = TYPE_NO_VALUE;
      } else if (tokenizer.token_cmd == VCMD_CONTROLS) {
        set_out_type(q, KNOT_EXPLICIT);
        t = KNOT_EXPLICIT;
        next_expanded_token();
        parse_primary();
        Fixed16 cx = 0, cy = 0;
        take_known_pair(cx, cy);
        set_out_x(q, cx);
        set_out_y(q, cy);
        x = cx;
        y = cy;
        if (tokenizer.token_cmd == VCMD_AND) {
          next_expanded_token();
          parse_primary();
          take_known_pair(x, y);
        }
      } else {
        set_out_y(q, FIXED_ONE);
        y = FIXED_ONE;
        back_token();
        explicit_join = false;
      }
      if (explicit_join && tokenizer.token_cmd != VCMD_PATH_JOIN)
        missing_and_back(msg::JOIN_WORD, help::MISSING_JOIN);
    } else if (d != VCMD_AMPERSAND) {
      break;
    }
    next_expanded_token();
    if (tokenizer.token_cmd == VCMD_LEFT_BRACE) {
      int32_t v = 0;
      const int k = scan_direction(v);
      if (out_type(q) != KNOT_EXPLICIT) {
        x = v;
        t = k;
      } else {
        t = KNOT_EXPLICIT;
      }
    } else if (out_type(q) != KNOT_EXPLICIT) {
      t = KNOT_OPEN;
      x = 0;
    }
    Pointer pp, qq;
    if (tokenizer.token_cmd == VCMD_CYCLE) {
      cycle_hit = true;
      next_expanded_token();
      pp = p;
      qq = p;
      if (d == VCMD_AMPERSAND && p == q) {
        d = VCMD_PATH_JOIN;
        set_out_y(q, FIXED_ONE);
        y = FIXED_ONE;
      }
    } else {
      parse_tertiary();
      if (expressions.expr_type == TYPE_PATH) {
        pp = expressions.expr_value;
        expressions.expr_type = TYPE_NO_VALUE;
      } else {
        pp = knot_from_pair();
      }
      qq = open_partial_curve(pp);
    }
    if (d == VCMD_AMPERSAND && (knot_x(q) != knot_x(pp) || knot_y(q) != knot_y(pp))) {
      print_error_head(msg::CURVES_DONT_TOUCH);
      set_help(help::CURVES_DONT_TOUCH);
      push_back_report_read();
      d = VCMD_PATH_JOIN;
      set_out_y(q, FIXED_ONE);
      y = FIXED_ONE;
    }
    if (out_type(pp) == KNOT_OPEN && (t == KNOT_CURL || t == KNOT_GIVEN)) {
      set_out_type(pp, t);
      set_out_x(pp, x);
    }
    if (d == VCMD_AMPERSAND) {
      if (in_type(q) == KNOT_OPEN && out_type(q) == KNOT_OPEN) {
        set_in_type(q, KNOT_CURL);
        set_in_x(q, FIXED_ONE);
      }
      if (out_type(pp) == KNOT_OPEN && t == KNOT_OPEN) {
        set_out_type(pp, KNOT_CURL);
        set_out_x(pp, FIXED_ONE);
      }
      set_out_type(q, out_type(pp));
      set_link(q, link(pp));
      set_out_x(q, out_x(pp));
      set_out_y(q, out_y(pp));
      release_node(pp, KNOT_SIZE);
      if (qq == pp) qq = q;
    } else {
      if (out_type(q) == KNOT_OPEN && (in_type(q) == KNOT_CURL || in_type(q) == KNOT_GIVEN)) {
        set_out_type(q, in_type(q));
        set_out_x(q, in_x(q));
      }
      set_link(q, pp);
      set_in_y(pp, y);
      if (t != KNOT_OPEN) {
        set_in_x(pp, x);
        set_in_type(pp, t);
      }
    }
    q = qq;
    if (cycle_hit || tokenizer.token_cmd < VCMD_LEFT_BRACE || tokenizer.token_cmd > VCMD_AMPERSAND) break;
  }
  if (cycle_hit) {
    if (d == VCMD_AMPERSAND) p = q;
  } else {
    set_in_type(p, KNOT_ENDPOINT);
    if (out_type(p) == KNOT_OPEN) {
      set_out_type(p, KNOT_CURL);
      set_out_curl(p, FIXED_ONE);
    }
    set_out_type(q, KNOT_ENDPOINT);
    if (in_type(q) == KNOT_OPEN) {
      set_in_type(q, KNOT_CURL);
      set_in_curl(q, FIXED_ONE);
    }
    set_link(q, p);
  }
  choose_control_points(p);
  expressions.expr_type = TYPE_PATH;
  expressions.expr_value = p;
  return true;
}

}  // namespace

void parse_expression() {
  NestingGuard guard;
  const int want = parser.want_name_cmd;
  for (;;) {
    if (!starts_primary(tokenizer.token_cmd)) bad_start(msg::LEVEL_EXPRESSION);
    parse_tertiary();
    bool restart = false;
    while (tokenizer.token_cmd >= VCMD_LEFT_BRACE && tokenizer.token_cmd <= VCMD_EQUALS &&
           (tokenizer.token_cmd != VCMD_EQUALS || want != VCMD_ASSIGN)) {
      const Pointer p = save_expression();
      const int32_t c = tokenizer.token_mod;
      const int d = tokenizer.token_cmd;
      const int32_t name = tokenizer.token_sym;
      if (d == VCMD_TERTIARY_MACRO) set_info(c, info(c) + 1);
      if (d < VCMD_AMPERSAND || (d == VCMD_AMPERSAND && (type(p) == TYPE_PAIR || type(p) == TYPE_PATH))) {
        if (!construct_curve(p)) return;
        continue;
      }
      next_expanded_token();
      parse_tertiary();
      if (d != VCMD_TERTIARY_MACRO) {
        apply_binary(p, c);
        continue;
      }
      back_token();
      call_binary_macro(p, c, name);
      set_info(c, info(c) - 1);
      next_expanded_token();
      restart = true;
      break;
    }
    if (!restart) return;
  }
}

void parse_suffix() {
  const Pointer h = alloc_word();
  Pointer t = h;
  set_link(h, NULL_POINTER);
  for (;;) {
    if (tokenizer.token_cmd == VCMD_LEFT_BRACKET) suffix_subscript();
    Pointer p;
    if (tokenizer.token_cmd == VCMD_NUMERIC_TOKEN) {
      p = new_number_token(tokenizer.token_mod);
    } else if (tokenizer.token_cmd == CMD_VAR_TAG || tokenizer.token_cmd == VCMD_INTERNAL) {
      p = new_symbol_token(tokenizer.token_sym);
    } else {
      break;
    }
    set_link(t, p);
    t = p;
    next_expanded_token();
  }
  expressions.expr_value = link(h);
  expressions.expr_type = TYPE_TOKEN_LIST;
  release_word(h);
}

void parse_boolean() {
  NestingGuard guard;
  next_expanded_token();
  parse_expression();
  if (expressions.expr_type != TYPE_BOOLEAN) {
    show_value_error(NULL_POINTER, msg::CONDITION_NOT_LOGICAL);
    set_help(help::CONDITION_NOT_LOGICAL);
    push_back_report_drop(BOOLEAN_FALSE);
    expressions.expr_type = TYPE_BOOLEAN;
  }
}

}  // namespace vl
