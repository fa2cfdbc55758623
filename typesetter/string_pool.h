// The typesetter's string pool: numbered strings, 0..255 being the printable forms of the codes.
#pragma once
#include <cstdint>
#include <string_view>

#include "typesetter/sizes.h"

namespace zav {

using StrNumber = int32_t;

// The characters of all strings and where each string starts.
struct StringPoolState {
  uint8_t chars[POOL_CAPACITY];       // the characters of every string, one after another
  int32_t offsets[STRING_LIMIT + 1];  // string s is chars[offsets[s] .. offsets[s + 1] - 1]
  int32_t used = 0;                   // next free pool position
  int32_t count = 0;                  // number of strings; the one being built is this number
  int32_t initial_string_count = 0;   // strings the initialization brought
  int32_t initial_pool_used = 0;      // characters the initialization brought
};
extern StringPoolState string_pool;

inline int32_t string_length(StrNumber s) {
  return string_pool.offsets[s + 1] - string_pool.offsets[s];
}
inline int32_t current_string_length() {
  return string_pool.used - string_pool.offsets[string_pool.count];
}

void init_string_pool();                // no strings, no characters
StrNumber close_string();               // overflow stop at STRING_LIMIT
void reserve_pool(int32_t n);           // overflow stop when n characters do not fit
inline void pool_append(uint8_t c) { string_pool.chars[string_pool.used++] = c; }
void drop_string();                     // forget the most recent string
bool string_equals_buffer(StrNumber s, int32_t k);
bool strings_equal(StrNumber s, StrNumber t);
StrNumber make_string(std::string_view text);  // a new string of these characters

// Loads the pool of the initializing variant: code page, character strings, pool file.
bool load_pool();

}  // namespace zav
