/*
 * Represents a picture as pixel rows linked in a ring through a header, with a pixel's value being
 * the sum of the edge weights at or left of its column. A node packs 8 * (column + col_offset) +
 * weight + 4, with weights from -3 to 3. New edges go unsorted onto a row's pending list;
 * operations that need column order call sort_row, which moves them to the sorted list ending at
 * the shared ROW_END. Drawing and transforming work on edges.cur_picture, and prepare_region must
 * make room before move_to_row places nodes in new rows.
 */
#include "fontengine/edges.h"

#include "fontengine/errors.h"
#include "fontengine/input_stack.h"
#include "fontengine/internals.h"
#include "fontengine/print.h"
#include "fontengine/strings/edges.h"
#include "fontengine/strings/tokenizer.h"

namespace vl {

// Callers choose cur_picture and cur_weight here before adding edges. The moves table is input to
// add_move_edges but scratch space in transpose_picture, so its contents do not survive a
// transposition.
EdgesState edges;

// Must run before a sorted list is searched: the loops that compare packed values have no end test
// of their own and stop because ROW_END carries a value above those of real nodes.
void init_edges() {
  edges = EdgesState{};
  set_info(ROW_END, ROW_END_PACKED);
}

namespace {

constexpr int32_t BIASED_LIMIT = 2 * COORD_BIAS;  // stored numbers lie strictly between 0 and this

// A new weight node with the given packed value, in front of list `next`.
Pointer new_weight_node(int32_t packed_value, Pointer next) {
  const Pointer p = alloc_word();
  set_packed(p, packed_value);
  set_link(p, next);
  return p;
}

// Links the new row to its neighbours but not the neighbours to it; callers must do that. The
// pending list starts as NO_LIST, which marks a row untouched, whereas null marks a row whose
// changes have already been sorted.
Pointer new_row(Pointer prev, Pointer next) {
  const Pointer r = alloc_node(EDGE_ROW_SIZE);
  set_prev_row(r, prev);
  set_next_row(r, next);
  set_pending_list(r, NO_LIST);
  set_sorted_list(r, ROW_END);
  return r;
}

// Releases a pending list (ending at null or NO_LIST) or a sorted list (ending at ROW_END).
void release_nodes(Pointer p) {
  // ROW_END is shared by the sorted lists and must stay allocated, so it is tested for separately.
  while (is_list_node(p) && p != ROW_END) {
    const Pointer q = link(p);
    release_word(p);
    p = q;
  }
}

void release_row(Pointer r) {
  release_nodes(pending_list(r));
  release_nodes(sorted_list(r));
  release_node(r, EDGE_ROW_SIZE);
}

// Copies list p with its ending (null, NO_LIST or ROW_END).
Pointer copy_list(Pointer p) {
  Pointer head = NULL_POINTER;
  Pointer last = NULL_POINTER;
  while (is_list_node(p) && p != ROW_END) {
    const Pointer q = new_weight_node(packed(p), NULL_POINTER);
    if (last == NULL_POINTER) {
      head = q;
    } else {
      set_link(last, q);
    }
    last = q;
    p = link(p);
  }
  // For an empty list p is itself the ending, so returning it keeps null and NO_LIST apart in the
  // copy.
  if (last == NULL_POINTER) return p;
  set_link(last, p);
  return head;
}

// Resets the links, bounds and cursor only. Rows still attached must be released beforehand, and
// col_offset and the shown fields are left to the caller.
void make_empty(Pointer h) {
  set_last_row(h, h);
  set_first_row(h, h);
  set_row_min(h, EMPTY_MIN_BOUND);
  set_row_max(h, EMPTY_MAX_BOUND);
  set_col_min(h, EMPTY_MIN_BOUND);
  set_col_max(h, EMPTY_MAX_BOUND);
  set_cursor_row(h, h);
  set_cursor_row_number(h, 0);
}

// Reverses a list ending at ROW_END.
Pointer reverse_sorted(Pointer p) {
  Pointer r = ROW_END;
  while (p != ROW_END) {
    const Pointer q = link(p);
    set_link(p, r);
    r = p;
    p = q;
  }
  return r;
}

// Inserts node p into the sorted list of row `row`, keeping it in increasing order.
void insert_sorted(Pointer row, Pointer p) {
  const int32_t v = packed(p);
  Pointer prev = row + 1;  // its link is the head of the sorted list
  while (packed(link(prev)) < v) prev = link(prev);
  set_link(p, link(prev));
  set_link(prev, p);
}

// Applies f to the packed value of every node of every row of h.
template <typename F>
void for_each_node(Pointer h, F f) {
  for (Pointer r = first_row(h); r != h; r = next_row(r)) {
    for (Pointer p = pending_list(r); is_list_node(p); p = link(p)) set_packed(p, f(packed(p)));
    for (Pointer p = sorted_list(r); p != ROW_END; p = link(p)) set_packed(p, f(packed(p)));
  }
}

// Takes 64 bits so that a sum of bounds and offset can be tested before it is narrowed.
bool outside_valid(int64_t stored) { return stored <= 0 || stored >= BIASED_LIMIT; }

// Floor division of a 64-bit value by 65536, rounding to nearest with halves up.
int32_t round_to_pixel(int64_t v) {
  const int64_t s = v + 32768;
  // Integer division truncates toward zero, so negative sums need their own branch. For v = -32768
  // the sum is 0 and the result 0; for v = -32769 the sum is -1 and the result -(65536 / 65536) =
  // -1.
  return static_cast<int32_t>(s >= 0 ? s / 65536 : -((-s + 65535) / 65536));
}

}  // namespace

Pointer new_picture() {
  const Pointer h = alloc_node(EDGE_HEADER_SIZE);
  make_empty(h);
  set_col_offset(h, COORD_BIAS);
  set_shown_window(h, 0);
  set_shown_time(h, 0);
  return h;
}

void release_picture(Pointer h) {
  Pointer r = first_row(h);
  while (r != h) {
    // The link is read first because the row's words are given back by release_row.
    const Pointer next = next_row(r);
    release_row(r);
    r = next;
  }
  release_node(h, EDGE_HEADER_SIZE);
}

// Makes a deep copy: bounds, offset and shown fields come from the header words, while rows and
// nodes are newly allocated, so either picture can be changed or released alone.
Pointer copy_picture(Pointer h) {
  const Pointer c = alloc_node(EDGE_HEADER_SIZE);
  for (int k = 1; k < EDGE_HEADER_SIZE; ++k) mem_word(c + k) = mem_word(h + k);
  Pointer prev = c;
  for (Pointer r = first_row(h); r != h; r = next_row(r)) {
    const Pointer q = new_row(prev, c);
    set_pending_list(q, copy_list(pending_list(r)));
    set_sorted_list(q, copy_list(sorted_list(r)));
    set_next_row(prev, q);
    prev = q;
  }
  set_next_row(prev, c);
  set_last_row(c, prev);
  // Without rows the loop never relinks the header, so its first-row link is pointed back at the
  // copy here.
  if (prev == c) set_first_row(c, c);
  set_cursor_row(c, c);
  // The old cursor belongs to the source's rows. The header counts as the row just above the top
  // one, so the copy's cursor can start there.
  set_cursor_row_number(c, row_max(c) + 1);
  return c;
}

// Walks from the row used last, which makes runs over neighbouring rows cheap. Row n must lie
// within the picture's bounds, or just outside, where the header is reached; further out the walk
// would go round the ring and number rows wrongly.
Pointer move_to_row(int32_t n) {
  const Pointer h = edges.cur_picture;
  const int32_t target = n + COORD_BIAS;
  Pointer p = cursor_row(h);
  int32_t k = cursor_row_number(h);
  while (k < target) {
    p = next_row(p);
    ++k;
  }
  while (k > target) {
    p = prev_row(p);
    --k;
  }
  set_cursor_row(h, p);
  set_cursor_row_number(h, k);
  return p;
}

// Folds the offset into the nodes: a stored column m + col_offset becomes m + COORD_BIAS. Pixel
// positions stay the same, and packed values computed earlier with the old offset become invalid.
void fix_col_offset() {
  const Pointer h = edges.cur_picture;
  const int32_t d = col_offset(h) - COORD_BIAS;
  for_each_node(h, [d](int32_t v) { return v - 8 * d; });
  set_col_offset(h, COORD_BIAS);
}

// Widens the picture to hold edges in columns ml to mr and pixel rows nl to nr - 1. It may change
// col_offset, so callers must compute packed values after this call.
void prepare_region(int32_t ml, int32_t mr, int32_t nl, int32_t nr) {
  const Pointer h = edges.cur_picture;
  if (ml + COORD_BIAS < col_min(h)) set_col_min(h, ml + COORD_BIAS);
  if (mr + COORD_BIAS > col_max(h)) set_col_max(h, mr + COORD_BIAS);
  // The true bounds are turned into stored columns for the test; if one would leave the valid
  // range, the offset is reset before new nodes are made.
  if (outside_valid(int64_t{col_min(h)} + col_offset(h) - COORD_BIAS) ||
      outside_valid(int64_t{col_max(h)} + col_offset(h) - COORD_BIAS))
    fix_col_offset();
  if (picture_is_empty(h)) {
    // An empty range just below nr lets the downward loop create the rows. For nl = 0 and nr = 3
    // it adds rows 2, 1 and 0, and the upward loop has nothing to do.
    set_row_min(h, nr + COORD_BIAS);
    set_row_max(h, nr + COORD_BIAS - 1);
  }
  if (nl + COORD_BIAS < row_min(h)) {
    for (int32_t k = row_min(h) - 1; k >= nl + COORD_BIAS; --k) {
      const Pointer r = new_row(h, first_row(h));
      set_prev_row(first_row(h), r);
      set_first_row(h, r);
    }
    set_row_min(h, nl + COORD_BIAS);
    // A cursor on the header must carry a number next to the current bounds, otherwise move_to_row
    // would count from the wrong place.
    if (cursor_row(h) == h) set_cursor_row_number(h, row_min(h) - 1);
  }
  if (nr + COORD_BIAS - 1 > row_max(h)) {
    for (int32_t k = row_max(h) + 1; k <= nr + COORD_BIAS - 1; ++k) {
      const Pointer r = new_row(last_row(h), h);
      set_next_row(last_row(h), r);
      set_last_row(h, r);
    }
    set_row_max(h, nr + COORD_BIAS - 1);
    if (cursor_row(h) == h) set_cursor_row_number(h, row_max(h) + 1);
  }
}

// Pixel row n becomes row -1 - n, so rows 0 to 4 become -5 to -1. The nodes stay as they are; only
// numbers and links change.
void reflect_rows() {
  const Pointer h = edges.cur_picture;
  set_shown_time(h, 0);
  if (picture_is_empty(h)) {
    make_empty(h);
    return;
  }
  const int32_t lo = row_min(h);
  set_row_min(h, 2 * COORD_BIAS - 1 - row_max(h));
  set_row_max(h, 2 * COORD_BIAS - 1 - lo);
  // The cursor stays on the same row, whose number is mirrored like the bounds.
  set_cursor_row_number(h, 2 * COORD_BIAS - 1 - cursor_row_number(h));
  Pointer r = h;
  // Swapping both links all the way round, header included, also exchanges the first and last row.
  do {
    const Pointer next = next_row(r);
    set_next_row(r, prev_row(r));
    set_prev_row(r, next);
    r = next;
  } while (r != h);
}

// An edge at column m moves to -m and its weight changes sign, because left and right sides of a
// shape trade places.
void reflect_cols() {
  const Pointer h = edges.cur_picture;
  set_shown_time(h, 0);
  if (picture_is_empty(h)) {
    make_empty(h);
    set_col_offset(h, COORD_BIAS);
    return;
  }
  const int32_t lo = col_min(h);
  set_col_min(h, 2 * COORD_BIAS - col_max(h));
  set_col_max(h, 2 * COORD_BIAS - lo);
  // Subtracting from b mirrors column and weight in one step: 8 * (m + col_offset) + w + 4 becomes
  // 8 * (COORD_BIAS - m) + 4 - w. For w = 1 the low part 5 becomes 3.
  const int32_t b = 8 * col_offset(h) + 8 * (COORD_BIAS + 1);
  for_each_node(h, [b](int32_t v) { return b - v; });
  for (Pointer r = first_row(h); r != h; r = next_row(r)) set_sorted_list(r, reverse_sorted(sorted_list(r)));
  set_col_offset(h, COORD_BIAS);
}

// Repeats each row s times, for s of at least 1, so row n becomes rows s * n to s * n + s - 1. A
// result that is too tall is reported and leaves the picture as it was.
void scale_rows(int32_t s) {
  const Pointer h = edges.cur_picture;
  if (picture_is_empty(h)) {
    make_empty(h);
    set_shown_time(h, 0);
    return;
  }
  // Measured to the upper edge of the top row: rows 0 to 1 with s = 3 give top = 6 and so rows 0
  // to 5.
  const int64_t top = int64_t{s} * (row_max(h) - (COORD_BIAS - 1));
  const int64_t bottom = int64_t{s} * (row_min(h) - COORD_BIAS);
  if (top > COORD_BIAS - 1 || bottom < -(COORD_BIAS - 1)) {
    print_error_head(msg::IMAGE_TOO_TALL);
    set_help(help::IMAGE_TOO_TALL);
    put_get_error();
    return;
  }
  set_row_max(h, static_cast<int32_t>(top) + COORD_BIAS - 1);
  set_row_min(h, static_cast<int32_t>(bottom) + COORD_BIAS);
  for (Pointer r = first_row(h); r != h;) {
    const Pointer after = next_row(r);
    Pointer prev = r;
    // The existing row serves as the first of the s copies, so s - 1 more are linked in after it.
    for (int32_t k = 1; k < s; ++k) {
      const Pointer q = new_row(prev, after);
      set_pending_list(q, copy_list(pending_list(r)));
      set_sorted_list(q, copy_list(sorted_list(r)));
      set_next_row(prev, q);
      prev = q;
    }
    set_prev_row(after, prev);
    if (after == h) set_last_row(h, prev);
    r = after;
  }
  set_cursor_row(h, h);
  set_cursor_row_number(h, row_max(h) + 1);
  set_shown_time(h, 0);
}

// Moves an edge at column m to s * m and keeps its weight. A picture that would become too wide is
// reported and left unchanged.
void scale_cols(int32_t s) {
  const Pointer h = edges.cur_picture;
  if (picture_is_empty(h)) {
    make_empty(h);
    set_col_offset(h, COORD_BIAS);
    set_shown_time(h, 0);
    return;
  }
  const int64_t right = int64_t{s} * (col_max(h) - COORD_BIAS);
  const int64_t left = int64_t{s} * (col_min(h) - COORD_BIAS);
  if (right > COORD_BIAS - 1 || left < -(COORD_BIAS - 1)) {
    print_error_head(msg::IMAGE_TOO_WIDE);
    set_help(help::IMAGE_TOO_WIDE);
    put_get_error();
    return;
  }
  // With both bounds at column zero, scaling moves nothing.
  if (col_max(h) == COORD_BIAS && col_min(h) == COORD_BIAS) return;
  set_col_max(h, static_cast<int32_t>(right) + COORD_BIAS);
  set_col_min(h, static_cast<int32_t>(left) + COORD_BIAS);
  // The shift removes the scaled old offset and adds COORD_BIAS, so the result is 8 * (s * m +
  // COORD_BIAS) plus the untouched weight bits. Intermediate products can exceed 32 bits.
  const int64_t shift = 8 * (COORD_BIAS - int64_t{s} * col_offset(h));
  for_each_node(h, [s, shift](int32_t v) {
    const int32_t low = v % 8;
    return static_cast<int32_t>(low + int64_t{s} * (v - low) + shift);
  });
  set_col_offset(h, COORD_BIAS);
  set_shown_time(h, 0);
}

void negate_picture() {
  const Pointer h = edges.cur_picture;
  // The low three bits hold w + 4; replacing them by 8 minus themselves gives 4 - w, for instance
  // 6 becomes 2 when w is 2.
  for_each_node(h, [](int32_t v) { return v + 8 - 2 * (v % 8); });
  // Within one column the order of the nodes reverses; columns keep their order.
  for (Pointer r = first_row(h); r != h; r = next_row(r)) {
    Pointer before = r + 1;  // its link is the head of the sorted list
    Pointer p = link(before);
    while (p != ROW_END) {
      const int32_t column = packed(p) / 8;
      Pointer group = ROW_END;
      // The first node of a column ends up last after the reversal, so it is the one to be joined
      // to the next column.
      Pointer group_last = p;
      while (p != ROW_END && packed(p) / 8 == column) {
        const Pointer q = link(p);
        set_link(p, group);
        group = p;
        p = q;
      }
      set_link(before, group);
      set_link(group_last, p);
      before = group_last;
    }
  }
  set_shown_time(h, 0);
}

// Empties the pending list by inserting its nodes one at a time into the sorted list. It ends as
// null, not NO_LIST, so the row still differs from an untouched one.
void sort_row(Pointer row) {
  Pointer p = pending_list(row);
  set_pending_list(row, NULL_POINTER);
  while (is_list_node(p)) {
    const Pointer q = link(p);
    insert_sorted(row, p);
    p = q;
  }
}

// Replaces pixel values from w_lo to w_hi by w_in and others by w_out, rebuilding each row from
// its running sum. The stretch left of a row's first edge keeps value 0. With limits 1 and 3, w_in
// 1 and w_out 0, weights +2 at column 5 and -2 at column 9 become +1 and -1.
void cull_picture(int32_t w_lo, int32_t w_hi, int32_t w_out, int32_t w_in) {
  const Pointer h = edges.cur_picture;
  int32_t lowest = ROW_END_PACKED;
  int32_t highest = 0;
  Pointer first_kept = NULL_POINTER;
  Pointer last_kept = NULL_POINTER;
  int32_t first_number = 0;
  int32_t last_number = 0;
  int32_t number = row_min(h);
  for (Pointer r = first_row(h); r != h; r = next_row(r), ++number) {
    if (is_list_node(pending_list(r))) sort_row(r);
    Pointer p = sorted_list(r);
    set_sorted_list(r, ROW_END);
    Pointer tail = r + 1;  // new nodes are appended after it
    int32_t v = 0;
    int32_t left_value = 0;
    while (p != ROW_END) {
      const int32_t column = packed(p) / 8;
      // The whole column is summed before the value is judged, since partial sums within a column
      // belong to no pixel.
      while (p != ROW_END && packed(p) / 8 == column) {
        v += node_weight(packed(p));
        const Pointer q = link(p);
        release_word(p);
        p = q;
      }
      const int32_t new_value = (w_lo <= v && v <= w_hi) ? w_in : w_out;
      int32_t d = new_value - left_value;
      left_value = new_value;
      while (d != 0) {
        // A node holds a weight of at most 3 in magnitude, so a larger step is split: d = 7 gives
        // nodes of 3, 3 and 1.
        const int32_t w = d > 3 ? 3 : d < -3 ? -3 : d;
        d -= w;
        const int32_t pv = 8 * column + w + 4;
        const Pointer q = new_weight_node(pv, ROW_END);
        set_link(tail, q);
        tail = q;
        if (pv < lowest) lowest = pv;
        if (pv > highest) highest = pv;
      }
    }
    if (sorted_list(r) != ROW_END) {
      if (first_kept == NULL_POINTER) {
        first_kept = r;
        first_number = number;
      }
      last_kept = r;
      last_number = number;
    }
  }
  set_shown_time(h, 0);
  if (first_kept == NULL_POINTER) {
    Pointer r = first_row(h);
    while (r != h) {
      const Pointer next = next_row(r);
      release_row(r);
      r = next;
    }
    make_empty(h);
    return;
  }
  // Empty rows are trimmed at the bottom and top only; those between kept rows stay, because row
  // numbers follow from position in the ring.
  for (Pointer r = first_row(h); r != first_kept;) {
    const Pointer next = next_row(r);
    release_row(r);
    r = next;
  }
  for (Pointer r = next_row(last_kept); r != h;) {
    const Pointer next = next_row(r);
    release_row(r);
    r = next;
  }
  set_first_row(h, first_kept);
  set_prev_row(first_kept, h);
  set_last_row(h, last_kept);
  set_next_row(last_kept, h);
  set_row_min(h, first_number);
  set_row_max(h, last_number);
  set_cursor_row(h, h);
  set_cursor_row_number(h, last_number + 1);
  // The extremes were gathered as packed values with the stored offset, while the bounds are true
  // columns plus COORD_BIAS.
  set_col_min(h, lowest / 8 - col_offset(h) + COORD_BIAS);
  set_col_max(h, highest / 8 - col_offset(h) + COORD_BIAS);
}

// Exchanges rows and columns. Where two neighbouring old rows differ over a span of columns, each
// column of the span, now a row, gets an edge at the old row number. A box over columns 1 to 3 and
// rows 0 to 1 yields rows 1 to 3 with +1 at column 0 and -1 at column 2.
void transpose_picture() {
  const Pointer h = edges.cur_picture;
  if (picture_is_empty(h)) {
    make_empty(h);
    set_col_offset(h, COORD_BIAS);
    set_shown_time(h, 0);
    return;
  }
  // Checked before anything is built, because the table needs a slot for each old column in the
  // bounds.
  if (col_max(h) - col_min(h) > MOVE_TABLE_SIZE) stop_capacity(msg::CAP_MOVE_TABLE, MOVE_TABLE_SIZE);
  const int32_t cmin = col_min(h);
  const int32_t cmax = col_max(h);
  const int32_t offset = col_offset(h);
  // The new rows, one per old column cmin .. cmax, kept in the move table; their sorted lists
  // are built in decreasing order and reversed at the end.
  int32_t* rows = edges.moves;
  const Pointer nh = new_picture();
  Pointer prev = nh;
  for (int32_t c = cmin; c <= cmax; ++c) {
    const Pointer r = new_row(prev, nh);
    // Null instead of NO_LIST marks the new rows as changed.
    set_pending_list(r, NULL_POINTER);
    set_next_row(prev, r);
    prev = r;
    rows[c - cmin] = r;
  }
  set_last_row(nh, prev);
  set_prev_row(nh, prev);
  int32_t new_col_lo = ROW_END_PACKED;
  int32_t new_col_hi = 0;
  // Compare each old row with the one below it; after the top row, an empty row above it.
  Pointer below = ROW_END;
  int32_t number = row_min(h);
  Pointer r = first_row(h);
  for (;;) {
    Pointer above = ROW_END;
    if (r != h) {
      if (is_list_node(pending_list(r))) sort_row(r);
      above = sorted_list(r);
    }
    int32_t wa = 0;
    int32_t wb = 0;
    Pointer pa = above;
    Pointer pb = below;
    int32_t span_start = 0;
    int32_t d = 0;
    while (pa != ROW_END || pb != ROW_END) {
      const int32_t ca = pa != ROW_END ? packed(pa) / 8 : ROW_END_PACKED;
      const int32_t cb = pb != ROW_END ? packed(pb) / 8 : ROW_END_PACKED;
      // Both lists are advanced to the nearer of their next columns; an exhausted list yields
      // ROW_END_PACKED and so never wins against a real node.
      const int32_t column = ca < cb ? ca : cb;
      while (pa != ROW_END && packed(pa) / 8 == column) {
        wa += node_weight(packed(pa));
        pa = link(pa);
      }
      while (pb != ROW_END && packed(pb) / 8 == column) {
        wb += node_weight(packed(pb));
        pb = link(pb);
      }
      const int32_t true_col = column - offset + COORD_BIAS;  // biased true column
      if (d != 0) {
        // d is the difference that held from span_start up to this column, so it is written out
        // before it is updated below.
        for (int32_t j = span_start; j < true_col; ++j) {
          const Pointer row = rows[j - cmin];
          int32_t rest = d;
          while (rest != 0) {
            const int32_t w = rest > 3 ? 3 : rest < -3 ? -3 : rest;
            rest -= w;
            // Row numbers increase from pass to pass, so adding at the front gives the decreasing
            // order that is reversed later. The number is already biased, which is why the offset
            // becomes COORD_BIAS.
            set_sorted_list(row, new_weight_node(8 * number + w + 4, sorted_list(row)));
          }
        }
        if (number < new_col_lo) new_col_lo = number;
        if (number > new_col_hi) new_col_hi = number;
      }
      d = wa - wb;
      span_start = true_col;
    }
    if (r == h) break;
    // The lists are only read here; the row just sorted serves again as the lower neighbour in the
    // next pass.
    below = above;
    r = next_row(r);
    ++number;
  }
  // The old rows go; the new ones, trimmed to those with nodes, become the picture.
  for (Pointer q = first_row(h); q != h;) {
    const Pointer next = next_row(q);
    release_row(q);
    q = next;
  }
  int32_t lo = cmin;
  int32_t hi = cmax;
  while (lo <= hi && sorted_list(rows[lo - cmin]) == ROW_END) ++lo;
  while (hi >= lo && sorted_list(rows[hi - cmin]) == ROW_END) --hi;
  for (int32_t c = cmin; c <= cmax; ++c) {
    const Pointer row = rows[c - cmin];
    if (c < lo || c > hi) {
      release_node(row, EDGE_ROW_SIZE);
    } else {
      set_sorted_list(row, reverse_sorted(sorted_list(row)));
    }
  }
  const int32_t shown = shown_window(h);
  // Only the rows are taken over; the picture keeps its own header, so pointers to it stay valid.
  release_node(nh, EDGE_HEADER_SIZE);
  set_col_offset(h, COORD_BIAS);
  set_shown_time(h, 0);
  set_shown_window(h, shown);
  // No differences were found, so the new rows have all been released above and the header must
  // not link to them.
  if (lo > hi) {
    make_empty(h);
    return;
  }
  set_first_row(h, rows[lo - cmin]);
  set_prev_row(rows[lo - cmin], h);
  set_last_row(h, rows[hi - cmin]);
  set_next_row(rows[hi - cmin], h);
  set_row_min(h, lo);
  set_row_max(h, hi);
  set_col_min(h, new_col_lo);
  set_col_max(h, new_col_hi);
  set_cursor_row(h, h);
  set_cursor_row_number(h, hi + 1);
}

// Adds the values of hh to the current picture by moving its nodes rather than copying them.
// Afterwards hh still has its header and rows, but no nodes. It must not be the current picture
// itself, since a pending list would be linked behind itself in a ring.
void merge_picture(Pointer hh) {
  const Pointer h = edges.cur_picture;
  if (picture_is_empty(hh)) return;
  if (picture_is_empty(h) || row_min(hh) < row_min(h) || row_max(hh) > row_max(h) ||
      col_min(hh) < col_min(h) || col_max(hh) > col_max(h)) {
    prepare_region(col_min(hh) - COORD_BIAS, col_max(hh) - COORD_BIAS, row_min(hh) - COORD_BIAS,
                   row_max(hh) - COORD_BIAS + 1);
  }
  // Compared after prepare_region, which may have changed the current offset. The nodes of hh must
  // use the same offset before they can share a list.
  if (col_offset(hh) != col_offset(h)) {
    const int32_t d = 8 * (col_offset(h) - col_offset(hh));
    for_each_node(hh, [d](int32_t v) { return v + d; });
    set_col_offset(hh, col_offset(h));
  }
  Pointer r = move_to_row(row_min(hh) - COORD_BIAS);
  Pointer last = r;
  for (Pointer q = first_row(hh); q != hh; q = next_row(q), r = next_row(r)) {
    Pointer p = pending_list(q);
    if (is_list_node(p)) {
      Pointer tail = p;
      while (is_list_node(link(tail))) tail = link(tail);
      // The joined list takes over the ending of r's list in place of that of hh.
      set_link(tail, pending_list(r));
      set_pending_list(r, p);
    }
    set_pending_list(q, NULL_POINTER);
    Pointer s = sorted_list(q);
    if (s != ROW_END) {
      // Nodes that arrive already sorted leave no pending trace, so null records that the row is
      // no longer untouched.
      if (pending_list(r) == NO_LIST) set_pending_list(r, NULL_POINTER);
      // Merge s into r's sorted list.
      Pointer before = r + 1;
      while (s != ROW_END) {
        while (packed(link(before)) < packed(s)) before = link(before);
        const Pointer next = link(s);
        set_link(s, link(before));
        set_link(before, s);
        // Both lists are in order, so the search goes on from the node just placed instead of from
        // the head.
        before = s;
        s = next;
      }
      set_sorted_list(q, ROW_END);
    }
    last = r;
  }
  set_cursor_row(h, last);
  set_cursor_row_number(h, row_max(hh));
}

// Sums the pixel values without visiting pixels: each edge contributes minus weight times column.
// A span with +1 at column 1 and -1 at column 4 gives -1 + 4 = 3. The stored offset cancels when
// the weights of a row add up to zero. Results outside the range are clamped and set
// arith_overflow.
int32_t total_picture_weight(Pointer h) {
  int64_t sum = 0;
  for (Pointer r = first_row(h); r != h; r = next_row(r)) {
    for (Pointer p = pending_list(r); is_list_node(p); p = link(p))
      sum -= int64_t{node_weight(packed(p))} * (packed(p) / 8);
    for (Pointer p = sorted_list(r); p != ROW_END; p = link(p))
      sum -= int64_t{node_weight(packed(p))} * (packed(p) / 8);
  }
  if (sum > INT32_MAX) {
    arithmetic.arith_overflow = true;
    return INT32_MAX;
  }
  if (sum < -INT32_MAX) {
    arithmetic.arith_overflow = true;
    return -INT32_MAX;
  }
  return static_cast<int32_t>(sum);
}

Fixed16 total_weight_value(Pointer h) { return clamp_to_fixed(int64_t{total_picture_weight(h)} * FIXED_ONE); }

// Gives 0 outside the row bounds. Rows are counted from the first one because h need not be the
// current picture, and its cursor is left alone. A row with pending edges is sorted as a side
// effect.
int32_t pixel_weight(Pointer h, int32_t m, int32_t n) {
  if (picture_is_empty(h) || n + COORD_BIAS < row_min(h) || n + COORD_BIAS > row_max(h)) return 0;
  Pointer r = first_row(h);
  for (int32_t k = row_min(h); k < n + COORD_BIAS; ++k) r = next_row(r);
  if (is_list_node(pending_list(r))) sort_row(r);
  int32_t w = 0;
  const int32_t limit = m + col_offset(h);
  for (Pointer p = sorted_list(r); p != ROW_END && packed(p) / 8 <= limit; p = link(p)) w += node_weight(packed(p));
  return w;
}

namespace {

void put_weight_marks(int32_t w) {
  for (; w > 0; --w) put_char('+');
  for (; w < 0; ++w) put_char('-');
}

// Prints the true column followed by one sign for each unit of weight, so weight 2 at column 5
// appears as 5++.
void put_trace_node(Pointer h, int32_t pv, int32_t x_off) {
  if (runtime::log_column > PRINT_LINE_WIDTH - 9) {
    put_new_line();
  } else {
    put_char(' ');
  }
  put_integer(pv / 8 + x_off - col_offset(h));
  put_weight_marks(node_weight(pv));
}

void put_corner() {
  if (runtime::log_column > PRINT_LINE_WIDTH - 13) put_new_line();
  put_char('(');
  put_integer(edges.trace_col);
  put_char(',');
  put_integer(edges.trace_next_row);
  put_char(')');
  // The row of the last printed corner is kept so that trace_new_edge can tell whether the path
  // has turned back.
  edges.trace_row = edges.trace_next_row;
}

}  // namespace

// Lists rows from the top down, pending nodes before the mark and sorted ones after it, skipping
// rows without nodes. The offsets alter the printed numbers only.
void trace_picture(StrNumber s, bool new_line, int32_t x_off, int32_t y_off) {
  const Pointer h = edges.cur_picture;
  open_trace_headed(msg::EDGES_HEADING, s, new_line);
  int32_t number = row_max(h) - COORD_BIAS;
  for (Pointer r = last_row(h); r != h; r = prev_row(r), --number) {
    if (!is_list_node(pending_list(r)) && sorted_list(r) == ROW_END) continue;
    put_new_line();
    put_string(msg::EDGES_ROW);
    put_integer(number + y_off);
    put_char(':');
    for (Pointer p = pending_list(r); is_list_node(p); p = link(p)) put_trace_node(h, packed(p), x_off);
    put_string(msg::EDGES_PENDING_MARK);
    for (Pointer p = sorted_list(r); p != ROW_END; p = link(p)) put_trace_node(h, packed(p), x_off);
  }
  close_trace(true);
}

void begin_edge_trace() {
  open_trace_headed(msg::EDGE_TRACE_HEADING, msg::EMPTY_STRING, true);
  put_string(msg::EDGE_TRACE_WEIGHT);
  put_integer(edges.cur_weight);
  put_char(')');
  // This column stands for no edge yet; trace_new_edge and end_edge_trace both test for it.
  edges.trace_col = -COORD_BIAS;
}

// Turns single edges into a path and prints only its corners. Edges at column 1 going down through
// rows 1 and 0 print (1,2) at once, nothing for the second, and (1,0) when the trace ends. A
// question mark or exclamation mark shows that an edge does not start where the previous one
// ended.
void trace_new_edge(int32_t packed_value, int32_t n) {
  const int32_t m = packed_value / 8 - col_offset(edges.cur_picture);
  const int32_t w = node_weight(packed_value);
  // Downward edges carry +cur_weight and upward ones -cur_weight, so the sign tells at which end
  // of the pixel row the path enters.
  const int32_t na = w == edges.cur_weight ? n + 1 : n;
  const int32_t nb = w == edges.cur_weight ? n : n + 1;
  if (m != edges.trace_col) {
    if (edges.trace_col == -COORD_BIAS) {
      put_new_line();
      edges.trace_next_row = na;
    } else if (edges.trace_next_row != na) {
      put_char('?');
    } else {
      put_corner();
    }
    edges.trace_col = m;
    put_corner();
  } else {
    if (na != edges.trace_next_row) put_char('!');
    // A reversal of the vertical direction is a corner.
    if ((na < nb) != (edges.trace_row < na)) put_corner();
  }
  edges.trace_next_row = nb;
}

void end_edge_trace() {
  if (edges.trace_col == -COORD_BIAS) {
    put_string(msg::EDGE_TRACE_NOTHING);
  } else {
    put_corner();
    put_char('.');
  }
  close_trace(true);
}

// Adds one edge for each pixel row whose middle the line crosses, at the rounded x of the
// crossing: -cur_weight going up, +cur_weight going down. The line from (0,0) to (2,2) crosses at
// x = 0.5 and 1.5, giving column 1 in row 0 and column 2 in row 1. Lines that cross no row middle
// add nothing.
void add_line_edges(Fixed16 x0, Fixed16 y0, Fixed16 x1, Fixed16 y1) {
  int32_t na = round_fixed(y0);
  const int32_t nb = round_fixed(y1);
  if (na == nb) return;
  const int32_t ma = round_fixed(x0);
  const int32_t mb = round_fixed(x1);
  const int32_t dx = x1 - x0;  // coordinates stay below 2^28 in magnitude
  const int32_t dy = y1 - y0;
  // This is the middle of row na - 1, so ry0 starts between 0 and 65535.
  const int32_t yt = 65536 * na - 32768;
  int32_t ry0 = y0 - yt;
  int32_t ry1 = y1 - yt;
  const Pointer h = edges.cur_picture;
  const bool tracing = internal(INT_TRACE_EDGES) > 0;
  const int32_t lo = ma < mb ? ma : mb;
  const int32_t hi = ma < mb ? mb : ma;
  if (na < nb) {
    prepare_region(lo, hi, na, nb);
    const int32_t base = 8 * col_offset(h) + 4 - edges.cur_weight;
    Pointer r = move_to_row(na);
    // Going up, the first crossing is the middle of row na, and ry0 becomes the distance from y0
    // to it.
    ry0 = 65536 - ry0;
    for (;;) {
      int32_t tx = mul_fraction(dx, div_to_fraction(ry0, dy));
      // Lowers a quotient that came out too large, so the crossing is rounded down.
      if (compare_products(dx, ry0, dy, tx) < 0) --tx;
      const int32_t pv = 8 * round_to_pixel(int64_t{x0} + tx) + base;
      set_pending_list(r, new_weight_node(pv, pending_list(r)));
      if (tracing) trace_new_edge(pv, na);
      ry1 -= 65536;
      // Stops when y1 lies below the middle of the next row, that is after nb - na edges.
      if (ry1 < 65536) break;
      r = move_to_row(++na);
      ry0 += 65536;
    }
  } else {
    prepare_region(lo, hi, nb, na);
    const int32_t base = 8 * col_offset(h) + 4 + edges.cur_weight;
    --na;
    Pointer r = move_to_row(na);
    for (;;) {
      int32_t tx = mul_fraction(dx, div_to_fraction(ry0, dy));
      // Here tx is subtracted, so it is raised where the upward branch lowers it; crossings are
      // then rounded down in both directions.
      if (compare_products(dx, ry0, dy, tx) < 0) ++tx;
      const int32_t pv = 8 * round_to_pixel(int64_t{x0} - tx) + base;
      set_pending_list(r, new_weight_node(pv, pending_list(r)));
      if (tracing) trace_new_edge(pv, na);
      ry1 += 65536;
      if (ry1 >= 0) break;
      r = move_to_row(--na);
      ry0 += 65536;
    }
  }
}

// Adds the edges of a path given as a table of moves. For codes 1 to 4, moves[k] is the number of
// columns to step before the edge of the k-th row; for the others it is the number of edges placed
// in the k-th column. In the latter case m counts rows and n columns.
void add_move_edges(int32_t ma, int32_t na, int32_t mb, int32_t nb) {
  const Pointer h = edges.cur_picture;
  const int32_t delta = nb - na;
  const int32_t* moves = edges.moves;
  const bool tracing = internal(INT_TRACE_EDGES) > 0;
  const int code = edges.cur_octant;
  int32_t step = 8;
  switch (code) {
    case 1: prepare_region(ma, mb, na, nb); break;
    // Mirrored columns run the other way, so the start is negated and the step becomes -8, one
    // column in packed form.
    case 2: prepare_region(-mb, -ma, na, nb); ma = -ma; step = -8; break;
    case 3: prepare_region(ma, mb, -nb, -na); break;
    case 4: prepare_region(-mb, -ma, -nb, -na); ma = -ma; step = -8; break;
    case 5: prepare_region(na, nb, ma, mb); break;
    case 6: prepare_region(-nb, -na, ma, mb); na = -na; step = -8; break;
    case 7: prepare_region(na, nb, -mb, -ma); break;
    default: prepare_region(-nb, -na, -mb, -ma); na = -na; step = -8; break;
  }
  const int32_t weight = edges.cur_weight;
  // Each node goes on the row reached so far; the cursor steps to the next row only when
  // another node follows, so that it stays on the last row touched.
  const bool by_rows = code <= 4;
  const bool up = by_rows ? code <= 2 : code <= 6;
  const int32_t dir = up ? 1 : -1;
  // A downward path from height -na first passes through the pixel row beneath it, hence the extra
  // -1.
  int32_t n = by_rows ? (up ? na : -na - 1) : (up ? ma : -ma - 1);
  Pointer r = move_to_row(n);
  bool started = false;
  auto push = [&](int32_t e) {
    if (started) {
      n += dir;
      r = move_to_row(n);
    }
    started = true;
    set_pending_list(r, new_weight_node(e, pending_list(r)));
    if (tracing) trace_new_edge(e, n);
  };
  if (by_rows) {
    // The offset is read after prepare_region, and upward edges take the negative weight as in
    // add_line_edges.
    int32_t e = 8 * (ma + col_offset(h)) + 4 + (up ? -weight : weight);
    for (int32_t k = 0; k < delta; ++k) {
      e += step * moves[k];
      push(e);
    }
  } else {
    int32_t e = 8 * (na + col_offset(h)) + 4 + (up ? -weight : weight);
    for (int32_t k = 0; k <= delta; ++k) {
      // With moves 2 and 1 going up from row 0 at column 4, this puts edges at column 4 in rows 0
      // and 1 and at column 5 in row 2. A zero entry just passes its column.
      for (int32_t j = moves[k]; j > 0; --j) push(e);
      e += step;
    }
  }
}

}  // namespace vl
