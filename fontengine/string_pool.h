// The font engine's string pool: numbered strings, 0..255 being the printable forms of the
// character codes. Unlike the typesetter's, every string carries a reference count, so strings
// made while running (names, string values) can be freed again.
#pragma once
#include <cstdint>

#include "fontengine/sizes.h"

namespace vl {

using StrNumber = int32_t;

// A reference count of this value marks a permanent string: it never changes.
constexpr uint8_t STRING_PERMANENT = 127;

extern uint8_t pool_chars[POOL_CAPACITY];
extern int32_t string_offsets[STRING_LIMIT + 1];
extern uint8_t string_refs[STRING_LIMIT];
extern int32_t pool_used;        // next free pool position
extern int32_t string_count;     // number of strings; the one being built is this number
extern int32_t initial_string_count;
extern int32_t initial_pool_used;
extern int32_t max_string_count;  // the largest values seen (statistics)
extern int32_t max_pool_used;

inline int32_t string_length(StrNumber s) { return string_offsets[s + 1] - string_offsets[s]; }
inline int32_t current_string_length() { return pool_used - string_offsets[string_count]; }
inline void pool_append(uint8_t c) { pool_chars[pool_used++] = c; }

void reset_string_pool();            // no strings, no characters
StrNumber close_string();            // reference count 1; capacity stop at STRING_LIMIT
void reserve_pool(int32_t n);        // capacity stop unless n more characters fit
void drop_string(StrNumber s);       // frees s (its space returns when the strings after it go)
void add_string_ref(StrNumber s);
void delete_string_ref(StrNumber s);  // the last reference frees the string
bool string_equals_buffer(StrNumber s, int32_t k);
// Bytewise: the difference of the first differing bytes, else the difference of the lengths.
int32_t compare_strings(StrNumber s, StrNumber t);
// A new string (reference count 1) holding `text`.
StrNumber make_string(const char* text);

// Loads the pool of the initializing variant: the character strings and the pool file. Every
// string it makes is permanent. False (after the loader's message) on any fault.
bool load_pool();

}  // namespace vl

#include <string>
namespace vl {
// The characters of string s (for file names and the runtime's messages).
std::string string_text(StrNumber s);
}  // namespace vl
