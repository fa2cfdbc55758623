// The name table: multi-letter control-sequence names mapped to their entries of the table of
// equivalents by a hash with chaining inside a fixed area, and the registration of the
// built-in commands.
#pragma once
#include <cstdint>

#include "typesetter/equivalents.h"
#include "typesetter/string_pool.h"

namespace zav {

struct NameTableState {
  // One pair per entry from EQ_MULTI_NAMES to EQ_UNDEFINED_NAME - 1.
  int32_t next[EQ_UNDEFINED_NAME];    // the next entry of the same hash chain (0 = end)
  StrNumber text[EQ_UNDEFINED_NAME];  // the name's string (0 = free)
  int32_t alloc_top = EQ_FROZEN;      // the overflow area is allocated downwards from here
  int32_t count = 0;                  // multi-letter names entered
  bool lookup_only = true;            // lookups must not create entries
  int32_t paragraph_end_entry = 0;    // entry of the paragraph-end primitive
  int32_t paragraph_end_token = 0;    // and its token
  int32_t write_entry = 0;            // entry of the write primitive
};
extern NameTableState name_table;

// Empties the table and names the frozen entries that copy no primitive.
void init_name_table();

// The entry of the name in input_buffer[j .. j+l-1] (l >= 2). A name not yet present is
// entered, unless name_table.lookup_only is set: then the answer is EQ_UNDEFINED_NAME.
int32_t lookup_name(int32_t j, int32_t l);

// Enters string s (or the character s < 256) as a primitive with command c and modifier o;
// returns its entry.
int32_t register_primitive(StrNumber s, int c, int32_t o);
// Every built-in command, in table order, with the frozen copies of some of them.
void register_primitives();
// Multi-letter names entered, for the statistics.
int32_t multiletter_cs_count();

// The name under which the primitive with this command and modifier was registered: a string
// number, or the character code of a one-character name; -1 when there is none. The answer
// comes from an index of the built-in table by command and modifier, made on first use.
StrNumber primitive_name(int cmd, int32_t modifier);

// The name of entry p as diagnostics show it (a blank follows a name that ends in a letter),
// and the plain form without the blank.
void put_control_sequence(int32_t p);
void put_control_sequence_plain(int32_t p);

}  // namespace zav
