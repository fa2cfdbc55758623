// The name table: multi-letter control-sequence names mapped to their entries of the table of
// equivalents by a hash with chaining inside a fixed area, and the registration of the
// built-in commands.
#pragma once
#include <cstdint>

#include "typesetter/equivalents.h"
#include "typesetter/string_pool.h"

namespace zav {

// One pair per entry from EQ_MULTI_NAMES to EQ_UNDEFINED_NAME - 1: the name's string (0 = free)
// and the next entry of the same hash chain (0 = end).
extern int32_t name_next[EQ_UNDEFINED_NAME];
extern StrNumber name_text[EQ_UNDEFINED_NAME];
extern int32_t name_alloc_top;  // the overflow area is allocated downwards from here
extern int32_t name_count;      // multi-letter names entered
extern bool lookup_only;        // lookups must not create entries

// Remembered entries of the paragraph-end and write primitives.
extern int32_t paragraph_end_entry;
extern int32_t paragraph_end_token;
extern int32_t write_entry;

// Empties the table and names the frozen entries that copy no primitive.
void init_name_table();

// The entry of the name in input_buffer[j .. j+l-1] (l >= 2). A name not yet present is
// entered, unless lookup_only is set: then the answer is EQ_UNDEFINED_NAME.
int32_t lookup_name(int32_t j, int32_t l);

// Enters string s (or the character s < 256) as a primitive with command c and modifier o;
// returns its entry.
int32_t register_primitive(StrNumber s, int c, int32_t o);

// The name under which the primitive with this command and modifier was registered: a string
// number, or the character code of a one-character name; -1 when there is none.
StrNumber primitive_name(int cmd, int32_t modifier);

// The name of entry p as diagnostics show it (a blank follows a name that ends in a letter),
// and the plain form without the blank.
void put_control_sequence(int32_t p);
void put_control_sequence_plain(int32_t p);

}  // namespace zav
