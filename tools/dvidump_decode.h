// Decoding a DVI page file for dvidump: one line per command, with the position (h, v in
// scaled points) the reader stands at after it. A character advances h by its width, which is
// kept in the font's metric file and not in the page file: the caller may give a way to find
// the widths of a font at its size; without them, after a character h is shown as "?" until a
// pop brings back a known position. Written apart from the typesetter's writer, so that
// decoding its files checks it.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace dvidump {

struct Decoded {
  bool ok = false;
  std::string text;   // the lines decoded (up to the fault, when there is one)
  std::string fault;  // what is wrong, with the byte offset; empty when ok
};

// The widths of the 256 codes of the font `name` (area and name as the page file gives them)
// scaled to `size`; false when they cannot be had. A code the font lacks has width -1.
using WidthLoader = std::function<bool(const std::string& name, int32_t size, std::array<int32_t, 256>& widths)>;

Decoded decode(const std::vector<uint8_t>& bytes, const WidthLoader& widths = nullptr);

}  // namespace dvidump
