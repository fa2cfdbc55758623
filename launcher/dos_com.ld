/* Flat .COM image: loaded at offset 0x100 of the program segment, entry at its first byte. */
OUTPUT_FORMAT(binary)
ENTRY(_start)

/* The command tail in the program segment prefix. */
dos_command_tail_length = 0x80;
dos_command_tail = 0x81;

SECTIONS
{
  . = 0x100;
  .text : {
    KEEP(*(.startup))
    *(.text .text.*)
  }
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.*) }
  __image_end = .;
  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    __bss_end = .;
  }
  /DISCARD/ : { *(.eh_frame*) *(.comment) *(.note*) }
}

/* Image, zeroed data and a stack of at least 8 KiB must fit the 64 KiB segment. */
ASSERT(__bss_end <= 0xE000, "deferrun.com does not fit its segment")
