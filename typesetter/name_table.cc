// Name lookup, primitive registration and the printed forms of control-sequence names.
#include "typesetter/name_table.h"

#include <algorithm>
#include <vector>

#include "runtime/line_input.h"
#include "typesetter/errors.h"
#include "typesetter/nodes.h"
#include "typesetter/strings/capacities.h"
#include "typesetter/strings/name_table.h"
#include "typesetter/strings/prim.h"
#include "typesetter/print.h"

namespace zav {

NameTableState name_table;

namespace {

// The frozen copy that each of these primitives gets when it is registered.
struct FrozenCopy {
  int cmd;
  int32_t modifier;
  int32_t entry;
};
// Matched by command and modifier while the primitives are registered. A frozen entry is a copy,
// so giving the ordinary name a new meaning later leaves it unchanged.
constexpr FrozenCopy FROZEN_COPIES[] = {
    {CMD_CELL_END, ROW_END, FROZEN_ROW_END},
    {CMD_SEMI_GROUP_CLOSE, 0, FROZEN_SEMI_GROUP_CLOSE},
    {CMD_FENCE, ATOM_RIGHT, FROZEN_RIGHT_FENCE},
    {CMD_CONDITIONAL_END, LIMIT_END, FROZEN_CONDITIONAL_END},
    {CMD_NO_OP, NO_OP_PRIMITIVE, FROZEN_NO_OP},
    {CMD_SELECT_FONT, 0, FROZEN_EMPTY_FONT},
};

// The built-in table's rows ordered by command, then modifier, searched by halving.
class PrimitiveIndex {
 public:
  PrimitiveIndex() {
    rows_.reserve(static_cast<size_t>(PRIMITIVE_COUNT));
    // Pointers are sorted rather than rows, so the table keeps the order in which it is
    // registered.
    for (int i = 0; i < PRIMITIVE_COUNT; ++i) rows_.push_back(&PRIMITIVE_TABLE[i]);
    std::stable_sort(rows_.begin(), rows_.end(), before);  // the first row wins a tie
  }

  const PrimitiveDef* find(int cmd, int32_t modifier) const {
    const PrimitiveDef key{0, false, cmd, modifier, ""};
    const auto at = std::lower_bound(rows_.begin(), rows_.end(), &key, before);
    // The search yields the first row not below the key, which may be the end or a row for another
    // command, so both fields are compared again.
    const bool found = at != rows_.end() && (*at)->command == cmd && (*at)->modifier == modifier;
    return found ? *at : nullptr;
  }

 private:
  static bool before(const PrimitiveDef* x, const PrimitiveDef* y) {
    return x->command != y->command ? x->command < y->command : x->modifier < y->modifier;
  }
  std::vector<const PrimitiveDef*> rows_;
};

}  // namespace

void init_name_table() {
  for (int32_t p = 0; p < EQ_UNDEFINED_NAME; ++p) {
    name_table.next[p] = 0;
    name_table.text[p] = 0;
  }
  // Overflow entries are handed out downwards from here, and lookup_name lowers the mark before it
  // looks at an entry.
  name_table.alloc_top = EQ_FROZEN;
  name_table.count = 0;
  // Names are created only while the tokenizer reads, and by registration.
  name_table.lookup_only = true;
  name_table.paragraph_end_entry = name_table.paragraph_end_token = name_table.write_entry = 0;
  // These frozen entries get their texts directly, after the loop above has cleared the table.
  name_table.text[FROZEN_PROTECTION] = msg::NAME_UNTYPABLE;
  name_table.text[FROZEN_END_TEMPLATE] = msg::NAME_END_TEMPLATE;
  name_table.text[FROZEN_END_CELL] = msg::NAME_END_TEMPLATE;
  name_table.text[FROZEN_END_WRITE] = msg::NAME_END_WRITE;
  name_table.text[FROZEN_NOT_EXPANDED] = msg::NAME_NOT_EXPANDED;
}

// Finds the name of l bytes at buffer position j, with l at least 1 because the first byte is read
// unconditionally. The hash doubles and adds: bytes 97, 98 give 2 * 97 + 98 = 292 before any
// reduction, and the sum is brought below the prime after each further byte. In lookup-only mode
// an unknown name yields EQ_UNDEFINED_NAME and changes nothing.
int32_t lookup_name(int32_t j, int32_t l) {
  const uint8_t* buffer = runtime::input_buffer;
  int32_t h = buffer[j];
  for (int32_t k = j + 1; k < j + l; ++k) {
    h = h + h + buffer[k];
    while (h >= NAME_HASH_PRIME) h -= NAME_HASH_PRIME;
  }
  int32_t p = h + EQ_MULTI_NAMES;
  for (;;) {
    const StrNumber s = name_table.text[p];
    // The full comparison is needed because names with different hashes can share a chain:
    // overflow entries come from the same array as the hash positions.
    if (s > 0 && string_length(s) == l && string_equals_buffer(s, j)) return p;
    if (name_table.next[p] == 0) break;
    p = name_table.next[p];
  }
  if (name_table.lookup_only) return EQ_UNDEFINED_NAME;

  if (name_table.text[p] > 0) {  // the chain's last entry is taken: use the overflow area
    do {
      // The test precedes the decrement, so the mark cannot pass below the first multi-letter
      // entry. Entries already filled by hashing are skipped.
      if (name_table.alloc_top == EQ_MULTI_NAMES)
        stop_capacity(msg::CAP_HASH_SIZE, NAME_TABLE_SIZE);
      --name_table.alloc_top;
    } while (name_table.text[name_table.alloc_top] != 0);
    name_table.next[p] = name_table.alloc_top;
    p = name_table.alloc_top;
  }
  // Make the name a string. A string being built is moved up by l positions and stays the
  // string being built.
  reserve_pool(l);
  const int32_t building = current_string_length();
  // Copying runs from the top down because the ranges may overlap. With three characters at
  // 100..102 and l = 2, they move to 102..104, the name fills 100..101, and the used count ends at
  // 102 + 3 = 105.
  for (int32_t k = string_pool.used - 1; k >= string_pool.offsets[string_pool.count]; --k)
    string_pool.chars[k + l] = string_pool.chars[k];
  string_pool.used = string_pool.offsets[string_pool.count];
  for (int32_t k = 0; k < l; ++k) pool_append(buffer[j + k]);
  name_table.text[p] = close_string();
  string_pool.used += building;
  ++name_table.count;
  return p;
}

// Enters a primitive at the outermost level. Names below 256 are single characters with an entry
// of their own; longer ones pass through the start of the input buffer, whose contents are lost. A
// longer name must be new to the table, since the string dropped afterwards has to be the
// duplicate the lookup just made.
int32_t register_primitive(StrNumber s, int c, int32_t o) {
  int32_t p;
  if (s < 256) {
    p = EQ_ONE_CHAR_NAMES + s;
  } else {
    const int32_t start = string_pool.offsets[s];
    const int32_t l = string_length(s);
    for (int32_t k = 0; k < l; ++k) runtime::input_buffer[k] = string_pool.chars[start + k];
    const bool was_lookup_only = name_table.lookup_only;
    // The lookup must enter the name, so that its string can be dropped.
    name_table.lookup_only = false;
    p = lookup_name(0, l);
    name_table.lookup_only = was_lookup_only;
    drop_string();
    name_table.text[p] = s;
  }
  set_entry_level(p, LEVEL_OUTERMOST);
  set_entry_command(p, c);
  set_entry_value(p, o);
  return p;
}

void register_primitives() {
  name_table.lookup_only = false;
  for (int i = 0; i < PRIMITIVE_COUNT; ++i) {
    const PrimitiveDef& d = PRIMITIVE_TABLE[i];
    const int32_t p = register_primitive(d.name, d.command, d.modifier);
    for (const FrozenCopy& f : FROZEN_COPIES) {
      if (f.cmd != d.command || f.modifier != d.modifier) continue;
      // A single-character name has no text stored at its own entry, so the frozen copy takes the
      // name from the table row.
      name_table.text[f.entry] = d.single_character ? d.name : name_table.text[p];
      equivalents.entries[f.entry] = equivalents.entries[p];
    }
    if (d.command == CMD_PARAGRAPH_END && d.modifier == PARAGRAPH_END_PRIMITIVE) {
      name_table.paragraph_end_entry = p;
      name_table.paragraph_end_token = CS_TOKEN_OFFSET + p;
    }
    if (d.command == CMD_OUTPUT_EXTENSION && d.modifier == EXTENSION_WRITE)
      name_table.write_entry = p;
  }
  name_table.lookup_only = true;
}

int32_t multiletter_cs_count() { return name_table.count; }

StrNumber primitive_name(int cmd, int32_t modifier) {
  // The index is built at the first call and kept, so the sorting is done once. A pair without a
  // primitive gives -1.
  static const PrimitiveIndex index;
  const PrimitiveDef* d = index.find(cmd, modifier);
  return d != nullptr ? d->name : -1;
}

// Prints the name for entry p, testing the entry ranges from the highest down. Multi-letter names
// and single letters get a space after them, which keeps them apart from what is printed next.
void put_control_sequence(int32_t p) {
  if (p >= EQ_MULTI_NAMES) {
    if (p >= EQ_UNDEFINED_NAME) {
      put_escaped(msg::CS_IMPOSSIBLE);
    } else if (name_table.text[p] >= string_pool.count) {
      // A text number at or beyond the string count names no finished string, so it must not be
      // printed as one.
      put_escaped(msg::CS_NONEXISTENT);
    } else {
      put_escaped(name_table.text[p]);
      put_char(' ');
    }
  } else if (p == EQ_EMPTY_NAME) {
    put_escaped(prim::BUILDNAME);
    put_escaped(prim::ENDNAME);
  } else if (p >= EQ_ONE_CHAR_NAMES) {
    put_escaped(p - EQ_ONE_CHAR_NAMES);
    // The category is the one in force now, so the same entry can print with or without the space
    // at different times.
    if (cat_code(p - EQ_ONE_CHAR_NAMES) == CAT_LETTER) put_char(' ');
  } else if (p >= EQ_ACTIVE_CHARS) {
    put_string(p - EQ_ACTIVE_CHARS);
  } else {
    put_escaped(msg::CS_IMPOSSIBLE);
  }
}

// Prints the same names without the trailing space. A multi-letter entry must already have a valid
// text, because the string number is not checked here.
void put_control_sequence_plain(int32_t p) {
  if (p < EQ_ACTIVE_CHARS || p >= EQ_UNDEFINED_NAME) {  // no name is stored for these entries
    put_escaped(msg::CS_IMPOSSIBLE);
  } else if (p < EQ_ONE_CHAR_NAMES) {
    put_string(p - EQ_ACTIVE_CHARS);
  } else if (p < EQ_EMPTY_NAME) {
    put_escaped(p - EQ_ONE_CHAR_NAMES);
  } else if (p == EQ_EMPTY_NAME) {
    put_escaped(prim::BUILDNAME);
    put_escaped(prim::ENDNAME);
  } else {
    put_escaped(name_table.text[p]);
  }
}

}  // namespace zav
