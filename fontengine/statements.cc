/*
 * Carries out the statements of the font language one after another until a stop command arrives.
 * A central dispatcher reads a token, sorts it by the numeric order of the command codes into
 * command, expression or error, and hands commands to their own routines. These share the
 * scanner's current token and one current expression: a routine starts on its command token and
 * leaves the first token it did not use as the current one, which the dispatcher then checks for a
 * proper end. Variable names travel between the routines as token lists that must be released
 * exactly once.
 */
#include "fontengine/statements.h"

#include "fontengine/command_names.h"
#include "fontengine/commands.h"
#include "fontengine/dependencies.h"
#include "fontengine/digitizing.h"
#include "fontengine/display.h"
#include "fontengine/edges.h"
#include "fontengine/equations.h"
#include "fontengine/errors.h"
#include "fontengine/expansion.h"
#include "fontengine/expressions.h"
#include "fontengine/gf_output.h"
#include "fontengine/input_stack.h"
#include "fontengine/internals.h"
#include "fontengine/macros.h"
#include "fontengine/main_body.h"
#include "fontengine/mtr_output.h"
#include "fontengine/parser.h"
#include "fontengine/paths.h"
#include "fontengine/pens.h"
#include "fontengine/print.h"
#include "fontengine/random_numbers.h"
#include "fontengine/save_stack.h"
#include "fontengine/strings/capacities.h"
#include "fontengine/strings/statements.h"
#include "fontengine/symbols.h"
#include "fontengine/token_lists.h"
#include "fontengine/tokenizer.h"
#include "fontengine/transcript.h"
#include "fontengine/values.h"
#include "fontengine/variables.h"

namespace vl {

// Outlives the single statement: the code the run ended with, and whether the long help for a
// user's own error message has already been given.
StatementsState statements;

void init_statements() { statements = StatementsState{}; }

void show_command_trace() {
  open_trace();
  put_new_line();
  put_char('{');
  put_command(tokenizer.token_cmd, tokenizer.token_mod);
  put_char('}');
  close_trace(false);
}

namespace {

// These three read the scanner's live state, so their answers change with every token read. That
// is why the statement routines copy mod() into a local before they read further.
int cmd() { return tokenizer.token_cmd; }
int32_t mod() { return tokenizer.token_mod; }
int32_t sym() { return tokenizer.token_sym; }

// The printed name of a symbol: its own character for a one-character symbol.
StrNumber symbol_text(int32_t s) { return s <= 256 ? s - 1 : name_string(s); }

// Skips raw tokens up to the end of the statement (a command of at least `end`), releasing
// the texts of string constants.
void flush_to(int end) {
  // At least one token is read before the test, so the current token is passed over unless it was
  // put back first. Because the test is for "at least", a skip to a semicolon also stops at the
  // higher codes, such as the end of a group or the stop command, and cannot run past them.
  tokenizer.scanner_state = SCANNING_FLUSHING;
  do {
    next_token();
    if (cmd() == VCMD_STRING_TOKEN) delete_string_ref(mod());
  } while (cmd() < end);
  tokenizer.scanner_state = SCANNING_NORMAL;
}

// Shows the current token. A symbol number of 0 marks a token without a name: a number, a capsule
// or a string constant. The string's reference is released here once it is printed, so the caller
// must not use its text afterwards.
void display_token() {
  put_string_fresh(msg::INSPECT_TOKEN_PREFIX);
  if (sym() == 0) {
    if (cmd() == VCMD_NUMERIC_TOKEN) {
      put_fixed(mod());
    } else if (cmd() == VCMD_CAPSULE) {
      put_char('(');
      print_capsule_value(mod());
      put_char(')');
    } else {
      put_char('"');
      put_string_printable(mod());
      put_char('"');
      delete_string_ref(mod());
    }
    return;
  }
  // Symbols up to 256 are numbered one above their character's string, so symbol 66 prints as
  // string 65.
  put_string_printable(symbol_text(sym()));
  put_char('=');
  // A protected symbol carries OUTER_FLAG on top of its stored command code, so the stored code is
  // looked at here and not the one in the current token.
  if (command_code(sym()) >= OUTER_FLAG) put_string(msg::INSPECT_OUTER_MARKER);
  put_command(cmd(), mod());
  if (cmd() == VCMD_MACRO) {
    end_line();
    show_macro_body(mod(), NULL_POINTER, 100000);
  }
}

// Shows variable p and every variable below it.
void display_variable(Pointer p) {
  if (type(p) == TYPE_STRUCTURED) {
    // A structured variable is walked in two chains: first the one that starts at its self node
    // and runs to LOC_ATTR_END, then the subscripts, which end at the first node of another name
    // kind. The recursion prints only at nodes that are not structured themselves.
    Pointer q = self_node(p);
    do {
      display_variable(q);
      q = link(q);
    } while (q != LOC_ATTR_END);
    for (q = first_subscript(p); name_kind(q) == NAME_SUBSCRIPT; q = link(q)) display_variable(q);
  } else if (type(p) >= TYPE_UNSUFFIXED_MACRO) {
    put_new_line();
    print_name_of_variable(p);
    if (type(p) > TYPE_UNSUFFIXED_MACRO) put_string(msg::INSPECT_SUFFIX_MARKER);
    put_string(msg::INSPECT_MACRO_MARKER);
    const int32_t column = log_column;
    // The macro body gets what is left of the line, but never less than 5. The two cases meet
    // without a jump: at CONTEXT_LINE_WIDTH - 20 the formula would give 5 as well, and one column
    // earlier it gives 6.
    show_macro_body(value(p), NULL_POINTER, column >= CONTEXT_LINE_WIDTH - 20 ? 5 : CONTEXT_LINE_WIDTH - column - 15);
  } else if (type(p) != TYPE_UNDEFINED) {
    put_new_line();
    print_name_of_variable(p);
    put_char('=');
    display_value(p, 0);
  }
}

// The token to show is read unexpanded, so that a macro is displayed rather than carried out. The
// token after it is read with expansion, since it is only compared with a comma.
void show_tokens() {
  do {
    next_token();
    display_token();
    next_expanded_token();
  } while (cmd() == VCMD_COMMA);
}

// Strings and pool characters in use are counted from the initial totals, so what was there at the
// start is left out. The untouched amounts are measured from the highest marks reached, not from
// present use.
void show_stats() {
  put_string_fresh(msg::MEMORY_USAGE);
  put_integer(memory.allocator.variable_words_used);
  put_char('&');
  put_integer(memory.allocator.one_word_cells_used);
  put_string(msg::USAGE_OPEN);
  put_integer(memory.allocator.high_bottom - memory.allocator.low_top - 1);
  put_string(msg::STILL_UNTOUCHED);
  end_line();
  put_string_fresh(msg::STRING_USAGE);
  put_integer(string_pool.string_count - string_pool.initial_string_count);
  put_char('&');
  put_integer(string_pool.pool_used - string_pool.initial_pool_used);
  put_string(msg::USAGE_OPEN);
  put_integer(STRING_LIMIT - string_pool.max_string_count);
  put_char('&');
  put_integer(POOL_CAPACITY - string_pool.max_pool_used);
  put_string(msg::NOW_UNTOUCHED);
  end_line();
  // There are no arguments, so the token after the command is fetched here; otherwise the
  // dispatcher would take the command itself for an extra token.
  next_expanded_token();
}

// Unlike the display of tokens, this evaluates a full expression for each item and drops the value
// before going on to the next.
void show_values() {
  do {
    next_expanded_token();
    parse_expression();
    put_string_fresh(msg::INSPECT_VALUE_PREFIX);
    display_value(NULL_POINTER, 2);
    drop_expression(0);
  } while (cmd() == VCMD_COMMA);
}

void show_variables() {
  do {
    next_token();
    // Only a tag that already has a variable below it can be walked. A tag with a null meaning, or
    // any other token, is shown as a plain token instead.
    if (sym() > 0 && sym() <= LAST_SYMBOL && cmd() == CMD_VAR_TAG && mod() != NULL_POINTER) {
      display_variable(mod());
    } else {
      display_token();
    }
    next_expanded_token();
  } while (cmd() == VCMD_COMMA);
}

// Walks the ring of dependent variables. There is no direct link from one variable to the next:
// the last node of a variable's dependency list links to it, hence the step through dep_final at
// the foot of the loop. An empty ring links to itself and prints nothing.
void show_dependencies() {
  Pointer p = link(LOC_DEPENDENT_RING);
  while (p != LOC_DEPENDENT_RING) {
    if (is_interesting(p)) {
      put_new_line();
      print_name_of_variable(p);
      if (type(p) == TYPE_DEPENDENT) {
        put_char('=');
      } else {
        put_string(msg::INSPECT_SPACED_EQUALS);
      }
      print_dep_list(dep_list(p), type(p));
    }
    p = link(dep_final(dep_list(p)));
  }
  next_expanded_token();
}

}  // namespace

// A group end that reaches this level has no group to close, so it is reported and the loop goes
// on. The stop command alone leaves the loop, and its modifier is kept as the stop code.
void run_statements() {
  for (;;) {
    run_statement();
    if (cmd() == VCMD_END_GROUP) {
      print_error_head(msg::EXTRA_BLOCK_END);
      set_help(help::EXTRA_BLOCK_END);
      report_and_drop(0);
    } else if (cmd() == VCMD_STOP) {
      break;
    }
  }
  statements.stop_code = mod();
}

void run_statement() {
  // A statement without errors ends a run of errors; one with errors keeps counting, so that
  // a guarded symbol that no statement can begin with, put back by every recovery, ends in
  // the hundred-errors stop instead of repeating for ever.
  const int errors_before = errors_in_row;
  // Starts with no current value, so that a statement which yields none cannot pass on the value
  // of an earlier one.
  expressions.expr_type = TYPE_NO_VALUE;
  next_expanded_token();
  // The tests rely on the order of the command codes. Up to VCMD_TYPE_NAME a token is a command,
  // from there to VCMD_PLUS_MINUS it begins an expression, and between that and the semicolon it
  // cannot begin a statement. A semicolon or anything higher is an empty statement and falls
  // through to the end.
  if (cmd() > VCMD_PLUS_MINUS) {
    if (cmd() < VCMD_SEMICOLON) {
      print_error_head(msg::STATEMENT_CANT_BEGIN);
      put_command(cmd(), mod());
      put_char('\'');
      set_help(help::STATEMENT_CANT_BEGIN);
      push_back_and_report();
      next_expanded_token();
    }
  } else if (cmd() > VCMD_TYPE_NAME) {
    // Asks the parser to hand back a variable that is followed by the assignment sign as a name,
    // since the assignment needs the place and not the value.
    parser.want_name_cmd = VCMD_ASSIGN;
    parse_expression();
    // When a group end follows, the value is neither used nor dropped, so it stays in the current
    // expression as the result of the group. In the other cases it is an equation, an assignment,
    // a title or an isolated expression, and is cleared below.
    if (cmd() < VCMD_END_GROUP) {
      if (cmd() == VCMD_EQUALS) {
        equation_step();
      } else if (cmd() == VCMD_ASSIGN) {
        assignment_step();
      } else if (expressions.expr_type == TYPE_STRING) {
        if (internal(INT_TRACE_TITLES) > 0) {
          put_string_fresh(expressions.expr_value);
          flush_terminal();
        }
        // In proof mode a title goes into the raster file, before the next glyph.
        if (internal(INT_PROOF_MODE) > 0) write_title_special(expressions.expr_value);
      } else if (expressions.expr_type != TYPE_NO_VALUE) {
        show_value_error(NULL_POINTER, msg::ISOLATED_EXPRESSION);
        set_help(help::ISOLATED_EXPRESSION);
        push_back_report_read();
      }
      drop_expression(0);
      expressions.expr_type = TYPE_NO_VALUE;
    }
  } else {
    if (internal(INT_TRACE_COMMANDS) > 0) show_command_trace();
    const int c = cmd();
    if (c == VCMD_TYPE_NAME) declare_type();
    else if (c == VCMD_MACRO_DEF) {
      // An end of definition standing by itself matches neither test. Its token stays current, so
      // the check for extra tokens below reports it.
      if (mod() > DEF_VARIABLE) read_operator_definition();
      else if (mod() > DEF_END) read_definition();
    } else if (c == VCMD_RANDOM_SEED) set_random_seed();
    else if (c == VCMD_MODE) mode_statement();
    else if (c == VCMD_PROTECTION) set_protection();
    else if (c == VCMD_DELIMITERS) declare_delimiters();
    else if (c == VCMD_SAVE) save_symbols();
    else if (c == VCMD_LOCAL_INTERNAL) interim_statement();
    else if (c == VCMD_LET) let_statement();
    else if (c == VCMD_DECLARE_INTERNAL) new_internals();
    else if (c == VCMD_SHOW) show_statement();
    else if (c == VCMD_ADD_TO) add_to_statement();
    else if (c == VCMD_SHIP) ship_statement();
    else if (c == VCMD_DISPLAY) display_statement();
    else if (c == VCMD_OPEN_WINDOW) open_window_statement();
    else if (c == VCMD_CULL) cull_statement();
    else if (c == VCMD_JOB_START_SYMBOL) every_job_statement();
    else if (c == VCMD_MESSAGE) message_statement();
    else if (c == VCMD_METRIC) metric_statement();
    else if (c == VCMD_SPECIAL) special_statement();
    expressions.expr_type = TYPE_NO_VALUE;
  }
  // Every kind of statement should have stopped at a semicolon or something higher. Anything less
  // is reported once and skipped; the token is put back first because the skip begins by reading a
  // new one.
  if (cmd() < VCMD_SEMICOLON) {
    print_error_head(msg::EXTRA_TOKENS);
    set_help(help::EXTRA_TOKENS);
    push_back_and_report();
    flush_to(VCMD_SEMICOLON);
  }
  if (errors_in_row == errors_before) errors_in_row = 0;
}

void declare_type() {
  // Below TYPE_TRANSFORM the stored type is one more than the type named; from there on it is the
  // named type itself. The value starts as null in both cases.
  const int t = mod() >= TYPE_TRANSFORM ? mod() : mod() + 1;
  do {
    const Pointer p = read_declared_variable();
    // The old variable with everything below it goes first, so that a new declaration does not
    // inherit values. The first token of the name leads to the root and the rest of the list gives
    // the suffixes.
    release_variable(meaning(info(p)), link(p), false);
    const Pointer q = locate_variable(p);
    // Null means that the name cannot be reached as declared. The conflict is reported and the
    // list goes on with the next name.
    if (q != NULL_POINTER) {
      set_type(q, t);
      set_value(q, NULL_POINTER);
    } else {
      print_error_head(msg::DECLARATION_CONFLICT);
      set_help(help::DECLARATION_CONFLICT);
      push_back_report_read();
    }
    release_word_list(p);
    // A command below the comma right after a name is a suffix that a declaration may not have.
    // Skipping to the comma, not to the semicolon, saves the remaining names of the list.
    if (cmd() < VCMD_COMMA) {
      print_error_head(msg::ILLEGAL_SUFFIX);
      if (cmd() == VCMD_NUMERIC_TOKEN) {
        set_help(help::ILLEGAL_NUMERIC_SUFFIX);
      } else {
        set_help(help::ILLEGAL_SUFFIX);
      }
      push_back_report_read();
      flush_to(VCMD_COMMA);
    }
  } while (cmd() <= VCMD_COMMA);
}

// A missing assignment sign is reported and the token put back, so the read that follows takes it
// as the start of the seed expression. An unknown seed leaves the generator as it was.
void set_random_seed() {
  next_expanded_token();
  if (cmd() != VCMD_ASSIGN) {
    report_missing(msg::SEED_ASSIGN_SIGN);
    set_help(help::MISSING_SEED_ASSIGN);
    push_back_and_report();
  }
  next_expanded_token();
  parse_expression();
  if (expressions.expr_type != TYPE_KNOWN) {
    show_value_error(NULL_POINTER, msg::UNKNOWN_SEED);
    set_help(help::UNKNOWN_SEED);
    push_back_report_drop(0);
    return;
  }
  seed_randoms(expressions.expr_value);
  // The seed is written to the log alone, so that a run can be repeated from it; the former target
  // is put back afterwards.
  if (target_has_log(printer.output_target)) {
    const int saved = printer.output_target;
    printer.output_target = OUT_LOG;
    put_string_fresh(msg::SEED_TRACE_OPEN);
    put_fixed(expressions.expr_value);
    put_char('}');
    put_new_line();
    printer.output_target = saved;
  }
}

void mode_statement() {
  // The line is ended while the old output target still holds, because batch mode turns the
  // terminal off just below.
  end_line();
  interaction_mode = mod();
  // The targets are numbers that add up: the terminal or nothing is chosen first, and OUT_LOG is
  // added only when a transcript is open.
  printer.output_target = interaction_mode == INTERACT_BATCH ? OUT_NONE : OUT_TERMINAL;
  if (transcript.transcript_open) printer.output_target += OUT_LOG;
  next_expanded_token();
}

void set_protection() {
  const int m = mod();
  do {
    read_symbol();
    const int32_t t = command_code(sym());
    // The flag is added to or taken from the stored command code, so it may be there only once.
    // Testing before each change makes it harmless to protect a symbol twice or to free one that
    // is not protected.
    if (m == PROTECT_INNER) {
      if (t >= OUTER_FLAG) set_command_code(sym(), t - OUTER_FLAG);
    } else if (t < OUTER_FLAG) {
      set_command_code(sym(), t + OUTER_FLAG);
    }
    next_expanded_token();
  } while (cmd() == VCMD_COMMA);
}

// Both symbols lose their old meanings before either becomes a delimiter. Each then holds the
// other as its meaning, which is how a matching partner is found from either side.
void declare_delimiters() {
  read_symbol();
  const int32_t left = sym();
  reset_symbol(left, false);
  read_symbol();
  const int32_t right = sym();
  reset_symbol(right, false);
  set_command_code(right, VCMD_RIGHT_DELIM);
  set_meaning(right, left);
  set_command_code(left, VCMD_LEFT_DELIM);
  set_meaning(left, right);
  next_expanded_token();
}

void save_symbols() {
  do {
    read_symbol();
    save_symbol(sym());
    next_expanded_token();
  } while (cmd() == VCMD_COMMA);
}

void interim_statement() {
  // The statement after the prefix is run by a nested call, so a chain of such prefixes deepens
  // the recursion; the guard covers that depth.
  NestingGuard guard;
  next_expanded_token();
  if (cmd() != VCMD_INTERNAL) {
    print_error_head(msg::NOT_INTERNAL_OPEN);
    if (sym() == 0) {
      put_string(msg::INTERIM_CONSTANT_MARKER);
    } else {
      put_string_printable(symbol_text(sym()));
    }
    put_string(msg::NOT_INTERNAL_CLOSE);
    set_help(help::NOT_INTERNAL);
    push_back_and_report();
  } else {
    // The old value is saved before the assignment can change it. The quantity's token then goes
    // back to be read again, as the nested statement must begin with it. After the error above,
    // the nested statement still runs.
    save_internal_value(mod());
    back_token();
  }
  run_statement();
}

void let_statement() {
  read_symbol();
  const int32_t l = sym();
  next_expanded_token();
  if (cmd() != VCMD_EQUALS && cmd() != VCMD_ASSIGN) {
    report_missing(msg::LET_EQUALS_SIGN);
    set_help(help::MISSING_LET_EQUALS);
    push_back_and_report();
  }
  read_symbol();
  // The right side's meaning is taken before the left side is cleared, so that a symbol
  // given its own meaning keeps it.
  const int c = cmd();
  const int32_t m = mod();
  // The head of a macro's token list counts its users. Adding one before the left side is reset
  // keeps the list alive even when that symbol was the only one holding this very macro.
  if (c == VCMD_MACRO || c == VCMD_PRIMARY_MACRO || c == VCMD_SECONDARY_MACRO || c == VCMD_TERTIARY_MACRO)
    set_info(m, info(m) + 1);
  reset_symbol(l, false);
  set_command_code(l, c);
  // A variable tag passes on only its being a tag, with a null meaning. Two symbols would
  // otherwise share one variable structure, and clearing either would pull it from under the
  // other.
  set_meaning(l, c == CMD_VAR_TAG ? NULL_POINTER : m);
  next_expanded_token();
}

void new_internals() {
  do {
    // Checked for each name, before anything is changed. The count is raised before it is used as
    // an index, so numbers run from one above the old count up to MAX_INTERNALS itself.
    if (internals.internal_count >= MAX_INTERNALS) stop_capacity(msg::CAP_INTERNALS, MAX_INTERNALS);
    read_symbol();
    reset_symbol(sym(), false);
    const int k = ++internals.internal_count;
    set_command_code(sym(), VCMD_INTERNAL);
    set_meaning(sym(), k);
    internals.internal_name[k] = symbol_text(sym());
    internals.internal_value[k] = 0;
    next_expanded_token();
  } while (cmd() == VCMD_COMMA);
}

void show_statement() {
  const int m = mod();
  if (m == SHOW_TOKEN) show_tokens();
  else if (m == SHOW_STATS) show_stats();
  else if (m == SHOW_VALUE) show_values();
  else if (m == SHOW_VARIABLE) show_variables();
  else show_dependencies();
  if (internal(INT_STOP_AT_SHOW) > 0) {
    print_error_head(msg::SHOW_ACKNOWLEDGED);
    // In modes that do not stop for errors, the display is not to count as one: the decrement
    // balances the count its report adds, so that many displays do not lead to the hundred-errors
    // stop.
    if (interaction_mode < INTERACT_STOP) {
      set_help({});
      --errors_in_row;
    } else {
      set_help(help::SHOW_ACKNOWLEDGED);
    }
    // At a semicolon there is nothing to put back. Otherwise the current token is returned to the
    // input before the pause and read again after it.
    if (cmd() == VCMD_SEMICOLON) {
      report_error();
    } else {
      push_back_report_read();
    }
  }
}

namespace {

// The error for a value that is not the name of a variable; the value is dropped.
void report_unsuitable_variable() {
  show_value_error(NULL_POINTER, msg::UNSUITABLE_VARIABLE);
  set_help(help::UNSUITABLE_VARIABLE);
  push_back_report_drop(0);
}

// After an error of its own a statement drops the rest of its tokens without further errors.
void end_statement_quietly() {
  if (cmd() < VCMD_SEMICOLON) flush_to(VCMD_SEMICOLON);
}

// The turning check of an outline with pen `pen`: a clockwise outline drawn with a nib of
// a single point is filled with the weight negated; otherwise a clockwise or (when asked
// for) an undecided outline is reported. Returns the weight to fill with.
int32_t check_outline_turning(Pointer path, Pointer pen, int32_t w) {
  if (internal(INT_CHECK_TURNING) <= 0) return w;
  // The check works on a copy, since the path itself is still to be filled. Making the outline
  // leaves its turning number in digitizing.turn_count, which has to be read before another
  // outline is made.
  const Pointer spec = make_cycle_spec(clone_path(path), pen_max_coord(pen), 0);
  if (spec == NULL_POINTER) return w;
  const int32_t turns = digitizing.turn_count;
  // For a single-point nib a turning number of -1 with weight 1 gives weight -1 and no message.
  // With a nib of many knots the weight stays 1 and the outline is reported.
  if (turns < 0 && !pen_from_many_knots(pen)) {
    w = -w;
  } else if (turns < 0) {
    print_odd_cycle(spec, msg::BACKWARDS_PATH);
  } else if (turns == 0 && (internal(INT_CHECK_TURNING) > FIXED_ONE || pen_from_many_knots(pen))) {
    print_odd_cycle(spec, msg::STRANGE_PATH);
  }
  release_path(spec);
  return w;
}

// The variable that begins a statement on images (its name as a token list, up to the
// command `want` that follows it), or null after the error for anything else, with the rest
// of the statement dropped.
Pointer scan_variable_name(int want) {
  next_expanded_token();
  // The parser gives back a name only if the wanted command comes right after the variable. On
  // success that command is therefore the current token, and callers read its modifier next. The
  // caller owns the list returned.
  parser.want_name_cmd = want;
  parse_primary();
  if (expressions.expr_type != TYPE_TOKEN_LIST) {
    report_unsuitable_variable();
    end_statement_quietly();
    return NULL_POINTER;
  }
  return expressions.expr_value;
}

}  // namespace

void add_to_statement() {
  const Pointer name = scan_variable_name(VCMD_ADD_KIND);
  if (name == NULL_POINTER) return;
  const int kind = mod();
  // The name now belongs to this routine, so the current expression is emptied without a release;
  // parsing the next one must not touch the list.
  expressions.expr_type = TYPE_NO_VALUE;
  next_expanded_token();
  parse_expression();
  if (kind == ADD_PICTURE) {
    // The variable is looked up before the type is tested, as the lookup releases the name on
    // every path. The error branch below therefore has no list to free.
    const Pointer h = find_picture_variable(name);
    if (expressions.expr_type != TYPE_PICTURE) {
      show_value_error(NULL_POINTER, msg::OVERLAY_NEEDS_IMAGE);
      set_help(help::OVERLAY_NEEDS_IMAGE);
      push_back_report_drop(0);
      end_statement_quietly();
      return;
    }
    if (h != NULL_POINTER) {
      edges.cur_picture = h;
      merge_picture(expressions.expr_value);
    }
    drop_expression(0);
    return;
  }
  // A single point is accepted as a path of one knot.
  if (expressions.expr_type == TYPE_PAIR) pair_to_path();
  if (expressions.expr_type != TYPE_PATH) {
    show_value_error(NULL_POINTER, msg::PAINT_NEEDS_CURVE);
    set_help(help::PAINT_NEEDS_CURVE);
    push_back_report_drop(0);
    release_token_list(name);
    end_statement_quietly();
    return;
  }
  // The options: a later one of a kind replaces an earlier one; a wrong one keeps it.
  int32_t w = 1;
  Pointer pen = LOC_POINT_PEN;
  while (cmd() == VCMD_WITH_OPTION) {
    const int option = mod();
    // Reading an option overwrites the current expression, so the path is set aside and brought
    // back after each option.
    const Pointer curve = save_expression();
    if (read_with_option(option)) {
      if (option == WITH_PEN) {
        // The nib chosen before is given up before the new one takes its place. Emptying the
        // expression below hands the new reference over to this routine, which drops it at the
        // end.
        drop_pen_reference(pen);
        pen = expressions.expr_value;
      } else {
        w = expressions.expr_value;
      }
      set_expression(TYPE_NO_VALUE, 0);
    }
    restore_expression(curve);
  }
  const Pointer path = expressions.expr_value;
  set_expression(TYPE_NO_VALUE, 0);
  const Pointer h = find_picture_variable(name);
  // The path is cyclic unless its first knot is marked as an endpoint. An open path can be drawn
  // but not filled.
  const bool cyclic = in_type(path) != KNOT_ENDPOINT;
  if (h != NULL_POINTER && kind == ADD_CONTOUR && !cyclic) {
    print_error_head(msg::OUTLINE_NOT_CYCLE);
    set_help(help::OUTLINE_NOT_CYCLE);
    put_get_error();
  } else if (h != NULL_POINTER) {
    edges.cur_picture = h;
    if (kind == ADD_CONTOUR) w = check_outline_turning(path, pen, w);
    // A nib without extent adds nothing around the edge, so filling is enough. With any other nib
    // the stroke does both, and its last argument tells whether the inside is filled too.
    if (kind == ADD_CONTOUR && pen_max_coord(pen) == 0) {
      fill_cycle(path, w);
    } else {
      stroke_path(path, pen, w, kind == ADD_CONTOUR);
    }
  }
  release_path(path);
  drop_pen_reference(pen);
}

// A glyph code: a known number from -0.5 up to 255.5, rounded, or a one-character text.
int32_t read_code() {
  next_expanded_token();
  parse_expression();
  const int t = expressions.expr_type;
  const int32_t v = expressions.expr_value;
  // The half-open range keeps the rounded result within 0 to 255: 65.4 gives 65, 255.4 gives 255,
  // and 255.5 is refused. Known numbers own no storage, so nothing is dropped on this path.
  if (t == TYPE_KNOWN && v >= -FIXED_ONE / 2 && v < 255 * FIXED_ONE + FIXED_ONE / 2) return round_fixed(v);
  if (t == TYPE_STRING && string_length(v) == 1) {
    // The character is fetched before the drop, which may release the string it comes from.
    const int32_t c = string_pool.pool_chars[string_pool.string_offsets[v]];
    drop_expression(0);
    return c;
  }
  show_value_error(NULL_POINTER, msg::BAD_GLYPH_CODE);
  set_help(help::BAD_GLYPH_CODE);
  push_back_report_drop(0);
  return 0;
}

namespace {

// A missing separator is treated as if it had been there: the token found instead goes back and
// becomes the start of the next item.
void expect_separator(int c) {
  if (cmd() == c) return;
  print_error_head(c == VCMD_COLON ? msg::MISSING_METRIC_COLON : msg::MISSING_METRIC_COMMA);
  set_help(c == VCMD_COLON ? help::MISSING_METRIC_COLON : help::MISSING_METRIC_COMMA);
  push_back_and_report();
}

// A kern amount: a known number, else 0 after the error.
Fixed16 read_kern_amount() {
  next_expanded_token();
  parse_expression();
  if (expressions.expr_type == TYPE_KNOWN) return expressions.expr_value;
  show_value_error(NULL_POINTER, msg::KERN_NOT_KNOWN);
  set_help(help::KERN_NOT_KNOWN);
  push_back_report_drop(0);
  return 0;
}

// Handles one item per turn: a label, a local label, a ligature step or a kern step. Labels need
// no comma after them and go straight to the next item, while a step ends the program unless a
// comma follows.
void lig_table_statement() {
  lig_table_begin();
  for (;;) {
    next_expanded_token();
    if (cmd() == VCMD_LIG_SKIP && mtr_output.step_in_statement) {
      // A skip ends the statement; the step before it is not made a stop.
      lig_skip_to(read_code());
      return;
    }
    if (cmd() == VCMD_BOUNDARY_LABEL) {
      // The boundary label is a label by itself; a colon written after it is allowed.
      lig_label(BOUNDARY_CODE);
      next_expanded_token();
      if (cmd() != VCMD_COLON) back_token();
      continue;
    }
    // The token was read only to look for a skip or the boundary label. It goes back because
    // read_code begins by reading a token of its own.
    back_token();
    const int32_t code = read_code();
    if (cmd() == VCMD_COLON) {
      lig_label(code);
      continue;
    }
    if (cmd() == VCMD_DOUBLE_COLON) {
      lig_local_label(code);
      continue;
    }
    if (cmd() == VCMD_LIG_KERN_OP && mod() < LIG_KERN_STEP) {
      // The operation is copied first, since reading the second code replaces the current token
      // and with it the modifier.
      const int op = mod();
      lig_ligature_step(code, op, read_code());
    } else if (cmd() == VCMD_LIG_KERN_OP) {
      lig_kern_step(code, read_kern_amount());
    } else {
      print_error_head(msg::ILLEGAL_LIG_STEP);
      set_help(help::ILLEGAL_LIG_STEP);
      push_back_and_report();
      lig_illegal_step();
      // The offending token is read again: a comma goes on with the next item, anything
      // else ends the statement without a second error.
      next_expanded_token();
      if (cmd() != VCMD_COMMA) {
        lig_table_end();
        end_statement_quietly();
        return;
      }
    }
    if (cmd() != VCMD_COMMA) break;
  }
  lig_table_end();
}

// The place before the colon of header bytes and parameters; 0 after the error.
int32_t read_location() {
  next_expanded_token();
  parse_expression();
  // Anything from 0.5 up rounds to 1 or more, which leaves 0 free to tell the caller of the error.
  // So 2.3 gives place 2, while 0.4 is refused.
  if (expressions.expr_type != TYPE_KNOWN || expressions.expr_value < FIXED_ONE / 2) {
    show_value_error(NULL_POINTER, msg::IMPROPER_LOCATION);
    set_help(help::IMPROPER_LOCATION);
    push_back_report_drop(0);
    end_statement_quietly();
    return 0;
  }
  const int32_t j = round_fixed(expressions.expr_value);
  expect_separator(VCMD_COLON);
  return j;
}

}  // namespace

void metric_statement() {
  const int m = mod();
  if (m == METRIC_CHAR_LIST) {
    int32_t c = read_code();
    // Each code is tied to the one after it: 40:41:42 links 40 to 41 and 41 to 42. The last code
    // gets no tag here, and a code by itself sets none.
    while (cmd() == VCMD_COLON) {
      const int32_t cc = read_code();
      set_char_tag(c, runtime::mtr::TAG_CHAIN, cc);
      c = cc;
    }
  } else if (m == METRIC_LIG_TABLE) {
    lig_table_statement();
  } else if (m == METRIC_EXTENSIBLE) {
    const int32_t c = read_code();
    expect_separator(VCMD_COLON);
    const int32_t top = read_code();
    expect_separator(VCMD_COMMA);
    const int32_t middle = read_code();
    expect_separator(VCMD_COMMA);
    const int32_t bottom = read_code();
    expect_separator(VCMD_COMMA);
    const int32_t repeat = read_code();
    add_extensible(c, top, middle, bottom, repeat);
  } else {
    int32_t j = read_location();
    if (j == 0) return;
    for (;;) {
      if (m == METRIC_HEADER_BYTE) {
        set_header_byte(j, read_code());
      } else {
        next_expanded_token();
        parse_expression();
        // A value that is not known still fills its place, with 0, so the items after it keep
        // their positions.
        Fixed16 v = 0;
        if (expressions.expr_type == TYPE_KNOWN) {
          v = expressions.expr_value;
        } else {
          show_value_error(NULL_POINTER, msg::PARAM_NOT_KNOWN);
          set_help(help::PARAM_NOT_KNOWN);
          push_back_report_drop(0);
        }
        set_font_param(j, v);
        drop_expression(0);
      }
      // One location serves a whole list: three items that start at place 2 fill places 2, 3 and
      // 4.
      ++j;
      if (cmd() != VCMD_COMMA) break;
    }
  }
}

void special_statement() {
  const int m = mod();
  next_expanded_token();
  parse_expression();
  // With a negative proof mode nothing is written, and the type of the expression is not checked
  // either.
  if (internal(INT_PROOF_MODE) >= 0) {
    if (m == SPECIAL_STRING && expressions.expr_type == TYPE_STRING) {
      write_string_special(expressions.expr_value);
    } else if (m == SPECIAL_NUMERIC && expressions.expr_type == TYPE_KNOWN) {
      write_numeric_special(expressions.expr_value);
    } else {
      show_value_error(NULL_POINTER, msg::SPECIAL_WRONG_TYPE);
      set_help(help::SPECIAL_WRONG_TYPE);
      push_back_report_read();
    }
  }
  drop_expression(0);
}

void ship_statement() {
  next_expanded_token();
  // A variable right before the semicolon comes back as a name, which leads to its own image and
  // allows errors that mention the variable. Any other image expression arrives as a value and is
  // dropped at the end, after it has been shipped.
  parser.want_name_cmd = VCMD_SEMICOLON;
  parse_expression();
  Pointer h = NULL_POINTER;
  if (expressions.expr_type == TYPE_TOKEN_LIST) {
    h = find_picture_variable(expressions.expr_value);
    set_expression(TYPE_NO_VALUE, 0);
  } else if (expressions.expr_type == TYPE_PICTURE) {
    h = expressions.expr_value;
  } else {
    report_unsuitable_variable();
    return;
  }
  if (h != NULL_POINTER) {
    // The character code is the rounded char_code modulo 256.
    int32_t c = round_fixed(internal(INT_CHAR_CODE)) % 256;
    // The remainder takes the sign of the number divided, so -1 stays -1 and becomes 255 here; 256
    // has already become 0.
    if (c < 0) c += 256;
    // Metrics are recorded even when a negative proof mode keeps the image from being shipped.
    record_char_metrics(c);
    if (internal(INT_PROOF_MODE) >= 0) ship_character(h, c);
  }
  drop_expression(0);
}

void display_statement() {
  const Pointer name = scan_variable_name(VCMD_IN_WINDOW);
  if (name == NULL_POINTER) return;
  expressions.expr_type = TYPE_NO_VALUE;
  next_expanded_token();
  parse_expression();
  const Fixed16 v = expressions.expr_value;
  // The range is tested first because the rounded number then serves as an index into win_open.
  // Both an unknown window and one that was never opened end in the same error.
  if (expressions.expr_type == TYPE_KNOWN && v >= -FIXED_ONE / 2 &&
      v < (WINDOW_COUNT - 1) * FIXED_ONE + FIXED_ONE / 2 && display.win_open[round_fixed(v)]) {
    const Pointer h = find_picture_variable(name);
    if (h != NULL_POINTER) {
      edges.cur_picture = h;
      display_picture(round_fixed(v));
    }
    return;
  }
  show_value_error(NULL_POINTER, msg::BAD_WINDOW_NUMBER);
  set_help(help::BAD_WINDOW_NUMBER);
  push_back_report_drop(0);
  // The lookup that would have released the name did not take place on this path, so it is
  // released here.
  release_token_list(name);
}

void open_window_statement() {
  next_expanded_token();
  parse_expression();
  // Copied now, because reading the three pairs replaces the current expression.
  const Fixed16 v = expressions.expr_value;
  int32_t r0 = 0, c0 = 0, r1 = 0, c1 = 0, x = 0, y = 0;
  // The tests run from left to right and stop at the first failure, so the pairs are read in just
  // this order. Whatever part is wrong, one common error follows and the rest of the statement is
  // skipped.
  if (expressions.expr_type == TYPE_KNOWN && v >= -FIXED_ONE / 2 &&
      v < (WINDOW_COUNT - 1) * FIXED_ONE + FIXED_ONE / 2 && read_pair_after(VCMD_FROM, r0, c0) &&
      read_pair_after(VCMD_TO, r1, c1) && read_pair_after(VCMD_AT, x, y)) {
    open_window(round_fixed(v), r0, c0, r1, c1, x, y);
    return;
  }
  drop_expression(0);
  print_error_head(msg::IMPROPER_WINDOW);
  set_help(help::IMPROPER_WINDOW);
  put_get_error();
  end_statement_quietly();
}

void cull_statement() {
  const Pointer name = scan_variable_name(VCMD_CULL_OP);
  if (name == NULL_POINTER) return;
  const bool keep = mod() == CULL_KEEP;
  expressions.expr_type = TYPE_NO_VALUE;
  // These defaults form an empty range, and read_pair_after leaves them alone when it fails.
  int32_t a = 0, b = -1;
  const bool pair = read_pair_after(VCMD_CULL_OP, a, b);
  int32_t w = 1;
  // Only weight options are taken. A nib option ends the loop and is left for the dispatcher to
  // report as extra; a wrong weight keeps the one before it.
  while (cmd() == VCMD_WITH_OPTION && mod() == WITH_WEIGHT) {
    if (read_with_option(WITH_WEIGHT)) {
      w = expressions.expr_value;
      set_expression(TYPE_NO_VALUE, 0);
    }
  }
  // Pixels of weight 0 must still be 0 afterwards, or the endless empty surroundings would be
  // painted. When keeping, the range must therefore leave out 0, as 1 to 3 does; when dropping, it
  // must contain 0, as -1 to 0 does.
  const bool material = pair && a <= b && (keep ? (a > 0 || b < 0) : (a <= 0 && b >= 0));
  if (!material) {
    print_error_head(msg::IMMATERIAL_PRUNE);
    set_help(help::IMMATERIAL_PRUNE);
    put_get_error();
    release_token_list(name);
    return;
  }
  const Pointer h = find_picture_variable(name);
  if (h == NULL_POINTER) return;
  // The integer weights within [a, b].
  const int32_t lo = -floor_fixed(-a), hi = floor_fixed(b);
  edges.cur_picture = h;
  // The ends are drawn inward to whole weights: 0.5 to 2.7 becomes 1 to 2. The two cases differ
  // only in which side of the range gets w and which gets 0.
  if (keep) {
    cull_picture(lo, hi, 0, w);
  } else {
    cull_picture(lo, hi, w, 0);
  }
}

void message_statement() {
  const int m = mod();
  next_expanded_token();
  parse_expression();
  if (expressions.expr_type != TYPE_STRING) {
    show_value_error(NULL_POINTER, msg::MESSAGE_NOT_TEXT);
    set_help(help::MESSAGE_NOT_TEXT);
    push_back_report_read();
  } else if (m == MESSAGE_PLAIN) {
    put_new_line();
    put_string_printable(expressions.expr_value);
  } else if (m == MESSAGE_ERROR) {
    print_error_head(expressions.expr_value);
    // A help text set by the user goes before the built-in ones. The pending flag is raised only
    // for the report below and is lowered right after it.
    if (errors.error_help_text != 0) {
      error_help_pending = true;
    } else if (statements.long_help_seen) {
      set_help(help::ANOTHER_TELL_ERROR);
    } else {
      // In modes that do not stop, the long help is given once and a short one afterwards. In the
      // stopping mode the flag is never set here, so the long one stays available.
      if (interaction_mode < INTERACT_STOP) statements.long_help_seen = true;
      set_help(help::TELL_ERROR);
    }
    push_back_report_read();
    error_help_pending = false;
  } else {
    // The help text keeps a reference of its own: dropping the expression releases one.
    if (errors.error_help_text != 0) delete_string_ref(errors.error_help_text);
    // An empty text removes the help, and later error messages go back to the built-in texts.
    if (string_length(expressions.expr_value) == 0) {
      errors.error_help_text = 0;
    } else {
      errors.error_help_text = expressions.expr_value;
      add_string_ref(errors.error_help_text);
    }
  }
  drop_expression(0);
}

void every_job_statement() {
  read_symbol();
  // Keeps the symbol itself and not its present meaning; using the statement again replaces it.
  main_state.start_symbol = sym();
  next_expanded_token();
}

// Takes ownership of the name and releases it on every path, so a caller must not use the list
// afterwards. The release comes last because both error messages still print from it. Null means
// that the error has already been reported.
Pointer find_picture_variable(Pointer t) {
  const Pointer p = locate_variable(t);
  Pointer h = NULL_POINTER;
  if (p == NULL_POINTER) {
    report_obliterated(t);
    push_back_report_read();
  } else if (type(p) != TYPE_PICTURE) {
    print_error_head(msg::WRONG_TYPE_VARIABLE_OPEN);
    print_token_list(t, NULL_POINTER, 1000, 0);
    put_string(msg::WRONG_TYPE_VARIABLE_MIDDLE);
    put_type_name(type(p));
    put_string(msg::WRONG_TYPE_VARIABLE_CLOSE);
    set_help(help::WRONG_TYPE_VARIABLE_OPEN);
    push_back_report_read();
  } else {
    h = value(p);
  }
  release_token_list(t);
  return h;
}

// On success the value is left in the current expression, and the caller has to take it over and
// empty the expression. On failure it has been reported and dropped, so the caller just keeps what
// it had.
bool read_with_option(int kind) {
  next_expanded_token();
  parse_expression();
  if (kind == WITH_PEN) {
    if (expressions.expr_type == TYPE_PEN) return true;
    show_value_error(NULL_POINTER, msg::NIB_OPTION_NOT_NIB);
    set_help(help::NIB_OPTION_NOT_NIB);
    push_back_report_drop(0);
    return false;
  }
  if (expressions.expr_type != TYPE_KNOWN) {
    show_value_error(NULL_POINTER, msg::WEIGHT_OPTION_NOT_KNOWN);
    set_help(help::WEIGHT_OPTION_NOT_KNOWN);
    push_back_report_drop(0);
    return false;
  }
  const int32_t w = round_fixed(expressions.expr_value);
  // The test is on the rounded weight: 3.4 passes as 3, while 0.4 rounds to 0 and is refused.
  if (w == 0 || w < -3 || w > 3) {
    show_value_error(NULL_POINTER, msg::WEIGHT_OUT_OF_RANGE);
    set_help(help::WEIGHT_OUT_OF_RANGE);
    push_back_report_drop(0);
    return false;
  }
  // From here on the value is a plain integer and no longer a fixed-point number, so it must not
  // be rounded again.
  expressions.expr_value = w;
  return true;
}

bool read_pair_after(int c, int32_t& x, int32_t& y) {
  // A wrong keyword consumes nothing and reports nothing; the caller gives the error. On either
  // failure x and y keep their values.
  if (cmd() != c) return false;
  next_expanded_token();
  parse_expression();
  if (expressions.expr_type != TYPE_PAIR || !is_known_pair_node(expressions.expr_value)) {
    drop_expression(0);
    return false;
  }
  take_known_pair(x, y);
  return true;
}

}  // namespace vl
