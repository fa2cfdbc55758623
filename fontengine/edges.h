// Pictures: rasters of integer pixel weights kept as edge structures. Each pixel row holds the
// places where the weight changes along it (weight nodes), in an unsorted pending list and a
// sorted list; the rows form a ring through a header that also keeps the bounds, the column
// offset, the display fields and a cursor row.
//
// Coordinates: pixel column m is the unit square between x = m and x = m + 1, pixel row n the
// one between y = n and y = n + 1. Row and column numbers are stored with COORD_BIAS added, so
// valid stored values are 1 .. 8191 (numbers -4095 .. 4095). A weight node in row n at column m
// with weight w says that the weights of pixels (m', n) with m' >= m change by w.
#pragma once
#include <cstdint>

#include "fontengine/arithmetic.h"
#include "fontengine/memory.h"
#include "fontengine/sizes.h"
#include "fontengine/string_pool.h"

namespace vl {

constexpr int32_t COORD_BIAS = 4096;
constexpr int32_t EDGE_HEADER_SIZE = 6;
constexpr int32_t EDGE_ROW_SIZE = 2;
constexpr int32_t EMPTY_MIN_BOUND = 8191;  // row_min and col_min of an empty picture
constexpr int32_t EMPTY_MAX_BOUND = 1;     // row_max and col_max of an empty picture
constexpr int32_t ROW_END_PACKED = MAX_HALF;  // the packed value of ROW_END: above every node

// The header's fields (stored numbers carry COORD_BIAS).
inline Pointer last_row(Pointer h) { return info(h); }
inline void set_last_row(Pointer h, Pointer r) { set_info(h, r); }
inline Pointer first_row(Pointer h) { return link(h); }
inline void set_first_row(Pointer h, Pointer r) { set_link(h, r); }
inline int32_t row_min(Pointer h) { return info(h + 1); }
inline void set_row_min(Pointer h, int32_t v) { set_info(h + 1, v); }
inline int32_t row_max(Pointer h) { return link(h + 1); }
inline void set_row_max(Pointer h, int32_t v) { set_link(h + 1, v); }
inline int32_t col_min(Pointer h) { return info(h + 2); }
inline void set_col_min(Pointer h, int32_t v) { set_info(h + 2, v); }
inline int32_t col_max(Pointer h) { return link(h + 2); }
inline void set_col_max(Pointer h, int32_t v) { set_link(h + 2, v); }
inline int32_t col_offset(Pointer h) { return info(h + 3); }
inline void set_col_offset(Pointer h, int32_t v) { set_info(h + 3, v); }
inline int32_t shown_window(Pointer h) { return link(h + 3); }
inline void set_shown_window(Pointer h, int32_t v) { set_link(h + 3, v); }
inline int32_t shown_time(Pointer h) { return word_int(h + 4); }
inline void set_shown_time(Pointer h, int32_t v) { set_word_int(h + 4, v); }
inline int32_t cursor_row_number(Pointer h) { return info(h + 5); }
inline void set_cursor_row_number(Pointer h, int32_t v) { set_info(h + 5, v); }
inline Pointer cursor_row(Pointer h) { return link(h + 5); }
inline void set_cursor_row(Pointer h, Pointer r) { set_link(h + 5, r); }

// A row's fields. The header's first word doubles as the row below the first and above the
// last, so prev_row/next_row apply to it too.
inline Pointer prev_row(Pointer r) { return info(r); }
inline void set_prev_row(Pointer r, Pointer p) { set_info(r, p); }
inline Pointer next_row(Pointer r) { return link(r); }
inline void set_next_row(Pointer r, Pointer p) { set_link(r, p); }
// Weight nodes in any order, ending at NO_LIST, or at null when the row changed since the last
// display.
inline Pointer pending_list(Pointer r) { return info(r + 1); }
inline void set_pending_list(Pointer r, Pointer p) { set_info(r + 1, p); }
// Weight nodes in increasing order of `packed`, ending at ROW_END.
inline Pointer sorted_list(Pointer r) { return link(r + 1); }
inline void set_sorted_list(Pointer r, Pointer p) { set_link(r + 1, p); }
// Whether a pending-list pointer is a real node (lists end at null or at NO_LIST).
inline bool is_list_node(Pointer p) { return p > NO_LIST; }

// A weight node: packed = 8 * (column + col_offset) + w + 4, w in -3 .. 3.
inline int32_t packed(Pointer p) { return info(p); }
inline void set_packed(Pointer p, int32_t v) { set_info(p, v); }
inline int32_t node_weight(int32_t packed_value) { return packed_value % 8 - 4; }

inline bool picture_is_empty(Pointer h) { return first_row(h) == h; }

// The state of the picture being changed and of the edge trace.
struct EdgesState {
  Pointer cur_picture = NULL_POINTER;  // the picture that the operations below change
  int32_t cur_weight = 1;              // the weight of new edges, set by the filling code
  int cur_octant = 1;                  // the octant code of the moves being converted
  int32_t moves[MOVE_TABLE_SIZE + 1] = {};  // the move table of one digitized curve piece
  int32_t move_count = 0;                   // the last entry of the move table in use
  int32_t trace_col = -COORD_BIAS;     // column of the last traced corner; -4096: none yet
  int32_t trace_row = 0;               // row of the last printed corner
  int32_t trace_next_row = 0;          // the row the next traced edge should start at
};
extern EdgesState edges;

// No current picture, weight 1; the end-of-row sentinel gets its packed value.
void init_edges();

Pointer new_picture();
void release_picture(Pointer h);
Pointer copy_picture(Pointer h);

// The row of number n (unbiased) of the current picture, reached from the cursor, which is
// left there. The row must exist.
Pointer move_to_row(int32_t n);

// On the current picture.
void fix_col_offset();
void prepare_region(int32_t ml, int32_t mr, int32_t nl, int32_t nr);
void reflect_rows();
void reflect_cols();
void scale_rows(int32_t s);  // s >= 1; an error leaves the picture as it was
void scale_cols(int32_t s);
void negate_picture();
void sort_row(Pointer row);
void cull_picture(int32_t w_lo, int32_t w_hi, int32_t w_out, int32_t w_in);
void transpose_picture();
void merge_picture(Pointer h);  // h's lists are taken; h itself stays for its owner to release
void add_line_edges(Fixed16 x0, Fixed16 y0, Fixed16 x1, Fixed16 y1);
void add_move_edges(int32_t ma, int32_t na, int32_t mb, int32_t nb);

// The sum of all pixel weights of h, summed in 64 bits; a sum beyond 32 bits is clamped and
// sets the overflow flag.
int32_t total_picture_weight(Pointer h);
// The same as a number (times 65536), clamped to the number range with the overflow flag.
Fixed16 total_weight_value(Pointer h);

// The weight of pixel (m, n) of h (unbiased numbers); sorts the row when needed.
int32_t pixel_weight(Pointer h, int32_t m, int32_t n);

// Diagnostics.
void trace_picture(StrNumber s, bool new_line, int32_t x_off, int32_t y_off);
void begin_edge_trace();
void end_edge_trace();
// Traces the edge just added in row n (unbiased) with the given packed value.
void trace_new_edge(int32_t packed_value, int32_t n);

}  // namespace vl
