// For the tests of the engines' dump files (formats and bases): a file read whole, and 4-byte
// items read and overwritten in place, in the byte order the dump writes.
#pragma once
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace runtime::testing {

inline std::vector<uint8_t> read_whole_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline int32_t int_at(const std::vector<uint8_t>& f, size_t at) {
  int32_t v;
  std::memcpy(&v, f.data() + at, 4);
  return v;
}

inline void put_int_at(std::vector<uint8_t>& f, size_t at, int32_t v) { std::memcpy(f.data() + at, &v, 4); }

}  // namespace runtime::testing
