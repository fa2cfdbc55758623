/*
 * Turns sorted edge lists into the run-encoded bytes of a GF file. The first character or special
 * opens the file and writes the preamble; characters then follow from boc to eoc, and
 * finish_raster_file adds the postamble, flushes and closes. The shared gf_output carries the byte
 * writer, the running bounds and the position of each code's latest character, which the final
 * locators need. A nonzero raster_file_name marks a started file and stays set after finishing, so
 * init_gf_output has to run before another file.
 */
#include "fontengine/gf_output.h"

#include <cstdlib>
#include <string>

#include "fontengine/edges.h"
#include "fontengine/errors.h"
#include "fontengine/internals.h"
#include "fontengine/print.h"
#include "fontengine/strings/gf_output.h"
#include "fontengine/transcript.h"
#include "runtime/output_file.h"

namespace vl {

GfOutputState gf_output;

void init_gf_output() {
  gf_output = GfOutputState{};
  for (int32_t& s : gf_output.char_last_start) s = -1;
}

namespace {

constexpr int32_t FIX_WORD_LIMIT = 16777215;  // the largest fix word written for a width

[[noreturn]] void raster_write_failed() {
  std::perror("gf file");
  std::exit(1);
}

// Within 32767 either way, the product x_off * 65536 that ship_character writes fits in 32 bits;
// 32767.75 would round to 32768 and overflow there.
int32_t clamp_offset(Fixed16 v) {
  int32_t r = round_fixed(v);
  if (r > 32767) r = 32767;
  if (r < -32767) r = -32767;
  return r;
}

}  // namespace

// With a 16.16 design size, 16 * width / design_size has the 20 fraction bits of a fix word: 5 pt
// at a design size of 10 pt gives 8.0, which is 524288, or half of 2^20.
int32_t gf_width_word(Fixed16 width, Fixed16 design_size) {
  // Sixteen design sizes would give 2^24, one more than the largest fix word; the small quotient
  // design_size / 2^21 leaves room for rounding. The second limit keeps 16 * w within the 32-bit
  // argument.
  int64_t limit = 16 * int64_t{design_size} - design_size / (1 << 21) - 1;
  if (limit > (int64_t{1} << 27) - 1) limit = (int64_t{1} << 27) - 1;
  const int64_t w = width;
  if (w > limit) return FIX_WORD_LIMIT;
  if (-w > limit) return -FIX_WORD_LIMIT;
  return div_to_fixed(static_cast<int32_t>(16 * w), design_size);
}

std::string raster_extension() {
  std::string ext;
  const Fixed16 hppp = internal(INT_H_PIXELS_PER_POINT);
  if (hppp > 0) {
    ext = "." + std::to_string(div_to_fixed(hppp, 59429463)) + string_text(msg::RASTER_EXT_SUFFIX);
  } else {
    ext = string_text(msg::RASTER_EXT);
  }
  return ext;
}

int32_t raster_position() { return static_cast<int32_t>(gf_output.writer->offset()); }

void put_raster_byte(int32_t b) { gf_output.writer->put_byte(static_cast<uint8_t>(b & 0xFF)); }
void put_raster_2(int32_t x) { gf_output.writer->put_unsigned(static_cast<uint32_t>(x), 2); }
void put_raster_3(int32_t x) { gf_output.writer->put_unsigned(static_cast<uint32_t>(x), 3); }
void put_raster_4(int32_t x) { gf_output.writer->put_unsigned(static_cast<uint32_t>(x), 4); }

// Lengths below 64 are their own opcode: 63 is one byte, 64 becomes 64 64 and 256 becomes 65 1 0.
// A length of 0 is valid, as a character that begins with black still opens with a white run.
void put_run(int32_t d) {
  if (d < 0 || d > 65535) stop_internal(msg::WHERE_RASTER_RUN);
  if (d < 64) {
    put_raster_byte(d);
  } else if (d < 256) {
    put_raster_byte(GF_PAINT1);
    put_raster_byte(d);
  } else {
    put_raster_byte(GF_PAINT2);
    put_raster_2(d);
  }
}

void put_special_text(StrNumber s, StrNumber t) {
  const int32_t ls = s != 0 ? string_length(s) : 0;
  const int32_t lt = t != 0 ? string_length(t) : 0;
  if (s != 0) {
    // One count covers both strings, so s and t make a single special; 200 and 55 characters
    // together still fit the one-byte count.
    if (ls + lt < 256) {
      put_raster_byte(GF_XXX1);
      put_raster_byte(ls + lt);
    } else {
      put_raster_byte(GF_XXX3);
      put_raster_3(ls + lt);
    }
  }
  for (StrNumber u : {s, t}) {
    if (u == 0) continue;
    for (int32_t k = string_pool.string_offsets[u]; k < string_pool.string_offsets[u + 1]; ++k)
      put_raster_byte(string_pool.pool_chars[k]);
  }
}

void open_raster_file() {
  GfOutputState& g = gf_output;
  g.font_min_col = 4096;
  g.font_max_col = -4096;
  g.font_min_row = 4096;
  g.font_max_row = -4096;
  for (int32_t& s : g.char_last_start) s = -1;
  const std::string ext = raster_extension();
  if (transcript.job_name == 0) open_transcript();
  set_tried_name(string_text(transcript.job_name), ext);
  runtime::OpenedOutput out;
  const StrNumber ext_string = make_string(ext.c_str());
  while ((out = runtime::open_output_file(last_tried_name(), "w+b")).file == nullptr)
    ask_for_file_name(msg::RASTER_FILE_NAME, ext_string);
  delete_string_ref(ext_string);
  g.raster_file = out.file;
  g.raster_file_name = make_string(out.name.c_str());
  g.sink = std::make_unique<runtime::FileSink>(out.file);
  g.writer = std::make_unique<runtime::ByteWriter>(*g.sink);
  put_raster_byte(GF_PRE);
  put_raster_byte(GF_ID_BYTE);
  std::string comment = string_text(msg::RASTER_BANNER);
  auto two = [](int32_t v) {
    std::string s = std::to_string(v % 100);
    return s.size() < 2 ? "0" + s : s;
  };
  const int32_t minutes = round_fixed(internal(INT_TIME));
  comment += std::to_string(round_fixed(internal(INT_YEAR))) + "." + two(round_fixed(internal(INT_MONTH))) +
             "." + two(round_fixed(internal(INT_DAY))) + ":" + two(minutes / 60) + two(minutes % 60);
  if (comment.size() > 255) comment.resize(255);
  put_raster_byte(static_cast<int32_t>(comment.size()));
  for (char c : comment) put_raster_byte(static_cast<uint8_t>(c));
  g.last_char_start = raster_position();
}

namespace {

// The 6-byte boc1 is for a code without an earlier character whose numbers fit in bytes; otherwise
// the 25-byte boc carries a back pointer and signed values. The right and lower font bounds are
// left to ship_character, which knows them only after the rows are walked.
void put_char_begin(int32_t min_m, int32_t max_m, int32_t min_n, int32_t max_n) {
  GfOutputState& g = gf_output;
  if (min_m < g.font_min_col) g.font_min_col = min_m;
  if (max_n > g.font_max_row) g.font_max_row = max_n;
  auto byte = [](int32_t v) { return v >= 0 && v <= 255; };
  if (g.begin_back == -1 && byte(g.begin_code) && byte(max_m - min_m) && byte(max_m) &&
      byte(max_n - min_n) && byte(max_n)) {
    put_raster_byte(GF_BOC1);
    put_raster_byte(g.begin_code);
    put_raster_byte(max_m - min_m);
    put_raster_byte(max_m);
    put_raster_byte(max_n - min_n);
    put_raster_byte(max_n);
  } else {
    put_raster_byte(GF_BOC);
    put_raster_4(g.begin_code);
    put_raster_4(g.begin_back);
    put_raster_4(min_m);
    put_raster_4(max_m);
    put_raster_4(min_n);
    put_raster_4(max_n);
  }
}

}  // namespace

// Walks the rows from the top down, with n as the row number, and sums the edge weights from left
// to right: a pixel is black where the sum is positive. The boc waits for the first black, so
// empty rows at the top stay out of its range. The caller keeps the picture.
void ship_character(Pointer picture, int32_t c) {
  GfOutputState& g = gf_output;
  if (g.raster_file_name == 0) open_raster_file();
  const int32_t f = round_fixed(internal(INT_CHAR_EXT));
  const int32_t x_off = clamp_offset(internal(INT_X_OFFSET));
  const int32_t y_off = clamp_offset(internal(INT_Y_OFFSET));
  if (terminal_column > PRINT_LINE_WIDTH - 9) {
    put_new_line();
  } else if (terminal_column > 0 || log_column > 0) {
    put_char(' ');
  }
  put_char('[');
  put_integer(c);
  if (f != 0) {
    put_char('.');
    put_integer(f);
  }
  flush_terminal();
  g.begin_code = static_cast<int32_t>(256 * int64_t{f} + c);
  // The old position is read before it is replaced. The new one is the byte after the last eoc or
  // the preamble, so specials written since, such as the offsets below, precede the boc there.
  g.begin_back = g.char_last_start[c];
  g.char_last_start[c] = g.last_char_start;
  g.char_esc_x[c] = internal(INT_CHAR_DX);
  g.char_esc_y[c] = internal(INT_CHAR_DY);
  if (internal(INT_PROOF_MODE) > 0) {
    if (x_off != 0) {
      put_special_text(internals.internal_name[INT_X_OFFSET], 0);
      put_raster_byte(GF_YYY);
      put_raster_4(x_off * 65536);
    }
    if (y_off != 0) {
      put_special_text(internals.internal_name[INT_Y_OFFSET], 0);
      put_raster_byte(GF_YYY);
      put_raster_4(y_off * 65536);
    }
  }
  const Pointer h = picture;
  const int32_t min_m = col_min(h) - COORD_BIAS;
  const int32_t max_m = col_max(h) - COORD_BIAS;
  const int32_t min_n = row_min(h) - COORD_BIAS;
  bool started = false;
  int32_t prev_painted = 0;  // the last row with black
  int32_t n = row_max(h) - COORD_BIAS;
  for (Pointer r = last_row(h); r != h; r = prev_row(r), --n) {
    if (is_list_node(pending_list(r))) sort_row(r);
    int32_t w = 0;
    int32_t prev_w = 0;
    int32_t last_transition = min_m;
    int32_t black_start = min_m;
    bool row_painted = false;
    // The row ends at the row-end node: no column is taken from it.
    for (Pointer p = sorted_list(r); p != ROW_END;) {
      const int32_t column = packed(p) / 8;
      // Edges in one column are summed before the test, so a +1 and a -1 that meet there do not
      // split a run.
      while (p != ROW_END && packed(p) / 8 == column) {
        w += node_weight(packed(p));
        p = link(p);
      }
      const int32_t m = column - col_offset(h);
      if (prev_w <= 0 && w > 0) {
        if (!started) {
          put_char_begin(min_m + x_off, max_m + x_off, min_n + y_off, n + y_off);
          started = true;
          put_run(m - min_m);
        } else if (!row_painted) {
          // Rows without black wrote nothing and are counted here: from row 5 to row 1, delta is
          // 3, for rows 4, 3 and 2.
          if (prev_painted - n > 1) {
            const int32_t delta = prev_painted - n - 1;
            if (delta < 256) {
              put_raster_byte(GF_SKIP1);
              put_raster_byte(delta);
            } else {
              put_raster_byte(GF_SKIP2);
              put_raster_2(delta);
            }
            put_run(m - min_m);
          } else {
            // Up to 164, the step to the next row and its white run share one byte, 238 at most;
            // 165 takes skip0 and then 64 165.
            const int32_t delta = m - min_m;
            if (delta <= 164) {
              put_raster_byte(GF_NEW_ROW_0 + delta);
            } else {
              put_raster_byte(GF_SKIP0);
              put_run(delta);
            }
          }
        } else {
          put_run(m - last_transition);
        }
        row_painted = true;
        black_start = m;
        last_transition = m;
      } else if (prev_w > 0 && w <= 0) {
        put_run(m - black_start);
        last_transition = m;
      }
      prev_w = w;
    }
    if (w != 0) {
      put_string_fresh(msg::UNBOUNDED_BLACK);
      put_new_line();
    }
    if (row_painted) {
      prev_painted = n;
      // White after the last black run is not written, so last_transition is the right edge of the
      // row's black.
      if (last_transition + x_off > g.font_max_col) g.font_max_col = last_transition + x_off;
    }
  }
  int32_t last_row_number;
  // A picture without black still gets a boc and an eoc, since its code needs a locator; it counts
  // as the point (0, 0) without offsets.
  if (!started) {
    put_char_begin(0, 0, 0, 0);
    if (g.font_max_col < 0) g.font_max_col = 0;
    last_row_number = 0;
  } else {
    last_row_number = prev_painted + y_off;
  }
  if (last_row_number < g.font_min_row) g.font_min_row = last_row_number;
  put_raster_byte(GF_EOC);
  g.last_char_start = raster_position();
  ++g.raster_char_count;
  put_char(']');
  flush_terminal();
  if (internal(INT_TRACE_OUTPUT) > 0) {
    const Pointer saved = edges.cur_picture;
    edges.cur_picture = h;
    trace_picture(msg::SHIPPED_CAPTION, true, x_off, y_off);
    edges.cur_picture = saved;
  }
}

void write_string_special(StrNumber s) {
  if (gf_output.raster_file_name == 0) open_raster_file();
  put_special_text(s, 0);
}

void write_numeric_special(int32_t v) {
  if (gf_output.raster_file_name == 0) open_raster_file();
  put_raster_byte(GF_YYY);
  put_raster_4(v);
}

void write_title_special(StrNumber s) {
  if (gf_output.raster_file_name == 0) open_raster_file();
  put_special_text(msg::TITLE_PREFIX, s);
}

void finish_raster_file(const RasterPostamble& post) {
  GfOutputState& g = gf_output;
  if (g.raster_file_name == 0 || g.last_char_start <= 0) return;
  put_raster_byte(GF_POST);
  put_raster_4(g.last_char_start);
  // The post opcode and its pointer take five bytes, so this is the position of post itself, which
  // post_post repeats.
  g.last_char_start = raster_position() - 5;
  put_raster_4(static_cast<int32_t>(int64_t{post.design_size} * 16));
  for (uint8_t b : post.check_sum) put_raster_byte(b);
  put_raster_4(internal(INT_H_PIXELS_PER_POINT));
  put_raster_4(internal(INT_V_PIXELS_PER_POINT));
  put_raster_4(g.font_min_col);
  put_raster_4(g.font_max_col);
  put_raster_4(g.font_min_row);
  put_raster_4(g.font_max_row);
  // Locators only for the codes written to this file.
  for (int j = 0; j < 256; ++j) {
    if (g.char_last_start[j] < 0) continue;
    const Fixed16 dx = g.char_esc_x[j];
    // A dx of 5 pixels fits the short locator; 256, a fraction, a negative value or a vertical
    // escapement needs the long one.
    if (g.char_esc_y[j] == 0 && dx >= 0 && dx % FIXED_ONE == 0 && dx / FIXED_ONE <= 255) {
      put_raster_byte(GF_CHAR_LOC0);
      put_raster_byte(j);
      put_raster_byte(dx / FIXED_ONE);
    } else {
      put_raster_byte(GF_CHAR_LOC);
      put_raster_byte(j);
      put_raster_4(dx);
      put_raster_4(g.char_esc_y[j]);
    }
    put_raster_4(post.width[j]);
    put_raster_4(g.char_last_start[j]);
  }
  put_raster_byte(GF_POST_POST);
  put_raster_4(g.last_char_start);
  put_raster_byte(GF_ID_BYTE);
  // Four fillers are the minimum, and more round the length up to a multiple of 4: at position
  // 126, 6 are written and the file ends at 132.
  const int32_t fillers = 4 + static_cast<int32_t>((16384 - raster_position() % 16384) % 4);
  for (int32_t k = 0; k < fillers; ++k) put_raster_byte(GF_FILLER);
  const int32_t size = raster_position();
  // Bytes may still wait in the writer, so success is known, and the summary printed, only after
  // this flush.
  if (!g.writer->flush()) raster_write_failed();
  const std::string name = string_text(g.raster_file_name);
  put_new_line();
  put_string(msg::RASTER_WRITTEN);
  put_string(g.raster_file_name);
  put_string(msg::RASTER_COUNT_OPEN);
  put_integer(g.raster_char_count);
  put_string(msg::RASTER_CHARACTER);
  if (g.raster_char_count != 1) put_string(msg::RASTER_PLURAL);
  put_string(msg::RASTER_BYTES_SEP);
  put_integer(size);
  put_string(msg::RASTER_BYTES);
  g.writer.reset();
  g.sink.reset();
  std::FILE* file = g.raster_file;
  g.raster_file = nullptr;
  if (!runtime::close_output(file, name.c_str())) std::exit(1);
}

}  // namespace vl
