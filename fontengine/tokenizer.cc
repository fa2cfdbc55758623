/*
 * Turns the current input level into one token at a time, left in the shared `tokenizer` state. A
 * list level hands out stored tokens or descends into a parameter, while a file level groups
 * buffer bytes by character class and fetches a new line at each percent sign. Symbols from both
 * go through `take_meaning`, which checks outer ones against `scanner_state`. When a level ends,
 * an error drops input or a closing symbol is inserted, `next_token` starts over on whatever level
 * is then current.
 */
#include "fontengine/tokenizer.h"

#include "fontengine/arithmetic.h"
#include "fontengine/commands.h"
#include "fontengine/errors.h"
#include "fontengine/expressions.h"
#include "fontengine/input_stack.h"
#include "fontengine/internals.h"
#include "fontengine/print.h"
#include "fontengine/strings/tokenizer.h"
#include "fontengine/symbols.h"
#include "fontengine/token_lists.h"
#include "fontengine/transcript.h"
#include "fontengine/values.h"
#include "fontengine/variables.h"
#include "runtime/clock.h"
#include "runtime/line_input.h"

namespace vl {

TokenizerState tokenizer;

void init_tokenizer() { tokenizer = TokenizerState{}; }

namespace {

uint8_t* const buffer = runtime::input_buffer;


// An error of the tokenizer itself, reported with token deletion off: the tokens that follow
// have not been formed yet.
void report_without_deletion() {
  deletion_enabled = false;
  report_error();
  deletion_enabled = true;
}

// The meaning of symbol s becomes the current token; false when an outer symbol may not
// appear here (the check has then inserted what ends the construct, and reading restarts).
bool take_meaning(int32_t s) {
  // The symbol is stored before the check, which reads it to tell an outer symbol from a file end
  // and to put it back into the input.
  tokenizer.token_sym = s;
  tokenizer.token_cmd = command_code(s);
  tokenizer.token_mod = meaning(s);
  if (tokenizer.token_cmd >= OUTER_FLAG) {
    if (!check_outer_validity()) return false;
    tokenizer.token_cmd -= OUTER_FLAG;
  }
  return true;
}

// A numeric token whose integer part is n and whose fraction digits start at `loc` when
// `fraction` is set; `loc` ends after the token.
void finish_numeric(int32_t n, bool fraction) {
  InputLevel& c = input_stack.current;
  Fixed16 f = 0;
  if (fraction) {
    uint8_t digits[17];
    int k = 0;
    do {
      // Digits past the seventeenth are consumed but not stored. The loop takes its first byte
      // untested, so the caller must have seen a digit at `read_at`.
      if (k < 17) digits[k++] = static_cast<uint8_t>(buffer[c.read_at] - '0');
      ++c.read_at;
    } while (character_class(buffer[c.read_at]) == CLASS_DIGIT);
    f = decimal_digits_to_fixed(std::span<const uint8_t>(digits, static_cast<size_t>(k)));
    // Rounding can reach a whole unit: .999999 is about 65535.93 units and becomes 65536, which is
    // carried into n. The carry precedes the range test, so 4095.999999 counts as too large.
    if (f == FIXED_ONE) {
      ++n;
      f = 0;
    }
  }
  tokenizer.token_cmd = VCMD_NUMERIC_TOKEN;
  if (n <= MAX_NUMERIC_TOKEN_INTEGER) {
    // The largest result is 4095 * 65536 + 65535 = 268435455, which equals LARGEST_NUMERIC_TOKEN.
    tokenizer.token_mod = n * FIXED_ONE + f;
  } else {
    print_error_head(msg::ENORMOUS_NUMBER);
    set_help(help::ENORMOUS_NUMBER);
    report_without_deletion();
    tokenizer.token_mod = LARGEST_NUMERIC_TOKEN;
  }
}

}  // namespace

void offer_line_for_editing() {
  InputLevel& c = input_stack.current;
  c.bound = runtime::buffer_last;
  if (internal(INT_PAUSE_EACH_LINE) > 0 && interaction_mode > INTERACT_NONSTOP) {
    end_line();
    for (int32_t k = c.begin_at; k < c.bound; ++k) put_string(buffer[k]);
    // The reply is read in behind the line, so an empty reply leaves the line as it was.
    runtime::buffer_first = c.bound;
    put_string(msg::EDIT_PROMPT);
    read_terminal_line();
    if (runtime::buffer_last > runtime::buffer_first) {
      // The reply moves down over the old line: with the line at 10..29 and a reply at 30..34, it
      // lands at 10..14 and `bound` becomes 15.
      for (int32_t k = runtime::buffer_first; k < runtime::buffer_last; ++k)
        buffer[k + c.begin_at - runtime::buffer_first] = buffer[k];
      c.bound = c.begin_at + runtime::buffer_last - runtime::buffer_first;
    }
  }
}

namespace {

// The next line of the current level. False when the level ended (reading restarts).
bool next_line() {
  InputStackState& s = input_stack;
  InputLevel& c = s.current;
  if (c.source == SOURCE_FILE) {
    ++s.line_numbers[c.kind];
    runtime::buffer_first = c.begin_at;
    if (!s.force_end_of_file) {
      if (runtime::read_line(runtime::TextFile{s.files[c.kind], "an input file"})) {
        offer_line_for_editing();
      } else {
        // A failed read and a flag that was already set share the closing steps below.
        s.force_end_of_file = true;
      }
    }
    if (s.force_end_of_file) {
      put_char(')');
      --s.open_parens;
      flush_terminal();
      s.force_end_of_file = false;
      // The file level is popped before the check, so that a closing symbol it inserts is read
      // ahead of the level below. A zero `token_sym` tells the check that a file ended.
      pop_file_level();
      tokenizer.token_sym = 0;
      check_outer_validity();
      return false;
    }
  } else {
    if (!at_bottom_level()) {
      // Inserted text and rescanned strings end at their line end.
      pop_file_level();
      return false;
    }
    if (!transcript.transcript_open) open_transcript();
    // The bottom level can only go on by asking the terminal, which these modes do not allow.
    if (interaction_mode <= INTERACT_NONSTOP) stop_fatal(msg::NO_LEGAL_END);
    if (c.bound == c.begin_at) put_string_fresh(msg::TYPE_A_COMMAND);
    end_line();
    runtime::buffer_first = c.begin_at;
    put_string(msg::STAR_PROMPT);
    read_terminal_line();
    c.bound = runtime::buffer_last;
  }
  // The marker stops every class scan at the line's end and makes `next_token` ask for another
  // line. The next free byte is the one after it.
  buffer[c.bound] = '%';
  runtime::buffer_first = c.bound + 1;
  c.read_at = c.begin_at;
  return true;
}

}  // namespace

void next_token() {
  for (;;) {
    // Cleared on each pass, because constants and capsules return without setting it and are
    // recognized by the zero.
    tokenizer.token_sym = 0;
    InputLevel& c = input_stack.current;
    if (reading_token_list()) {
      const Pointer p = c.read_at;
      if (p == NULL_POINTER) {
        pop_token_list();
        continue;
      }
      if (!in_one_word_area(p)) {
        if (name_kind(p) == NAME_TOKEN) {
          tokenizer.token_mod = value(p);
          if (type(p) == TYPE_KNOWN) {
            tokenizer.token_cmd = VCMD_NUMERIC_TOKEN;
          } else {
            tokenizer.token_cmd = VCMD_STRING_TOKEN;
            // The list keeps its own reference, so the current token needs another.
            add_string_ref(tokenizer.token_mod);
          }
        } else {
          tokenizer.token_cmd = VCMD_CAPSULE;
          // The modifier is the list's own node, not a copy.
          tokenizer.token_mod = p;
        }
        c.read_at = link(p);
        return;
      }
      int32_t s = info(p);
      // Reading moves on before a parameter is pushed, so the list resumes behind it once the
      // parameter is used up.
      c.read_at = link(p);
      if (s >= PARAM_BASE) {
        if (s < PARAM_SUFFIX_BASE) {
          tokenizer.token_cmd = VCMD_CAPSULE;
          // In a token list `bound` is the index of the level's first parameter: code PARAM_BASE +
          // 2 takes entry `bound` + 2.
          tokenizer.token_mod = input_stack.param_stack[c.bound + s - PARAM_BASE];
          return;
        }
        // Text codes are shifted down by one kind's range, so text and suffix parameters share the
        // index computed next.
        if (s >= PARAM_TEXT_BASE) s -= PARAMS_PER_KIND;
        push_token_list(input_stack.param_stack[c.bound + s - PARAM_SUFFIX_BASE], LIST_PARAM);
        continue;
      }
      if (take_meaning(s)) return;
      continue;
    }
    // A file level: act by the class of the next byte.
    int32_t k = 0;
    int cls = 0;
    for (;;) {
      const uint8_t ch = buffer[c.read_at++];
      cls = character_class(ch);
      if (cls == CLASS_DIGIT) {
        int32_t n = ch - '0';
        while (character_class(buffer[c.read_at]) == CLASS_DIGIT) {
          // n stops growing once it passes 4095, so it is at most 40959 however many digits
          // follow, and cannot overflow.
          if (n <= MAX_NUMERIC_TOKEN_INTEGER) n = 10 * n + buffer[c.read_at] - '0';
          ++c.read_at;
        }
        // The period belongs to the number only when a digit follows; otherwise it stays for the
        // next token.
        const bool fraction = buffer[c.read_at] == '.' &&
                              character_class(buffer[c.read_at + 1]) == CLASS_DIGIT;
        if (fraction) ++c.read_at;
        finish_numeric(n, fraction);
        return;
      }
      if (cls == CLASS_PERIOD) {
        const int next = character_class(buffer[c.read_at]);
        if (next == CLASS_DIGIT) {
          finish_numeric(0, true);
          return;
        }
        if (next != CLASS_PERIOD) continue;  // a lone period is skipped
        break;
      }
      if (cls == CLASS_SPACE) continue;
      if (cls == CLASS_PERCENT) {
        if (!next_line()) goto restart;
        if (runtime::interrupt_pending != 0 && interrupt_enabled) handle_interrupt();
        continue;
      }
      if (cls == CLASS_STRING) {
        const int32_t start = c.read_at;
        if (buffer[start] == '"') {
          tokenizer.token_mod = msg::EMPTY_STRING;
        } else {
          // The sentinel goes one place past the line-end marker, which stays.
          buffer[c.bound + 1] = '"';
          int32_t q = start;
          while (buffer[q] != '"') ++q;
          // Stopping at or past `bound` means only the sentinel was found and the line has no
          // closing quote. Reading then moves to the marker, which drops the rest of the line.
          if (q >= c.bound) {
            c.read_at = c.bound;
            print_error_head(msg::INCOMPLETE_STRING);
            set_help(help::INCOMPLETE_STRING);
            report_without_deletion();
            goto restart;
          }
          c.read_at = q;
          if (q == start + 1) {
            // A one-character string is the character's own code, so nothing is added to the pool.
            tokenizer.token_mod = buffer[start];
          } else {
            reserve_pool(q - start);
            for (int32_t j = start; j < q; ++j) pool_append(buffer[j]);
            tokenizer.token_mod = close_string();
          }
        }
        // In all three cases `read_at` stands on the closing quote here, for the empty string
        // because that quote is the first byte.
        ++c.read_at;
        tokenizer.token_cmd = VCMD_STRING_TOKEN;
        return;
      }
      if (cls <= CLASS_ISOLATED_MAX) {
        k = c.read_at - 1;
        goto found;
      }
      if (cls == CLASS_INVALID) {
        // The byte has already been passed, so the restart goes on behind it.
        print_error_head(msg::INVALID_CHARACTER);
        set_help(help::INVALID_CHARACTER);
        report_without_deletion();
        goto restart;
      }
      break;
    }
    // The symbol is the longest run of one class, so "<=>" is a single name. The marker at `bound`
    // has a different class and ends a run that reaches the line's end.
    k = c.read_at - 1;
    while (character_class(buffer[c.read_at]) == cls) ++c.read_at;
  found:
    if (take_meaning(lookup_symbol(k, c.read_at - k))) return;
  restart:;
  }
}

Pointer current_token_as_token() {
  if (tokenizer.token_sym != 0) return new_symbol_token(tokenizer.token_sym);
  if (tokenizer.token_cmd == VCMD_NUMERIC_TOKEN) return new_number_token(tokenizer.token_mod);
  if (tokenizer.token_cmd == VCMD_STRING_TOKEN) {
    const Pointer p = new_value_node(VALUE_NODE_SIZE, TYPE_STRING, NAME_TOKEN);
    set_value(p, tokenizer.token_mod);
    // The new node owns this reference; `release_token_list` gives it back.
    add_string_ref(tokenizer.token_mod);
    return p;
  }
  // A capsule is copied, never linked a second time.
  return copy_capsule(tokenizer.token_mod);
}

bool check_outer_validity() {
  if (tokenizer.scanner_state == SCANNING_NORMAL) return true;
  deletion_enabled = false;
  // The outer symbol goes back into the input first, so that it is read again after the closing
  // symbol inserted below. `file_ended` is taken before `token_sym` is overwritten.
  if (tokenizer.token_sym != 0) back_list(new_symbol_token(tokenizer.token_sym));
  const bool file_ended = tokenizer.token_sym == 0;
  if (tokenizer.scanner_state == SCANNING_SKIPPED) {
    print_error_head(msg::INCOMPLETE_CONDITIONAL);
    put_integer(tokenizer.scanner_info);
    set_help(file_ended ? help::SKIPPED_TO_FILE_END : help::OUTER_IN_SKIPPED_TEXT);
    tokenizer.token_sym = SYM_END_CONDITIONAL;
  } else {
    show_runaway();
    print_error_head(file_ended ? msg::FILE_ENDED : msg::FORBIDDEN_TOKEN);
    put_string(msg::WHILE_SCANNING);
    switch (tokenizer.scanner_state) {
      case SCANNING_FLUSHING:
        put_string(msg::SCANNING_STATEMENT_END);
        set_help(help::RUNAWAY_STATEMENT);
        tokenizer.token_sym = SYM_SEMICOLON;
        break;
      case SCANNING_TEXT_ARG:
        put_string(msg::SCANNING_TEXT_ARGUMENT);
        set_help(help::RUNAWAY_TEXT_ARGUMENT);
        // With no delimiter recorded, the argument is closed by a group end. Otherwise the
        // reserved right delimiter is given the recorded meaning, so that it matches the one being
        // awaited.
        if (tokenizer.scanner_info == 0) {
          tokenizer.token_sym = SYM_END_GROUP;
        } else {
          tokenizer.token_sym = SYM_RIGHT_DELIMITER;
          set_meaning(SYM_RIGHT_DELIMITER, tokenizer.scanner_info);
        }
        break;
      case SCANNING_VAR_DEF:
      case SCANNING_DEF:
        put_string(msg::SCANNING_DEFINITION);
        // `scanner_info` is a symbol for a plain definition but a variable for SCANNING_VAR_DEF,
        // hence the two ways of printing it.
        if (tokenizer.scanner_state == SCANNING_DEF) {
          put_string(name_string(tokenizer.scanner_info));
        } else {
          print_name_of_variable(tokenizer.scanner_info);
        }
        set_help(help::RUNAWAY_DEFINITION);
        tokenizer.token_sym = SYM_END_DEFINITION;
        break;
      default:
        put_string(msg::SCANNING_LOOP_TEXT);
        put_string(name_string(tokenizer.scanner_info));
        put_string(msg::SCANNING_LOOP_TEXT_END);
        set_help(help::RUNAWAY_LOOP);
        tokenizer.token_sym = SYM_END_LOOP;
        break;
    }
  }
  // By now each branch has left its closing symbol in `token_sym`; false tells the caller to read
  // again and meet it.
  insert_and_report();
  deletion_enabled = true;
  return false;
}

}  // namespace vl
