// Writing pages to the page file.
#include "typesetter/dvi_output.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/output_file.h"
#include "typesetter/display.h"
#include "typesetter/page_builder.h"
#include "typesetter/equivalents.h"
#include "typesetter/errors.h"
#include "typesetter/nodes.h"
#include "typesetter/print.h"
#include "typesetter/scanning.h"
#include "typesetter/strings/dvi_output.h"
#include "typesetter/strings/main_body.h"
#include "typesetter/strings/print.h"
#include "typesetter/strings/transcript.h"
#include "typesetter/token_display.h"
#include "typesetter/transcript.h"
#include "typesetter/utility_commands.h"

namespace zav {

// Turns finished boxes into the bytes of a DVI page file. ship_page writes the page's frame of
// commands and hands the box to output_box, which walks nested lists with the explicit stack
// dvi.frames. While walking, nodes mostly just change the wanted position pos_h, pos_v; sync_h and
// sync_v emit the difference to the written position out_h, out_v when something must be set.
// Bytes pass through emit_byte into a buffer written out by halves, which lets emit_movement still
// alter recent commands. init_dvi_output must run first, an outside sink may be attached after it,
// and finish_dvi writes the postamble and ends the output.
DviState dvi;

namespace {

// What a frame's child is.
constexpr int PENDING_NONE = 0;
constexpr int PENDING_BOX = 1;      // a box of the list
constexpr int PENDING_LEADERS = 2;  // one box of a run of leaders

// A write to the page file failed: the run ends at once.
[[noreturn]] void dvi_write_failed() {
  if (errno != 0)
    std::perror("dvi file");
  else
    std::fputs("dvi file: write failed\n", stderr);
  std::exit(1);
}

void write_out(int32_t from, int32_t n) {
  // Cleared first, so that a failure of this write is not reported with the reason of an earlier,
  // unrelated call.
  errno = 0;
  if (dvi.sink == nullptr ||
      dvi.sink->write(dvi.buffer + from, static_cast<size_t>(n)) != static_cast<size_t>(n))
    dvi_write_failed();
}

// The buffer is full up to its limit: the half before the other one goes to the file.
void swap_halves() {
  // The format's four-byte pointers bound a page file; a file that would pass 2^31 bytes
  // cannot be written.
  if (dvi.offset > INT32_MAX - 2 * DVI_BUFFER_SIZE) dvi_write_failed();
  // limit tells which half was just filled. At the end of the buffer the first half goes out, ptr
  // wraps to 0 and offset grows by the whole buffer, so file_offset() gives the same value before
  // and after. Otherwise the older second half goes out and ptr simply runs on into it.
  if (dvi.limit == DVI_BUFFER_SIZE) {
    write_out(0, DVI_HALF_SIZE);
    dvi.limit = DVI_HALF_SIZE;
    dvi.offset += DVI_BUFFER_SIZE;
    dvi.ptr = 0;
  } else {
    write_out(DVI_HALF_SIZE, DVI_HALF_SIZE);
    dvi.limit = DVI_BUFFER_SIZE;
  }
  // Bytes of the file below gone are no longer in the buffer; emit_movement must not alter
  // commands there.
  dvi.gone += DVI_HALF_SIZE;
}

int32_t file_offset() { return dvi.offset + dvi.ptr; }

// ---- Movement records ----------------------------------------------------------------------
int move_state(Pointer p) { return info(p); }
void set_move_state(Pointer p, int s) { set_info(p, s); }
// A movement record holds its state in the info field, the amount in its second word and the file
// position of its opcode in the third.
Fixed16 move_amount(Pointer p) { return word_int(p + 1); }
int32_t move_file_pos(Pointer p) { return word_int(p + 2); }

// New records go to the head of each list, so positions fall along it and the loop can stop at the
// first record older than from.
void prune_moves(int32_t from) {
  for (Pointer* list : {&dvi.down_moves, &dvi.right_moves}) {
    while (*list != NULL_POINTER && move_file_pos(*list) >= from) {
      const Pointer p = *list;
      *list = link(p);
      release_node(p, MOVE_RECORD_SIZE);
    }
  }
}

void sync_h() {
  // Movement is put off until it is needed, so a run of kerns and glue becomes one command, and
  // one that cancels out becomes none. The difference is taken in 64 bits because two extreme
  // positions could overflow 32.
  if (dvi.pos_h != dvi.out_h) {
    emit_movement(static_cast<Fixed16>(int64_t{dvi.pos_h} - dvi.out_h), DVI_RIGHT1);
    dvi.out_h = dvi.pos_h;
  }
}

void sync_v() {
  if (dvi.pos_v != dvi.out_v) {
    emit_movement(static_cast<Fixed16>(int64_t{dvi.pos_v} - dvi.out_v), DVI_DOWN1);
    dvi.out_v = dvi.pos_v;
  }
}

// ---- Characters and rules ------------------------------------------------------------------
void output_char(int f, int c) {
  sync_h();
  sync_v();
  // out_font is the font the reader of the file has selected. A font's definition has to precede
  // its first selection, and internal font f has number f - 1 in the file: font 64 still fits the
  // one-byte selection, font 65 is written as DVI_FNT1 followed by 64.
  if (f != dvi.out_font) {
    if (!dvi.font_defined[f]) {
      write_font_definition(f);
      dvi.font_defined[f] = true;
    }
    if (f <= 64) {
      emit_byte(DVI_FNT_NUM_0 + f - 1);
    } else {
      emit_byte(DVI_FNT1);
      emit_byte(f - 1);
    }
    dvi.out_font = f;
  }
  // A code below 128 is itself the command that sets the character; higher ones need the prefix.
  if (c >= 128) emit_byte(DVI_SET1);
  emit_byte(c);
  // Setting a character also moves the reader right by its width, so both positions advance
  // together and the next character needs no movement.
  dvi.pos_h = static_cast<Fixed16>(int64_t{dvi.pos_h} + glyph_width(f, glyph_info(f, c)));
  dvi.out_h = dvi.pos_h;
}

// A rule in a horizontal list at the baseline of frame fr.
void horizontal_rule(const OutFrame& fr, Fixed16 ht, Fixed16 dp, Fixed16 wd) {
  // A running height or depth takes the measure of the enclosing box.
  if (ht == RUNNING_DIMEN) ht = height(fr.box);
  if (dp == RUNNING_DIMEN) dp = depth(fr.box);
  const int64_t thickness = int64_t{ht} + dp;
  if (thickness > 0 && wd > 0) {
    sync_h();
    // A rule is placed by its lower left corner and positions grow downwards, hence baseline plus
    // depth. Afterwards pos_v returns to the baseline without a command; the next sync_v emits the
    // way back if it is needed.
    dvi.pos_v = static_cast<Fixed16>(int64_t{fr.base_line} + dp);
    sync_v();
    emit_byte(DVI_SET_RULE);
    emit_four(static_cast<int32_t>(thickness));
    emit_four(wd);
    dvi.pos_v = fr.base_line;
    dvi.out_h = static_cast<Fixed16>(int64_t{dvi.out_h} + wd);
  }
  // An invisible rule still takes up its width. For a visible one out_h has moved by the same
  // amount, as DVI_SET_RULE moves the reader.
  dvi.pos_h = static_cast<Fixed16>(int64_t{dvi.pos_h} + wd);
}

void vertical_rule(const OutFrame& fr, Fixed16 ht, Fixed16 dp, Fixed16 wd) {
  if (wd == RUNNING_DIMEN) wd = width(fr.box);
  const int64_t thickness = int64_t{ht} + dp;
  // The position goes to the rule's bottom first, since that is its reference corner and also
  // where the list continues. DVI_PUT_RULE leaves the reader's position alone, so out_h and out_v
  // need no change.
  dvi.pos_v = static_cast<Fixed16>(dvi.pos_v + thickness);
  if (thickness > 0 && wd > 0) {
    sync_h();
    sync_v();
    emit_byte(DVI_PUT_RULE);
    emit_four(static_cast<int32_t>(thickness));
    emit_four(wd);
  }
}

// ---- Boxes -----------------------------------------------------------------------------------
// Starts the output of box b at (pos_h, pos_v): a new frame.
void begin_box(Pointer b) {
  // The level is -1 between pages, so the page's own box gets level 0 and needs no push; boxes
  // inside it are pushed. The greatest level goes into the postamble.
  ++dvi.push_level;
  if (dvi.push_level > 0) emit_byte(DVI_PUSH);
  dvi.max_push_level = std::max(dvi.max_push_level, dvi.push_level);
  OutFrame fr;
  fr.box = b;
  fr.next = list(b);
  // Taken after the push: end_box finds an unchanged offset when the box produced no bytes.
  fr.start_offset = file_offset();
  fr.left_edge = dvi.pos_h;
  // A box is placed by its baseline, but a vertical list is output from the top. For a vertical
  // box base_line therefore holds the top edge.
  if (type(b) == NODE_VBOX) dvi.pos_v = static_cast<Fixed16>(int64_t{dvi.pos_v} - height(b));
  fr.base_line = dvi.pos_v;
  dvi.frames.push_back(fr);
}

// Ends the output of the innermost box: its records go, and its push is popped or taken back.
void end_box() {
  const OutFrame& fr = dvi.frames.back();
  // A pop restores the reader's movement registers, so amounts stored inside this box cannot be
  // reused after it.
  prune_moves(fr.start_offset);
  if (dvi.push_level > 0) {
    // With nothing written since the push, the push is the last byte and is simply taken back.
    // When ptr is 0 the buffer has just wrapped and stepping back would leave it, so a pop is
    // written instead.
    if (file_offset() == fr.start_offset && dvi.ptr > 0)
      --dvi.ptr;
    else
      emit_byte(DVI_POP);
  }
  --dvi.push_level;
  dvi.frames.pop_back();
}

// The width of glue node g in a box with the glue setting of frame fr.
Fixed16 set_glue_size(const OutFrame& fr, Pointer g) {
  const Pointer spec = glue_spec(g);
  int64_t size = width(spec);
  const int sign = glue_sign(fr.box);
  // Glue stretches or shrinks only if its order equals the order the box was set with; other glue
  // keeps its natural width.
  if (sign == SET_SIGN_STRETCHING && stretch_order(spec) == glue_order(fr.box))
    size += glue_ratio_times(stretch(spec), glue_ratio(fr.box));
  else if (sign == SET_SIGN_SHRINKING && shrink_order(spec) == glue_order(fr.box))
    size -= glue_ratio_times(shrink(spec), glue_ratio(fr.box));
  return static_cast<Fixed16>(std::clamp<int64_t>(size, -INT32_MAX, INT32_MAX));
}

// Outputs the next box of the leaders of the innermost frame, or ends the leaders.
void next_leader_box() {
  OutFrame& fr = dvi.frames.back();
  const Pointer b = fr.child;
  const bool vertical = type(fr.box) == NODE_VBOX;
  const int64_t at = vertical ? dvi.pos_v : dvi.pos_h;
  // edge lies 10 units past the end of the glue, so a last box that overhangs by no more than that
  // is still set. When no further box fits, the position goes to the exact end of the glue,
  // whatever the boxes covered.
  if (at + fr.leader_size > fr.edge) {
    const Fixed16 end = static_cast<Fixed16>(int64_t{fr.edge} - 10);
    (vertical ? dvi.pos_v : dvi.pos_h) = end;
    fr.pending = PENDING_NONE;
    return;
  }
  if (vertical) {
    dvi.pos_h = static_cast<Fixed16>(int64_t{fr.left_edge} + shift(b));
    // Both directions are synchronized before the push, so that the pop returns the reader to this
    // box's reference point. The next copy then needs just the step along the list, not the shift
    // again.
    sync_h();
    fr.saved_h = dvi.out_h;
    dvi.pos_v = static_cast<Fixed16>(int64_t{dvi.pos_v} + height(b));
    sync_v();
    fr.saved_v = dvi.out_v;
  } else {
    dvi.pos_v = static_cast<Fixed16>(int64_t{fr.base_line} + shift(b));
    sync_v();
    fr.saved_v = dvi.out_v;
    sync_h();
    fr.saved_h = dvi.out_h;
  }
  fr.saved_in_leaders = dvi.in_leaders;
  // Makes do_extension_output pass over file operations, which would otherwise be carried out once
  // for each copy of the box. The old value is kept in the frame because leaders can be nested.
  dvi.in_leaders = true;
  // Must come last: it appends a frame, and from then on the innermost frame is the child's and no
  // longer fr.
  begin_box(b);
}

// Glue with a leader box b over the length r: the first box's place, then the run.
void start_leaders(OutFrame& fr, Pointer g, Pointer b, Fixed16 r) {
  const bool vertical = type(fr.box) == NODE_VBOX;
  Fixed16& pos = vertical ? dvi.pos_v : dvi.pos_h;
  const int64_t size = vertical ? int64_t{height(b)} + depth(b) : width(b);
  // A size of zero or less would divide by zero below or never reach the edge; such leaders are
  // plain space.
  if (size <= 0 || r <= 0 || size > DIMEN_LIMIT) {
    pos = static_cast<Fixed16>(int64_t{pos} + r);
    return;
  }
  const int64_t length = int64_t{r} + 10;
  const int64_t edge = pos + length;
  int64_t gap = 0;
  int64_t start = pos;
  const int64_t origin = vertical ? fr.base_line : fr.left_edge;
  if (subtype(g) == NODE_GLUE_ALIGNED_LEADERS) {
    // Aligned leaders sit at multiples of size from the enclosing box's edge. With origin 0, size
    // 10 and position 23 this gives 20, which lies before the glue, so the run starts at 30.
    start = origin + size * ((start - origin) / size);
    if (start < pos) start += size;
  } else {
    // q boxes fit and s is left over. For r = 990 and size = 300, length is 1000, q is 3 and s is
    // 100. Centered leaders start 50 in and stand close together. Expanded ones share s among q +
    // 1 spaces: gap is 204 / 8 = 25 and the start is also 25 in, so the boxes begin at 25, 350 and
    // 675. With q = 0 the start is such that next_leader_box sets nothing.
    const int64_t q = length / size, s = length % size;
    if (subtype(g) == NODE_GLUE_CENTERED_LEADERS) {
      start += s / 2;
    } else {
      gap = (2 * s + q + 1) / (2 * q + 2);
      start += (s - (q - 1) * gap) / 2;
    }
  }
  pos = static_cast<Fixed16>(start);
  fr.pending = PENDING_LEADERS;
  fr.child = b;
  fr.edge = static_cast<Fixed16>(std::clamp<int64_t>(edge, -INT32_MAX, INT32_MAX));
  fr.leader_size = static_cast<Fixed16>(size);
  fr.leader_gap = static_cast<Fixed16>(gap);
  next_leader_box();
}

// The innermost frame's child has been output.
void resume_after_child() {
  OutFrame& fr = dvi.frames.back();
  const bool vertical = type(fr.box) == NODE_VBOX;
  // The child's pop, or the taking back of its push, leaves the reader where it was before the
  // child.
  dvi.out_h = fr.saved_h;
  dvi.out_v = fr.saved_v;
  if (fr.pending == PENDING_BOX) {
    fr.pending = PENDING_NONE;
    if (vertical) {
      dvi.pos_v = static_cast<Fixed16>(int64_t{fr.saved_v} + depth(fr.child));
      dvi.pos_h = fr.left_edge;
    } else {
      // For a single box edge is not a limit but the value of pos_h before the box, stored by
      // output_node.
      dvi.pos_h = static_cast<Fixed16>(int64_t{fr.edge} + width(fr.child));
      dvi.pos_v = fr.base_line;
    }
    return;
  }
  dvi.in_leaders = fr.saved_in_leaders;
  if (vertical) {
    dvi.pos_h = fr.left_edge;
    // saved_v is the baseline of the copy just set; less the height it is that copy's top, from
    // which the next one is a size and a gap further down.
    dvi.pos_v = static_cast<Fixed16>(int64_t{fr.saved_v} - height(fr.child) + fr.leader_size +
                                     fr.leader_gap);
  } else {
    dvi.pos_v = fr.base_line;
    dvi.pos_h = static_cast<Fixed16>(int64_t{fr.saved_h} + fr.leader_size + fr.leader_gap);
  }
  next_leader_box();
}

// Outputs node p of the innermost frame's list; a box starts a frame of its own.
void output_node(Pointer p) {
  OutFrame& fr = dvi.frames.back();
  const bool vertical = type(fr.box) == NODE_VBOX;
  if (is_char_node(p)) {
    if (vertical) stop_internal(msg::DVI_CHAR_IN_VLIST);
    output_char(char_font(p), char_code(p));
    return;
  }
  switch (type(p)) {
    case NODE_LIGATURE:
      if (vertical) break;
      output_char(char_font(lig_char(p)), char_code(lig_char(p)));
      break;
    case NODE_HBOX:
    case NODE_VBOX:
      // An empty box only takes up space, so no frame or push is needed.
      if (list(p) == NULL_POINTER) {
        if (vertical)
          dvi.pos_v = static_cast<Fixed16>(int64_t{dvi.pos_v} + height(p) + depth(p));
        else
          dvi.pos_h = static_cast<Fixed16>(int64_t{dvi.pos_h} + width(p));
        break;
      }
      if (vertical) {
        dvi.pos_v = static_cast<Fixed16>(int64_t{dvi.pos_v} + height(p));
        // Synchronized before the push so that the pop returns to this box's baseline and the
        // nodes below move on from there. The shift is left to be emitted inside the push, and the
        // pop undoes it.
        sync_v();
        fr.saved_h = dvi.out_h;
        fr.saved_v = dvi.out_v;
        dvi.pos_h = static_cast<Fixed16>(int64_t{fr.left_edge} + shift(p));
      } else {
        fr.saved_h = dvi.out_h;
        fr.saved_v = dvi.out_v;
        dvi.pos_v = static_cast<Fixed16>(int64_t{fr.base_line} + shift(p));
        fr.edge = dvi.pos_h;
      }
      fr.pending = PENDING_BOX;
      fr.child = p;
      begin_box(p);
      break;
    case NODE_RULE:
      if (vertical)
        vertical_rule(fr, height(p), depth(p), width(p));
      else
        horizontal_rule(fr, height(p), depth(p), width(p));
      break;
    case NODE_EXTENSION:
      do_extension_output(p);
      break;
    case NODE_GLUE: {
      const Fixed16 r = set_glue_size(fr, p);
      const Pointer leader = leader_box(p);
      if (subtype(p) < NODE_GLUE_ALIGNED_LEADERS || leader == NULL_POINTER) {
        Fixed16& pos = vertical ? dvi.pos_v : dvi.pos_h;
        pos = static_cast<Fixed16>(int64_t{pos} + r);
      } else if (type(leader) == NODE_RULE) {
        if (vertical)
          vertical_rule(fr, r, 0, width(leader));
        else
          horizontal_rule(fr, height(leader), depth(leader), r);
      } else {
        start_leaders(fr, p, leader, r);
      }
      break;
    }
    case NODE_KERN:
      if (vertical)
        dvi.pos_v = static_cast<Fixed16>(int64_t{dvi.pos_v} + width(p));
      else
        dvi.pos_h = static_cast<Fixed16>(int64_t{dvi.pos_h} + width(p));
      break;
    case NODE_MATH_SHIFT:
      if (!vertical) dvi.pos_h = static_cast<Fixed16>(int64_t{dvi.pos_h} + width(p));
      break;
    // Nodes of other types print nothing and take no space.
    default:
      break;
  }
}

// Outputs box b and everything inside it. Nesting is kept in dvi.frames, not on the native
// stack, so any depth of boxes within boxes can be output.
void output_box(Pointer b) {
  // The loop ends when the frame of b itself is gone, leaving any frames that were there before
  // untouched.
  const size_t bottom = dvi.frames.size();
  begin_box(b);
  while (dvi.frames.size() > bottom) {
    OutFrame& fr = dvi.frames.back();
    if (fr.pending != PENDING_NONE) {
      resume_after_child();
      continue;
    }
    if (fr.next == NULL_POINTER) {
      end_box();
      // The finished box's parent is now innermost; it takes its position back or starts the next
      // copy of its leaders. The frame of b has no parent within this call.
      if (dvi.frames.size() > bottom) resume_after_child();
      continue;
    }
    const Pointer p = fr.next;
    // Advanced before the node is output, because a box puts a new frame on top and this list is
    // resumed later from next.
    fr.next = link(p);
    output_node(p);
  }
}

void open_page_file() {
  if (transcript.job_name == 0) open_transcript();
  pack_job_file(msg::EXT_DVI);
  std::FILE* f;
  while ((f = open_output("wb")) == nullptr) ask_for_file_name(msg::DVI_FILE_NAME, msg::EXT_DVI);
  dvi.file = f;
  dvi.file_sink = runtime::FileSink(f);
  dvi.sink = &dvi.file_sink;
  dvi.file_name = make_string(transcript.output_file_name);
}

void write_preamble() {
  emit_byte(DVI_PRE);
  emit_byte(DVI_ID_BYTE);
  emit_four(DVI_NUMERATOR);
  emit_four(DVI_DENOMINATOR);
  check_magnification();
  emit_four(int_par(IPAR_MAGNIFICATION));
  // The comment is printed as an unfinished string at the end of the pool, copied out, and dropped
  // by setting used back. Its length has to fit one byte, so it is cut at 255.
  const int remembered = printer.output_target;
  printer.output_target = OUT_NEW_STRING;
  put_string(msg::DVI_COMMENT);
  put_integer(int_par(IPAR_DATE_YEAR));
  put_char('.');
  put_two_digits(int_par(IPAR_DATE_MONTH));
  put_char('.');
  put_two_digits(int_par(IPAR_DATE_DAY));
  put_char(':');
  // The time is in minutes since midnight: 754 gives 12 and 34.
  put_two_digits(int_par(IPAR_TIME_MINUTES) / 60);
  put_two_digits(int_par(IPAR_TIME_MINUTES) % 60);
  printer.output_target = remembered;
  const int32_t start = string_pool.offsets[string_pool.count];
  const int32_t n = std::min<int32_t>(current_string_length(), 255);
  emit_byte(n);
  for (int32_t k = 0; k < n; ++k) emit_byte(string_pool.chars[start + k]);
  string_pool.used = start;
}

void put_memory_usage() {
  put_integer(memory.allocator.variable_words_used);
  put_char('&');
  put_integer(memory.allocator.one_word_cells_used);
}

}  // namespace

void init_dvi_output() {
  prune_moves(INT32_MIN);  // nothing, on a fresh memory; the lists are reset below anyway
  dvi.limit = DVI_BUFFER_SIZE;
  dvi.ptr = dvi.offset = dvi.gone = 0;
  dvi.pos_h = dvi.pos_v = dvi.out_h = dvi.out_v = 0;
  dvi.out_font = 0;
  dvi.push_level = -1;
  dvi.max_push_level = 0;
  dvi.tallest_page = dvi.widest_page = 0;
  dvi.pages_written = 0;
  // -1 is the back pointer of the first page, which has none before it.
  dvi.prev_bop_offset = -1;
  dvi.in_leaders = false;
  dvi.file_name = 0;
  dvi.down_moves = dvi.right_moves = NULL_POINTER;
  std::fill(std::begin(dvi.font_defined), std::end(dvi.font_defined), false);
  dvi.file = nullptr;
  dvi.file_sink = runtime::FileSink(nullptr);
  dvi.sink = nullptr;
  page_builder.dead_cycles = 0;
  dvi.frames.clear();
}

void attach_dvi_sink(runtime::ByteSink* sink, StrNumber name) {
  // A sink attached before the first page keeps ship_page from opening a file. It must live until
  // finish_dvi, and init_dvi_output would drop it. As dvi.file stays null, finish_dvi closes no
  // file for it.
  dvi.sink = sink;
  dvi.file_name = name;
}

void emit_byte(int b) {
  dvi.buffer[dvi.ptr++] = static_cast<uint8_t>(b);
  // Swapping as soon as the limit is reached means there is room for the next byte on entry.
  if (dvi.ptr == dvi.limit) swap_halves();
}

void emit_four(int32_t x) {
  // Highest byte first; negative values go out in two's complement, so -1 is four bytes of 255.
  const uint32_t u = static_cast<uint32_t>(x);
  emit_byte(static_cast<int>(u >> 24));
  emit_byte(static_cast<int>((u >> 16) & 0xFF));
  emit_byte(static_cast<int>((u >> 8) & 0xFF));
  emit_byte(static_cast<int>(u & 0xFF));
}

// Moves by w, where o is the one-byte form of right or down. If a recent movement had the same
// amount, it is made to store it in a register (w or x, y or z) by altering its opcode in the
// buffer, and this movement shrinks to one byte. The newest records are tried first, and each
// record's state says which registers it may still use.
void emit_movement(Fixed16 w, int o) {
  Pointer& moves = o == DVI_DOWN1 ? dvi.down_moves : dvi.right_moves;
  const Pointer q = alloc_node(MOVE_RECORD_SIZE);
  set_word_int(q + 1, w);
  set_word_int(q + 2, file_offset());
  set_link(q, moves);
  moves = q;
  // Scan state: 0 nothing seen, 6 a y/w for another amount, 12 a z/x for another amount.
  int m = 0;
  Pointer p = link(q);
  Pointer found = NULL_POINTER;
  while (p != NULL_POINTER) {
    const int key = m + move_state(p);
    if (move_amount(p) == w) {
      // key joins the scan state and the record's state. A record in state 3 gives 9 after a
      // nearer y/w with another amount, so it takes z/x; after a nearer z/x it gives 15 and takes
      // y/w.
      if (key == 3 || key == 4 || key == 15 || key == 16 || key == 5 || key == 9 || key == 11) {
        // This opcode is already in the file, and so are those of the older records; the amount is
        // written out in full.
        if (move_file_pos(p) < dvi.gone) break;
        // Finds the opcode in the circular buffer: the byte just before offset gives -1 and lies
        // in the buffer's last place.
        int32_t k = move_file_pos(p) - dvi.offset;
        if (k < 0) k += DVI_BUFFER_SIZE;
        const bool as_y = key == 3 || key == 4 || key == 15 || key == 16;
        // In the DVI command order the y/w form of a movement stands 5 after the plain form with
        // the same number of bytes, and the z/x form 10 after.
        dvi.buffer[k] = static_cast<uint8_t>(dvi.buffer[k] + (as_y ? 5 : 10));
        set_move_state(p, as_y ? MOVE_AS_Y : MOVE_AS_Z);
        found = p;
        break;
      }
      // The earlier movement already stores this amount and no nearer one has overwritten that
      // register, so nothing needs altering.
      if (key == 1 || key == 2 || key == 8 || key == 13) {
        found = p;
        break;
      }
    } else if (key == 1) {
      m = 6;
    } else if (key == 2) {
      m = 12;
    } else if (key == 8 || key == 13) {
      // Both registers have been given other amounts since, so no older record can help.
      break;
    }
    p = link(p);
  }
  if (found != NULL_POINTER) {
    const int state = move_state(found);
    set_move_state(q, state);
    if (state == MOVE_AS_Y) {
      emit_byte(o + 4);
      // The register must keep its amount from found up to here, so the movements in between lose
      // the right to store theirs in it.
      for (Pointer r = link(q); r != found; r = link(r)) {
        if (move_state(r) == MOVE_EITHER_OK)
          set_move_state(r, MOVE_Z_ONLY);
        else if (move_state(r) == MOVE_Y_ONLY)
          set_move_state(r, MOVE_FIXED);
      }
    } else {
      emit_byte(o + 9);
      for (Pointer r = link(q); r != found; r = link(r)) {
        if (move_state(r) == MOVE_EITHER_OK)
          set_move_state(r, MOVE_Y_ONLY);
        else if (move_state(r) == MOVE_Z_ONLY)
          set_move_state(r, MOVE_FIXED);
      }
    }
    return;
  }
  set_move_state(q, MOVE_EITHER_OK);
  // Widened first, as the negative of the least 32-bit value does not fit. The shortest form that
  // holds the signed amount follows: 300 becomes o + 1, 1, 44, and 40000 becomes o + 2, 0, 156,
  // 64.
  const int64_t magnitude = w < 0 ? -int64_t{w} : int64_t{w};
  const uint32_t u = static_cast<uint32_t>(w);
  if (magnitude >= 8388608) {
    emit_byte(o + 3);
    emit_four(w);
    return;
  }
  if (magnitude >= 32768) {
    emit_byte(o + 2);
    emit_byte(static_cast<int>((u >> 16) & 0xFF));
  } else if (magnitude >= 128) {
    emit_byte(o + 1);
  } else {
    emit_byte(o);
    emit_byte(static_cast<int>(u & 0xFF));
    return;
  }
  emit_byte(static_cast<int>((u >> 8) & 0xFF));
  emit_byte(static_cast<int>(u & 0xFF));
}

void write_font_definition(int f) {
  const int32_t area_length = string_length(font_record(f).file_area);
  const int32_t name_length = string_length(font_record(f).file_name);
  // The font command refuses longer names; a length byte must never wrap.
  if (area_length > 255 || name_length > 255) stop_internal(msg::DVI_FONT_NAME_LENGTH);
  emit_byte(DVI_FNT_DEF1);
  // The same numbering as in output_char. The definition is written once before the font's first
  // use and again in the postamble.
  emit_byte(f - 1);
  emit_four(static_cast<int32_t>(font_record(f).checksum));
  emit_four(font_record(f).size);
  emit_four(font_record(f).design_size);
  emit_byte(area_length);
  emit_byte(name_length);
  for (StrNumber s : {font_record(f).file_area, font_record(f).file_name})
    for (int32_t k = string_pool.offsets[s]; k < string_pool.offsets[s + 1]; ++k)
      emit_byte(string_pool.chars[k]);
}

void ship_page(Pointer p) {
  // Shipping a void box does nothing.
  if (p == NULL_POINTER) return;
  const bool tracing = int_par(IPAR_TRACE_OUTPUT) > 0;
  if (tracing) {
    put_string_fresh(msg::EMPTY_STRING);
    end_line();
    put_string(msg::DVI_COMPLETED_BOX);
  }
  if (terminal_column > 70)
    end_line();
  else if (terminal_column > 0 || log_column > 0)
    put_char(' ');
  put_char('[');
  // Trailing zero registers are left out of the page number, but register 0 is shown in any case:
  // 5, 0, 2 and then zeros prints as 5.0.2.
  int j = 9;
  while (count_register(j) == 0 && j > 0) --j;
  for (int k = 0; k <= j; ++k) {
    put_integer(count_register(k));
    if (k < j) put_char('.');
  }
  flush_terminal();
  if (tracing) {
    put_char(']');
    begin_diagnostic();
    display_box(p);
    end_diagnostic(true);
  }
  // Summed in 64 bits, so that the comparison with the limit cannot be upset by overflow.
  const int64_t page_height = int64_t{height(p)} + depth(p) + dimen_par(DPAR_VERTICAL_OFFSET);
  const int64_t page_width = int64_t{width(p)} + dimen_par(DPAR_HORIZONTAL_OFFSET);
  if (height(p) > DIMEN_LIMIT || depth(p) > DIMEN_LIMIT || page_height > DIMEN_LIMIT ||
      page_width > DIMEN_LIMIT) {
    print_error_head(msg::DVI_HUGE_PAGE);
    set_help(help::DVI_HUGE_PAGE);
    report_error();
    if (!tracing) {
      begin_diagnostic();
      put_string_fresh(msg::DVI_DELETED_BOX);
      display_box(p);
      end_diagnostic(true);
    }
  } else {
    dvi.tallest_page = std::max<Fixed16>(dvi.tallest_page, static_cast<Fixed16>(page_height));
    dvi.widest_page = std::max<Fixed16>(dvi.widest_page, static_cast<Fixed16>(page_width));
    // The beginning of a page puts the reader at the origin with no font selected. out_font = 0
    // makes the first character select its font anew, and the offsets are emitted with the first
    // movement.
    dvi.out_h = dvi.out_v = 0;
    dvi.pos_h = dimen_par(DPAR_HORIZONTAL_OFFSET);
    dvi.out_font = 0;
    if (dvi.sink == nullptr) open_page_file();
    if (dvi.pages_written == 0) write_preamble();
    // Taken before the command, since the next page and the postamble point to the command byte
    // itself.
    const int32_t bop = file_offset();
    emit_byte(DVI_BOP);
    for (int k = 0; k <= 9; ++k) emit_four(count_register(k));
    emit_four(dvi.prev_bop_offset);
    dvi.prev_bop_offset = bop;
    dvi.pos_v = static_cast<Fixed16>(int64_t{height(p)} + dimen_par(DPAR_VERTICAL_OFFSET));
    output_box(p);
    emit_byte(DVI_EOP);
    ++dvi.pages_written;
    dvi.push_level = -1;
  }
  if (!tracing) put_char(']');
  page_builder.dead_cycles = 0;
  flush_terminal();
  const bool statistics = int_par(IPAR_TRACE_STATISTICS) > 1;
  if (statistics) {
    put_string_fresh(msg::DVI_MEMORY_BEFORE);
    put_memory_usage();
    put_char(';');
  }
  // The page is used up here, also when it was too large to be output; the caller must not use p
  // again.
  release_node_list(p);
  if (statistics) {
    put_string(msg::DVI_MEMORY_AFTER);
    put_memory_usage();
    put_string(msg::DVI_MEMORY_UNTOUCHED);
    put_integer(memory.allocator.high_bottom - memory.allocator.low_top - 1);
    end_line();
  }
}

void do_extension_output(Pointer p) {
  const int kind = subtype(p);
  if (kind == NODE_EXT_SPECIAL) {
    // The special belongs to the current point, so pending movement has to be written before it.
    sync_h();
    sync_v();
    const int remembered = printer.output_target;
    printer.output_target = OUT_NEW_STRING;
    // The text is built at the end of the string pool, with the remaining room as its limit, and
    // dropped once copied out.
    display_tokens(link(ext_tokens(p)), NULL_POINTER, POOL_CAPACITY - string_pool.used);
    printer.output_target = remembered;
    const int32_t start = string_pool.offsets[string_pool.count];
    const int32_t n = current_string_length();
    if (n < 256) {
      emit_byte(DVI_XXX1);
      emit_byte(n);
    } else {
      emit_byte(DVI_XXX4);
      emit_four(n);
    }
    for (int32_t k = 0; k < n; ++k) emit_byte(string_pool.chars[start + k]);
    string_pool.used = start;
    return;
  }
  if (kind == NODE_EXT_LANGUAGE) return;
  if (kind != NODE_EXT_OPEN && kind != NODE_EXT_WRITE && kind != NODE_EXT_CLOSE)
    stop_internal(msg::DVI_EXTENSION);
  if (dvi.in_leaders) return;
  // Opening, writing and closing are the language's own (utility_commands.cc).
  carry_out_extension(p);
}

void finish_dvi() {
  // Closes a page that was cut short: at level 2 this writes two pops and an end of page. Between
  // pages the level is -1 and nothing happens.
  while (dvi.push_level >= 0) {
    if (dvi.push_level > 0) {
      emit_byte(DVI_POP);
    } else {
      emit_byte(DVI_EOP);
      ++dvi.pages_written;
    }
    --dvi.push_level;
  }
  dvi.frames.clear();
  if (dvi.pages_written == 0) {
    put_string_fresh(msg::NO_PAGES);
    return;
  }
  emit_byte(DVI_POST);
  emit_four(dvi.prev_bop_offset);
  // The position of the DVI_POST byte: one opcode and four pointer bytes have been written since.
  // The closing command points back to it.
  dvi.prev_bop_offset = file_offset() - 5;
  emit_four(DVI_NUMERATOR);
  emit_four(DVI_DENOMINATOR);
  check_magnification();
  emit_four(int_par(IPAR_MAGNIFICATION));
  emit_four(dvi.tallest_page);
  emit_four(dvi.widest_page);
  emit_byte(dvi.max_push_level / 256);
  emit_byte(dvi.max_push_level % 256);
  // Only two bytes are available, so the page count is stored modulo 65536.
  emit_byte((dvi.pages_written / 256) % 256);
  emit_byte(dvi.pages_written % 256);
  for (int f = font_store.last_font; f > 0; --f)
    if (dvi.font_defined[f]) write_font_definition(f);
  emit_byte(DVI_POST_POST);
  emit_four(dvi.prev_bop_offset);
  emit_byte(DVI_ID_BYTE);
  // Four to seven closing bytes. If the buffer size is a multiple of four they round the file up
  // to one: with ptr = 10 there are 6, ending at 16.
  const int padding = 4 + ((DVI_BUFFER_SIZE - dvi.ptr) % 4);
  for (int k = 0; k < padding; ++k) emit_byte(223);
  // When limit is at the middle, the second half holds older bytes than the first and has not been
  // written yet, so it must go out first.
  if (dvi.limit == DVI_HALF_SIZE) write_out(DVI_HALF_SIZE, DVI_HALF_SIZE);
  if (dvi.ptr > 0) write_out(0, dvi.ptr);
  errno = 0;
  if (!dvi.sink->finish()) dvi_write_failed();
  put_string_fresh(msg::DVI_OUTPUT_WRITTEN);
  put_string_printable(dvi.file_name);
  put_char(' ');
  put_char('(');
  put_integer(dvi.pages_written);
  put_string(msg::DVI_PAGE);
  if (dvi.pages_written != 1) put_char('s');
  put_string(msg::DVI_COMMA);
  put_integer(file_offset());
  put_string(msg::DVI_BYTES);
  // Null when the sink came from outside; there is then no file to close here.
  if (dvi.file != nullptr) {
    const std::string name(reinterpret_cast<const char*>(string_pool.chars +
                                                         string_pool.offsets[dvi.file_name]),
                           static_cast<size_t>(string_length(dvi.file_name)));
    if (!runtime::close_output(dvi.file, name.c_str())) run_history = HISTORY_FATAL;
    dvi.file = nullptr;
  }
  dvi.sink = nullptr;
}

}  // namespace zav
