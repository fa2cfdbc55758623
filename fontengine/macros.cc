/*
 * Turns definitions into token lists and calls them. A definition is stored as a reference count,
 * one token per delimited parameter, a marker for the undelimited part, and the body, in which
 * read_body has replaced parameter names by numbered references. invoke_macro walks the same
 * layout from the front, gathers one argument per parameter, and pushes the body as an input level
 * with the arguments on the parameter stack. The routines work on the tokenizer's current token
 * and mostly leave the first token they did not use there. read_body, which also serves loops, and
 * read_text_argument build their lists on the same scratch head, so neither may run inside the
 * other.
 */
#include "fontengine/macros.h"

#include "fontengine/command_names.h"
#include "fontengine/commands.h"
#include "fontengine/errors.h"
#include "fontengine/expansion.h"
#include "fontengine/expressions.h"
#include "fontengine/input_stack.h"
#include "fontengine/internals.h"
#include "fontengine/parser.h"
#include "fontengine/print.h"
#include "fontengine/save_stack.h"
#include "fontengine/strings/capacities.h"
#include "fontengine/strings/macros.h"
#include "fontengine/strings/prim.h"
#include "fontengine/symbols.h"
#include "fontengine/token_lists.h"
#include "fontengine/tokenizer.h"
#include "fontengine/values.h"
#include "fontengine/variables.h"
#include "fontengine/vocabulary.h"

namespace vl {

// A substitution entry is a two-word node: the symbol in the info half of its first word, the
// parameter reference in its value word.
Pointer new_substitution(int32_t symbol, int32_t reference, Pointer rest) {
  const Pointer p = alloc_node(VALUE_NODE_SIZE);
  set_info(p, symbol);
  set_value(p, reference);
  set_link(p, rest);
  return p;
}

void release_substitutions(Pointer p) {
  while (p != NULL_POINTER) {
    const Pointer q = link(p);
    release_node(p, VALUE_NODE_SIZE);
    p = q;
  }
}

// Copies unexpanded tokens until the terminator that balances the one already read, then ties on
// tail. A terminator command with a positive modifier opens a nested body and others close one:
// with one nested loop, balance goes 1, 2, 1, 0. The nested terminators are stored, the last one
// is not.
Pointer read_body(int terminator, Pointer substitutions, Pointer tail, int suffix_count) {
  Pointer p = LOC_SCRATCH_HEAD2;
  set_link(LOC_SCRATCH_HEAD2, NULL_POINTER);
  int balance = 1;
  for (;;) {
    next_token();
    if (tokenizer.token_sym > 0) {
      // new_substitution puts entries at the front, so when two parameters share a name the one
      // declared later is found first.
      for (Pointer q = substitutions; q != NULL_POINTER; q = link(q)) {
        if (info(q) == tokenizer.token_sym) {
          // A parameter: stored as its reference, never taken for a terminator.
          tokenizer.token_sym = value(q);
          tokenizer.token_cmd = VCMD_NO_OP;
          break;
        }
      }
      if (tokenizer.token_cmd == terminator) {
        if (tokenizer.token_mod > 0) {
          ++balance;
        } else if (--balance == 0) {
          break;
        }
      } else if (tokenizer.token_cmd == VCMD_MACRO_SPECIAL) {
        if (tokenizer.token_mod == SPECIAL_QUOTE) {
          // The quote is dropped and the token after it is stored without the tests above, so a
          // quoted parameter name stays a plain symbol and a quoted terminator leaves the balance
          // alone.
          next_token();
        } else if (tokenizer.token_mod <= suffix_count) {
          // Modifier 1 becomes PARAM_SUFFIX_BASE and 2 becomes PARAM_SUFFIX_BASE + 1, the numbers
          // of the prefix and the tag among the arguments. Modifiers above suffix_count stay
          // ordinary tokens.
          tokenizer.token_sym = PARAM_SUFFIX_BASE - 1 + tokenizer.token_mod;
        }
      }
    }
    const Pointer t = current_token_as_token();
    set_link(p, t);
    p = t;
  }
  // For an empty body p is still the scratch head, so the result is tail itself. The substitutions
  // are used up here and the caller must not touch them again.
  set_link(p, tail);
  release_substitutions(substitutions);
  return link(LOC_SCRATCH_HEAD2);
}

// ---------------------------------------------------------------------------------------------
// Definitions.

namespace {

// The equals sign of a definition's heading; else an error and one is assumed.
void check_equals() {
  if (tokenizer.token_cmd != VCMD_EQUALS && tokenizer.token_cmd != VCMD_ASSIGN) {
    report_missing('=');
    set_help(help::MISSING_EQUALS_IN_DEFINITION);
    push_back_and_report();
  }
}

// The symbol just read loses its old meaning.
void read_clear_symbol() {
  read_symbol();
  reset_symbol(tokenizer.token_sym, false);
}

Pointer append_token(Pointer tail, int32_t info_value) {
  const Pointer q = alloc_word();
  set_info(q, info_value);
  set_link(q, NULL_POINTER);
  set_link(tail, q);
  return q;
}

void check_parameter_room(int k) {
  // k counts from 0 and is added to the base of the parameter's kind; the limit keeps a reference
  // from running into the range of the next kind.
  if (k >= PARAMS_PER_KIND) stop_capacity(msg::CAP_PARAM_STACK, PARAM_STACK_SIZE);
}

}  // namespace

// Returns a list of one-word tokens that the caller must release: the root symbol, then the tags,
// with COLLECTIVE_SUBSCRIPT for each "[]". The name a[]b gives a, COLLECTIVE_SUBSCRIPT, b. The
// first token that does not belong to the name is left as the current one.
Pointer read_declared_variable() {
  read_symbol();
  const int32_t x = tokenizer.token_sym;
  if (tokenizer.token_cmd != CMD_VAR_TAG) reset_symbol(x, false);
  const Pointer h = new_symbol_token(x);
  set_link(h, NULL_POINTER);
  Pointer t = h;
  for (;;) {
    next_expanded_token();
    if (tokenizer.token_sym == 0) break;
    if (tokenizer.token_cmd != CMD_VAR_TAG && tokenizer.token_cmd != VCMD_INTERNAL) {
      if (tokenizer.token_cmd != VCMD_LEFT_BRACKET) break;
      // A collective subscript "[]"; a bracket followed by anything else ends the name.
      const int32_t bracket = tokenizer.token_sym;
      next_expanded_token();
      if (tokenizer.token_cmd != VCMD_RIGHT_BRACKET) {
        // Two tokens have been read past the name but only one can be current: the second goes
        // back to the input and the bracket is rebuilt by hand.
        back_token();
        tokenizer.token_sym = bracket;
        tokenizer.token_cmd = VCMD_LEFT_BRACKET;
        tokenizer.token_mod = 0;
        break;
      }
      tokenizer.token_sym = COLLECTIVE_SUBSCRIPT;
    }
    t = append_token(t, tokenizer.token_sym);
  }
  // The tokens after x were expanded, so its command code is looked at again instead of relying on
  // the first test. The outer flag is taken off first, as an outer tag is still a tag. Callers
  // read meaning(x), which is why a missing root is made.
  if (command_code(x) % OUTER_FLAG != CMD_VAR_TAG) reset_symbol(x, false);
  if (meaning(x) == NULL_POINTER) make_root(x);
  return h;
}

// As an example, a plain definition with (expr a, b) suffix c is stored as count, PARAM_BASE,
// PARAM_BASE + 1, MACRO_SUFFIX, body, and c appears in the body as PARAM_SUFFIX_BASE + 2. Numbers
// run on across the kinds, because they are positions among the arguments.
void read_definition() {
  const int m = tokenizer.token_mod;
  int kind = MACRO_GENERAL;
  set_link(LOC_SCRATCH_HEAD2, NULL_POINTER);
  Pointer q = alloc_word();  // the head: its info is the reference count
  set_info(q, 0);
  set_link(q, NULL_POINTER);
  const Pointer head = q;
  Pointer substitutions = NULL_POINTER;
  int n = 0;
  if (m == DEF_PLAIN) {
    read_clear_symbol();
    tokenizer.scanner_info = tokenizer.token_sym;
    next_token();
    tokenizer.scanner_state = SCANNING_DEF;
    // The symbol means the new macro before its body is read. The body is read unexpanded, so a
    // macro that names itself just stores its own symbol.
    set_command_code(tokenizer.scanner_info, VCMD_MACRO);
    set_meaning(tokenizer.scanner_info, head);
  } else {
    const Pointer name = read_declared_variable();
    release_variable(meaning(info(name)), link(name), true);
    Pointer v = locate_variable(name);
    release_word_list(name);
    if (v == NULL_POINTER) {
      print_error_head(msg::VARIABLE_STARTS_WITH_MACRO);
      set_help(help::VARIABLE_STARTS_WITH_MACRO);
      report_error();
      // The rest of the definition is still read, attached to this stand-by root, so that its
      // tokens are not taken for commands; the list is thrown away at the end.
      v = LOC_BAD_DEFINITION_ROOT;
    } else {
      // The variable's old value goes before the definition takes its place.
      release_value(v);
    }
    tokenizer.scanner_info = v;
    tokenizer.scanner_state = SCANNING_VAR_DEF;
    // The prefix and the tag are arguments 0 and 1 of a macro attached to a variable, so declared
    // parameters start at 2, or at 3 with the suffix mark. The type follows n: 2 gives
    // TYPE_UNSUFFIXED_MACRO, 3 the type after it.
    n = 2;
    if (tokenizer.token_cmd == VCMD_MACRO_SPECIAL && tokenizer.token_mod == SPECIAL_SUFFIX) {
      n = 3;
      next_token();
    }
    set_type(v, TYPE_UNSUFFIXED_MACRO - 2 + n);
    set_value(v, head);
  }
  int k = n;
  // Delimited parameters.
  while (tokenizer.token_cmd == VCMD_LEFT_DELIM) {
    const int32_t left = tokenizer.token_sym;
    const int32_t right = tokenizer.token_mod;
    next_token();
    int32_t base = PARAM_BASE;
    if (tokenizer.token_cmd == VCMD_PARAM_TYPE && tokenizer.token_mod >= PARAM_BASE) {
      base = tokenizer.token_mod;
    } else {
      print_error_head(msg::MISSING_PARAMETER_TYPE);
      set_help(help::MISSING_PARAMETER_TYPE);
      push_back_and_report();
    }
    do {
      check_parameter_room(k);
      q = append_token(q, base + k);
      read_symbol();
      substitutions = new_substitution(tokenizer.token_sym, base + k, substitutions);
      ++k;
      next_token();
    } while (tokenizer.token_cmd == VCMD_COMMA);
    check_delimiter(left, right);
    next_token();
  }
  // An undelimited parameter.
  if (tokenizer.token_cmd == VCMD_PARAM_TYPE) {
    int32_t reference;
    // Modifiers below PARAM_BASE serve directly as the marker, and their argument is referred to
    // as an expression. For the others the modifier is the base of the reference and the marker is
    // derived from it.
    if (tokenizer.token_mod < PARAM_BASE) {
      kind = tokenizer.token_mod;
      reference = PARAM_BASE + k;
    } else {
      reference = tokenizer.token_mod + k;
      kind = tokenizer.token_mod == PARAM_BASE          ? MACRO_EXPR
             : tokenizer.token_mod == PARAM_SUFFIX_BASE ? MACRO_SUFFIX
                                                        : MACRO_TEXT;
    }
    check_parameter_room(k);
    ++k;
    read_symbol();
    substitutions = new_substitution(tokenizer.token_sym, reference, substitutions);
    next_token();
    // The "of" form has two undelimited parameters but one marker: with no earlier parameters, the
    // first is PARAM_BASE and the one after "of" is PARAM_BASE + 1.
    if (kind == MACRO_EXPR && tokenizer.token_cmd == VCMD_OF) {
      kind = MACRO_OF;
      check_parameter_room(k);
      read_symbol();
      substitutions = new_substitution(tokenizer.token_sym, PARAM_BASE + k, substitutions);
      next_token();
    }
  }
  check_equals();
  const Pointer marker = append_token(q, kind);
  if (m == DEF_PLAIN) {
    set_link(marker, read_body(VCMD_MACRO_DEF, substitutions, NULL_POINTER, n));
  } else {
    // The body of a variable's macro is wrapped in a group: the opening token goes before it, and
    // the closing one is passed to read_body as the tail.
    const Pointer open = append_token(marker, vocabulary.begin_group_symbol);
    const Pointer close = new_symbol_token(vocabulary.end_group_symbol);
    set_link(close, NULL_POINTER);
    set_link(open, read_body(VCMD_MACRO_DEF, substitutions, close, n));
  }
  // For a plain definition scanner_info is a symbol number, which could happen to equal this
  // location, hence the test of m.
  if (tokenizer.scanner_info == LOC_BAD_DEFINITION_ROOT && m != DEF_PLAIN) {
    release_token_list(value(LOC_BAD_DEFINITION_ROOT));
    set_type(LOC_BAD_DEFINITION_ROOT, TYPE_UNDEFINED);
    set_value(LOC_BAD_DEFINITION_ROOT, NULL_POINTER);
  }
  tokenizer.scanner_state = SCANNING_NORMAL;
  next_expanded_token();
}

// The heading reads left operand, operator, right operand, and m becomes the operator's command
// code. The marker follows the count directly, so invoke_macro reads no arguments for such a body:
// both operands must already be in its suffix_args.
void read_operator_definition() {
  const int m = tokenizer.token_mod;
  set_link(LOC_SCRATCH_HEAD2, NULL_POINTER);
  const Pointer head = alloc_word();
  set_info(head, 0);
  read_symbol();
  Pointer substitutions = new_substitution(tokenizer.token_sym, PARAM_BASE, NULL_POINTER);
  read_clear_symbol();
  const int32_t owner = tokenizer.token_sym;
  read_symbol();
  substitutions = new_substitution(tokenizer.token_sym, PARAM_BASE + 1, substitutions);
  tokenizer.scanner_info = owner;
  tokenizer.scanner_state = SCANNING_DEF;
  next_token();
  check_equals();
  const Pointer marker = new_symbol_token(MACRO_GENERAL);
  set_link(head, marker);
  set_command_code(owner, m);
  set_meaning(owner, head);
  set_link(marker, read_body(VCMD_MACRO_DEF, substitutions, NULL_POINTER, 0));
  tokenizer.scanner_state = SCANNING_NORMAL;
  next_expanded_token();
}

// ---------------------------------------------------------------------------------------------
// Calls.

namespace {

// The name of the macro being called: its symbol, or for one attached to a variable the
// prefix and the tag (the first two arguments).
void put_macro_name(Pointer args, int32_t name) {
  if (name != 0) {
    put_string(name_string(name));
    return;
  }
  const Pointer prefix = info(args);
  const Pointer tag = info(link(args));
  if (prefix == NULL_POINTER) {
    put_string(name_string(info(tag)));
    return;
  }
  // The prefix is joined to the tag for a moment so that both print as one name, then cut again,
  // since they are separate arguments.
  Pointer q = prefix;
  while (link(q) != NULL_POINTER) q = link(q);
  set_link(q, tag);
  print_token_list(prefix, NULL_POINTER, 1000, 0);
  set_link(q, NULL_POINTER);
}

// One argument as the trace shows it: its kind and number, then its value or its tokens.
void put_argument(Pointer q, int n, int32_t reference) {
  const bool capsule = q != NULL_POINTER && link(q) == NO_LIST;
  put_string_fresh(capsule ? msg::ARG_VALUE
                   : (reference < PARAM_TEXT_BASE && reference != MACRO_TEXT) ? msg::ARG_SUFFIX
                                                                               : msg::ARG_TEXT);
  put_integer(n);
  put_string(msg::ARG_ARROW);
  if (capsule) {
    display_value(q, 1);
  } else {
    print_token_list(q, NULL_POINTER, 1000, 0);
  }
}

void trace_argument(Pointer q, int n, int32_t reference) {
  if (internal(INT_TRACE_MACROS) <= 0) return;
  open_trace();
  put_argument(q, n, reference);
  close_trace(false);
}

// The arguments gathered so far: a list of one-word cells whose info is a capsule or a list.
struct Arguments {
  Pointer head = NULL_POINTER;
  Pointer tail = NULL_POINTER;
  int count = 0;

  void append(Pointer v) {
    const Pointer p = alloc_word();
    set_info(p, v);
    set_link(p, NULL_POINTER);
    if (head == NULL_POINTER) {
      head = p;
    } else {
      set_link(tail, p);
    }
    tail = p;
    ++count;
  }
};

// The current expression as an argument: a token list as it is, else a capsule.
Pointer take_argument() {
  // A list changes hands here: the expression is emptied so that the argument is its sole owner.
  if (expressions.expr_type == TYPE_TOKEN_LIST) {
    const Pointer v = expressions.expr_value;
    set_expression(TYPE_NO_VALUE, 0);
    return v;
  }
  return save_expression();
}

}  // namespace

// Takes over the cells of suffix_args and releases them once their contents are on the parameter
// stack. Reading arguments can expand other macros, so this function can be entered again before
// it returns.
void invoke_macro(Pointer body, Pointer suffix_args, int32_t name) {
  NestingGuard guard;
  Pointer r = link(body);
  // The count goes up before any argument is read, because expanding the arguments may redefine
  // this macro while r still walks its list.
  set_info(body, info(body) + 1);
  Arguments args;
  args.head = suffix_args;
  if (suffix_args != NULL_POINTER) {
    args.count = 1;
    args.tail = suffix_args;
    while (link(args.tail) != NULL_POINTER) {
      ++args.count;
      args.tail = link(args.tail);
    }
  }
  if (internal(INT_TRACE_MACROS) > 0) {
    open_trace();
    end_line();
    put_macro_name(args.head, name);
    if (args.count == 3) put_string(msg::SUFFIX_MARK);
    show_macro_body(body, NULL_POINTER, 100000);
    int k = 0;
    for (Pointer p = args.head; p != NULL_POINTER; p = link(p)) put_argument(info(p), k++, 0);
    close_trace(false);
  }
  // Delimited arguments: the first is read after the macro's name, the others after commas.
  tokenizer.token_cmd = VCMD_COMMA + 1;
  int32_t left = 0, right = 0;
  while (info(r) >= PARAM_BASE) {
    bool read = true;
    if (tokenizer.token_cmd != VCMD_COMMA) {
      next_expanded_token();
      if (tokenizer.token_cmd != VCMD_LEFT_DELIM) {
        print_error_head(msg::MISSING_ARGUMENT);
        put_macro_name(args.head, name);
        set_help(help::MISSING_ARGUMENT);
        if (info(r) >= PARAM_SUFFIX_BASE) {
          set_expression(TYPE_TOKEN_LIST, NULL_POINTER);
        } else {
          set_expression(TYPE_KNOWN, 0);
        }
        push_back_and_report();
        // The missing argument counts as closed, so a further parameter looks for a left delimiter
        // of its own.
        tokenizer.token_cmd = VCMD_RIGHT_DELIM;
        read = false;
      } else {
        left = tokenizer.token_sym;
        right = tokenizer.token_mod;
      }
    }
    if (read) {
      if (info(r) >= PARAM_TEXT_BASE) {
        read_text_argument(left, right);
      } else {
        next_expanded_token();
        if (info(r) >= PARAM_SUFFIX_BASE) {
          parse_suffix();
        } else {
          parse_expression();
        }
      }
      if (tokenizer.token_cmd != VCMD_COMMA &&
          (tokenizer.token_cmd != VCMD_RIGHT_DELIM || tokenizer.token_mod != left)) {
        // A right delimiter's modifier is its left partner, which is how the pair is matched. If
        // another delimited parameter follows, a comma is assumed, otherwise the closing
        // delimiter.
        if (info(link(r)) >= PARAM_BASE) {
          report_missing(',');
          set_help(help::MISSING_COMMA);
          push_back_and_report();
          tokenizer.token_cmd = VCMD_COMMA;
        } else {
          report_missing(name_string(right));
          set_help(help::MISSING_RIGHT_DELIMITER_OF_CALL);
          push_back_and_report();
        }
      }
    }
    const Pointer v = take_argument();
    // Traced before the append, while args.count is still this argument's own number, counted from
    // 0.
    trace_argument(v, args.count, info(r));
    args.append(v);
    r = link(r);
  }
  if (tokenizer.token_cmd == VCMD_COMMA) {
    print_error_head(msg::TOO_MANY_ARGUMENTS);
    put_macro_name(args.head, name);
    put_char(';');
    put_string_fresh(msg::TOO_MANY_ARGUMENTS_MISSING);
    put_string(name_string(right));
    put_string(msg::TOO_MANY_ARGUMENTS_INSERTED);
    set_help(help::TOO_MANY_ARGUMENTS);
    report_error();
  }
  // The undelimited argument.
  const int kind = info(r);
  if (kind != MACRO_GENERAL) {
    // A text argument fetches its own tokens, so only the other kinds need a first one here. An
    // equals sign after the macro's name is skipped, except before a suffix.
    if (kind < MACRO_TEXT) {
      next_expanded_token();
      if (kind != MACRO_SUFFIX &&
          (tokenizer.token_cmd == VCMD_EQUALS || tokenizer.token_cmd == VCMD_ASSIGN))
        next_expanded_token();
    }
    if (kind == MACRO_PRIMARY) {
      parse_primary();
    } else if (kind == MACRO_SECONDARY) {
      parse_secondary();
    } else if (kind == MACRO_TERTIARY) {
      parse_tertiary();
    } else if (kind == MACRO_EXPR) {
      parse_expression();
    } else if (kind == MACRO_OF) {
      parse_expression();
      // The expression before "of" is appended here; the primary after it is left to the common
      // steps at the end, so the two arguments keep their order.
      const Pointer v = save_expression();
      trace_argument(v, args.count, 0);
      args.append(v);
      if (tokenizer.token_cmd != VCMD_OF) {
        report_missing(prim::ON);
        put_string(msg::MISSING_OF_FOR);
        put_macro_name(args.head, name);
        set_help(help::MISSING_OF_IN_CALL);
        push_back_and_report();
      }
      next_expanded_token();
      parse_primary();
    } else if (kind == MACRO_SUFFIX) {
      if (tokenizer.token_cmd != VCMD_LEFT_DELIM) {
        parse_suffix();
      } else {
        const int32_t l = tokenizer.token_sym;
        const int32_t rr = tokenizer.token_mod;
        next_expanded_token();
        parse_suffix();
        if (tokenizer.token_cmd != VCMD_RIGHT_DELIM || tokenizer.token_mod != l) {
          report_missing(name_string(rr));
          set_help(help::MISSING_RIGHT_DELIMITER_OF_CALL);
          push_back_and_report();
        }
        // Steps past the right delimiter, so that the current token is the one after the argument,
        // as the back_token below expects.
        next_expanded_token();
      }
    } else {
      read_text_argument(0, 0);
    }
    // The token after the argument has already been read; it goes back to the input before the
    // body's level is pushed, so it is read after the body.
    back_token();
    const Pointer v = take_argument();
    trace_argument(v, args.count, kind);
    args.append(v);
  }
  r = link(r);
  // The body is read next, its arguments on the parameter stack.
  pop_finished_lists();
  reserve_params(args.count);
  // Argument k ends up at param_stack[base + k], the same k that the definition added to its
  // references. The base must therefore be taken after the two calls above and before the first
  // store.
  const int32_t base = input_stack.param_count;
  push_macro_level(body, r, name, base);
  for (Pointer p = args.head; p != NULL_POINTER;) {
    input_stack.param_stack[input_stack.param_count++] = info(p);
    const Pointer next = link(p);
    release_word(p);
    p = next;
  }
}

// With delimiters, only that pair is counted: for (a(b)c) the balance goes 1, 2, 1, 0 and a(b)c is
// stored. Without them (left is 0), the argument ends at a command above VCMD_COMMA outside any
// inner group. The ending token is not stored and stays current for the caller.
void read_text_argument(int32_t left, int32_t right) {
  tokenizer.scanner_info = left;
  tokenizer.scanner_state = SCANNING_TEXT_ARG;
  Pointer p = LOC_SCRATCH_HEAD2;
  set_link(LOC_SCRATCH_HEAD2, NULL_POINTER);
  int balance = 1;
  for (;;) {
    next_token();
    if (left == 0) {
      if (tokenizer.token_cmd > VCMD_COMMA) {
        // This test precedes the count, so an end of group that was not opened inside the argument
        // ends it, while one that closes an inner group is stored.
        if (balance == 1) break;
        if (tokenizer.token_cmd == VCMD_END_GROUP) --balance;
      } else if (tokenizer.token_cmd == VCMD_BEGIN_GROUP) {
        ++balance;
      }
    } else if (tokenizer.token_cmd == VCMD_RIGHT_DELIM) {
      if (tokenizer.token_mod == left && --balance == 0) break;
    } else if (tokenizer.token_cmd == VCMD_LEFT_DELIM && tokenizer.token_mod == right) {
      ++balance;
    }
    const Pointer t = current_token_as_token();
    set_link(p, t);
    p = t;
  }
  set_expression(TYPE_TOKEN_LIST, link(LOC_SCRATCH_HEAD2));
  tokenizer.scanner_state = SCANNING_NORMAL;
}

void show_macro_body(Pointer p, Pointer mark, int32_t limit) {
  p = link(p);  // past the reference count
  while (info(p) > MACRO_TEXT) {
    // One parameter token at a time.
    const Pointer r = link(p);
    // The link is cut so that printing stops after this one parameter, and put back at once
    // because the list belongs to a live definition.
    set_link(p, NULL_POINTER);
    print_token_list(p, NULL_POINTER, limit, 0);
    set_link(p, r);
    p = r;
    if (limit <= 0) return;
    limit -= printer.chars_printed;
  }
  // Restarts the count so that the body's limit is reduced only by what is printed from here on.
  printer.chars_printed = 0;
  const int kind = info(p);
  if (kind != MACRO_GENERAL) {
    // Turns the marker back into the parameter type it came from. The suffix and text markers are
    // tested first because they too lie above MACRO_EXPR; MACRO_OF shows as an expression and adds
    // its "of" part below.
    const int32_t first = kind == MACRO_SUFFIX ? PARAM_SUFFIX_BASE
                          : kind == MACRO_TEXT ? PARAM_TEXT_BASE
                          : kind >= MACRO_EXPR ? PARAM_BASE
                                               : kind;
    put_char('<');
    put_command(VCMD_PARAM_TYPE, first);
    put_char('>');
    if (kind == MACRO_OF) {
      put_command(VCMD_OF, 0);
      put_char('<');
      put_command(VCMD_PARAM_TYPE, PARAM_PRIMARY);
      put_char('>');
    }
  }
  put_string(msg::MACRO_ARROW);
  print_token_list(link(p), mark, limit - printer.chars_printed, 0);
}

}  // namespace vl
