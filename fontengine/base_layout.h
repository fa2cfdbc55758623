// The layout of a base file: the state of an initializing run of the font engine, saved by
// `finish_saving` and loaded at the start of every normal run. This header is the one place
// that states it; the writer and the loader (base_file.cc) and the tests follow it.
//
// The file is a flat sequence of items in the machine's native byte order, without framing:
// int = 4 bytes, word = an 8-byte MemoryWord, entry = 8 bytes (two ints). In this order:
//
//   1  int         the build's nine-digit check sum (the pool file's)
//   2  int         0, the lowest memory address
//   3  int         262140, the highest memory address
//   4  int         9500, the number of hashed symbols
//   5  int         7919, the hash prime
//   6  int         15, the most input files open at once
//   7  int         P, the pool characters in use (at most 100000)
//   8  int         S, the number of strings (at most 7500)
//   9  S + 1 ints  the string starts 0..S: non-decreasing, each at most P, start[S] = P
//  10  ints        the pool characters four to a word, c[k]*2^24 + c[k+1]*2^16 + c[k+2]*2^8 +
//                  c[k+3] with every c unsigned: a word for each k = 0, 4, 8, ... while
//                  k + 4 < P, then one for k = P - 4 (which overlaps the word before unless P
//                  is a multiple of 4); a pool shorter than 4 is one word, zeros after it
//  11  int         lo, the top word of the variable-size area (1022 .. 262137)
//  12  int         the free ring's entry point (23 .. lo)
//  13  words       the variable-size area in pieces: from p = 0 and q = the entry point, the
//                  words p..q + 1; then p = q + size(q), q = next(q), until q is the entry
//                  point again; then the words p..lo. The free ring is in address order: each
//                  block q has size >= 2, q + 1 < next(q) <= lo (or next(q) is the entry
//                  point), q + size(q) <= next(q) and q + size(q) <= lo
//  14  int         hi, the lowest word of the one-word area (lo + 1 .. 262138)
//  15  int         the head of the one-word area's free list (0, or hi .. 262140)
//  16  words       words hi..262140
//  17  int, int    the words of the variable-size area in use, the one-word cells in use
//  18  int         h, the lowest symbol the collisions have taken (1 .. 9757)
//  19  (int, entry, entry)  for each symbol p of 1..h that has a name or a meaning, and for h
//                  itself: p, its name entry (name string, chain link) and its equivalent
//                  (command code, meaning); p increasing, the list ends with p = h
//  20  entries     name entry and equivalent of every symbol h + 1 .. 9769
//  21  int         the number of multi-character symbols entered
//  22  int         n, the number of internal quantities (41 .. 300)
//  23  int pairs   for k = 1..n: the internal's value and its name (a string below S)
//  24  int         the start symbol of every job (0 .. 9757)
//  25  int         the interaction level (0 .. 3)
//  26  int         the base identification (a string below S)
//  27  int, int    the group-begin symbol, the group-end symbol (1 .. 9768 each)
//  28  int         the serial counter of independent variables
//  29  int         69069
//
// The loader reads the whole file at once and checks every size, pointer, string number and
// command code before it is used; the first inconsistency refuses the file.
#pragma once
#include <cstdint>

#include "fontengine/commands.h"
#include "fontengine/memory.h"
#include "fontengine/sizes.h"
#include "fontengine/symbols.h"
#include "runtime/dump_items.h"

namespace vl {

constexpr int32_t BASE_TRAILER = 69069;

// Bounds of the memory items.
constexpr int32_t BASE_LOWEST_LOW_TOP = LOC_STATIC_END - 1 + 1000;   // lo leaves room above the fixed words
constexpr int32_t BASE_HIGHEST_LOW_TOP = INITIAL_HIGH_BOTTOM - 1;     // below the fixed one-word cells
constexpr int32_t BASE_LOWEST_ROVER = LOC_FIRST_FREE;
constexpr int32_t BASE_HIGHEST_HIGH_BOTTOM = INITIAL_HIGH_BOTTOM;
constexpr int32_t BASE_MIN_FREE_BLOCK = 2;
static_assert(BASE_LOWEST_LOW_TOP == 1022 && BASE_HIGHEST_LOW_TOP == 262137 &&
              BASE_LOWEST_ROVER == 23 && BASE_HIGHEST_HIGH_BOTTOM == 262138);

// Bounds of the symbol items.
constexpr int32_t BASE_HIGHEST_COLLISION = SYM_INACCESSIBLE;          // h
constexpr int32_t BASE_HIGHEST_START_SYMBOL = SYM_INACCESSIBLE;
constexpr int32_t BASE_HIGHEST_GROUP_SYMBOL = SYM_BAD_VARIABLE_DEFINITION;
constexpr int32_t BASE_ENTRY_BYTES = 8;                               // a name entry or an equivalent
static_assert(BASE_HIGHEST_COLLISION == 9757 && BASE_HIGHEST_GROUP_SYMBOL == 9768);

// A command code is one of the language's, possibly marked outer.
constexpr bool base_command_code_fits(int32_t c) {
  return c >= 0 && c < 2 * OUTER_FLAG && c % OUTER_FLAG >= 1 && c % OUTER_FLAG <= VCMD_STOP;
}

// Item 10: the pool words for `used` characters, and the characters back from them.
int32_t pool_word_count(int32_t used);
void put_pool_words(runtime::DumpWriter& out, const uint8_t* chars, int32_t used);
void get_pool_words(runtime::DumpReader& in, uint8_t* chars, int32_t used);

}  // namespace vl
