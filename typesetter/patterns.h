// Hyphenation patterns: the operations they carry (interned per language), the linked trie in
// which the initializing variant collects them, the packing of that trie into the packed trie
// (operations sorted by language, equal subtries shared, families placed by first fit), and the
// matching of a word against the packed trie.
//
// A pattern is a string of lower-case codes (0 for a word edge) with a digit between letters.
// Its digits become a chain of operations: "at `op_back` positions before the pattern's end, raise
// the mark to `op_value`". The trie is keyed on the language (as the first character) followed
// by the pattern's codes; a node whose path spells a whole pattern holds its chain.
//
// Packed form: entry l + 1 is the root of language l (its `t_char` is l when the language has
// patterns). A family of siblings placed at base h has its member of character c at entry h + c,
// whose `t_char` is c; `t_next` is the base of its children (0: none) and `t_action` the first
// operation of its chain (language-local number, 0: none). No two families share a base, so a
// matching `t_char` is always the family's own member. Entry 0's character is 63, so that it
// never matches code 0.
#pragma once
#include <cstdint>

#include "typesetter/sizes.h"

namespace zav {

// The packed arrays have room for a base at the top of the area plus every character code.
constexpr int32_t PACKED_TRIE_ENTRIES = PATTERN_TRIE_SIZE + 1 + 256;
constexpr int32_t OP_HASH_SPAN = PATTERN_OP_TABLE_SIZE;        // op hash slots -751..751
constexpr int32_t NODE_HASH_SIZE = PATTERN_TRIE_SIZE;          // shared-subtrie slots 0..30000
constexpr int32_t LANGUAGES = 256;

struct PatternState {
  // The packed trie (saved in formats).
  uint16_t t_next[PACKED_TRIE_ENTRIES];    // base of the child family; 0 = none
  uint8_t t_char[PACKED_TRIE_ENTRIES];     // the member's character
  uint16_t t_action[PACKED_TRIE_ENTRIES];  // first operation of the chain, language-local; 0 = none
  int32_t packed_top = 0;                  // highest entry in use
  bool trie_unpacked = true;               // patterns may still be entered
  // Operations, numbered 1..op_count; after packing, language l's operation k is number
  // lang_op_base[l] + k.
  uint8_t op_back[PATTERN_OP_TABLE_SIZE + 1];    // positions back from the pattern's end
  uint8_t op_value[PATTERN_OP_TABLE_SIZE + 1];   // the mark it sets at least
  uint16_t op_chain[PATTERN_OP_TABLE_SIZE + 1];  // next operation, language-local; 0 = end
  uint8_t op_language[PATTERN_OP_TABLE_SIZE + 1];   // its language (while collecting)
  uint16_t op_local[PATTERN_OP_TABLE_SIZE + 1];     // its language-local number (while collecting)
  int32_t op_count = 0;                          // operations in all
  int16_t op_hash[2 * OP_HASH_SPAN + 1];         // slot h + 751: an operation number, 0 = empty
  int32_t lang_op_count[LANGUAGES];              // operations of each language
  int32_t lang_op_base[LANGUAGES];               // offset of each language's operations
  // The linked trie (initializing variant, until packing). Node 0 is the root.
  uint8_t n_char[PATTERN_TRIE_SIZE + 1];         // character of the node
  uint16_t n_action[PATTERN_TRIE_SIZE + 1];      // operation chain of the pattern ending here
  int32_t n_child[PATTERN_TRIE_SIZE + 1];        // first child; 0 = none
  int32_t n_sibling[PATTERN_TRIE_SIZE + 1];      // next sibling, in increasing character order
  int32_t nodes_used = 0;                        // nodes 1..nodes_used in use
  // Packing.
  int32_t node_hash[NODE_HASH_SIZE + 1];         // sharing: canonical nodes; then family bases
  bool base_used[PACKED_TRIE_ENTRIES];           // a family sits at this base
  bool entry_used[PACKED_TRIE_ENTRIES];          // a family member sits at this entry
  int32_t hole_next[PACKED_TRIE_ENTRIES];        // free entries, a ring through entry 0
  int32_t hole_prev[PACKED_TRIE_ENTRIES];
  int32_t first_hole[256];                       // first free entry that can hold character c
};
extern PatternState patterns;

// No patterns, no operations; the packed trie empty and still to be packed.
void init_patterns();

// The language-local number of operation (back d, value n, then v) of `language`, interned.
// Capacity stops at 751 operations in all and 500 per language.
int32_t intern_op(int d, int n, int32_t v, int32_t language);
// Enters the pattern codes[1..k] (0 = word edge) with marks[0..k] for `language`. False when the
// pattern was there already (it keeps its first operations). Capacity stop when the linked trie
// is full.
bool insert_pattern(int32_t language, const int32_t* codes, int k, const uint8_t* marks);
// Packs the patterns collected so far into the packed trie, once: the line breaker calls it
// before its first hyphenating pass, the format writer before dumping. Capacity stop when the
// packed trie is full.
void pack_patterns();
// True when the packed trie holds patterns of `language`.
bool language_has_patterns(int32_t language);
// Raises marks[0..n] by the patterns of `language` that match codes[0..n + 2], a word written
// as codes[0] = 0 (edge), codes[1..n], codes[n + 1] = 0 (edge), codes[n + 2] = 256; patterns are
// tried from positions 0..last_start. An operation that would reach before position 0 is skipped.
void match_patterns(int32_t language, const int32_t* codes, int n, int last_start, uint8_t* marks);

}  // namespace zav
