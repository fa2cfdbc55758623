// Tables: the row table (rows of horizontal cells, built in vertical mode) and the column table
// (columns of vertical cells, built in horizontal mode). A preamble gives each column its
// template, the tokens put before and after a cell's material, and the glue between columns in
// force where the template was read. Every cell is packed at its natural size into an unset
// node; when the table ends, each column is as wide as its widest cell (spanning cells share
// out their widths), a prototype row packed to the table's size fixes the glue between the
// columns, and every unset node becomes a box set like the prototype. Tables nest: the state
// of the enclosing one is kept on the table stack.
#pragma once
#include <cstdint>

#include "typesetter/memory.h"
#include "typesetter/nodes.h"

namespace zav {

// The widest natural width of a column before any cell of it has been seen.
constexpr Fixed16 COLUMN_WIDTH_UNSEEN = -(1 << 30);
// Columns a cell can span beyond its first: the span count of an unset node is one byte.
constexpr int MAX_SPAN_COUNT = QUARTER_LIMIT;
// Words of a span record and of an entry of the table stack.
constexpr int32_t SPAN_RECORD_SIZE = 2;
constexpr int32_t TABLE_STACK_ENTRY_SIZE = 5;
// The table balance while a preamble is read and at the start of a cell.
constexpr int32_t TABLE_BALANCE_PREAMBLE = -1000000;
constexpr int32_t TABLE_BALANCE_CELL_START = 1000000;

// Column records: box-sized nodes of the preamble list, between its glue nodes.
// The span records of the column (sorted by count, ending at LOC_SPAN_END).
inline Pointer column_spans(Pointer p) { return info(p); }
inline void set_column_spans(Pointer p, Pointer q) { set_info(p, q); }
// The widest natural width of the column's one-column cells (COLUMN_WIDTH_UNSEEN: none yet).
inline Fixed16 column_max_width(Pointer p) { return width(p); }
inline void set_column_max_width(Pointer p, Fixed16 w) { set_width(p, w); }
// The tokens put before the cell's material.
inline Pointer column_before(Pointer p) { return word_int(p + NODE_HEIGHT_WORD); }
inline void set_column_before(Pointer p, Pointer q) { set_word_int(p + NODE_HEIGHT_WORD, q); }
// The tokens put after it, ending with the end-of-template token.
inline Pointer column_after(Pointer p) { return word_int(p + NODE_DEPTH_WORD); }
inline void set_column_after(Pointer p, Pointer q) { set_word_int(p + NODE_DEPTH_WORD, q); }
// While a cell is read: the command that started it (the omit command or another); once its
// template's end has been inserted: the modifier of the tab or row end that ended it.
inline int32_t column_cell_mark(Pointer p) { return info(p + NODE_LIST_WORD); }
inline void set_column_cell_mark(Pointer p, int32_t v) { set_info(p + NODE_LIST_WORD, v); }

// Span records: the widest cell of a column that starts a span of `span_columns` + 1 columns.
inline Pointer span_next(Pointer p) { return info(p); }
inline void set_span_next(Pointer p, Pointer q) { set_info(p, q); }
inline int32_t span_columns(Pointer p) { return link(p); }
inline void set_span_columns(Pointer p, int32_t n) { set_link(p, n); }
inline Fixed16 span_width(Pointer p) { return width(p); }
inline void set_span_width(Pointer p, Fixed16 w) { set_width(p, w); }

// The state of the innermost table; the enclosing tables' states are on the table stack. The
// preamble list itself follows LOC_PREAMBLE_HEAD, and the table balance is the input stack's
// align_balance.
struct AlignmentState {
  Pointer stack = NULL_POINTER;           // the table stack: entries of the enclosing tables
  Pointer current_column = NULL_POINTER;  // the column record of the current cell; null
                                          // outside tables (while a preamble is read: the
                                          // last node of the preamble so far)
  Pointer span_start = NULL_POINTER;      // the column record where the current cell began
  Pointer loop_point = NULL_POINTER;      // the glue node before the next column a periodic
                                          // preamble repeats; null when it does not repeat
  Pointer migration_head = NULL_POINTER;  // head cell of the material migrating out of the
                                          // current row's cells
  Pointer migration_tail = NULL_POINTER;  // its last node (the head while it is empty)
  int32_t start_name = 0;                 // the table command's name, for runaway reports
};
extern AlignmentState alignment;

// No table: an empty table stack and no current column.
void init_alignment();

// The table commands (row table in vertical mode, column table in horizontal mode): the
// preamble, then the rows.
void start_alignment();
// The end-of-template command: closes a group left open in the cell, or ends the cell (and the
// row when the cell ended it). It must come from the after-template of the current cell, read
// to its end; anything else is the fatal stop for interwoven preambles.
void end_template_command();
// A closing brace while the table's own group is current: a missing row end is inserted.
void close_alignment_group();
// A closing brace that ends the material between two rows.
void close_interlude_group();

// Called when a cell-ending token is read at table balance 0: inserts the after-template of
// the current column (or the omitted template's end) and remembers what ended the cell.
void insert_cell_template();

// The steps of a table, in order.
void push_alignment();
void pop_alignment();
// Between rows: the interlude command, the closing brace of the table, a row end once that is
// skipped, or the first token of the next row.
void peek_after_row();
void start_row();
void start_span(Pointer column);
void start_cell();
// Ends the current cell; true when it also ended the row.
bool end_cell();
void end_row();
void finish_alignment();
// The preamble's token reader: span markers expand the next token once, assignments to the
// glue between columns happen at once.
void read_preamble_token();

}  // namespace zav
