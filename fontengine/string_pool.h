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

// The strings: their characters, where each starts, and their reference counts.
struct StringPoolState {
  uint8_t pool_chars[POOL_CAPACITY];         // the characters of every string, in order
  int32_t string_offsets[STRING_LIMIT + 1];  // where string s starts; s + 1 is where it ends
  uint8_t string_refs[STRING_LIMIT];         // reference counts; STRING_PERMANENT for ever
  int32_t pool_used = 0;                     // next free pool position
  int32_t string_count = 0;          // number of strings; the one being built is this number
  int32_t initial_string_count = 0;  // strings present after start-up
  int32_t initial_pool_used = 0;     // characters present after start-up
  int32_t max_string_count = 0;      // the largest values seen (statistics)
  int32_t max_pool_used = 0;
};
extern StringPoolState string_pool;

inline int32_t string_length(StrNumber s) {
  return string_pool.string_offsets[s + 1] - string_pool.string_offsets[s];
}
inline int32_t current_string_length() {
  return string_pool.pool_used - string_pool.string_offsets[string_pool.string_count];
}
inline void pool_append(uint8_t c) { string_pool.pool_chars[string_pool.pool_used++] = c; }

void init_string_pool();             // no strings, no characters, no start-up counts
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
