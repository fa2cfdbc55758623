// The DOS build of deferrun: a .COM program for 16-bit DOS on a 386 or later.
//
// This file is the program's whole system layer; there is no C library. It is compiled in 16-bit
// mode (the code uses 32-bit registers through operand-size prefixes, hence the 386) and linked
// into a flat image loaded at offset 0x100 of the program segment, where CS = DS = ES = SS.
// All data pointers are offsets within that one segment.
#include <stdint.h>

#include "launcher/keyboard_ring.h"
#include "launcher/launcher.h"

// Program entry. DOS starts a .COM with SP near the top of the segment but leaves the upper half
// of ESP undefined, and the compiled code addresses the stack through ESP, so clear it first.
// DOS loads only the image, so the zero-initialized data after it is cleared here too.
// The exit status that dos_main returns in AL goes to DOS with "terminate with return code".
asm(".section .startup, \"ax\", @progbits\n"
    ".globl _start\n"
    "_start:\n"
    "    cld\n"
    "    movzwl %sp, %esp\n"
    "    movw $__bss_start, %di\n"
    "    movw $__bss_end, %cx\n"
    "    subw %di, %cx\n"
    "    xorb %al, %al\n"
    "    rep stosb\n"
    "    calll dos_main\n"
    "    movb $0x4c, %ah\n"
    "    int $0x21\n"
    "    .previous\n");

// The command tail in the program segment prefix: a length byte and up to 127 characters that
// end in a carriage return. The linker script places these symbols at 0x80 and 0x81.
extern "C" const volatile unsigned char dos_command_tail_length;
extern "C" const volatile char dos_command_tail[127];

// Called for a pure virtual function, which this program never does; end as a failed run.
extern "C" void __cxa_pure_virtual() {
  asm volatile("int $0x21" : : "a"(uint16_t{0x4C00} | deferrun::LAUNCHER_FAILED) : "memory");
  for (;;) asm volatile("");  // not reached: DOS does not return from that call
}

namespace {

constexpr uint16_t DOS_CREATE_FILE = 0x3C00;  // AH = 3Ch
constexpr uint16_t DOS_CLOSE_FILE = 0x3E00;   // AH = 3Eh
constexpr uint16_t DOS_WRITE_FILE = 0x4000;   // AH = 40h
constexpr uint16_t DOS_DELETE_FILE = 0x4100;  // AH = 41h
constexpr uint16_t DOS_STANDARD_OUTPUT = 1;
constexpr uint16_t DOS_NORMAL_ATTRIBUTES = 0;

struct DosResult {
  bool ok;       // the carry flag was clear
  uint16_t ax;   // the value DOS returned in AX
};

// Calls INT 21h with AX, BX, CX and DX:=offset of `data`. The registers are declared as changed
// and ESI and EDI as clobbered, since a 16-bit handler need not keep the upper halves.
DosResult dos_call(uint16_t ax, uint16_t bx, uint16_t cx, const void* data) {
  uint32_t a = ax;
  uint32_t b = bx;
  uint32_t c = cx;
  uint32_t d = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data));
  bool carry;
  asm volatile("int $0x21"
               : "+a"(a), "+b"(b), "+c"(c), "+d"(d), "=@ccc"(carry)
               :
               : "esi", "edi", "memory");
  return DosResult{!carry, static_cast<uint16_t>(a)};
}

// The live BIOS data page, reached through FS (which the compiled code never uses).
struct BiosDataPage {
  uint16_t read_word(uint16_t offset) const {
    uint16_t value;
    asm volatile("movw %w[segment], %%fs\n\tmovw %%fs:(%k[offset]), %w[value]"
                 : [value] "=r"(value)
                 : [segment] "r"(deferrun::BIOS_DATA_SEGMENT), [offset] "r"(uint32_t{offset})
                 : "memory");
    return value;
  }
  void write_word(uint16_t offset, uint16_t value) {
    asm volatile("movw %w[segment], %%fs\n\tmovw %w[value], %%fs:(%k[offset])"
                 :
                 : [segment] "r"(deferrun::BIOS_DATA_SEGMENT), [offset] "r"(uint32_t{offset}),
                   [value] "r"(value)
                 : "memory");
  }
};

class DosSystem final : public deferrun::LauncherSystem {
 public:
  bool create_file(const char* name) override {
    const DosResult result = dos_call(DOS_CREATE_FILE, 0, DOS_NORMAL_ATTRIBUTES, name);
    handle_ = result.ax;
    return result.ok;
  }

  bool write_file(const char* bytes, int count) override {
    if (count == 0) return true;  // a write of no bytes would truncate the file instead
    const auto length = static_cast<uint16_t>(count);
    const DosResult result = dos_call(DOS_WRITE_FILE, handle_, length, bytes);
    return result.ok && result.ax == length;  // fewer bytes written: the disk is full
  }

  bool close_file() override { return dos_call(DOS_CLOSE_FILE, handle_, 0, nullptr).ok; }

  void remove_file(const char* name) override { dos_call(DOS_DELETE_FILE, 0, 0, name); }

  void write_line(const char* text, int count) override {
    dos_call(DOS_WRITE_FILE, DOS_STANDARD_OUTPUT, static_cast<uint16_t>(count), text);
    dos_call(DOS_WRITE_FILE, DOS_STANDARD_OUTPUT, 2, "\r\n");
  }

  // The BIOS keyboard interrupt appends keys at the tail too, so it is held off from reading the
  // head and tail until the new tail is stored.
  void queue_keys(const char* name, int length) override {
    BiosDataPage page;
    asm volatile("cli" : : : "memory");
    deferrun::queue_keys_in_ring(page, name, length);
    asm volatile("sti" : : : "memory");
  }

 private:
  uint16_t handle_ = 0;
};

// The command tail holds at most 127 characters, so at most 64 words.
constexpr int TAIL_CAPACITY = 127;
constexpr int MAX_WORDS = (TAIL_CAPACITY + 1) / 2;

char tail_copy[TAIL_CAPACITY + 1];
const char* words[MAX_WORDS];

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Splits the command tail into blank-separated ASCIIZ words; returns their number. The copy is
// zero-initialized and one byte longer than the tail, so every word ends in a zero.
int split_command_tail() {
  int length = dos_command_tail_length;
  if (length > TAIL_CAPACITY) length = TAIL_CAPACITY;
  int count = 0;
  bool in_word = false;
  for (int i = 0; i < length; ++i) {
    const char c = dos_command_tail[i];
    if (c == '\r') break;
    if (is_blank(c)) {
      in_word = false;
      continue;
    }
    if (!in_word) words[count++] = &tail_copy[i];
    in_word = true;
    tail_copy[i] = c;
  }
  return count;
}

}  // namespace

extern "C" int dos_main() {
  const int count = split_command_tail();
  DosSystem system;
  return deferrun::run_launcher(words, count, system);
}
