#include "typesetter/patterns.h"

#include <cstdlib>

#include "typesetter/errors.h"
#include "typesetter/strings/capacities.h"

namespace zav {

PatternState patterns;

namespace {

PatternState& pt = patterns;

void clear_packed(int32_t top) {
  for (int32_t k = 0; k <= top; ++k) {
    pt.t_next[k] = 0;
    pt.t_char[k] = 0;
    pt.t_action[k] = 0;
  }
}

}  // namespace

void init_patterns() {
  clear_packed(PACKED_TRIE_ENTRIES - 1);
  pt.t_char[0] = '?';
  pt.packed_top = 0;
  pt.trie_unpacked = true;
  pt.op_count = 0;
  for (int32_t k = 0; k <= PATTERN_OP_TABLE_SIZE; ++k) {
    pt.op_back[k] = pt.op_value[k] = pt.op_language[k] = 0;
    pt.op_chain[k] = pt.op_local[k] = 0;
  }
  for (int16_t& h : pt.op_hash) h = 0;
  for (int32_t l = 0; l < LANGUAGES; ++l) pt.lang_op_count[l] = pt.lang_op_base[l] = 0;
  pt.nodes_used = 0;
  pt.n_char[0] = 0;
  pt.n_action[0] = 0;
  pt.n_child[0] = 0;
  pt.n_sibling[0] = 0;
}

int32_t intern_op(int d, int n, int32_t v, int32_t language) {
  const int64_t key = int64_t{n} + 313 * int64_t{d} + 361 * int64_t{v} + 1009 * int64_t{language};
  int32_t h = static_cast<int32_t>((key < 0 ? -key : key) % (2 * OP_HASH_SPAN)) - OP_HASH_SPAN;
  for (;;) {
    const int32_t q = pt.op_hash[h + OP_HASH_SPAN];
    if (q == 0) break;
    if (pt.op_back[q] == d && pt.op_value[q] == n && pt.op_chain[q] == v && pt.op_language[q] == language)
      return pt.op_local[q];
    h = h > -OP_HASH_SPAN ? h - 1 : OP_HASH_SPAN;
  }
  if (pt.op_count == PATTERN_OP_TABLE_SIZE) stop_capacity(msg::CAP_PATTERN_OPS, PATTERN_OP_TABLE_SIZE);
  if (pt.lang_op_count[language] == PATTERN_OPS_PER_LANGUAGE)
    stop_capacity(msg::CAP_PATTERN_OPS_LANGUAGE, PATTERN_OPS_PER_LANGUAGE);
  const int32_t q = ++pt.op_count;
  const int32_t local = ++pt.lang_op_count[language];
  pt.op_back[q] = static_cast<uint8_t>(d);
  pt.op_value[q] = static_cast<uint8_t>(n);
  pt.op_chain[q] = static_cast<uint16_t>(v);
  pt.op_language[q] = static_cast<uint8_t>(language);
  pt.op_local[q] = static_cast<uint16_t>(local);
  pt.op_hash[h + OP_HASH_SPAN] = static_cast<int16_t>(q);
  return local;
}

bool insert_pattern(int32_t language, const int32_t* codes, int k, const uint8_t* marks_in) {
  uint8_t marks[64];
  for (int l = 0; l <= k; ++l) marks[l] = marks_in[l];
  // Digits outside a word edge mean nothing: no letter lies beyond it.
  if (codes[1] == 0) marks[0] = 0;
  if (codes[k] == 0) marks[k] = 0;
  int32_t v = 0;
  for (int l = k; l >= 0; --l)
    if (marks[l] != 0) v = intern_op(k - l, marks[l], v, language);
  // Walk down from the root, the language being the first character.
  int32_t q = 0;
  for (int l = 0; l <= k; ++l) {
    const int32_t c = l == 0 ? language : codes[l];
    int32_t prev = 0;
    int32_t p = pt.n_child[q];
    while (p != 0 && pt.n_char[p] < c) {
      prev = p;
      p = pt.n_sibling[p];
    }
    if (p == 0 || pt.n_char[p] != c) {
      if (pt.nodes_used == PATTERN_TRIE_SIZE) stop_capacity(msg::CAP_PATTERN_MEMORY, PATTERN_TRIE_SIZE);
      const int32_t r = ++pt.nodes_used;
      pt.n_char[r] = static_cast<uint8_t>(c);
      pt.n_action[r] = 0;
      pt.n_child[r] = 0;
      pt.n_sibling[r] = p;
      if (prev == 0)
        pt.n_child[q] = r;
      else
        pt.n_sibling[prev] = r;
      p = r;
    }
    q = p;
  }
  if (pt.n_action[q] != 0) return false;
  pt.n_action[q] = static_cast<uint16_t>(v);
  return true;
}

namespace {

// ---- Sorting the operations by language ----------------------------------------------------

void sort_ops() {
  int32_t base = 0;
  for (int32_t l = 0; l < LANGUAGES; ++l) {
    pt.lang_op_base[l] = base;
    base += pt.lang_op_count[l];
  }
  uint8_t back[PATTERN_OP_TABLE_SIZE + 1] = {};
  uint8_t value[PATTERN_OP_TABLE_SIZE + 1] = {};
  uint16_t chain[PATTERN_OP_TABLE_SIZE + 1] = {};
  uint8_t language[PATTERN_OP_TABLE_SIZE + 1] = {};
  uint16_t local[PATTERN_OP_TABLE_SIZE + 1] = {};
  for (int32_t q = 1; q <= pt.op_count; ++q) {
    const int32_t to = pt.lang_op_base[pt.op_language[q]] + pt.op_local[q];
    back[to] = pt.op_back[q];
    value[to] = pt.op_value[q];
    chain[to] = pt.op_chain[q];
    language[to] = pt.op_language[q];
    local[to] = pt.op_local[q];
  }
  for (int32_t q = 1; q <= pt.op_count; ++q) {
    pt.op_back[q] = back[q];
    pt.op_value[q] = value[q];
    pt.op_chain[q] = chain[q];
    pt.op_language[q] = language[q];
    pt.op_local[q] = local[q];
  }
}

// ---- Sharing equal subtries ----------------------------------------------------------------

// The first node equal to p (same character, operation, child and sibling, the last two
// already canonical), entered when there is none.
int32_t canonical_node(int32_t p) {
  const int64_t key = int64_t{pt.n_char[p]} + 1009 * int64_t{pt.n_action[p]} + 2718 * int64_t{pt.n_child[p]} +
                      3142 * int64_t{pt.n_sibling[p]};
  int32_t h = static_cast<int32_t>(key % NODE_HASH_SIZE);
  for (;;) {
    const int32_t q = pt.node_hash[h];
    if (q == 0) {
      pt.node_hash[h] = p;
      return p;
    }
    if (pt.n_char[q] == pt.n_char[p] && pt.n_action[q] == pt.n_action[p] && pt.n_child[q] == pt.n_child[p] &&
        pt.n_sibling[q] == pt.n_sibling[p])
      return q;
    h = h > 0 ? h - 1 : NODE_HASH_SIZE;
  }
}

// Replaces the family starting at p by its canonical form, deepest and last members first.
// Recursion goes one level per character of a pattern (at most 64).
int32_t share_family(int32_t p) {
  if (p == 0) return 0;
  int32_t members[256];
  int count = 0;
  for (int32_t q = p; q != 0 && count < 256; q = pt.n_sibling[q]) members[count++] = q;
  int32_t next = 0;
  for (int k = count - 1; k >= 0; --k) {
    const int32_t q = members[k];
    pt.n_child[q] = share_family(pt.n_child[q]);
    pt.n_sibling[q] = next;
    next = canonical_node(q);
  }
  return next;
}

// ---- First fit -----------------------------------------------------------------------------

// Makes entries up to `top` part of the packed area, the new ones free.
void grow_packed_area(int32_t top) {
  if (top >= PATTERN_TRIE_SIZE) stop_capacity(msg::CAP_PATTERN_MEMORY, PATTERN_TRIE_SIZE);
  while (pt.packed_top < top) {
    const int32_t z = ++pt.packed_top;
    const int32_t last = pt.hole_prev[0];
    pt.hole_next[last] = z;
    pt.hole_prev[z] = last;
    pt.hole_next[z] = 0;
    pt.hole_prev[0] = z;
    pt.entry_used[z] = false;
    pt.base_used[z] = false;
  }
}

// Family bases live in node_hash once sharing is done (0 = not placed; no base is 0).
int32_t& family_base(int32_t p) { return pt.node_hash[p]; }

void first_fit(int32_t p) {
  const int32_t c = pt.n_char[p];
  int32_t z = pt.first_hole[c];
  for (;;) {
    // Past the last free entry: the next entry beyond the area.
    if (z == 0 || z > pt.packed_top) z = (pt.packed_top + 1 > c + 1) ? pt.packed_top + 1 : c + 1;
    const int32_t h = z - c;
    if (pt.packed_top < h + 256) grow_packed_area(h + 256);
    bool fits = !pt.base_used[h];
    for (int32_t q = pt.n_sibling[p]; fits && q != 0; q = pt.n_sibling[q])
      if (pt.entry_used[h + pt.n_char[q]]) fits = false;
    if (fits) {
      pt.base_used[h] = true;
      family_base(p) = h;
      for (int32_t q = p; q != 0; q = pt.n_sibling[q]) {
        const int32_t at = h + pt.n_char[q];
        const int32_t l = pt.hole_prev[at];
        const int32_t r = pt.hole_next[at];
        pt.hole_next[l] = r;
        pt.hole_prev[r] = l;
        pt.entry_used[at] = true;
        if (l < 256) {
          const int32_t end = at < 256 ? at : 256;
          for (int32_t k = l; k < end; ++k) pt.first_hole[k] = r;
        }
      }
      return;
    }
    z = pt.hole_next[z];
  }
}

// Places the children of every member of family p, depth first.
void place_families(int32_t p) {
  for (int32_t q = p; q != 0; q = pt.n_sibling[q]) {
    const int32_t child = pt.n_child[q];
    if (child != 0 && family_base(child) == 0) {
      first_fit(child);
      place_families(child);
    }
  }
}

// Copies family p and its descendants into the packed arrays. A member's `entry_used` flag is
// cleared once it is copied, so a shared family is copied once.
void move_families(int32_t p) {
  const int32_t h = family_base(p);
  for (int32_t q = p; q != 0; q = pt.n_sibling[q]) {
    const int32_t at = h + pt.n_char[q];
    if (!pt.entry_used[at]) continue;  // moved already through a shared reference
    pt.entry_used[at] = false;
    pt.t_char[at] = pt.n_char[q];
    pt.t_action[at] = pt.n_action[q];
    const int32_t child = pt.n_child[q];
    pt.t_next[at] = static_cast<uint16_t>(child == 0 ? 0 : family_base(child));
    if (child != 0) move_families(child);
  }
}

}  // namespace

void pack_patterns() {
  if (!pt.trie_unpacked) return;
  sort_ops();
  for (int32_t& h : pt.node_hash) h = 0;
  const int32_t root = share_family(pt.n_child[0]);
  pt.n_child[0] = root;
  // From here on node_hash holds the families' bases.
  for (int32_t& h : pt.node_hash) h = 0;
  for (int32_t c = 0; c < 256; ++c) pt.first_hole[c] = c + 1;
  pt.packed_top = 0;
  pt.hole_next[0] = pt.hole_prev[0] = 0;
  pt.entry_used[0] = true;
  pt.base_used[0] = true;
  if (root != 0) {
    first_fit(root);
    place_families(root);
    clear_packed(pt.packed_top);
    move_families(root);
  } else {
    clear_packed(256);
    pt.packed_top = 256;
  }
  pt.t_char[0] = '?';
  pt.trie_unpacked = false;
}

bool language_has_patterns(int32_t language) { return pt.t_char[language + 1] == language; }

void match_patterns(int32_t language, const int32_t* codes, int n, int last_start, uint8_t* marks) {
  const int32_t base = pt.lang_op_base[language];
  for (int j = 0; j <= last_start; ++j) {
    int32_t z = pt.t_next[language + 1] + codes[j];
    int l = j;
    while (codes[l] == pt.t_char[z]) {
      // A chain visits each operation once; the bound holds against a damaged table.
      int32_t steps = 0;
      for (int32_t v = pt.t_action[z]; v != 0 && steps <= PATTERN_OP_TABLE_SIZE; ++steps) {
        const int32_t op = base + v;
        if (op > PATTERN_OP_TABLE_SIZE) break;
        const int i = l - pt.op_back[op];
        if (i >= 0 && pt.op_value[op] > marks[i]) marks[i] = pt.op_value[op];
        v = pt.op_chain[op];
      }
      ++l;
      if (l > n + 2) break;
      z = pt.t_next[z] + codes[l];
    }
  }
}

}  // namespace zav
