// Decoding a DVI page file for dvidump: one line per command, with the position (h, v in
// scaled points) the reader stands at after it. A character advances h by its width, which is
// kept in the font's metric file and not in the page file, so after a character h is shown as
// "?" until a pop brings back a known position. Written apart from the typesetter's writer, so
// that decoding its files checks it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace dvidump {

struct Decoded {
  bool ok = false;
  std::string text;   // the lines decoded (up to the fault, when there is one)
  std::string fault;  // what is wrong, with the byte offset; empty when ok
};

Decoded decode(const std::vector<uint8_t>& bytes);

}  // namespace dvidump
