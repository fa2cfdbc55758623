// Format files: the state of an initializing run, saved by the dump form of the end-job
// command and loaded again at the start of a normal run.
//
// The file is a flat sequence of items in the machine's native byte order, without framing:
// int = 4 bytes, word = an 8-byte MemoryWord, half = 2 bytes, byte = 1 byte. In this order:
//
//   1  int         the build's nine-digit check sum (the pool file's)
//   2  int         0, the lowest word-memory address
//   3  int         262140, the highest word-memory address
//   4  int         13506, the last entry of the table of equivalents
//   5  int         7919, the name table's hash prime
//   6  int         607, the size of the exception table
//   7  int         P, the pool characters in use
//   8  int         S, the number of strings
//   9  256 bytes   the input translation table, then 256 bytes the output table
//  10  S + 1 ints  the string starts 0..S (start[0] = 0, non-decreasing, start[S] = P)
//  11  P bytes     the pool characters
//  12  int, int    lo, the end of the variable-size area, and the free ring's entry point
//  13  words       the variable-size area in pieces: from p = 0 and q = the entry point, the
//                  words p..q + 1; then p = q + size(q), q = next(q), until q is the entry
//                  point again; then the words p..lo (the free ring in address order)
//  14  int, int    hi, the start of the one-word area, and the head of its free list
//  15  words       words hi..262140
//  16  int, int    the variable-size and one-word usage counts
//  17  ints, words entries 1..12662 (command, level, value), run-length compressed: a count
//                  n >= 1, n words, a count m >= 0 of following entries equal to the last
//  18  ints, words entries 12663..13506 (whole words), compressed the same way
//  19  int, int    the entries of the paragraph-end and of the write command's names
//  20  int         h, the lowest entry the name table's overflow area has handed out
//  21  (int, word) for each entry 514..h with a name: the entry and its name word (the
//                  string in the first half, the next entry of its chain in the second)
//  22  words       name words h + 1 .. 10280
//  23  int         the number of multi-letter names
//  24  int         the font store's first free word
//  25  ints        font words 0 .. first free - 1
//  26  int         the last font number
//  27  arrays      for fonts 0..last: check sum, size, design size, parameter count, hyphen
//                  and skew characters, file name and area (ints); low and high character
//                  (bytes); the origins of infos, widths, heights, depths, italic
//                  corrections, programs, kerns, recipes and parameters, the space glue and
//                  the boundary program (ints); right and false right boundary (halves)
//  28  int         the number of exceptions
//  29  int triples slot, word string, position list, in increasing slot order
//  30  int         T, the highest packed trie entry
//  31  halves, halves, bytes   t_next, t_action, t_char of entries 0..T
//  32  int         N, the number of hyphenation operations
//  33  bytes, bytes, halves    op_back, op_value, op_chain of operations 1..N
//  34  int pairs   for each language from 255 down to 0 with operations: language, count
//  35  int         the interaction level
//  36  int         the string of the format identification
//  37  int         69069
//
// The loader reads the whole file at once and checks every size, pointer and string number
// against the tables before it is used; the first inconsistency refuses the file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace zav {

constexpr int32_t FORMAT_TRAILER = 69069;

// Writes the format of the job (initializing variant, at the end of the run). Inside a group
// the run stops with a fatal error instead and nothing is written.
void store_format();

// Loads the open format file; false (after the damage message) when it is not a good format.
bool load_format(std::FILE* file);

// The same over bytes already in memory (the fuzzer's way in).
bool load_format_bytes(const uint8_t* data, std::size_t size);

}  // namespace zav
