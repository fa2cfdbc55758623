// The statistics both engines write at the end of the transcript when asked to:
//
//    (a line holding one blank)
//   Here is how much of NAME's memory you used:
//    5 strings out of 1000
//    ...
//    3i,1n,0p,12b stack positions out of 300i,40n,60p,3000b
//
// Each engine fills in its own values; the formats are the same for both.
#pragma once
#include <cstdio>
#include <optional>
#include <vector>

namespace runtime {

// One "used ... out of size" line, e.g. " 12 symbolic tokens out of 9500".
struct UsageCount {
  long used;
  const char* what;  // the text between the two numbers, with its leading blank
  long size;
};

// The typesetter's font memory: " W words of font info for F fonts, out of S for M".
struct FontUsage {
  long words, fonts, word_size, font_size;
};

// One stack of the last line: its greatest depth, its size and its letter.
struct StackUsage {
  long used, size;
  char letter;
};

struct MemoryUsage {
  const char* engine_name;     // "Here is how much of " NAME "'s memory"
  long strings, string_room;   // strings made since start-up, and the room there was for them
  long string_chars, string_char_room;
  long words, word_size;       // words of the engine's memory in use, out of its size
  UsageCount names;            // the engine's table of names
  std::optional<FontUsage> fonts;
  std::optional<UsageCount> exceptions;  // counted with a plural "s", as strings are
  std::vector<StackUsage> stacks;
};

void write_memory_usage(std::FILE* out, const MemoryUsage& usage);

}  // namespace runtime
