/*
 * Stores hyphenation exceptions and patterns, finds a word in a paragraph's node list, and
 * rebuilds it with discretionary breaks. try_hyphenate_word copies the letters after a glue into
 * the shared state from index 1, and hyphenate_word then marks the permitted positions and
 * replaces the nodes. The rebuilding reruns the font's ligature and kern programs through
 * rebuild_nodes, which leaves its result under one shared holding head, so a caller must take that
 * list before the next call. Index 0 of the word arrays stands for what precedes the word.
 */
#include "typesetter/hyphenation.h"

#include <utility>

#include "runtime/clock.h"
#include "runtime/error_routine.h"
#include "runtime/process_entry.h"
#include "typesetter/commands.h"
#include "typesetter/equivalents.h"
#include "typesetter/errors.h"
#include "typesetter/expansion.h"
#include "typesetter/font_metrics.h"
#include "typesetter/input_stack.h"
#include "typesetter/nodes.h"
#include "typesetter/scanning.h"
#include "typesetter/strings/capacities.h"
#include "typesetter/strings/hyphenation.h"
#include "typesetter/token_lists.h"

namespace zav {

HyphenationState hyphenation;

namespace {

HyphenationState& hy = hyphenation;
InputStackState& in = input_stack;

constexpr int32_t NONE_CHAR = 256;  // no character: a boundary, or no alternative right

// The language a pattern or exception list is for: the language parameter, 0 when out of range.
int32_t language_parameter() {
  // Languages must fit the single byte that ends an exception key, hence the limit of 255.
  const int32_t l = int_par(IPAR_CURRENT_LANGUAGE);
  return l <= 0 || l > 255 ? 0 : l;
}

void release_exception_list(Pointer p) { release_word_list(p); }

// Ordered comparison of exception keys: shorter keys come first, then by character codes.
// Negative when a < b.
int compare_keys(StrNumber a, StrNumber b) {
  // The lengths include the language byte at the end of each key. find_exception repeats this
  // order on its own; the two must agree or lookups stop too early.
  const int32_t la = string_length(a);
  const int32_t lb = string_length(b);
  if (la != lb) return la < lb ? -1 : 1;
  const int32_t oa = string_pool.offsets[a];
  const int32_t ob = string_pool.offsets[b];
  for (int32_t k = 0; k < la; ++k)
    if (string_pool.chars[oa + k] != string_pool.chars[ob + k])
      return string_pool.chars[oa + k] < string_pool.chars[ob + k] ? -1 : 1;
  return 0;
}

// Reads codes[1..n] and then the language. For codes 97, 98 in language 0 the sum runs 97, 292,
// 584 before reduction by the table size.
int32_t exception_hash(const int32_t* codes, int n, int32_t language) {
  int32_t h = 0;
  for (int j = 1; j <= n + 1; ++j) h = (2 * h + (j <= n ? codes[j] : language)) % EXCEPTION_HASH_SIZE;
  return h;
}

// Takes ownership of the position list. The language is part of the key, so the same letters can
// have different breaks in two languages.
void enter_exception_word(int n, Pointer positions, int32_t language) {
  reserve_pool(n + 1);
  for (int j = 1; j <= n; ++j) pool_append(static_cast<uint8_t>(hy.word_codes[j]));
  pool_append(static_cast<uint8_t>(language));
  StrNumber s = close_string();
  int32_t h = exception_hash(hy.word_codes, n, language);
  // Tested before probing, because the loop below ends only at an empty slot, which is one with
  // string number 0.
  if (hy.exc_count == EXCEPTION_TABLE_SIZE) stop_capacity(msg::CAP_EXCEPTIONS, EXCEPTION_TABLE_SIZE);
  ++hy.exc_count;
  Pointer p = positions;
  while (hy.exc_word[h] != 0) {
    // Keys met on the way are greater than the one that goes on: the greater one stays.
    if (compare_keys(hy.exc_word[h], s) <= 0) {
      // On equal keys the new word also takes the slot and the old one moves on. A lookup then
      // meets the newer entry first, so a repeated exception overrides the earlier one. The
      // position list must travel with its word.
      std::swap(hy.exc_word[h], s);
      std::swap(hy.exc_positions[h], p);
    }
    // Slots run from 0 to EXCEPTION_HASH_SIZE inclusive and are probed downwards with wrap-around;
    // find_exception must step the same way.
    h = h > 0 ? h - 1 : EXCEPTION_HASH_SIZE;
  }
  hy.exc_word[h] = s;
  hy.exc_positions[h] = p;
}

// ---- Rebuilding ----------------------------------------------------------------------------

// The list being rebuilt under LOC_HOLDING_HEAD and the pending ligature items.
struct Rebuild {
  Pointer tail = LOC_HOLDING_HEAD;   // last node of the held list
  Pointer anchor = LOC_HOLDING_HEAD; // ligature components start after it
  Pointer pending = NULL_POINTER;    // stack of ligature items (character, component)
  // The character whose program is run next; NONE_CHAR means the left boundary.
  int32_t left = 0;                  // L
  // The character after it: the top pending item's, else the next word character, else
  // right_bound.
  int32_t right = 0;                 // R
  int32_t alt = NONE_CHAR;           // A
  int32_t alt_right = NONE_CHAR;     // the hyphen to try, cleared once it has been
  int32_t right_bound = NONE_CHAR;
  // The last word position already consumed; position n is the final one.
  int j = 0;
  int n = 0;
};

void append_char(Rebuild& b, int32_t c) {
  const Pointer p = alloc_word();
  set_char_font(p, hy.word_font);
  set_char_code(p, c);
  set_link(p, NULL_POINTER);
  set_link(b.tail, p);
  b.tail = p;
}

// For use when no ligature item is pending. An odd mark at j means a break is allowed there, so
// the hyphen is tested before the real right character.
void set_right(Rebuild& b) {
  b.right = b.j < b.n ? hy.word_chars[b.j + 1] : b.right_bound;
  b.alt = (hy.word_marks[b.j] & 1) != 0 ? b.alt_right : NONE_CHAR;
}

// Turns the nodes after the anchor into the components of one ligature node showing the left
// character. Without a formed ligature the plain nodes stay as they are.
void wrap(Rebuild& b, bool honour_right) {
  if (!hy.lig_formed) return;
  const Pointer p = make_ligature(hy.word_font, b.left, link(b.anchor));
  int sub = 0;
  if (hy.left_hit) {
    sub = NODE_LIG_LEFT_BOUNDARY;
    hy.left_hit = false;
  }
  // The right boundary belongs to the last ligature only, so the flag waits while items are
  // pending or when the caller knows that more follows.
  if (honour_right && hy.right_hit && b.pending == NULL_POINTER) {
    sub += NODE_LIG_RIGHT_BOUNDARY;
    hy.right_hit = false;
  }
  set_subtype(p, sub);
  set_link(b.anchor, p);
  b.tail = p;
  hy.lig_formed = false;
}

void pop_pending(Rebuild& b) {
  const Pointer item = b.pending;
  // A component is a real word character that the ligature step replaced, so taking it advances j.
  // An inserted character has none and uses up no position.
  if (lig_list(item) != NULL_POINTER) {
    set_link(b.tail, lig_list(item));
    b.tail = lig_list(item);
    ++b.j;
  }
  b.pending = link(item);
  release_node(item, NODE_SMALL_SIZE);
  if (b.pending == NULL_POINTER)
    set_right(b);
  else
    b.right = subtype(b.pending);
}

void push_pending(Rebuild& b, int32_t c) {
  const Pointer item = make_lig_char(c);
  set_link(item, b.pending);
  b.pending = item;
}

}  // namespace

void init_hyphenation() {
  hyphenation = HyphenationState{};
  init_patterns();
}

void set_hyphenation_language(int32_t language, int left_min, int right_min) {
  hy.current_language = language;
  hy.left_min = left_min;
  hy.right_min = right_min;
}

// ---- Exceptions ------------------------------------------------------------------------------

int32_t find_exception(const int32_t* codes, int n, int32_t language) {
  int32_t h = exception_hash(codes, n, language);
  // Visits each slot at most once, so the search also ends in a table without an empty slot.
  for (int32_t probes = 0; probes <= EXCEPTION_HASH_SIZE; ++probes) {
    const StrNumber s = hy.exc_word[h];
    if (s == 0) return -1;
    const int32_t len = string_length(s);
    if (len < n + 1) return -1;
    int order = len > n + 1 ? 1 : 0;
    const int32_t o = string_pool.offsets[s];
    // Compares n letters and then the language byte, n + 1 characters in all.
    for (int k = 0; order == 0 && k <= n; ++k) {
      const int32_t c = k < n ? codes[k + 1] : language;
      if (string_pool.chars[o + k] != c) order = string_pool.chars[o + k] < c ? -1 : 1;
    }
    if (order == 0) return h;
    if (order < 0) return -1;
    h = h > 0 ? h - 1 : EXCEPTION_HASH_SIZE;
  }
  return -1;
}

// Reads a braced list of words separated by blanks, with hyphens at the allowed breaks. The
// language is taken once, before the group, and holds for the whole list.
void enter_exceptions() {
  const int32_t language = language_parameter();
  read_group_open();
  int n = 0;
  Pointer positions = NULL_POINTER;
  for (;;) {
    next_expanded_token();
    int cmd = in.token_command;
    int32_t chr = in.token_modifier;
    if (cmd == CMD_CHAR_BY_NUMBER) {
      read_char_code();
      chr = scanning.scanned_value;
      cmd = CMD_CHAR_CONSTANT;
    }
    if (cmd == CMD_LETTER || cmd == CMD_OTHER_SYMBOL || cmd == CMD_CHAR_CONSTANT) {
      if (chr == '-') {
        if (n < WORD_MAX) {
          const Pointer q = alloc_word();
          // The position is the number of letters read so far: in "ta-ble" the hyphen records 2.
          // The list is built backwards, which does no harm as its order is not used.
          set_info(q, n);
          set_link(q, positions);
          positions = q;
        }
      } else if (lower_code(chr) == 0) {
        print_error_head(msg::EXCEPTION_NOT_A_LETTER);
        set_help(help::EXCEPTION_NOT_A_LETTER);
        report_error();
      } else if (n < WORD_MAX) {
        ++n;
        hy.word_codes[n] = lower_code(chr);
      }
    } else if (cmd == CMD_BLANK || cmd == CMD_GROUP_CLOSE) {
      // A word of fewer than two letters is not stored. Its positions are then freed here, as no
      // table entry takes them over.
      if (n > 1)
        enter_exception_word(n, positions, language);
      else
        release_exception_list(positions);
      if (cmd == CMD_GROUP_CLOSE) return;
      n = 0;
      positions = NULL_POINTER;
    } else {
      print_error_head(msg::IMPROPER_EXCEPTION);
      set_help(help::IMPROPER_EXCEPTION);
      report_error();
    }
  }
}

// ---- Patterns --------------------------------------------------------------------------------

void enter_patterns() {
  if (!patterns.trie_unpacked) {
    print_error_head(msg::PATTERNS_TOO_LATE);
    set_help(help::PATTERNS_TOO_LATE);
    report_error();
    // The argument is still read, and thrown away, so that its text does not go on to be treated
    // as ordinary input.
    read_token_text(false, false);
    token_list_release(token_lists.list_being_built);
    return;
  }
  const int32_t language = language_parameter();
  read_group_open();
  int k = 0;
  // Mark k is the digit after the k-th code, and mark 0 the digit before the first. The pattern
  // ".a1b" gives codes 0, a, b with mark 2 equal to 1.
  hy.word_marks[0] = 0;
  bool digit_sensed = false;
  for (;;) {
    next_expanded_token();
    const int cmd = in.token_command;
    int32_t chr = in.token_modifier;
    if (cmd == CMD_LETTER || cmd == CMD_OTHER_SYMBOL) {
      // A digit directly after another digit counts as a letter, which lets patterns contain digit
      // characters.
      if (digit_sensed || chr < '0' || chr > '9') {
        if (chr == '.') {
          // Code 0 stands for the edge of a word; find_hyphen_positions puts the same 0 on both
          // sides of the word it matches.
          chr = 0;
        } else {
          chr = lower_code(chr);
          if (chr == 0) {
            print_error_head(msg::PATTERN_NONLETTER);
            set_help(help::PATTERN_NONLETTER);
            report_error();
          }
        }
        if (k < WORD_MAX) {
          ++k;
          hy.word_codes[k] = chr;
          hy.word_marks[k] = 0;
          digit_sensed = false;
        }
      } else if (k < WORD_MAX) {
        hy.word_marks[k] = static_cast<uint8_t>(chr - '0');
        digit_sensed = true;
      }
    } else if (cmd == CMD_BLANK || cmd == CMD_GROUP_CLOSE) {
      // Successive blanks leave k at 0 and insert nothing. A false result means that the pattern
      // was already present.
      if (k > 0 && !insert_pattern(language, hy.word_codes, k, hy.word_marks)) {
        print_error_head(msg::DUPLICATE_PATTERN);
        set_help(help::DUPLICATE_PATTERN);
        report_error();
      }
      if (cmd == CMD_GROUP_CLOSE) return;
      k = 0;
      hy.word_marks[0] = 0;
      digit_sensed = false;
    } else {
      print_error_head(msg::BAD_PATTERNS);
      set_help(help::BAD_PATTERNS);
      report_error();
    }
  }
}

// ---- Finding the word --------------------------------------------------------------------------

void try_hyphenate_word(Pointer glue) {
  hy.word_glue = glue;
  Pointer prev = glue;
  Pointer s = link(prev);
  int f = 0;
  // Skip to the first letter.
  for (;;) {
    if (s == NULL_POINTER) return;
    int32_t c = -1;
    if (is_char_node(s)) {
      c = char_code(s);
      f = char_font(s);
    } else if (type(s) == NODE_LIGATURE) {
      const Pointer q = lig_list(s);
      if (q != NULL_POINTER) {
        c = char_code(q);
        f = char_font(q);
      }
    } else if (type(s) == NODE_KERN && subtype(s) == NODE_KERN_FONT) {
    } else if (type(s) == NODE_EXTENSION) {
      // Language changes met before the word take effect even when no word is hyphenated in the
      // end.
      if (subtype(s) == NODE_EXT_LANGUAGE)
        set_hyphenation_language(language_number(s), language_left_min(s), language_right_min(s));
    } else {
      return;
    }
    if (c >= 0 && lower_code(c) != 0) {
      // The lowercase code differs from the character, so the word is capitalized; it is skipped
      // unless the parameter is positive.
      if (lower_code(c) != c && int_par(IPAR_HYPHENATE_CAPITALIZED) <= 0) return;
      break;
    }
    prev = s;
    s = link(prev);
  }
  hy.word_font = f;
  hy.hyphen_glyph = font_record(f).hyphen_code;
  // A hyphen code outside 0..255 turns hyphenation off for the font.
  if (hy.hyphen_glyph < 0 || hy.hyphen_glyph > 255) return;
  hy.word_before = prev;
  if (hy.left_min + hy.right_min > WORD_MAX) return;
  // Collect the letters.
  int n = 0;
  for (;; s = link(s)) {
    if (s == NULL_POINTER) break;
    if (is_char_node(s)) {
      if (char_font(s) != f) break;
      const int32_t c = char_code(s);
      // Noted before the tests: a character that ends the word still acts on its last letter
      // through ligatures and kerns. It is cleared again when the letter joins the word.
      hy.word_right_bound = c;
      if (lower_code(c) == 0 || n == WORD_MAX) break;
      ++n;
      hy.word_chars[n] = c;
      hy.word_codes[n] = lower_code(c);
      hy.word_last = s;
      hy.word_right_bound = NONE_CHAR;
    } else if (type(s) == NODE_LIGATURE) {
      if (char_font(lig_char(s)) != f) break;
      // A ligature is taken whole or not at all. Its letters are counted in j, and n moves only
      // when all of them are letters and fit.
      int j = n;
      Pointer q = lig_list(s);
      if (q != NULL_POINTER) hy.word_right_bound = char_code(q);
      bool fits = true;
      for (; q != NULL_POINTER; q = link(q)) {
        const int32_t c = char_code(q);
        if (lower_code(c) == 0 || j == WORD_MAX) {
          fits = false;
          break;
        }
        ++j;
        hy.word_chars[j] = c;
        hy.word_codes[j] = lower_code(c);
      }
      if (!fits) break;
      hy.word_last = s;
      n = j;
      hy.word_right_bound = (subtype(s) & 1) != 0 ? font_record(f).right_boundary : NONE_CHAR;
    } else if (type(s) == NODE_KERN && subtype(s) == NODE_KERN_FONT) {
      // Font kerns count as part of the word, because the rebuild computes them anew and the old
      // ones must be freed with it.
      hy.word_last = s;
      hy.word_right_bound = font_record(f).right_boundary;
    } else {
      break;
    }
  }
  hy.word_len = n;
  if (n < hy.left_min + hy.right_min) return;
  // What follows the word must allow a break inside it.
  for (; s != NULL_POINTER; s = link(s)) {
    // Characters, ligatures and font kerns after the word are passed over. The first other node
    // decides: glue, penalty or an explicit kern permits hyphenation, an unlisted type forbids it,
    // and the end of the list permits it.
    if (is_char_node(s)) continue;
    const int t = type(s);
    if (t == NODE_LIGATURE) continue;
    if (t == NODE_KERN) {
      if (subtype(s) == NODE_KERN_FONT) continue;
      break;
    }
    if (t == NODE_EXTENSION || t == NODE_GLUE || t == NODE_PENALTY || t == NODE_INSERT || t == NODE_ADJUST ||
        t == NODE_MARK)
      break;
    return;
  }
  hyphenate_word();
}

// ---- Hyphen positions ---------------------------------------------------------------------------

bool find_hyphen_positions() {
  const int n = hy.word_len;
  for (int j = 0; j <= n; ++j) hy.word_marks[j] = 0;
  const int32_t h = find_exception(hy.word_codes, n, hy.current_language);
  if (h >= 0) {
    for (Pointer p = hy.exc_positions[h]; p != NULL_POINTER; p = link(p))
      if (info(p) >= 0 && info(p) <= n) hy.word_marks[info(p)] = 1;
  } else {
    if (!language_has_patterns(hy.current_language)) return false;
    hy.word_codes[0] = 0;
    hy.word_codes[n + 1] = 0;
    // Ends the word with a value above any byte, so no pattern character can match beyond it.
    hy.word_codes[n + 2] = NONE_CHAR;
    match_patterns(hy.current_language, hy.word_codes, n, n - hy.right_min + 1, hy.word_marks);
  }
  // With 6 letters, a left minimum of 2 and a right minimum of 3, marks 0, 1 and 4 to 6 are
  // cleared, leaving positions 2 and 3. The extra range tests guard words shorter than a minimum.
  for (int j = 0; j < hy.left_min && j <= n; ++j) hy.word_marks[j] = 0;
  for (int j = n - hy.right_min + 1; j <= n; ++j)
    if (j >= 0) hy.word_marks[j] = 0;
  for (int j = hy.left_min; j <= n - hy.right_min; ++j)
    if ((hy.word_marks[j] & 1) != 0) return true;
  return false;
}

// ---- Reconstitution -------------------------------------------------------------------------------

int rebuild_nodes(int j, int n, int32_t right_bound, int32_t alt_right) {
  Rebuild b;
  b.j = j;
  b.n = n;
  b.right_bound = right_bound;
  b.alt_right = alt_right;
  const int f = hy.word_font;
  const FontRecord& font = font_record(f);
  hy.passed_hyphen = 0;
  set_link(LOC_HOLDING_HEAD, NULL_POINTER);
  Fixed16 w = 0;
  b.left = hy.word_chars[j];
  if (j == 0) {
    // Position 0 continues the node before the word. Its components are copied, so the original
    // list remains for hyphenate_word to free.
    hy.lig_formed = hy.initial_is_ligature;
    if (hy.lig_formed) hy.left_hit = hy.initial_left_hit;
    for (Pointer p = hy.initial_components; p != NULL_POINTER; p = link(p)) append_char(b, char_code(p));
  } else if (b.left < NONE_CHAR) {
    append_char(b, b.left);
  }
  set_right(b);
  // Counts ligature steps over the whole call, so that lig_kern_guard can stop a font program that
  // loops.
  int32_t steps = 0;
  for (;;) {
    // Find the program of the left character; none: done.
    int32_t k = -1;
    if (b.left == NONE_CHAR) {
      if (font.boundary_program != NO_PROGRAM) k = font.boundary_program;
    } else {
      const FontWord ci = glyph_info(f, b.left);
      if (glyph_tag(ci) == runtime::mtr::TAG_LIGKERN) k = lig_kern_entry(f, ci);
    }
    bool again = false;  // go back to finding the program
    if (k >= 0) {
      // While the hyphen is under trial it takes the place of the real right character.
      const int32_t test = b.alt < NONE_CHAR ? b.alt : b.right;
      for (;;) {
        const FontWord q = lig_kern_step(k);
        if (step_next_char(q) == test && q.byte(0) <= runtime::mtr::SKIP_STOP) {
          // The program reacts to a hyphen here: the position is recorded, the trial ends, and the
          // same left character is run again with its real neighbour.
          if (b.alt < NONE_CHAR) {
            hy.passed_hyphen = b.j;
            b.alt_right = NONE_CHAR;
            b.alt = NONE_CHAR;
            again = true;
            break;
          }
          // A real step across an allowed break also counts, since breaking there would undo the
          // ligature or kern.
          if (b.alt_right < NONE_CHAR && (hy.word_marks[b.j] & 1) != 0) {
            hy.passed_hyphen = b.j;
            b.alt_right = NONE_CHAR;
          }
          if (step_is_kern(q)) {
            // The kern is kept until the left character is complete, because it must come after
            // any ligature node made from it.
            w = kern_amount(f, q);
            break;
          }
          // A ligature step.
          if (b.left == NONE_CHAR) hy.left_hit = true;
          if (b.j == b.n && b.pending == NULL_POINTER) hy.right_hit = true;
          if (interrupt_enabled && runtime::interrupt_pending != 0) handle_interrupt();
          if (!lig_kern_guard(f, steps)) break;
          const int op = step_op(q);
          const int32_t rem = step_remainder(q);
          // Odd operations up to 5 keep the right character. Operations 2 and 6 keep the left one,
          // 3 keeps both, 7 and 11 keep both but move on to the new one, and the last branch
          // replaces both.
          if (op == 1 || op == 5) {
            b.left = rem;
            hy.lig_formed = true;
          } else if (op == 2 || op == 6) {
            b.right = rem;
            if (b.pending != NULL_POINTER) {
              set_subtype(b.pending, rem);
            } else {
              push_pending(b, rem);
              if (b.j == b.n) {
                // The boundary itself was replaced by a character, so it must not be met a second
                // time after that character.
                b.right_bound = NONE_CHAR;
              } else {
                const Pointer p = alloc_word();
                set_char_font(p, f);
                set_char_code(p, hy.word_chars[b.j + 1]);
                set_link(p, NULL_POINTER);
                // The replaced word character becomes the item's component, so j advances when the
                // item is popped.
                set_lig_list(b.pending, p);
              }
            }
          } else if (op == 3) {
            b.right = rem;
            push_pending(b, rem);
          } else if (op == 7 || op == 11) {
            // The left character is finished here, and the inserted one begins a ligature of its
            // own after it.
            wrap(b, false);
            b.anchor = b.tail;
            b.left = rem;
            hy.lig_formed = true;
          } else {
            b.left = rem;
            hy.lig_formed = true;
            // The right character is consumed: from the pending stack, as nothing more at the
            // word's end, or as one further component with j moved on.
            if (b.pending != NULL_POINTER) {
              pop_pending(b);
            } else if (b.j == b.n) {
              break;
            } else {
              append_char(b, b.right);
              ++b.j;
              set_right(b);
            }
          }
          // Operations 5, 6 and 11 finish the current character; the others run the program of the
          // new pair.
          if (!(op > 4 && op != 7)) again = true;
          break;
        }
        if (q.byte(0) >= runtime::mtr::SKIP_STOP) {
          // The program ended without a step for the hyphen, so it is run again for the real right
          // character.
          if (b.alt != NONE_CHAR) {
            b.alt = NONE_CHAR;
            again = true;
          }
          break;
        }
        k = lig_kern_next(k);
      }
    }
    if (again) continue;
    // Done with this character.
    wrap(b, true);
    if (w != 0) {
      const Pointer p = make_kern(w);
      set_link(b.tail, p);
      b.tail = p;
      w = 0;
    }
    if (b.pending != NULL_POINTER) {
      b.anchor = b.tail;
      b.left = subtype(b.pending);
      // A pending character came from a ligature step, so it must become a ligature node even when
      // it stands alone.
      hy.lig_formed = true;
      pop_pending(b);
      continue;
    }
    return b.j;
  }
}

// ---- Hyphenating -----------------------------------------------------------------------------------

namespace {

// Appends the held list to the list whose last node is `tail` (first node through `head`).
void append_held(Pointer& head, Pointer& tail) {
  const Pointer p = link(LOC_HOLDING_HEAD);
  if (p == NULL_POINTER) return;
  if (tail == NULL_POINTER)
    head = p;
  else
    set_link(tail, p);
  tail = p;
  while (link(tail) != NULL_POINTER) tail = link(tail);
}

}  // namespace

// Expects the word fields set by try_hyphenate_word. Nothing is unlinked before a permitted
// position is known, so a word without one keeps its nodes.
void hyphenate_word() {
  if (!find_hyphen_positions()) return;
  const int n = hy.word_len;
  const int f = hy.word_font;
  const FontRecord& font = font_record(f);
  const Pointer before = hy.word_before;
  // Set aside what follows the word; free the word's nodes.
  const Pointer after = link(hy.word_last);
  set_link(hy.word_last, NULL_POINTER);
  const Pointer first = link(before);
  // Also makes the preceding node a list by itself, which is the form needed when it serves as the
  // initial component.
  set_link(before, NULL_POINTER);
  int32_t bound = hy.word_right_bound;
  Pointer attach = before;
  int j = 0;
  hy.initial_components = NULL_POINTER;
  hy.initial_is_ligature = false;
  hy.initial_left_hit = false;
  bool other_font = false;
  bool walk_to_before = false;
  if (is_char_node(before)) {
    if (char_font(before) != f) {
      // Position 0 becomes the left boundary, so a character in another font does not combine with
      // the word.
      other_font = true;
    } else {
      hy.initial_components = before;
      hy.word_chars[0] = char_code(before);
      walk_to_before = true;
    }
  } else if (type(before) == NODE_LIGATURE) {
    if (char_font(lig_char(before)) != f) {
      other_font = true;
    } else {
      hy.initial_components = lig_list(before);
      hy.initial_is_ligature = true;
      hy.initial_left_hit = subtype(before) > 1;
      hy.word_chars[0] = char_code(lig_char(before));
      // A ligature made from the boundary alone has no characters to carry over; the rebuild
      // starts from the boundary and can form it again.
      if (hy.initial_components == NULL_POINTER && hy.initial_left_hit) {
        hy.word_chars[0] = NONE_CHAR;
        hy.initial_is_ligature = false;
      }
      walk_to_before = true;
    }
  } else if (!is_char_node(first) && type(first) == NODE_LIGATURE && subtype(first) > 1) {
    other_font = true;
  } else {
    j = 1;
  }
  if (other_font) hy.word_chars[0] = NONE_CHAR;
  if (walk_to_before) {
    // The node before the word will be replaced, so the new list is attached to its predecessor,
    // found by walking from the glue.
    attach = hy.word_glue;
    while (link(attach) != before) attach = link(attach);
    // Frees only the ligature node; its components are still needed and are freed at the end.
    if (!is_char_node(before)) release_node(before, NODE_SMALL_SIZE);
  }
  // From here on the letters exist only in the word arrays.
  release_node_list(first);
  // Rebuild, with a discretionary at every odd mark.
  do {
    int l = j;
    j = rebuild_nodes(j, n, bound, hy.hyphen_glyph) + 1;
    if (hy.passed_hyphen == 0) {
      set_link(attach, link(LOC_HOLDING_HEAD));
      while (link(attach) != NULL_POINTER) attach = link(attach);
      // The break falls between finished pieces, so it replaces nothing. In "ta-ble" with no
      // ligatures, position 2 gives j = 3, a pre-break list with just the hyphen and, without a
      // boundary program, an empty post-break list.
      if ((hy.word_marks[j - 1] & 1) != 0) {
        l = j;
        hy.passed_hyphen = j - 1;
        set_link(LOC_HOLDING_HEAD, NULL_POINTER);
      }
    }
    while (hy.passed_hyphen > 0) {
      const Pointer d = make_discretionary();
      // The piece across the break is what the discretionary replaces when no break is taken; its
      // nodes are counted for that.
      set_link(d, link(LOC_HOLDING_HEAD));
      Pointer replace_tail = d;
      int32_t count = 0;
      while (link(replace_tail) != NULL_POINTER) {
        replace_tail = link(replace_tail);
        ++count;
      }
      // Copied because the rebuild_nodes calls below reset passed_hyphen.
      int i = hy.passed_hyphen;
      hy.word_marks[i] = 0;
      // The pre-break list: the characters up to the position and the hyphen.
      Pointer pre = NULL_POINTER, pre_tail = NULL_POINTER;
      // Made only to learn whether the font has the hyphen, and freed again below. The rebuild
      // creates its own node, which lets the hyphen join ligatures and kerns.
      const Pointer hyphen = make_char_node(f, hy.hyphen_glyph);
      int32_t saved = 0;
      if (hyphen != NULL_POINTER) {
        ++i;
        saved = hy.word_chars[i];
        // The hyphen temporarily overwrites the letter after the break. The letter must be put
        // back before the post-break text is built.
        hy.word_chars[i] = hy.hyphen_glyph;
        release_word(hyphen);
      }
      while (l <= i) {
        l = rebuild_nodes(l, i, font.right_boundary, NONE_CHAR) + 1;
        append_held(pre, pre_tail);
      }
      if (hyphen != NULL_POINTER) {
        hy.word_chars[i] = saved;
        l = i;
      }
      set_before_break(d, pre);
      // The post-break list, and the unbroken material until both end at one position.
      Pointer post = NULL_POINTER, post_tail = NULL_POINTER;
      int saved_at = -1;
      if (font.boundary_program != NO_PROGRAM) {
        // The text after the break starts a line, so the position before it is set to the left
        // boundary for one call and then restored.
        --l;
        saved = hy.word_chars[l];
        saved_at = l;
        hy.word_chars[l] = NONE_CHAR;
      }
      while (l < j) {
        do {
          l = rebuild_nodes(l, n, bound, NONE_CHAR) + 1;
          if (saved_at >= 0) {
            hy.word_chars[saved_at] = saved;
            saved_at = -1;
          }
          append_held(post, post_tail);
        } while (l < j);
        // The post-break text has run past the unbroken text, so the latter is extended in turn.
        // Both must stop at the same position for the rest of the word to be shared.
        while (l > j) {
          j = rebuild_nodes(j, n, bound, NONE_CHAR) + 1;
          set_link(replace_tail, link(LOC_HOLDING_HEAD));
          while (link(replace_tail) != NULL_POINTER) {
            replace_tail = link(replace_tail);
            ++count;
          }
        }
      }
      if (saved_at >= 0) hy.word_chars[saved_at] = saved;
      set_after_break(d, post);
      // A discretionary with more than 127 replaced nodes is given up. The unbroken nodes are
      // detached first, so that freeing it does not free them.
      if (count > 127) {
        set_link(attach, link(d));
        set_link(d, NULL_POINTER);
        release_node_list(d);
      } else {
        set_link(attach, d);
        set_replaced_count(d, count);
      }
      // The last replaced node, or the discretionary itself when it replaces nothing.
      attach = replace_tail;
      // The common end may be a permitted position too; the loop then adds another discretionary,
      // with nothing to replace because the holding list is emptied.
      hy.passed_hyphen = j - 1;
      set_link(LOC_HOLDING_HEAD, NULL_POINTER);
      if ((hy.word_marks[j - 1] & 1) == 0) hy.passed_hyphen = 0;
    }
  } while (j <= n);
  set_link(attach, after);
  // Safe to free only now, because rebuild_nodes reads these components whenever it starts at
  // position 0.
  release_word_list(hy.initial_components);
  hy.initial_components = NULL_POINTER;
}

}  // namespace zav
