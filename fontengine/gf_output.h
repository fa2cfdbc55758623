// Raster output: every shipped character as a run-encoded raster in the GF file, with its
// specials, and at the end the postamble with the character locators.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>

#include "fontengine/arithmetic.h"
#include "fontengine/memory.h"
#include "fontengine/string_pool.h"
#include "runtime/byte_io.h"

namespace vl {

// GF opcodes.
constexpr uint8_t GF_PAINT1 = 64;
constexpr uint8_t GF_PAINT2 = 65;
constexpr uint8_t GF_BOC = 67;
constexpr uint8_t GF_BOC1 = 68;
constexpr uint8_t GF_EOC = 69;
constexpr uint8_t GF_SKIP0 = 70;
constexpr uint8_t GF_SKIP1 = 71;
constexpr uint8_t GF_SKIP2 = 72;
constexpr uint8_t GF_NEW_ROW_0 = 74;  // new_row_0 .. new_row_164 are 74 .. 238
constexpr uint8_t GF_XXX1 = 239;
constexpr uint8_t GF_XXX3 = 241;
constexpr uint8_t GF_YYY = 243;
constexpr uint8_t GF_CHAR_LOC = 245;
constexpr uint8_t GF_CHAR_LOC0 = 246;
constexpr uint8_t GF_PRE = 247;
constexpr uint8_t GF_POST = 248;
constexpr uint8_t GF_POST_POST = 249;
constexpr uint8_t GF_ID_BYTE = 131;
constexpr uint8_t GF_FILLER = 223;

// The raster file being written and what the postamble needs.
struct GfOutputState {
  StrNumber raster_file_name = 0;  // 0 while no raster file is open
  std::FILE* raster_file = nullptr;                // the open file
  std::unique_ptr<runtime::FileSink> sink;          // the file as a byte sink
  std::unique_ptr<runtime::ByteWriter> writer;      // buffered bytes on their way to it
  int32_t last_char_start = 0;   // position of the last boc, or of the preamble end
  int32_t raster_char_count = 0;  // characters written
  int32_t font_min_col = 4096;    // bounds of everything written
  int32_t font_max_col = -4096;
  int32_t font_min_row = 4096;
  int32_t font_max_row = -4096;
  int32_t char_last_start[256] = {};  // position of the last boc of each code; -1: none
  Fixed16 char_esc_x[256] = {};       // escapements of each code, in pixels
  Fixed16 char_esc_y[256] = {};
  int32_t begin_code = 0;  // the character being shipped: 256 * extension + code
  int32_t begin_back = -1;  // the previous boc of its code
};
extern GfOutputState gf_output;

void init_gf_output();

// What the postamble needs from the metrics: the design size as corrected (never 0), the check
// sum bytes, and the width of each code as a fix word (see gf_width_word).
struct RasterPostamble {
  Fixed16 design_size = 128 * FIXED_ONE;
  uint8_t check_sum[4] = {};
  int32_t width[256] = {};
};

// A width in points as a fix word of the design size; beyond the largest writable dimension
// of that design size, the largest fix word of its sign.
int32_t gf_width_word(Fixed16 width, Fixed16 design_size);

// The raster file's extension after the job name: ".<dpi>gf" when the horizontal
// resolution is positive, else ".gf"; the extension is never shortened.
std::string raster_extension();

// Byte output and the run encoding.
int32_t raster_position();
void put_raster_byte(int32_t b);
void put_raster_2(int32_t x);
void put_raster_3(int32_t x);
void put_raster_4(int32_t x);
void put_run(int32_t d);
// A special carrying the characters of s and then of t (either may be 0 for none). With s
// absent no opcode is written: only the characters of t.
void put_special_text(StrNumber s, StrNumber t);

void open_raster_file();
// Ships `picture` as character c (0..255), with the extension, offsets and escapements of the
// internals (char_ext, x_offset, y_offset, char_dx, char_dy). The caller checks proof mode.
void ship_character(Pointer picture, int32_t c);
// A string special (the special statement's text) and a numeric one.
void write_string_special(StrNumber s);
void write_numeric_special(int32_t v);
// The special of a title statement in proof mode.
void write_title_special(StrNumber s);
// Writes the postamble and closes the file; a failed write or close ends the run with
// status 1. Nothing happens when no raster file was started.
void finish_raster_file(const RasterPostamble& post);

}  // namespace vl
