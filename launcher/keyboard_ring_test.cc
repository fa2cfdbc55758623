#include "launcher/keyboard_ring.h"

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace deferrun {
namespace {

// An image of the 256-byte BIOS data page, words stored low byte first as on the machine.
struct PageImage {
  std::array<uint8_t, 256> bytes;

  // Every byte distinct from its neighbours, so that a stray write shows.
  PageImage() {
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(0xA5 ^ (i * 7));
  }
  PageImage(uint16_t head, uint16_t tail) : PageImage() {
    write_word(BIOS_KEYBOARD_HEAD, head);
    write_word(BIOS_KEYBOARD_TAIL, tail);
  }
  uint16_t read_word(uint16_t offset) const {
    return static_cast<uint16_t>(bytes.at(offset) | bytes.at(offset + 1u) << 8);
  }
  void write_word(uint16_t offset, uint16_t value) {
    bytes.at(offset) = static_cast<uint8_t>(value & 0xFF);
    bytes.at(offset + 1u) = static_cast<uint8_t>(value >> 8);
  }
};

struct RingCase {
  uint16_t head;
  uint16_t tail;
  std::string name;
  int queued;
  uint16_t new_tail;
  std::vector<std::pair<uint16_t, uint16_t>> slots;  // (offset, word) written, worked out by hand
};

void PrintTo(const RingCase& c, std::ostream* out) {
  *out << std::hex << "head 0x" << c.head << " tail 0x" << c.tail << " name "
       << ::testing::PrintToString(c.name);
}

class KeyboardRing : public ::testing::TestWithParam<RingCase> {};

TEST_P(KeyboardRing, QueuesWhatFits) {
  const RingCase& c = GetParam();
  PageImage page(c.head, c.tail);
  PageImage expected = page;
  for (const auto& [offset, word] : c.slots) expected.write_word(offset, word);
  expected.write_word(BIOS_KEYBOARD_TAIL, c.new_tail);

  EXPECT_EQ(queue_keys_in_ring(page, c.name.data(), static_cast<int>(c.name.size())), c.queued);
  EXPECT_EQ(page.bytes, expected.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeyboardRing,
    ::testing::Values(
        // Empty ring: E, D and a carriage return.
        RingCase{0x1E, 0x1E, "ED", 3, 0x24, {{0x1E, 'E'}, {0x20, 'D'}, {0x22, 13}}},
        // Tail at the last slot: the next key goes there and the tail wraps to the first.
        RingCase{0x30, 0x3C, "AB", 3, 0x22, {{0x3C, 'A'}, {0x1E, 'B'}, {0x20, 13}}},
        // Head at the first slot, tail at the last: the slot before the head wraps to 0x3C.
        RingCase{0x1E, 0x3C, "AB", 0, 0x3C, {}},
        // Full ring.
        RingCase{0x24, 0x22, "ED", 0, 0x22, {}},
        // Exactly one free slot.
        RingCase{0x24, 0x20, "XYZ", 1, 0x22, {{0x20, 'X'}}},
        // Ten keys pending, five free: the first five characters of a six-character name.
        RingCase{0x1E, 0x32, "EDITOR", 5, 0x3C,
                 {{0x32, 'E'}, {0x34, 'D'}, {0x36, 'I'}, {0x38, 'T'}, {0x3A, 'O'}}},
        RingCase{0x3A, 0x2E, "EDITOR", 5, 0x38,
                 {{0x2E, 'E'}, {0x30, 'D'}, {0x32, 'I'}, {0x34, 'T'}, {0x36, 'O'}}},
        // Character codes above 127 keep scan code 0.
        RingCase{0x2C, 0x2C, "\xE9", 2, 0x30, {{0x2C, 0x00E9}, {0x2E, 13}}}));

// A head or tail that is not a slot of the ring leaves the whole page untouched.
TEST(KeyboardRing, LeavesAMovedBufferAlone) {
  const std::pair<uint16_t, uint16_t> pointers[] = {
      {0x1F, 0x1E}, {0x1E, 0x21}, {0x1C, 0x1E}, {0x1E, 0x1C}, {0x3E, 0x1E},
      {0x1E, 0x3E}, {0x0000, 0x0000}, {0x80, 0x82}, {0xFFFE, 0x1E}, {0x3D, 0x3D}};
  for (const auto& [head, tail] : pointers) {
    SCOPED_TRACE(head);
    PageImage page(head, tail);
    const PageImage before = page;
    EXPECT_EQ(queue_keys_in_ring(page, "ED", 2), 0);
    EXPECT_EQ(page.bytes, before.bytes);
  }
}

// Every head and tail slot and every name length, against a plain queue of capacity 15 laid out
// on the ring from the head.
TEST(KeyboardRing, MatchesAQueueOfFifteenKeys) {
  const std::string letters = "QWERTYUI";
  for (int head_slot = 0; head_slot < 16; ++head_slot) {
    for (int tail_slot = 0; tail_slot < 16; ++tail_slot) {
      for (int length = 1; length <= 8; ++length) {
        const auto head = static_cast<uint16_t>(0x1E + 2 * head_slot);
        const auto tail = static_cast<uint16_t>(0x1E + 2 * tail_slot);
        PageImage page(head, tail);

        std::deque<uint16_t> queue;
        for (int slot = head_slot; slot != tail_slot; slot = (slot + 1) % 16) {
          queue.push_back(page.read_word(static_cast<uint16_t>(0x1E + 2 * slot)));
        }
        const size_t pending = queue.size();
        for (int i = 0; i <= length && queue.size() < 15; ++i) {
          queue.push_back(i < length ? static_cast<uint16_t>(letters[i]) : uint16_t{13});
        }
        PageImage expected = page;
        for (size_t i = 0; i < queue.size(); ++i) {
          expected.write_word(static_cast<uint16_t>(0x1E + 2 * ((head_slot + i) % 16)), queue[i]);
        }
        expected.write_word(BIOS_KEYBOARD_TAIL,
                            static_cast<uint16_t>(0x1E + 2 * ((head_slot + queue.size()) % 16)));

        const int queued = queue_keys_in_ring(page, letters.data(), length);
        ASSERT_EQ(static_cast<size_t>(queued), queue.size() - pending)
            << "head " << head << " tail " << tail << " length " << length;
        ASSERT_EQ(page.bytes, expected.bytes)
            << "head " << head << " tail " << tail << " length " << length;
      }
    }
  }
}

}  // namespace
}  // namespace deferrun
