/*
 * Builds token lists from braced text, internal values, conversions and read-stream lines, and
 * starts input files by name. Builders keep a pointer to the last cell and append there.
 * Conversions print into the string pool with the printer redirected, turn those characters into
 * tokens on the list at LOC_SCRATCH_HEAD and cut the pool back. That scratch list is shared, so it
 * must be used before the next conversion. Braced texts and stream lines hang from a reference
 * cell in token_lists.list_being_built instead.
 */
#include "typesetter/token_lists.h"

#include <string>

#include "pathsearch/path_search.h"
#include "runtime/line_input.h"
#include "typesetter/equivalents.h"
#include "typesetter/errors.h"
#include "typesetter/expansion.h"
#include "typesetter/file_names.h"
#include "typesetter/input_stack.h"
#include "typesetter/name_table.h"
#include "typesetter/nodes.h"
#include "typesetter/print.h"
#include "typesetter/scanning.h"
#include "typesetter/strings/capacities.h"
#include "typesetter/strings/keywords.h"
#include "typesetter/strings/print.h"
#include "typesetter/strings/token_lists.h"
#include "typesetter/strings/transcript.h"
#include "typesetter/token_display.h"
#include "typesetter/transcript.h"

namespace zav {

TokenListsState token_lists;

void init_token_lists() { token_lists = TokenListsState{}; }

namespace {

// Appends token t after cell p and returns the new cell.
Pointer store_token(Pointer p, int32_t t) {
  const Pointer q = alloc_word();
  set_link(p, q);
  set_info(q, t);
  set_link(q, NULL_POINTER);
  return q;
}

// Orders 1 to 3 are infinite units: order 3 prints KW_FUL and then two more 'l'. Order 0 takes the
// unit s, if there is one, and any other order is shown as foul.
void put_glue_component(Fixed16 d, int order, StrNumber s) {
  put_fixed(d);
  if (order < 0 || order > 3) {
    put_string(msg::GLUE_FOUL);
  } else if (order > 0) {
    put_string(msg::KW_FUL);
    for (int k = order; k > 1; --k) put_char('l');
  } else if (s != 0) {
    put_string(s);
  }
}

}  // namespace

void put_glue_spec(Pointer p, StrNumber s) {
  put_fixed(width(p));
  if (s != 0) put_string(s);
  if (stretch(p) != 0) {
    put_string(msg::GLUE_PLUS);
    put_glue_component(stretch(p), stretch_order(p), s);
  }
  if (shrink(p) != 0) {
    put_string(msg::GLUE_MINUS);
    put_glue_component(shrink(p), shrink_order(p), s);
  }
}

Pointer string_to_tokens(int32_t b) {
  reserve_pool(1);
  Pointer p = LOC_SCRATCH_HEAD;
  // Restarting the scratch list drops what it held. With no characters to convert, the result is
  // LOC_SCRATCH_HEAD itself and its link stays null.
  set_link(p, NULL_POINTER);
  for (int32_t k = b; k < string_pool.used; ++k) {
    const int32_t c = string_pool.chars[k];
    // Every character but the space becomes an other-symbol token, letters included: 'p' gives
    // TOKEN_OTHER_BASE + 'p'.
    p = store_token(p, c == ' ' ? TOKEN_BLANK : TOKEN_OTHER_BASE + c);
  }
  string_pool.used = b;
  return p;
}

Pointer value_to_tokens() {
  next_expanded_token();
  read_internal(VALUE_TOKENS, false);
  if (scanning.scanned_level >= VALUE_FONT) {
    Pointer p = LOC_SCRATCH_HEAD;
    set_link(p, NULL_POINTER);
    if (scanning.scanned_level == VALUE_FONT) {
      p = store_token(p, CS_TOKEN_OFFSET + scanning.scanned_value);  // the identifier's entry
    } else if (scanning.scanned_value != NULL_POINTER) {
      // The stored list is copied from past its reference cell, so the result can be spliced or
      // consumed while the original keeps its own cells.
      for (Pointer r = link(scanning.scanned_value); r != NULL_POINTER; r = link(r))
        p = store_token(p, info(r));
    }
    return p;
  }
  const int old_target = printer.output_target;
  printer.output_target = OUT_NEW_STRING;
  const int32_t b = string_pool.used;
  const int32_t v = scanning.scanned_value;
  switch (scanning.scanned_level) {
    case VALUE_INT:
      put_integer(v);
      break;
    case VALUE_DIMEN:
      put_fixed(v);
      put_string(msg::KW_PT);
      break;
    case VALUE_GLUE:
      put_glue_spec(v, msg::KW_PT);
      glue_spec_release(v);
      break;
    default:
      put_glue_spec(v, msg::KW_MU);
      glue_spec_release(v);
      break;
  }
  printer.output_target = old_target;
  return string_to_tokens(b);
}

void insert_value_tokens() {
  value_to_tokens();
  push_token_list(link(LOC_SCRATCH_HEAD), TL_INSERTION);
}

void text_conversion() {
  const int c = input_stack.token_modifier;
  switch (c) {
    case TEXT_NUMBER:
    case TEXT_ROMAN:
      read_integer();
      break;
    case TEXT_STRING:
    case TEXT_MEANING: {
      const int saved = input_stack.scanner_context;
      input_stack.scanner_context = SCAN_NORMAL;
      next_token();
      input_stack.scanner_context = saved;
      break;
    }
    case TEXT_FONT_NAME:
      read_font_ident();
      break;
    default:
      // The job name must exist before it can be printed; open_transcript sets a default when no
      // file has given one.
      if (transcript.job_name == 0) open_transcript();
      break;
  }
  // Output is redirected only after the argument has been read, so that messages raised during the
  // reading do not land in the converted text.
  const int old_target = printer.output_target;
  printer.output_target = OUT_NEW_STRING;
  const int32_t b = string_pool.used;
  switch (c) {
    case TEXT_NUMBER:
      put_integer(scanning.scanned_value);
      break;
    case TEXT_ROMAN:
      put_roman(scanning.scanned_value);
      break;
    case TEXT_STRING:
      if (input_stack.token_entry != 0)
        put_control_sequence_plain(input_stack.token_entry);
      else
        put_char(input_stack.token_modifier);
      break;
    case TEXT_MEANING:
      show_meaning();
      break;
    case TEXT_FONT_NAME:
      put_font_name(scanning.scanned_value);
      break;
    default:
      put_string(transcript.job_name);
      break;
  }
  printer.output_target = old_target;
  string_to_tokens(b);
  push_token_list(link(LOC_SCRATCH_HEAD), TL_INSERTION);
}

Pointer read_token_text(bool is_definition, bool expand_body) {
  InputStackState& in = input_stack;
  in.scanner_context = is_definition ? SCAN_DEFINING : SCAN_ABSORBING;
  in.context_name = in.token_entry;
  token_lists.list_being_built = alloc_word();
  set_token_ref_count(token_lists.list_being_built, NULL_POINTER);
  set_link(token_lists.list_being_built, NULL_POINTER);
  Pointer p = token_lists.list_being_built;
  int32_t hash_brace = 0;
  // This is the digit token of the last parameter seen. It starts at '0', so the first parameter
  // must be '1', and the body later checks its argument references against it.
  int32_t t = TOKEN_OTHER_BASE + '0';
  bool body = true;
  if (is_definition) {
    for (;;) {
      next_token();
      if (in.token_value < TOKEN_GROUP_CLOSE_LIMIT) break;
      if (in.token_command == CMD_PARAM_MARK) {
        const int32_t s = TOKEN_MATCH_BASE + in.token_modifier;
        next_token();
        if (in.token_command == CMD_GROUP_OPEN) {
          // The last parameter is delimited by this brace, which the body gets back at its end.
          hash_brace = in.token_value;
          p = store_token(p, in.token_value);
          p = store_token(p, TOKEN_END_MATCH);
          break;
        }
        if (t == TOKEN_OTHER_BASE + '9') {
          print_error_head(msg::NINE_PARAMETERS);
          set_help(help::NINE_PARAMETERS);
          report_error();
        } else {
          // The digit typed must match the count: after #1 and #2 the next has to be '3'. On a
          // mismatch the error is reported and the match token s is stored anyway, so the
          // numbering stays consecutive.
          ++t;
          if (in.token_value != t) {
            print_error_head(msg::PARAMETERS_CONSECUTIVE);
            set_help(help::PARAMETERS_CONSECUTIVE);
            back_up_error();
          }
          in.token_value = s;
        }
      }
      p = store_token(p, in.token_value);
    }
    if (hash_brace == 0) {
      p = store_token(p, TOKEN_END_MATCH);
      // A closing brace here means the body never began. The balance is raised to make up for that
      // brace, and the definition gets an empty body.
      if (in.token_command == CMD_GROUP_CLOSE) {
        print_error_head(msg::MISSING_OPEN_BRACE);
        ++in.align_balance;
        set_help(help::DEFINITION_MISSING_BRACE);
        report_error();
        body = false;
      }
    }
  } else {
    read_group_open();
  }
  // The opening brace is already read, so the count starts at one: for {a{b}c} it goes 1, 2, 1, 0,
  // and the brace that brings it to zero is not stored.
  int32_t unbalance = 1;
  while (body) {
    if (expand_body) {
      for (;;) {
        next_raw_token();
        if (in.token_command <= CMD_MAX_COMMAND) break;
        if (in.token_command != CMD_VALUE_TEXT) {
          expand_token();
        } else {
          // A value's tokens go into the list as they are, unexpanded.
          const Pointer q = value_to_tokens();
          // An empty value returns the scratch head as its last cell, so p may move only when
          // cells were really added.
          if (link(LOC_SCRATCH_HEAD) != NULL_POINTER) {
            set_link(p, link(LOC_SCRATCH_HEAD));
            p = q;
          }
        }
      }
      expand_current();
    } else {
      next_token();
    }
    if (in.token_value < TOKEN_GROUP_CLOSE_LIMIT) {
      if (in.token_command < CMD_GROUP_CLOSE) {
        ++unbalance;
      } else if (--unbalance == 0) {
        break;
      }
    } else if (in.token_command == CMD_PARAM_MARK && is_definition) {
      // A mark in a body is settled by the token after it: a second mark is stored once, and a
      // digit from 1 to the last parameter becomes an argument token. With two parameters, #2
      // becomes TOKEN_ARGUMENT_BASE + 2, while #3 is reported and the mark itself is stored.
      const int32_t s = in.token_value;
      if (expand_body)
        next_expanded_token();
      else
        next_token();
      if (in.token_command != CMD_PARAM_MARK) {
        if (in.token_value <= TOKEN_OTHER_BASE + '0' || in.token_value > t) {
          print_error_head(msg::ILLEGAL_PARAMETER_NUMBER);
          put_control_sequence_plain(in.context_name);
          set_help(help::ILLEGAL_PARAMETER_NUMBER);
          back_up_error();
          in.token_value = s;
        } else {
          in.token_value = TOKEN_ARGUMENT_BASE + in.token_modifier - '0';
        }
      }
    }
    p = store_token(p, in.token_value);
  }
  in.scanner_context = SCAN_NORMAL;
  if (hash_brace != 0) p = store_token(p, hash_brace);
  return p;
}

void read_stream_line_tokens(int32_t n, int32_t name) {
  InputStackState& in = input_stack;
  in.scanner_context = SCAN_DEFINING;
  in.context_name = name;
  token_lists.list_being_built = alloc_word();
  set_token_ref_count(token_lists.list_being_built, NULL_POINTER);
  set_link(token_lists.list_being_built, NULL_POINTER);
  // The list starts with an empty parameter text, so it has the form of a macro without
  // parameters.
  Pointer p = store_token(token_lists.list_being_built, TOKEN_END_MATCH);
  const int m = n >= 0 && n <= 15 ? n : READ_STREAM_TERMINAL;
  const int32_t saved_balance = in.align_balance;
  // Starting from neutral makes the balance count the braces of this text alone, and lines are
  // read until the groups opened have closed. The outer value comes back at the end.
  in.align_balance = ALIGN_BALANCE_NEUTRAL;
  do {
    push_file_level();
    current_input().source_name = m + 1;
    int& state = token_lists.read_stream_state[m];
    if (state == READ_CLOSED) {
      if (interaction_mode > INTERACT_NONSTOP) {
        if (n < 0) {
          put_string(msg::EMPTY_STRING);
          read_terminal_line();
        } else {
          end_line();
          put_control_sequence_plain(name);
          put_char('=');
          read_terminal_line();
          // A negative n turns off the prompt, so a text typed over several lines shows the name
          // once.
          n = -1;
        }
      } else {
        stop_fatal(msg::CANT_READ_TERMINAL);
      }
    } else if (state == READ_JUST_OPENED) {
      if (runtime::read_line({token_lists.read_stream_files[m], "a read stream"})) {
        state = READ_OPEN_NORMAL;
      } else {
        std::fclose(token_lists.read_stream_files[m]);
        token_lists.read_stream_files[m] = nullptr;
        state = READ_CLOSED;
      }
    } else if (!runtime::read_line({token_lists.read_stream_files[m], "a read stream"})) {
      std::fclose(token_lists.read_stream_files[m]);
      token_lists.read_stream_files[m] = nullptr;
      state = READ_CLOSED;
      // The file ended inside a group. Forcing the balance back to neutral lets the loop end
      // instead of asking for more lines.
      if (in.align_balance != ALIGN_BALANCE_NEUTRAL) {
        show_runaway();
        print_error_head(msg::FILE_ENDED_WITHIN);
        put_escaped(primitive_name(CMD_READ_LINE_INTO, 0));
        set_help(help::FILE_ENDED_WITHIN);
        in.align_balance = ALIGN_BALANCE_NEUTRAL;
        report_error();
      }
    }
    end_input_line();
    current_input().next_pos = current_input().first_pos;
    current_input().scan_state = STATE_NEW_LINE;
    for (;;) {
      next_token();
      if (in.token_value == 0) break;  // the end of the line's text
      if (in.align_balance < ALIGN_BALANCE_NEUTRAL) {
        // An extra group-close: the rest of the line is dropped.
        do next_token(); while (in.token_value != 0);
        in.align_balance = ALIGN_BALANCE_NEUTRAL;
        break;
      }
      p = store_token(p, in.token_value);
    }
    pop_file_level();
  } while (in.align_balance != ALIGN_BALANCE_NEUTRAL);
  scanning.scanned_value = token_lists.list_being_built;
  in.scanner_context = SCAN_NORMAL;
  in.align_balance = saved_balance;
}

void read_file_name() {
  token_lists.scanning_file_name = true;
  // Both marks count characters from start up to and including the separator, so zero can mean
  // none. For a.b/c.d the slash sets area_mark to 4 and clears ext_mark, the last period sets
  // ext_mark to 6, and the parts are a.b/, c and .d.
  int32_t area_mark = 0, ext_mark = 0;
  const int32_t start = string_pool.used;
  skip_blanks();
  InputStackState& in = input_stack;
  for (;;) {
    // A token that is not a character goes back to the input, while a blank ends the name and is
    // used up.
    if (in.token_command > CMD_OTHER_SYMBOL || in.token_modifier > 255) {
      back_up_token();
      break;
    }
    if (in.token_modifier == ' ') break;
    reserve_pool(1);
    const uint8_t c = in.token_modifier == '\\' ? '/' : static_cast<uint8_t>(in.token_modifier);
    pool_append(c);
    if (c == '/') {
      area_mark = string_pool.used - start;
      ext_mark = 0;
    } else if (c == '.') {
      ext_mark = string_pool.used - start;
    }
    next_expanded_token();
  }
  if (string_pool.count + 3 > STRING_LIMIT) stop_capacity(msg::CAP_NUMBER_OF_STRINGS, STRING_LIMIT - string_pool.initial_string_count);
  // Split the characters collected into area, base and extension strings.
  const std::string name(reinterpret_cast<const char*>(string_pool.chars + start), string_pool.used - start);
  // The characters are taken off the pool before make_string adds to it, which is why name holds a
  // copy.
  string_pool.used = start;
  const size_t ext_from = ext_mark == 0 ? name.size() : static_cast<size_t>(ext_mark - 1);
  token_lists.scanned_area = area_mark == 0 ? msg::EMPTY_STRING : make_string(std::string_view(name).substr(0, area_mark));
  token_lists.scanned_base = make_string(std::string_view(name).substr(area_mark, ext_from - area_mark));
  token_lists.scanned_ext =
      ext_from == name.size() ? msg::EMPTY_STRING : make_string(std::string_view(name).substr(ext_from));
  token_lists.scanning_file_name = false;
}

void begin_reading_file() {
  read_file_name();
  if (string_length(token_lists.scanned_ext) == 0) token_lists.scanned_ext = msg::EXT_INPUT;
  pack_name(token_lists.scanned_base, token_lists.scanned_area, token_lists.scanned_ext);
  std::string path;
  for (;;) {
    // The level is pushed first because the file goes into that level's slot. A failed open pops
    // it again, so the user is asked for another name in the context of the input command.
    push_file_level();
    std::FILE* f = open_input(pathsearch::FILE_KIND_ZAV_SOURCE, "r", path);
    if (f != nullptr) {
      input_stack.input_files[current_input().kind_or_slot] = f;
      break;
    }
    pop_file_level();
    ask_for_file_name(msg::INPUT_FILE_NAME, msg::EXT_INPUT);
  }
  current_input().source_name = make_string(path);
  // An unnamed job takes the name of this file. It is set before open_transcript, which would
  // otherwise fall back to the default.
  if (transcript.job_name == 0) {
    transcript.job_name = token_lists.scanned_base;
    open_transcript();
  }
  const int32_t len = string_length(current_input().source_name);
  // The two columns held back leave room for a separating blank and the parenthesis.
  if (terminal_column + len > PRINT_LINE_WIDTH - 2)
    end_line();
  else if (terminal_column > 0 || log_column > 0)
    put_char(' ');
  put_char('(');
  ++input_stack.open_paren_count;
  put_string(current_input().source_name);
  flush_terminal();
  current_input().scan_state = STATE_NEW_LINE;
  input_stack.current_line = 1;
  // The first line; an empty file reads as one empty line.
  runtime::read_line({input_stack.input_files[current_input().kind_or_slot], "an input file"});
  finish_line();
  end_input_line();
  current_input().next_pos = current_input().first_pos;
}

void close_read_streams() {
  // The terminal's entry 16 has no file, so the loop covers the sixteen real streams; clearing
  // each pointer lets a second call skip it.
  for (int k = 0; k < 16; ++k) {
    if (token_lists.read_stream_files[k] != nullptr) std::fclose(token_lists.read_stream_files[k]);
    token_lists.read_stream_files[k] = nullptr;
    token_lists.read_stream_state[k] = READ_CLOSED;
  }
}

}  // namespace zav
