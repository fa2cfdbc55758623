// Reading the pool file that brings an initializing engine its numbered strings.
#pragma once
#include <cstdint>
#include <cstdio>

namespace runtime {

// The engine's string pool as the loader sees it.
// The hash of a pool file's text that the build records and the loader recomputes: FNV-1a over
// the bytes of each string line as they stand in the file (its two length digits and its
// characters), each line closed by a line feed. A line that ends early adds its line feed where
// the missing characters were.
constexpr uint32_t POOL_TEXT_HASH_START = 2166136261u;
constexpr uint32_t pool_text_hash_step(uint32_t h, uint8_t byte) { return (h ^ byte) * 16777619u; }

class PoolBuilder {
 public:
  virtual ~PoolBuilder() = default;
  virtual int32_t chars_used() const = 0;
  virtual void append(uint8_t c) = 0;
  // Closes the appended characters into the next string; false when no string number is left.
  virtual bool make_string() = 0;
};

// Makes strings 0..255: the code itself where `printable` says so, else its two-caret form
// ("^^" and the character 64 above or below it, or two lower-case hexadecimal digits for
// codes 128..255).
void make_character_strings(PoolBuilder& pool, bool (*printable)(int c));

// Finds, reads and checks the pool file of the running engine (after the engine has made its
// 256 character strings). The file must bring the check sum given, and exactly the number of
// strings and the text hash the engine's traits expect. Prints the failure on standard output
// and returns false on any fault.
bool read_pool_file(PoolBuilder& pool, int32_t check_sum);

// Reads the lines of an open pool file (which it closes), as read_pool_file does.
bool read_pool_lines(std::FILE* file, PoolBuilder& pool, int32_t check_sum);

}  // namespace runtime
