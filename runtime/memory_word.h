// The memory word both engines build their memories from: two 32-bit halves, `info` (the first)
// and `link` (the second), whose integer view is the first half. Each engine derives its own
// word from it and adds the views its nodes need, defined by bit position, so that a word reads
// the same on every machine.
#pragma once
#include <cstdint>

namespace runtime {

template <class Word>
class WordHalves {
 public:
  constexpr int32_t info() const { return static_cast<int32_t>(first_); }
  constexpr void set_info(int32_t v) { first_ = static_cast<uint32_t>(v); }
  constexpr int32_t link() const { return static_cast<int32_t>(second_); }
  constexpr void set_link(int32_t v) { second_ = static_cast<uint32_t>(v); }
  constexpr int32_t int_value() const { return info(); }
  constexpr void set_int(int32_t v) { set_info(v); }

  // The two halves as stored, for dump files.
  constexpr uint32_t first_half() const { return first_; }
  constexpr uint32_t second_half() const { return second_; }
  static constexpr Word from_halves(uint32_t first, uint32_t second) {
    Word w;
    WordHalves& halves = w;
    halves.first_ = first;
    halves.second_ = second;
    return w;
  }

  friend constexpr bool operator==(const WordHalves&, const WordHalves&) = default;

 protected:
  // The byte of the first half that starts at bit `shift`.
  constexpr int first_byte(uint32_t shift) const { return static_cast<int>((first_ >> shift) & 0xFFu); }
  constexpr void set_first_byte(uint32_t shift, int v) {
    first_ = (first_ & ~(0xFFu << shift)) | ((static_cast<uint32_t>(v) & 0xFFu) << shift);
  }

  uint32_t first_ = 0;
  uint32_t second_ = 0;
};

}  // namespace runtime
