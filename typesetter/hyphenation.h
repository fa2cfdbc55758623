// Hyphenation: the words of a paragraph offered by the line breaker after a glue breakpoint are
// looked up in the exception dictionary or, failing that, matched against the letter patterns of
// their language; every position found becomes a discretionary, and the word's nodes are rebuilt
// with the font's ligature/kern program so that the pre-break, post-break and unbroken forms are
// each right. Patterns are collected in a linked trie (initializing variant only) and packed
// once, before the first paragraph is hyphenated or before a format is written; the packed trie
// (patterns.h) and the exceptions are what a format saves.
#pragma once
#include <cstdint>

#include "typesetter/memory.h"
#include "typesetter/patterns.h"
#include "typesetter/sizes.h"
#include "typesetter/string_pool.h"

namespace zav {

constexpr int WORD_MAX = 63;                     // letters of a word that hyphenation looks at
constexpr int WORD_BUFFER_SIZE = WORD_MAX + 3;   // positions 0..65, sentinels included
constexpr int32_t EXCEPTION_HASH_SIZE = EXCEPTION_TABLE_SIZE;  // slots 0..607, hashed mod 607

struct HyphenationState {
  // The word being hyphenated.
  int32_t word_codes[WORD_BUFFER_SIZE] = {};  // lower-case codes, with the edge sentinels
  int32_t word_chars[WORD_BUFFER_SIZE] = {};  // the characters themselves; 256 = a boundary
  uint8_t word_marks[WORD_BUFFER_SIZE] = {};  // odd: a hyphen may follow position j
  int word_len = 0;                  // letters in the word, at most WORD_MAX
  int word_font = 0;                 // the font of its letters
  int32_t hyphen_glyph = 0;          // that font's hyphen character (0..255)
  int32_t word_right_bound = 256;    // the right boundary character after the word, or 256
  Pointer word_glue = NULL_POINTER;    // the glue node the word follows
  Pointer word_before = NULL_POINTER;  // the node before the word's first letter
  Pointer word_last = NULL_POINTER;    // the word's last node
  // The language setting of the text being broken.
  int32_t current_language = 0;      // 0..255
  int left_min = 1;                  // fewest letters before a hyphen (1..63)
  int right_min = 1;                 // fewest letters after a hyphen (1..63)
  // Rebuilding.
  int passed_hyphen = 0;             // an odd mark that a ligature or kern crossed, or 0
  Pointer initial_components = NULL_POINTER;  // the material of position 0
  bool initial_is_ligature = false;  // position 0 was a ligature
  bool initial_left_hit = false;     // ... formed with the left boundary
  bool lig_formed = false;           // a ligature is being formed at the held list's anchor
  bool left_hit = false;             // the left boundary took part in it
  bool right_hit = false;            // the right boundary took part in it
  // The exception dictionary, ordered by hashing: a slot's words are longer, or of equal length
  // and greater, than those of the slots probed after it.
  StrNumber exc_word[EXCEPTION_TABLE_SIZE + 1] = {};      // lower-case codes + language; 0 = empty
  Pointer exc_positions[EXCEPTION_TABLE_SIZE + 1] = {};   // one-word cells, info = a position
  int32_t exc_count = 0;             // words in the dictionary
};
extern HyphenationState hyphenation;

// No exceptions, nothing being hyphenated; the pattern tables as init_patterns leaves them.
void init_hyphenation();

// ---- What the line breaker calls ------------------------------------------------------------

// pack_patterns() (patterns.h): the line breaker calls it before its first hyphenating pass.
// The language and hyphen minimums of the text: set at the start of each hyphenating pass from
// the paragraph's values and by each language item the line breaker passes over. Values are
// taken as they are (the language item and the paragraph already clamp them).
void set_hyphenation_language(int32_t language, int left_min, int right_min);
// Offers the word that follows glue node `glue` (during a hyphenating pass). Positions found
// become discretionaries in the list after `glue`; the glue node itself stays where it is, so
// the line breaker goes on with the node after it. A language item met before the word changes
// the language setting as if the line breaker had passed it.
void try_hyphenate_word(Pointer glue);

// ---- The steps, for the line breaker's tests and for the unit tests ---------------------------

// Finds the positions of the word in the buffers (word_len letters in word_codes[1..]) and
// rebuilds its nodes with discretionaries (word_before, word_last, word_font and the other
// fields set as try_hyphenate_word sets them).
void hyphenate_word();
// Marks the hyphen positions of the word in word_marks (exceptions first, then patterns), and
// clears the positions the minimums forbid. True when some position is left.
bool find_hyphen_positions();
// Builds, as the list after LOC_HOLDING_HEAD, the nodes for word_chars[j..] up to at most n,
// with `right_bound` after position n and `alt_right` (the hyphen character, or 256) tried as
// the right neighbour at odd marks. Returns the last position consumed.
int rebuild_nodes(int j, int n, int32_t right_bound, int32_t alt_right);

// ---- The commands ---------------------------------------------------------------------------

// The pattern command: a braced list of patterns for the current language (the caller has
// checked that this is the initializing variant).
void enter_patterns();
// The exception command: a braced list of words with their hyphens.
void enter_exceptions();

// The slot of the exception for the lower-case codes codes[1..n] in `language`, or -1.
int32_t find_exception(const int32_t* codes, int n, int32_t language);

}  // namespace zav
