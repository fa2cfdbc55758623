// The BIOS keyboard ring: queuing keystrokes for whatever reads the keyboard next.
//
// The BIOS keeps typed keys in a ring of 16 two-byte slots in its data page (segment 0x40):
// the word at BIOS_KEYBOARD_HEAD is the offset of the next key to be read, the word at
// BIOS_KEYBOARD_TAIL the offset of the next free slot, and the slots lie at offsets
// BIOS_KEYBOARD_RING_START .. BIOS_KEYBOARD_RING_END - 1. Each slot holds the character code in
// its low byte and the scan code in its high byte. The ring is empty when head = tail and full
// when the tail is the slot just before the head, so at most 15 keys can be pending.
//
// queue_keys_in_ring works on any image of that page: the DOS build hands it the real memory,
// the tests an array. It is freestanding code (no library) so that both builds share it.
#ifndef LAUNCHER_KEYBOARD_RING_H
#define LAUNCHER_KEYBOARD_RING_H

#include <stdint.h>

namespace deferrun {

constexpr uint16_t BIOS_DATA_SEGMENT = 0x40;
constexpr uint16_t BIOS_KEYBOARD_HEAD = 0x1A;
constexpr uint16_t BIOS_KEYBOARD_TAIL = 0x1C;
constexpr uint16_t BIOS_KEYBOARD_RING_START = 0x1E;
constexpr uint16_t BIOS_KEYBOARD_RING_END = 0x3E;  // one past the last slot
constexpr uint16_t BIOS_KEYBOARD_RING_BYTES = BIOS_KEYBOARD_RING_END - BIOS_KEYBOARD_RING_START;
constexpr uint16_t KEY_CARRIAGE_RETURN = 13;

// True when `offset` is a slot of the ring: even and within RING_START .. RING_END - 2.
constexpr bool is_ring_slot(uint16_t offset) {
  return offset >= BIOS_KEYBOARD_RING_START && offset < BIOS_KEYBOARD_RING_END &&
         (offset & 1) == 0;
}

// Queues the characters of `name[0 .. length-1]` followed by a carriage return, each as a slot
// with that character code and scan code 0, and stores the new tail. Keys that do not fit are
// dropped. If the head or the tail is not a slot of the ring (a resident program may have moved
// the buffer elsewhere), nothing is queued and the page is left alone. Returns the number of keys
// queued. Only the slots written and the tail word change.
//
// `Page` provides `uint16_t read_word(uint16_t offset)` and
// `void write_word(uint16_t offset, uint16_t value)` on offsets within the BIOS data page.
// The caller keeps interrupts disabled around the call when the page is the live one.
template <class Page>
int queue_keys_in_ring(Page& page, const char* name, int length) {
  uint16_t tail = page.read_word(BIOS_KEYBOARD_TAIL);
  const uint16_t head = page.read_word(BIOS_KEYBOARD_HEAD);
  if (!is_ring_slot(head) || !is_ring_slot(tail)) return 0;

  // The slot just before the head: the tail may not advance onto it.
  uint16_t stop = static_cast<uint16_t>(head - 2);
  if (stop < BIOS_KEYBOARD_RING_START) stop = static_cast<uint16_t>(stop + BIOS_KEYBOARD_RING_BYTES);

  int queued = 0;
  for (int i = 0; i <= length; ++i) {
    if (tail == stop) break;  // full: the remaining keys are dropped
    const uint16_t code =
        i < length ? static_cast<uint16_t>(static_cast<unsigned char>(name[i])) : KEY_CARRIAGE_RETURN;
    page.write_word(tail, code);  // scan code 0 in the high byte
    tail = static_cast<uint16_t>(tail + 2);
    if (tail >= BIOS_KEYBOARD_RING_END) tail = static_cast<uint16_t>(tail - BIOS_KEYBOARD_RING_BYTES);
    ++queued;
  }
  page.write_word(BIOS_KEYBOARD_TAIL, tail);
  return queued;
}

}  // namespace deferrun

#endif  // LAUNCHER_KEYBOARD_RING_H
