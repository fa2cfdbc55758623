// Name lookup, primitive registration and the printed forms of control-sequence names.
#include "typesetter/name_table.h"

#include "runtime/line_input.h"
#include "typesetter/errors.h"
#include "typesetter/nodes.h"
#include "typesetter/strings/capacities.h"
#include "typesetter/strings/name_table.h"
#include "typesetter/strings/prim.h"
#include "typesetter/print.h"

namespace zav {

int32_t name_next[EQ_UNDEFINED_NAME];
StrNumber name_text[EQ_UNDEFINED_NAME];
int32_t name_alloc_top = EQ_FROZEN;
int32_t name_count = 0;
bool lookup_only = true;
int32_t paragraph_end_entry = 0;
int32_t paragraph_end_token = 0;
int32_t write_entry = 0;

namespace {

// The frozen copy that each of these primitives gets when it is registered.
struct FrozenCopy {
  int cmd;
  int32_t modifier;
  int32_t entry;
};
constexpr FrozenCopy FROZEN_COPIES[] = {
    {CMD_CELL_END, ROW_END, FROZEN_ROW_END},
    {CMD_SEMI_GROUP_CLOSE, 0, FROZEN_SEMI_GROUP_CLOSE},
    {CMD_FENCE, ATOM_RIGHT, FROZEN_RIGHT_FENCE},
    {CMD_CONDITIONAL_END, LIMIT_END, FROZEN_CONDITIONAL_END},
    {CMD_NO_OP, NO_OP_PRIMITIVE, FROZEN_NO_OP},
    {CMD_SELECT_FONT, 0, FROZEN_EMPTY_FONT},
};

}  // namespace

void init_name_table() {
  for (int32_t p = 0; p < EQ_UNDEFINED_NAME; ++p) {
    name_next[p] = 0;
    name_text[p] = 0;
  }
  name_alloc_top = EQ_FROZEN;
  name_count = 0;
  lookup_only = true;  // names are created only while the tokenizer reads, and by registration
  paragraph_end_entry = paragraph_end_token = write_entry = 0;
  name_text[FROZEN_PROTECTION] = msg::NAME_UNTYPABLE;
  name_text[FROZEN_END_TEMPLATE] = msg::NAME_END_TEMPLATE;
  name_text[FROZEN_END_CELL] = msg::NAME_END_TEMPLATE;
  name_text[FROZEN_END_WRITE] = msg::NAME_END_WRITE;
  name_text[FROZEN_NOT_EXPANDED] = msg::NAME_NOT_EXPANDED;
}

int32_t lookup_name(int32_t j, int32_t l) {
  const uint8_t* buffer = runtime::input_buffer;
  int32_t h = buffer[j];
  for (int32_t k = j + 1; k < j + l; ++k) {
    h = h + h + buffer[k];
    while (h >= NAME_HASH_PRIME) h -= NAME_HASH_PRIME;
  }
  int32_t p = h + EQ_MULTI_NAMES;
  for (;;) {
    const StrNumber s = name_text[p];
    if (s > 0 && string_length(s) == l && string_equals_buffer(s, j)) return p;
    if (name_next[p] == 0) break;
    p = name_next[p];
  }
  if (lookup_only) return EQ_UNDEFINED_NAME;

  if (name_text[p] > 0) {  // the chain's last entry is taken: use the overflow area
    do {
      if (name_alloc_top == EQ_MULTI_NAMES) stop_capacity(msg::CAP_HASH_SIZE, NAME_TABLE_SIZE);
      --name_alloc_top;
    } while (name_text[name_alloc_top] != 0);
    name_next[p] = name_alloc_top;
    p = name_alloc_top;
  }
  // Make the name a string. A string being built is moved up by l positions and stays the
  // string being built.
  reserve_pool(l);
  const int32_t building = current_string_length();
  for (int32_t k = pool_used - 1; k >= string_offsets[string_count]; --k)
    pool_chars[k + l] = pool_chars[k];
  pool_used = string_offsets[string_count];
  for (int32_t k = 0; k < l; ++k) pool_append(buffer[j + k]);
  name_text[p] = close_string();
  pool_used += building;
  ++name_count;
  return p;
}

int32_t register_primitive(StrNumber s, int c, int32_t o) {
  int32_t p;
  if (s < 256) {
    p = EQ_ONE_CHAR_NAMES + s;
  } else {
    const int32_t start = string_offsets[s];
    const int32_t l = string_length(s);
    for (int32_t k = 0; k < l; ++k) runtime::input_buffer[k] = pool_chars[start + k];
    const bool was_lookup_only = lookup_only;
    lookup_only = false;  // the lookup must enter the name, so that its string can be dropped
    p = lookup_name(0, l);
    lookup_only = was_lookup_only;
    drop_string();
    name_text[p] = s;
  }
  set_entry_level(p, LEVEL_OUTERMOST);
  set_entry_command(p, c);
  set_entry_value(p, o);
  return p;
}

void register_primitives() {
  lookup_only = false;
  for (int i = 0; i < PRIMITIVE_COUNT; ++i) {
    const PrimitiveDef& d = PRIMITIVE_TABLE[i];
    const int32_t p = register_primitive(d.name, d.command, d.modifier);
    for (const FrozenCopy& f : FROZEN_COPIES) {
      if (f.cmd != d.command || f.modifier != d.modifier) continue;
      name_text[f.entry] = d.single_character ? d.name : name_text[p];
      equiv_table[f.entry] = equiv_table[p];
    }
    if (d.command == CMD_PARAGRAPH_END && d.modifier == PARAGRAPH_END_PRIMITIVE) {
      paragraph_end_entry = p;
      paragraph_end_token = CS_TOKEN_OFFSET + p;
    }
    if (d.command == CMD_OUTPUT_EXTENSION && d.modifier == EXTENSION_WRITE) write_entry = p;
  }
  lookup_only = true;
}

int32_t multiletter_cs_count() { return name_count; }

StrNumber primitive_name(int cmd, int32_t modifier) {
  for (int i = 0; i < PRIMITIVE_COUNT; ++i)
    if (PRIMITIVE_TABLE[i].command == cmd && PRIMITIVE_TABLE[i].modifier == modifier)
      return PRIMITIVE_TABLE[i].name;
  return -1;
}

void put_control_sequence(int32_t p) {
  if (p >= EQ_MULTI_NAMES) {
    if (p >= EQ_UNDEFINED_NAME) {
      put_escaped(msg::CS_IMPOSSIBLE);
    } else if (name_text[p] >= string_count) {
      put_escaped(msg::CS_NONEXISTENT);
    } else {
      put_escaped(name_text[p]);
      put_char(' ');
    }
  } else if (p == EQ_EMPTY_NAME) {
    put_escaped(prim::BUILDNAME);
    put_escaped(prim::ENDNAME);
  } else if (p >= EQ_ONE_CHAR_NAMES) {
    put_escaped(p - EQ_ONE_CHAR_NAMES);
    if (cat_code(p - EQ_ONE_CHAR_NAMES) == CAT_LETTER) put_char(' ');
  } else if (p >= EQ_ACTIVE_CHARS) {
    put_string(p - EQ_ACTIVE_CHARS);
  } else {
    put_escaped(msg::CS_IMPOSSIBLE);
  }
}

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
    put_escaped(name_text[p]);
  }
}

}  // namespace zav
