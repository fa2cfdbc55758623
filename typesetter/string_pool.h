// The typesetter's string pool: numbered strings, 0..255 being the printable forms of the codes.
#pragma once
#include <cstdint>
#include <string_view>

#include "typesetter/sizes.h"

namespace zav {

using StrNumber = int32_t;

extern uint8_t pool_chars[POOL_CAPACITY];
extern int32_t string_offsets[STRING_LIMIT + 1];
extern int32_t pool_used;      // next free pool position
extern int32_t string_count;   // number of strings; the one being built is this number
extern int32_t initial_string_count;
extern int32_t initial_pool_used;

inline int32_t string_length(StrNumber s) { return string_offsets[s + 1] - string_offsets[s]; }
inline int32_t current_string_length() { return pool_used - string_offsets[string_count]; }

void reset_string_pool();               // no strings, no characters
StrNumber close_string();               // overflow stop at STRING_LIMIT
void reserve_pool(int32_t n);           // overflow stop when n characters do not fit
inline void pool_append(uint8_t c) { pool_chars[pool_used++] = c; }
void drop_string();                     // forget the most recent string
bool string_equals_buffer(StrNumber s, int32_t k);
bool strings_equal(StrNumber s, StrNumber t);
StrNumber make_string(std::string_view text);  // a new string of these characters

// Loads the pool of the initializing variant: code page, character strings, pool file.
bool load_pool();

}  // namespace zav
