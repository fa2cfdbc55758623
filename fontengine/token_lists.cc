/*
 * Builds, frees and prints linked lists whose nodes come in two sizes: one-word nodes hold a
 * symbol or parameter code in `info`, two-word nodes hold a number, a string or a capsule. Release
 * and printing both ask `in_one_word_area` first, because only a larger node has a type, name kind
 * and value to read. A string node owns one reference to its string, dropped on release. Printing
 * works through the shared `printer` counters and picks separators by the character class printed
 * last.
 */
#include "fontengine/token_lists.h"

#include "fontengine/commands.h"
#include "fontengine/errors.h"
#include "fontengine/strings/token_lists.h"
#include "fontengine/expressions.h"
#include "fontengine/print.h"
#include "fontengine/string_pool.h"
#include "fontengine/symbols.h"
#include "fontengine/values.h"
#include "fontengine/variables.h"

namespace vl {

// The value field is not set here; the caller must fill it before the node is printed or released.
Pointer new_value_node(int32_t size, int t, int n) {
  const Pointer p = alloc_node(size);
  set_info(p, 0);
  set_type(p, t);
  set_name_kind(p, n);
  return p;
}

Pointer new_symbol_token(int32_t symbol) {
  const Pointer p = alloc_word();
  set_info(p, symbol);
  return p;
}

// v counts units of 1/65536, so the number 2.5 is stored as 163840.
Pointer new_number_token(int32_t v) {
  const Pointer p = new_value_node(VALUE_NODE_SIZE, TYPE_KNOWN, NAME_TOKEN);
  set_value(p, v);
  return p;
}

void release_token_list(Pointer p) {
  while (p != NULL_POINTER) {
    const Pointer q = p;
    // The link is read before q is freed, since the node's contents cannot be relied on
    // afterwards.
    p = link(p);
    if (in_one_word_area(q)) {
      release_word(q);
      continue;
    }
    switch (type(q)) {
      case TYPE_NO_VALUE:
      case TYPE_BOOLEAN:
      case TYPE_KNOWN:
        break;
      case TYPE_STRING:
        delete_string_ref(value(q));
        break;
      case TYPE_UNDEFINED:
      case TYPE_NUMERIC:
        stop_internal(msg::WHERE_TOKEN_LIST);
      default:
        if (type(q) >= TYPE_TOKEN_LIST) stop_internal(msg::WHERE_TOKEN_LIST);
        // What the value owns goes first; the node that leads to it is released below.
        release_value(q);   // a capsule
        break;
    }
    release_node(q, VALUE_NODE_SIZE);
  }
}

void release_macro(Pointer p) {
  // The head's `info` counts the references beyond the first: with 2 there, two calls only count
  // down and the third frees the list.
  if (info(p) == 0) {
    release_token_list(p);
  } else {
    set_info(p, info(p) - 1);
  }
}

void print_token_list(Pointer p, Pointer q, int32_t limit, int32_t null_tally) {
  printer.chars_printed = null_tally;
  // This class matches none of the separator tests for a first number or letter, so the list
  // starts without a blank.
  int prev_class = CLASS_PERCENT;
  // The limit is tested only between tokens, so a long last token may run past it.
  while (p != NULL_POINTER && printer.chars_printed < limit) {
    if (p == q) {
      printer.context_first_count = printer.chars_printed;
      printer.context_limit = printer.chars_printed + 1 + CONTEXT_LINE_WIDTH - CONTEXT_HALF_WIDTH;
      if (printer.context_limit < CONTEXT_LINE_WIDTH) printer.context_limit = CONTEXT_LINE_WIDTH;
    }
    // The address is checked before any field is read, so a damaged link ends the printing instead
    // of being followed.
    if (p < 0 || p > memory.allocator.high_top) {
      put_string(msg::CLOBBERED_NOTE);
      return;
    }
    if (!in_one_word_area(p)) {
      if (name_kind(p) == NAME_TOKEN) {
        if (type(p) == TYPE_KNOWN) {
          // Without the blank, the numbers 3 and 4 in a row would show as 34.
          if (prev_class == CLASS_DIGIT) put_char(' ');
          if (value(p) < 0) {
            if (prev_class == CLASS_LEFT_BRACKET) put_char(' ');
            put_char('[');
            put_fixed(value(p));
            put_char(']');
            prev_class = CLASS_RIGHT_BRACKET;
          } else {
            put_fixed(value(p));
            prev_class = CLASS_DIGIT;
          }
        } else if (type(p) == TYPE_STRING) {
          put_char('"');
          put_string_printable(value(p));
          put_char('"');
          prev_class = CLASS_STRING;
        } else {
          put_string(msg::BAD_TOKEN_NOTE);
          prev_class = CLASS_LETTER;
        }
      } else if (name_kind(p) == NAME_CAPSULE && type(p) < TYPE_TOKEN_LIST &&
                 type(p) != TYPE_UNDEFINED) {
        put_char('(');
        print_capsule_value(p);
        put_char(')');
        prev_class = CLASS_RIGHT_PAREN;
      } else {
        put_string(msg::BAD_TOKEN_NOTE);
        prev_class = CLASS_LETTER;
      }
    } else {
      const int32_t r = info(p);
      if (r >= PARAM_BASE) {
        if (r < PARAM_SUFFIX_BASE) {
          put_string(msg::PARAM_VALUE_OPEN);
          put_integer(r - PARAM_BASE);
        } else if (r < PARAM_TEXT_BASE) {
          put_string(msg::PARAM_SUFFIX_OPEN);
          put_integer(r - PARAM_SUFFIX_BASE);
        } else {
          put_string(msg::PARAM_TEXT_OPEN);
          put_integer(r - PARAM_TEXT_BASE);
        }
        put_char(')');
        prev_class = CLASS_RIGHT_PAREN;
      } else if (r == 0) {
        if (prev_class == CLASS_LEFT_BRACKET) put_char(' ');
        put_string(msg::COLLECTIVE_SUBSCRIPT_TEXT);
        prev_class = CLASS_RIGHT_BRACKET;
      } else if (r < 0) {
        put_string(msg::IMPOSSIBLE_TOKEN);
      } else {
        // A one-character symbol's name is its character's string, which may be string 0.
        const StrNumber s = r <= 256 ? r - 1 : name_string(r);
        // The range tests come before `string_length`, and the length test before the first
        // character is fetched below. Above 256, string 0 means the symbol has no name.
        if (s < 0 || s >= string_pool.string_count || (r > 256 && s == 0) ||
            string_length(s) == 0) {
          put_string(msg::NONEXISTENT_SYMBOL);
        } else {
          const int c = character_class(string_pool.pool_chars[string_pool.string_offsets[s]]);
          // Neighbours of one class would read back as a single symbol. Letters are parted by a
          // period, which `next_token` skips, as in "a.b"; isolated classes need nothing, as in
          // ",,"; others get a blank, as in "+ -".
          if (c == prev_class) {
            if (c == CLASS_LETTER) {
              put_char('.');
            } else if (c < 5 || c > CLASS_ISOLATED_MAX) {
              put_char(' ');
            }
          }
          put_string(s);
          prev_class = c;
        }
      }
    }
    p = link(p);
  }
  if (p != NULL_POINTER) put_string(msg::CONTINUATION_NOTE);
}

}  // namespace vl
