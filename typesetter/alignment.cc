#include "typesetter/alignment.h"

#include <algorithm>

#include "runtime/error_routine.h"
#include "typesetter/assignments.h"
#include "typesetter/commands.h"
#include "typesetter/equivalents.h"
#include "typesetter/errors.h"
#include "typesetter/expansion.h"
#include "typesetter/input_stack.h"
#include "typesetter/list_building.h"
#include "typesetter/list_items.h"
#include "typesetter/main_control.h"
#include "typesetter/math_mode.h"
#include "typesetter/mode_nest.h"
#include "typesetter/name_table.h"
#include "typesetter/packaging.h"
#include "typesetter/page_builder.h"
#include "typesetter/print.h"
#include "typesetter/save_stack.h"
#include "typesetter/scanning.h"
#include "typesetter/strings/alignment.h"
#include "typesetter/strings/expansion.h"
#include "typesetter/strings/input_stack.h"

namespace zav {

AlignmentState alignment;

namespace {

InputStackState& in = input_stack;
AlignmentState& al = alignment;

constexpr int32_t END_TEMPLATE_TOKEN = CS_TOKEN_OFFSET + FROZEN_END_TEMPLATE;

Pointer preamble() { return link(LOC_PREAMBLE_HEAD); }

// A 64-bit dimension held to the range of dimensions.
Fixed16 clamp_dimension(int64_t v) {
  return static_cast<Fixed16>(std::clamp<int64_t>(v, -DIMEN_LIMIT, DIMEN_LIMIT));
}

// Glue made from the glue between columns that a preamble glue node g holds.
Pointer column_glue_after(Pointer g) {
  const Pointer p = make_glue(glue_spec(g));
  set_subtype(p, GPAR_ALIGN_TAB + 1);
  return p;
}

// The next non-blank token, expanded.
void next_nonblank_expanded() {
  do next_expanded_token();
  while (in.token_command == CMD_BLANK);
}

// A fresh copy of the token list p (template lists carry no reference count).
Pointer copy_template(Pointer p) {
  Pointer q = LOC_HOLDING_HEAD;
  while (p != NULL_POINTER) {
    const Pointer r = alloc_word();
    set_info(r, info(p));
    set_link(q, r);
    q = r;
    p = link(p);
  }
  set_link(q, NULL_POINTER);
  return link(LOC_HOLDING_HEAD);
}

// A template read into the list after LOC_HOLDING_HEAD: the before-template (up to the #) or
// the after-template (up to the next tab or row end, then the end-of-template token).
void read_before_template() {
  Pointer p = LOC_HOLDING_HEAD;
  set_link(p, NULL_POINTER);
  for (;;) {
    read_preamble_token();
    if (in.token_command == CMD_PARAM_MARK) return;
    if (in.token_command >= CMD_ALIGN_TAB && in.token_command <= CMD_CELL_END &&
        in.align_balance == TABLE_BALANCE_PREAMBLE) {
      if (p == LOC_HOLDING_HEAD && al.loop_point == NULL_POINTER && in.token_command == CMD_ALIGN_TAB) {
        al.loop_point = al.current_column;  // the preamble repeats from this column
      } else {
        print_error_head(msg::MISSING_TEMPLATE_MARK);
        set_help(help::MISSING_TEMPLATE_MARK);
        back_up_error();
        return;
      }
    } else if (in.token_command != CMD_BLANK || p != LOC_HOLDING_HEAD) {
      const Pointer q = alloc_word();
      set_info(q, in.token_value);
      set_link(p, q);
      p = q;
    }
  }
}

void read_after_template() {
  Pointer p = LOC_HOLDING_HEAD;
  set_link(p, NULL_POINTER);
  for (;;) {
    read_preamble_token();
    if (in.token_command >= CMD_ALIGN_TAB && in.token_command <= CMD_CELL_END &&
        in.align_balance == TABLE_BALANCE_PREAMBLE)
      break;
    if (in.token_command == CMD_PARAM_MARK) {
      print_error_head(msg::EXTRA_TEMPLATE_MARK);
      set_help(help::EXTRA_TEMPLATE_MARK);
      report_error();
      continue;
    }
    const Pointer q = alloc_word();
    set_info(q, in.token_value);
    set_link(p, q);
    p = q;
  }
  const Pointer q = alloc_word();
  set_info(q, END_TEMPLATE_TOKEN);
  set_link(q, NULL_POINTER);
  set_link(p, q);
}

void read_preamble() {
  set_link(LOC_PREAMBLE_HEAD, NULL_POINTER);
  al.current_column = LOC_PREAMBLE_HEAD;
  al.loop_point = NULL_POINTER;
  in.scanner_context = SCAN_ALIGNING;
  in.context_name = al.start_name;
  in.align_balance = TABLE_BALANCE_PREAMBLE;
  for (;;) {
    const Pointer g = make_param_glue(GPAR_ALIGN_TAB);
    set_link(al.current_column, g);
    al.current_column = g;
    if (in.token_command == CMD_CELL_END) break;
    read_before_template();
    const Pointer c = make_empty_box();
    set_link(al.current_column, c);
    al.current_column = c;
    set_column_spans(c, LOC_SPAN_END);
    set_column_max_width(c, COLUMN_WIDTH_UNSEEN);
    set_column_before(c, link(LOC_HOLDING_HEAD));
    read_after_template();
    set_column_after(c, link(LOC_HOLDING_HEAD));
  }
  in.scanner_context = SCAN_NORMAL;
}

// The preamble has no column after the current one: a periodic preamble grows by a copy of
// the next repeated column and the glue after it.
void lengthen_preamble(Pointer glue_after_current) {
  const Pointer p = make_empty_box();
  set_link(glue_after_current, p);
  set_column_spans(p, LOC_SPAN_END);
  set_column_max_width(p, COLUMN_WIDTH_UNSEEN);
  al.loop_point = link(al.loop_point);
  set_column_before(p, copy_template(column_before(al.loop_point)));
  set_column_after(p, copy_template(column_after(al.loop_point)));
  al.loop_point = link(al.loop_point);
  set_link(p, column_glue_after(al.loop_point));
}

// The cell's box becomes an unset node of span count n with the highest orders of its glue.
void make_unset(Pointer u, int n) {
  set_type(u, NODE_UNSET);
  set_span_count(u, n);
  int o = ORDER_FILLL;
  while (o > ORDER_NORMAL && packaging.stretch_sum[o] == 0) --o;
  set_unset_stretch_order(u, o);
  set_unset_stretch(u, packaging.stretch_sum[o]);
  o = ORDER_FILLL;
  while (o > ORDER_NORMAL && packaging.shrink_sum[o] == 0) --o;
  set_unset_shrink_order(u, o);
  set_unset_shrink(u, packaging.shrink_sum[o]);
}

// Records width w of a cell from the span start to the current column: in the span start's
// span records (created in count order, or raised), or as the column's own widest width.
void record_cell_width(Fixed16 w, int& n) {
  if (al.span_start == al.current_column) {
    if (w > column_max_width(al.current_column)) set_column_max_width(al.current_column, w);
    return;
  }
  int32_t count = 0;
  Pointer q = al.span_start;
  do {
    ++count;
    q = link(link(q));
  } while (q != al.current_column);
  if (count > MAX_SPAN_COUNT) stop_capacity(msg::CAP_TABLE_SPANS, MAX_SPAN_COUNT);
  n = static_cast<int>(count);
  // The column record serves as the head of its own span list.
  q = al.span_start;
  while (span_columns(span_next(q)) < count) q = span_next(q);
  if (span_columns(span_next(q)) > count) {
    const Pointer s = alloc_node(SPAN_RECORD_SIZE);
    set_span_next(s, span_next(q));
    set_span_columns(s, count);
    set_span_width(s, w);
    set_span_next(q, s);
  } else if (span_width(span_next(q)) < w) {
    set_span_width(span_next(q), w);
  }
}

// Sets unset cell r of a row to the prototype's column s, and the columns it spans after it;
// returns the last node put in the row for it.
Pointer set_cell(Pointer r, Pointer& s, Pointer prototype, bool rows, Pointer row) {
  int n = span_count(r);
  int64_t t = width(s);
  const Fixed16 w = width(s);
  Pointer u = LOC_HOLDING_HEAD;
  set_link(u, NULL_POINTER);
  while (n > 0) {
    --n;
    // The glue between the columns, as the prototype sets it, and an empty box as wide as the
    // next column.
    s = link(s);
    const Pointer v = glue_spec(s);
    set_link(u, column_glue_after(s));
    u = link(u);
    t += width(v);
    if (glue_sign(prototype) == SET_SIGN_STRETCHING) {
      if (stretch_order(v) == glue_order(prototype)) t += glue_ratio_times(stretch(v), glue_ratio(prototype));
    } else if (glue_sign(prototype) == SET_SIGN_SHRINKING) {
      if (shrink_order(v) == glue_order(prototype)) t -= glue_ratio_times(shrink(v), glue_ratio(prototype));
    }
    s = link(s);
    set_link(u, make_empty_box());
    u = link(u);
    t += width(s);
    if (rows) {
      set_width(u, width(s));
    } else {
      set_type(u, NODE_VBOX);
      set_height(u, width(s));
    }
  }
  if (t > DIMEN_LIMIT) t = DIMEN_LIMIT;
  if (t < -DIMEN_LIMIT) t = -DIMEN_LIMIT;
  const Fixed16 target = static_cast<Fixed16>(t);
  // The natural size of the cell, and its glue totals, read before the fields are reused.
  Fixed16 natural;
  if (rows) {
    set_height(r, height(row));
    set_depth(r, depth(row));
    natural = width(r);
  } else {
    set_width(r, width(row));
    natural = height(r);
  }
  const Fixed16 total_stretch = unset_stretch(r);
  const Fixed16 total_shrink = unset_shrink(r);
  const int stretch_o = unset_stretch_order(r);
  const int shrink_o = unset_shrink_order(r);
  if (target == natural) {
    set_glue_sign(r, SET_SIGN_NONE);
    set_glue_order(r, ORDER_NORMAL);
    set_glue_ratio(r, GlueRatio::zero());
  } else if (target > natural) {
    set_glue_sign(r, SET_SIGN_STRETCHING);
    set_glue_order(r, stretch_o);
    set_glue_ratio(r, total_stretch == 0 ? GlueRatio::zero()
                                         : GlueRatio(clamp_dimension(int64_t{target} - natural), total_stretch));
  } else {
    set_glue_sign(r, SET_SIGN_SHRINKING);
    set_glue_order(r, shrink_o);
    if (total_shrink == 0)
      set_glue_ratio(r, GlueRatio::zero());
    else if (shrink_o == ORDER_NORMAL && int64_t{natural} - target > total_shrink)
      set_glue_ratio(r, GlueRatio::one());
    else
      set_glue_ratio(r, GlueRatio(clamp_dimension(int64_t{natural} - target), total_shrink));
  }
  if (rows) {
    set_width(r, w);
    set_type(r, NODE_HBOX);
  } else {
    set_height(r, w);
    set_type(r, NODE_VBOX);
  }
  set_subtype(r, 0);
  set_shift(r, 0);
  if (u != LOC_HOLDING_HEAD) {
    set_link(u, link(r));
    set_link(r, link(LOC_HOLDING_HEAD));
    return u;
  }
  return r;
}

}  // namespace

void init_alignment() { alignment = AlignmentState{}; }

void push_alignment() {
  const Pointer p = alloc_node(TABLE_STACK_ENTRY_SIZE);
  set_link(p, al.stack);
  set_info(p, al.current_column);
  set_info(p + 1, preamble());
  set_link(p + 1, al.span_start);
  set_word_int(p + 2, al.loop_point);
  set_word_int(p + 3, in.align_balance);
  set_info(p + 4, al.migration_head);
  set_link(p + 4, al.migration_tail);
  // The table's name is not kept per level: a runaway report names the innermost table.
  al.stack = p;
  al.migration_head = alloc_word();
  set_link(al.migration_head, NULL_POINTER);
}

void pop_alignment() {
  release_word(al.migration_head);
  const Pointer p = al.stack;
  al.migration_tail = link(p + 4);
  al.migration_head = info(p + 4);
  in.align_balance = word_int(p + 3);
  al.loop_point = word_int(p + 2);
  al.span_start = link(p + 1);
  set_link(LOC_PREAMBLE_HEAD, info(p + 1));
  al.current_column = info(p);
  al.stack = link(p);
  release_node(p, TABLE_STACK_ENTRY_SIZE);
}

void read_preamble_token() {
  for (;;) {
    next_token();
    while (in.token_modifier == ALIGN_SPAN && in.token_command == CMD_ALIGN_TAB) {
      next_token();  // expanded once
      if (in.token_command > CMD_MAX_COMMAND) {
        expand_token();
        next_token();
      }
    }
    if (in.token_command == CMD_SKIPPED_CHAR || in.token_command == CMD_TEMPLATE_END)
      stop_fatal(msg::INTERWOVEN_PREAMBLES);
    if (in.token_command == CMD_GLUE_PARAMETER && in.token_modifier == EQ_GLUE_PARAMS + GPAR_ALIGN_TAB) {
      skip_optional_equals();
      read_glue(VALUE_GLUE);
      if (int_par(IPAR_ALL_DEFS_GLOBAL) > 0)
        define_global(EQ_GLUE_PARAMS + GPAR_ALIGN_TAB, CMD_GLUE_VALUE, scanning.scanned_value);
      else
        define(EQ_GLUE_PARAMS + GPAR_ALIGN_TAB, CMD_GLUE_VALUE, scanning.scanned_value);
      continue;
    }
    return;
  }
}

void start_alignment() {
  al.start_name = in.token_entry;
  push_alignment();
  in.align_balance = TABLE_BALANCE_PREAMBLE;
  // A table in a display must be all the display holds.
  if (current_mode() == MODE_MATH &&
      (mode_nest.current.list_tail != mode_nest.current.list_head || pending_fraction() != NULL_POINTER)) {
    print_error_head(msg::IMPROPER_TABLE_IN_DISPLAY);
    put_escaped(primitive_name(CMD_ALIGN_ROWS, 0));
    put_string(msg::IMPROPER_TABLE_IN_DISPLAY_REST);
    set_help(help::IMPROPER_TABLE_IN_DISPLAY);
    report_error();
    release_node_list(link(mode_nest.current.list_head));
    set_link(mode_nest.current.list_head, NULL_POINTER);
    mode_nest.current.list_tail = mode_nest.current.list_head;
    release_node_list(pending_fraction());
    set_pending_fraction(NULL_POINTER);
  }
  push_mode();
  if (current_mode() == MODE_MATH) {
    mode_nest.current.mode = -MODE_VERTICAL;
    set_previous_depth(mode_nest.levels[mode_nest.depth - 2].aux_value.int_value());
  } else if (current_mode() > 0) {
    mode_nest.current.mode = static_cast<int16_t>(-current_mode());
  }
  // The size clause, kept with two entries of its own; the box context is not used.
  save_stack.entries[save_stack.top].set_int(0);
  read_box_spec(GROUP_ALIGN);
  read_preamble();
  open_group(GROUP_ALIGN);
  if (token_par(TOKS_AT_CR) != NULL_POINTER) push_token_list(token_par(TOKS_AT_CR), TL_AT_CR);
  peek_after_row();
}

void peek_after_row() {
  for (;;) {
    in.align_balance = TABLE_BALANCE_CELL_START;
    next_nonblank_expanded();
    if (in.token_command == CMD_ALIGN_INTERRUPT) {
      read_group_open();
      open_group(GROUP_ALIGN_INTERRUPT);
      if (current_mode() == -MODE_VERTICAL) reset_paragraph_shape();
    } else if (in.token_command == CMD_GROUP_CLOSE) {
      finish_alignment();
    } else if (in.token_command == CMD_CELL_END && in.token_modifier == ROW_END_ONCE) {
      continue;
    } else {
      start_row();
      start_cell();
    }
    return;
  }
}

void start_row() {
  push_mode();
  mode_nest.current.mode = static_cast<int16_t>((-MODE_HORIZONTAL - MODE_VERTICAL) - current_mode());
  if (current_mode() == -MODE_HORIZONTAL)
    set_space_factor(0);
  else
    set_previous_depth(0);
  append_to_list(column_glue_after(preamble()));
  al.current_column = link(preamble());
  al.migration_tail = al.migration_head;
  set_link(al.migration_head, NULL_POINTER);
  start_span(al.current_column);
}

void start_span(Pointer column) {
  push_mode();
  if (current_mode() == -MODE_HORIZONTAL) {
    set_space_factor(1000);
  } else {
    set_previous_depth(PREV_DEPTH_IGNORED);
    reset_paragraph_shape();
  }
  al.span_start = column;
}

void start_cell() {
  set_column_cell_mark(al.current_column, in.token_command);
  if (in.token_command == CMD_OMIT_TEMPLATE) {
    in.align_balance = 0;
  } else {
    back_up_token();
    push_token_list(column_before(al.current_column), TL_TEMPLATE_BEFORE);
  }
}

void insert_cell_template() {
  if (in.scanner_context == SCAN_ALIGNING || al.current_column == NULL_POINTER)
    stop_fatal(msg::INTERWOVEN_PREAMBLES);
  const int32_t started_by = column_cell_mark(al.current_column);
  set_column_cell_mark(al.current_column, in.token_modifier);
  push_token_list(started_by == CMD_OMIT_TEMPLATE ? LOC_OMITTED_TEMPLATE : column_after(al.current_column),
                  TL_TEMPLATE_AFTER);
  in.align_balance = TABLE_BALANCE_CELL_START;
}

bool end_cell() {
  if (al.current_column == NULL_POINTER) stop_internal(msg::WHERE_END_CELL);
  const Pointer q = link(al.current_column);
  if (q == NULL_POINTER) stop_internal(msg::WHERE_END_CELL);
  if (in.align_balance < 500000) stop_fatal(msg::INTERWOVEN_PREAMBLES);
  Pointer p = link(q);
  // The preamble is used up while the row goes on.
  if (p == NULL_POINTER && column_cell_mark(al.current_column) < ROW_END) {
    if (al.loop_point != NULL_POINTER) {
      lengthen_preamble(q);
      p = link(q);
    } else {
      print_error_head(msg::EXTRA_TAB);
      put_escaped(name_table.text[FROZEN_ROW_END]);
      set_help(help::EXTRA_TAB);
      set_column_cell_mark(al.current_column, ROW_END);
      report_error();
    }
  }
  if (column_cell_mark(al.current_column) != ALIGN_SPAN) {
    close_group();
    open_group(GROUP_ALIGN);
    // The cell is packed at its natural size.
    Pointer u;
    Fixed16 w;
    if (current_mode() == -MODE_HORIZONTAL) {
      packaging.migration_tail = al.migration_tail;
      u = pack_hbox(link(mode_nest.current.list_head), 0, SIZE_PLUS);
      w = width(u);
      al.migration_tail = packaging.migration_tail;
      packaging.migration_tail = NULL_POINTER;
    } else {
      u = pack_vbox(link(mode_nest.current.list_head), 0, SIZE_PLUS, 0);
      w = height(u);
    }
    int n = 0;
    record_cell_width(w, n);
    make_unset(u, n);
    pop_mode();
    append_to_list(u);
    append_to_list(column_glue_after(link(al.current_column)));
    if (column_cell_mark(al.current_column) >= ROW_END) return true;
    start_span(p);
  }
  in.align_balance = TABLE_BALANCE_CELL_START;
  next_nonblank_expanded();
  al.current_column = p;
  start_cell();
  return false;
}

void end_row() {
  Pointer p;
  if (current_mode() == -MODE_HORIZONTAL) {
    p = pack_hbox(link(mode_nest.current.list_head), 0, SIZE_PLUS);
    pop_mode();
    append_with_interline(p);
    if (al.migration_head != al.migration_tail) {
      append_to_list(link(al.migration_head));
      mode_nest.current.list_tail = al.migration_tail;
    }
  } else {
    p = pack_vbox(link(mode_nest.current.list_head), 0, SIZE_PLUS, BOX_DEPTH_UNLIMITED);
    pop_mode();
    append_to_list(p);
    set_space_factor(1000);
  }
  set_type(p, NODE_UNSET);
  set_unset_stretch(p, 0);
  if (token_par(TOKS_AT_CR) != NULL_POINTER) push_token_list(token_par(TOKS_AT_CR), TL_AT_CR);
  peek_after_row();
}

void end_template_command() {
  // The token must be the end of the current cell's after-template: below it only token lists
  // read to their end.
  int k = in.input_depth;
  in.input_levels[k] = in.current_input;
  while (in.input_levels[k].kind_or_slot != TL_TEMPLATE_AFTER && in.input_levels[k].next_pos == NULL_POINTER &&
         in.input_levels[k].scan_state == STATE_TOKEN_LIST && k > 0)
    --k;
  const InputLevel& base = in.input_levels[k];
  if (base.scan_state != STATE_TOKEN_LIST || base.kind_or_slot != TL_TEMPLATE_AFTER ||
      base.next_pos != NULL_POINTER)
    stop_fatal(msg::INTERWOVEN_PREAMBLES);
  if (save_stack.current_group == GROUP_ALIGN) {
    end_paragraph();
    if (end_cell()) end_row();
  } else {
    repair_group();
  }
}

void close_alignment_group() {
  back_up_token();
  in.token_value = CS_TOKEN_OFFSET + FROZEN_ROW_END;
  print_error_head(msg::TABLE_BRACE_PREFIX);
  put_escaped(name_table.text[FROZEN_ROW_END]);
  put_string(msg::INSERTED);
  set_help(help::TABLE_BRACE);
  insert_error();
}

void close_interlude_group() {
  end_paragraph();
  close_group();
  peek_after_row();
}

void finish_alignment() {
  if (save_stack.current_group != GROUP_ALIGN) stop_internal(msg::WHERE_FINISH_TABLE);
  close_group();  // the group of the cells
  if (save_stack.current_group != GROUP_ALIGN) stop_internal(msg::WHERE_FINISH_TABLE);
  close_group();  // the group of the whole table
  const bool in_display = mode_nest.levels[mode_nest.depth - 1].mode == MODE_MATH;
  const Fixed16 o = in_display ? dimen_par(DPAR_DISPLAY_LINE_INDENT) : 0;
  // Column widths: the widest one-column cells, then the spans carried from column to column.
  Pointer q = link(preamble());
  do {
    release_word_list(column_before(q));
    release_word_list(column_after(q));
    const Pointer p = link(link(q));
    if (column_max_width(q) == COLUMN_WIDTH_UNSEEN) {
      // A column no cell used has width 0 and no glue after it.
      set_column_max_width(q, 0);
      const Pointer r = link(q);
      const Pointer s = glue_spec(r);
      if (s != LOC_GLUE_ZERO) {
        glue_spec_add_ref(LOC_GLUE_ZERO);
        glue_spec_release(s);
        set_glue_spec(r, LOC_GLUE_ZERO);
      }
    }
    if (column_spans(q) != LOC_SPAN_END) {
      // Each span record of q moves to the next column p, one column shorter and narrower by
      // q and the glue after it; p's own record of that count keeps the larger width.
      const int64_t t = int64_t{column_max_width(q)} + width(glue_spec(link(q)));
      Pointer r = column_spans(q);
      Pointer s = LOC_SPAN_END;
      set_span_next(s, p);
      int32_t n = 1;
      do {
        set_span_width(r, clamp_dimension(int64_t{span_width(r)} - t));
        const Pointer u = span_next(r);
        while (span_columns(r) > n) {
          s = span_next(s);
          n = span_columns(span_next(s)) + 1;
        }
        if (span_columns(r) < n) {
          set_span_next(r, span_next(s));
          set_span_next(s, r);
          set_span_columns(r, span_columns(r) - 1);
          s = r;
        } else {
          if (span_width(r) > span_width(span_next(s))) set_span_width(span_next(s), span_width(r));
          release_node(r, SPAN_RECORD_SIZE);
        }
        r = u;
      } while (r != LOC_SPAN_END);
      set_span_next(LOC_SPAN_END, NULL_POINTER);
    }
    set_type(q, NODE_UNSET);
    set_span_count(q, 0);
    set_height(q, 0);
    set_depth(q, 0);
    set_unset_stretch_order(q, ORDER_NORMAL);
    set_unset_shrink_order(q, ORDER_NORMAL);
    set_unset_stretch(q, 0);
    set_unset_shrink(q, 0);
    q = p;
  } while (q != NULL_POINTER);
  // The prototype row: the preamble packed to the table's size.
  save_stack.top -= 3;
  const int size_mode = save_stack.entries[save_stack.top + 1].int_value();
  const Fixed16 size = save_stack.entries[save_stack.top + 2].int_value();
  packaging.report_first_line = -mode_nest.current.start_line;
  const bool rows = current_mode() == -MODE_VERTICAL;
  Pointer prototype;
  if (rows) {
    const Fixed16 rule_save = dimen_par(DPAR_OVERFULL_RULE_WIDTH);
    set_dimen_par(DPAR_OVERFULL_RULE_WIDTH, 0);  // no overfull mark in the prototype
    prototype = pack_hbox(preamble(), size, size_mode);
    set_dimen_par(DPAR_OVERFULL_RULE_WIDTH, rule_save);
  } else {
    for (q = link(preamble()); q != NULL_POINTER; q = link(link(q))) {
      set_height(q, width(q));
      set_width(q, 0);
    }
    prototype = pack_vbox(preamble(), size, size_mode, BOX_DEPTH_UNLIMITED);
    for (q = link(preamble()); q != NULL_POINTER; q = link(link(q))) {
      set_width(q, height(q));
      set_height(q, 0);
    }
  }
  packaging.report_first_line = 0;
  // Every unset node of the table's list is set like the prototype.
  Pointer s = mode_nest.current.list_head;
  for (q = link(s); q != NULL_POINTER; s = q, q = link(q)) {
    if (is_char_node(q)) continue;
    if (type(q) == NODE_UNSET) {
      if (rows) {
        set_type(q, NODE_HBOX);
        set_width(q, width(prototype));
      } else {
        set_type(q, NODE_VBOX);
        set_height(q, height(prototype));
      }
      set_glue_order(q, glue_order(prototype));
      set_glue_sign(q, glue_sign(prototype));
      set_glue_ratio(q, glue_ratio(prototype));
      set_shift(q, o);
      Pointer r = link(list(q));
      Pointer column = link(list(prototype));
      while (r != NULL_POINTER) {
        r = set_cell(r, column, prototype, rows, q);
        r = link(link(r));
        column = link(link(column));
      }
    } else if (type(q) == NODE_RULE) {
      // Rules between rows run across the whole table.
      if (width(q) == RUNNING_DIMEN) set_width(q, width(prototype));
      if (height(q) == RUNNING_DIMEN) set_height(q, height(prototype));
      if (depth(q) == RUNNING_DIMEN) set_depth(q, depth(prototype));
      if (o != 0) {
        const Pointer r = link(q);
        set_link(q, NULL_POINTER);
        q = pack_hbox(q, 0, SIZE_PLUS);
        set_shift(q, o);
        set_link(q, r);
        set_link(s, q);
      }
    }
  }
  release_node_list(prototype);
  pop_alignment();
  // The table's list goes into the enclosing list.
  const MemoryWord aux_save = mode_nest.current.aux_value;
  const Pointer first = link(mode_nest.current.list_head);
  const Pointer last = mode_nest.current.list_tail;
  pop_mode();
  if (current_mode() == MODE_MATH) {
    // A table that is a whole display. The display's own end (two math shifts) is read here;
    // resuming the paragraph after the display belongs to math mode.
    run_assignments();
    if (in.token_command != CMD_MATH_TOGGLE) {
      print_error_head(msg::DISPLAY_SHIFTS_MISSING);
      set_help(help::DISPLAY_SHIFTS_MISSING);
      back_up_error();
    } else {
      next_expanded_token();
      if (in.token_command != CMD_MATH_TOGGLE) {
        print_error_head(msg::DISPLAY_SHOULD_END);
        set_help(help::DISPLAY_SHOULD_END);
        back_up_error();
      }
    }
    pop_mode();
    append_to_list(make_penalty(int_par(IPAR_BEFORE_DISPLAY_PENALTY)));
    append_to_list(make_param_glue(GPAR_ABOVE_DISPLAY));
    set_link(mode_nest.current.list_tail, first);
    if (first != NULL_POINTER) mode_nest.current.list_tail = last;
    append_to_list(make_penalty(int_par(IPAR_AFTER_DISPLAY_PENALTY)));
    append_to_list(make_param_glue(GPAR_BELOW_DISPLAY));
    set_previous_depth(aux_save.int_value());
    reopen_paragraph();
  } else {
    mode_nest.current.aux_value = aux_save;
    set_link(mode_nest.current.list_tail, first);
    if (first != NULL_POINTER) mode_nest.current.list_tail = last;
    if (mode_nest.depth == 0) run_page_builder();
  }
}

}  // namespace zav
