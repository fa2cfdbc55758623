// The page-file writer: pages in the DVI page-description format (identification byte 2), the
// movement commands that reuse the format's four movement registers, font definitions, rules
// and leaders, the deferred output-file commands of extension nodes, and the postamble.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

#include "runtime/byte_io.h"
#include "typesetter/font_metrics.h"
#include "typesetter/memory.h"
#include "typesetter/sizes.h"

namespace zav {

// The output buffer is DVI_BUFFER_SIZE bytes (sizes.h), used as two halves.
static_assert(DVI_BUFFER_SIZE % 8 == 0);
constexpr int32_t DVI_HALF_SIZE = DVI_BUFFER_SIZE / 2;

// Opcodes of the format.
constexpr int DVI_SET1 = 128;
constexpr int DVI_SET_RULE = 132;
constexpr int DVI_PUT_RULE = 137;
constexpr int DVI_BOP = 139;
constexpr int DVI_EOP = 140;
constexpr int DVI_PUSH = 141;
constexpr int DVI_POP = 142;
constexpr int DVI_RIGHT1 = 143;
constexpr int DVI_DOWN1 = 157;
constexpr int DVI_FNT_NUM_0 = 171;
constexpr int DVI_FNT1 = 235;
constexpr int DVI_XXX1 = 239;
constexpr int DVI_XXX4 = 242;
constexpr int DVI_FNT_DEF1 = 243;
constexpr int DVI_PRE = 247;
constexpr int DVI_POST = 248;
constexpr int DVI_POST_POST = 249;
constexpr int DVI_ID_BYTE = 2;
constexpr int32_t DVI_NUMERATOR = 25400000;
constexpr int32_t DVI_DENOMINATOR = 473628672;

// States of a movement record.
constexpr int MOVE_AS_Y = 1;      // emitted or changed into y (down) or w (right)
constexpr int MOVE_AS_Z = 2;      // emitted or changed into z or x
constexpr int MOVE_EITHER_OK = 3; // plain command that may still become either
constexpr int MOVE_Y_ONLY = 4;    // may still become y/w, not z/x
constexpr int MOVE_Z_ONLY = 5;    // may still become z/x, not y/w
constexpr int MOVE_FIXED = 6;     // stays a plain command
// Movement records in word memory: state in `info` of word 0, amount and file offset after it.
constexpr int32_t MOVE_RECORD_SIZE = 3;

// One box being output: where its list stands, and what its parent does when a child ends.
struct OutFrame {
  Pointer box = NULL_POINTER;   // the box
  Pointer next = NULL_POINTER;  // the next node of its list to output
  Fixed16 base_line = 0;        // horizontal lists: the baseline; vertical: the top edge
  Fixed16 left_edge = 0;        // the left edge
  int32_t start_offset = 0;     // file offset just after this level's push
  int pending = 0;              // what the child being output is (PENDING_...)
  Pointer child = NULL_POINTER; // that child box, or the leader box
  Fixed16 saved_h = 0, saved_v = 0;  // the reader's position to restore after the child
  Fixed16 edge = 0;             // a box child: where it starts; leaders: where they end
  Fixed16 leader_size = 0;      // leaders: the box's width (or height + depth), and the gap
  Fixed16 leader_gap = 0;       // between boxes of expanded leaders
  bool saved_in_leaders = false;  // in_leaders before the leader box
};

struct DviState {
  uint8_t buffer[DVI_BUFFER_SIZE] = {};  // the output buffer, as two halves
  int32_t limit = DVI_BUFFER_SIZE;  // where the buffer must be partly written out
  int32_t ptr = 0;                  // next free index of the buffer
  int32_t offset = 0;               // file offset of buffer index 0
  int32_t gone = 0;                 // bytes already written to the file
  Fixed16 pos_h = 0, pos_v = 0;     // where the typesetter wants to be
  Fixed16 out_h = 0, out_v = 0;     // where the reader is after the commands so far
  int out_font = 0;                 // the font selected in the file; 0 none
  int push_level = -1;              // nesting depth of box output; -1 between pages
  int max_push_level = 0;           // the deepest push_level of the run
  Fixed16 tallest_page = 0;         // largest height + depth + vertical offset shipped
  Fixed16 widest_page = 0;          // largest width + horizontal offset shipped
  int32_t pages_written = 0;        // pages shipped
  int32_t prev_bop_offset = -1;     // file offset of the previous bop; -1 before the first
  bool in_leaders = false;          // a leader box is being output: no file side effects
  StrNumber file_name = 0;          // the page file's name; 0 until it is open
  Pointer down_moves = NULL_POINTER;   // vertical movement records, newest first
  Pointer right_moves = NULL_POINTER;  // horizontal movement records, newest first
  bool font_defined[MAX_FONT + 1] = {};  // the font's definition is in the file
  std::FILE* file = nullptr;              // the page file when it is a file
  runtime::FileSink file_sink{nullptr};   // the sink over that file
  runtime::ByteSink* sink = nullptr;      // where written halves go; null until opened
  std::vector<OutFrame> frames;  // the boxes being output, outermost first; kept between pages
};
extern DviState dvi;

// Nothing written, no file, no records.
void init_dvi_output();

// Makes `sink` the page file, named `name`, without opening a file (for tests and tools).
void attach_dvi_sink(runtime::ByteSink* sink, StrNumber name);

void emit_byte(int b);
void emit_four(int32_t x);
// Moves by w with base opcode DVI_DOWN1 or DVI_RIGHT1, reusing a movement register when a
// command for the same distance can still be turned into one.
void emit_movement(Fixed16 w, int base_opcode);
void write_font_definition(int f);

// Outputs box p as one page; the box is freed afterwards.
void ship_page(Pointer p);
// Carries out an open, write, close or special node while its page is output.
void do_extension_output(Pointer p);
// Closes an unfinished page, writes the postamble and closes the file (or says there were no
// pages).
void finish_dvi();

}  // namespace zav
