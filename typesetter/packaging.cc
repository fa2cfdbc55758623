// Packing lists into boxes, the reports of badly set boxes and the interline glue.
#include "typesetter/packaging.h"

#include <algorithm>

#include "typesetter/display.h"
#include "typesetter/page_builder.h"
#include "typesetter/equivalents.h"
#include "typesetter/errors.h"
#include "typesetter/font_metrics.h"
#include "typesetter/input_stack.h"
#include "typesetter/mode_nest.h"
#include "typesetter/nodes.h"
#include "typesetter/print.h"
#include "typesetter/strings/packaging.h"
#include "typesetter/strings/prim.h"

namespace zav {

// Shared by the packers and the reports. Each packer resets recent_badness and the glue totals,
// while migration_tail and report_first_line are taken as the caller left them.
PackagingState packaging;

namespace {

// A sum formed in 64 bits, held to the 32-bit range so that no later step overflows.
int32_t clamp32(int64_t v) {
  // The lower bound is -INT32_MAX and not INT32_MIN, so that a clamped value can be negated
  // without overflow, as set_glue does with e.
  return static_cast<int32_t>(std::clamp<int64_t>(v, -INT32_MAX, INT32_MAX));
}

void clear_totals() {
  for (int o = 0; o <= ORDER_FILLL; ++o) packaging.stretch_sum[o] = packaging.shrink_sum[o] = 0;
}

// Adds glue spec g to the totals (64-bit sums held in the 32-bit range).
void add_glue_totals(Pointer g) {
  // A total that reaches the limit stays at 2147483647 instead of wrapping round to a negative
  // value.
  Fixed16& st = packaging.stretch_sum[stretch_order(g)];
  st = clamp32(int64_t{st} + stretch(g));
  Fixed16& sh = packaging.shrink_sum[shrink_order(g)];
  sh = clamp32(int64_t{sh} + shrink(g));
}

// Finds the highest order with a nonzero total: 5, 0, 3, 0 gives 2. ORDER_NORMAL is returned even
// when its own total is zero, so callers must test the total before dividing by it.
int highest_order(const Fixed16 sums[4]) {
  for (int o = ORDER_FILLL; o > ORDER_NORMAL; --o)
    if (sums[o] != 0) return o;
  return ORDER_NORMAL;
}

// The start of a report: a new line and the kind of report.
void report_head(StrNumber kind, bool vertical) {
  end_line();
  put_string_fresh(kind);
  put_escaped(vertical ? prim::STACKBOX : prim::ROWBOX);
}

void report_ending(Pointer r, bool vertical) {
  if (page_builder.output_active) {
    put_string(msg::REPORT_WHILE_OUTPUT);
  } else {
    if (packaging.report_first_line != 0 && (!vertical || packaging.report_first_line < 0)) {
      put_string(packaging.report_first_line > 0 ? msg::REPORT_IN_PARAGRAPH
                                                 : msg::REPORT_IN_ALIGNMENT);
      const int64_t first = packaging.report_first_line;
      put_integer(clamp32(first < 0 ? -first : first));
      put_string(msg::REPORT_LINE_RANGE);
    } else {
      put_string(msg::REPORT_DETECTED_AT);
    }
    put_integer(input_stack.current_line);
    if (vertical) end_line();
  }
  if (!vertical) {
    end_line();
    packaging.short_display_font = 0;
    display_list_briefly(list(r));
    end_line();
  }
  begin_diagnostic();
  display_box(r);
  end_diagnostic(true);
}

// Prints recent_badness, so set_glue must store the new value before calling this. Overfull boxes
// do not come here, as their report gives the excess instead.
void report_badness(StrNumber kind, Pointer r, bool vertical) {
  report_head(kind, vertical);
  put_string(msg::REPORT_BADNESS);
  put_integer(packaging.recent_badness);
  report_ending(r, vertical);
}

// Sets the glue of box r for natural size x and final size w, and reports it when bad.
// `x` and `w` are the 64-bit sums; the box gets the 32-bit forms.
void set_glue(Pointer r, int64_t x, int64_t w, bool vertical) {
  const int32_t badness_limit = int_par(vertical ? IPAR_VBOX_BADNESS_LIMIT : IPAR_HBOX_BADNESS_LIMIT);
  const Fixed16 fuzz = dimen_par(vertical ? DPAR_VBOX_FUZZ : DPAR_HBOX_FUZZ);
  // Positive when the glue has to stretch, negative when it has to shrink.
  const int32_t e = clamp32(w - x);
  set_glue_order(r, ORDER_NORMAL);
  set_glue_sign(r, SET_SIGN_NONE);
  set_glue_ratio(r, GlueRatio::zero());
  // An exact fit keeps the badness of 0 that the packer stored.
  if (e == 0) return;
  const bool has_list = list(r) != NULL_POINTER;
  if (e > 0) {
    const int o = highest_order(packaging.stretch_sum);
    const Fixed16 t = packaging.stretch_sum[o];
    set_glue_order(r, o);
    // With no stretch at all the sign stays none and the ratio zero, which avoids a division by
    // zero. A box with a list can still be reported below.
    if (t != 0) {
      set_glue_sign(r, SET_SIGN_STRETCHING);
      set_glue_ratio(r, GlueRatio(e, t));
    }
    // Stretch of a higher order fills any gap, so only normal glue is rated. An empty box is not
    // rated either, and in both cases recent_badness stays 0.
    if (o == ORDER_NORMAL && has_list) {
      packaging.recent_badness = compute_badness(e, packaging.stretch_sum[0]);
      if (packaging.recent_badness > badness_limit)
        report_badness(packaging.recent_badness > 100 ? msg::REPORT_UNDERFULL : msg::REPORT_LOOSE,
                       r, vertical);
    }
    return;
  }
  const int o = highest_order(packaging.shrink_sum);
  const Fixed16 t = packaging.shrink_sum[o];
  set_glue_order(r, o);
  if (t != 0) {
    set_glue_sign(r, SET_SIGN_SHRINKING);
    set_glue_ratio(r, GlueRatio(-e, t));
  }
  if (o != ORDER_NORMAL || !has_list) return;
  // Normal glue may not shrink by more than its total, so the ratio is held at one and the rest
  // sticks out. Natural size 110, final size 100 and shrink 4 give e = -10 and an excess of 6.
  if (t < -int64_t{e}) {
    packaging.recent_badness = BADNESS_OVERFULL;
    set_glue_ratio(r, GlueRatio::one());
    const int32_t excess = clamp32(-int64_t{e} - packaging.shrink_sum[0]);
    // An excess within the fuzz is passed over, unless the badness limit is below 100, which has
    // every overfull box reported.
    if (excess > fuzz || badness_limit < 100) {
      const Fixed16 rule_width = dimen_par(DPAR_OVERFULL_RULE_WIDTH);
      if (!vertical && rule_width > 0 && excess > fuzz) {
        // The list is known not to be empty here, so the walk to its last node can start at once.
        // The box width was set earlier and does not grow by the rule.
        Pointer q = list(r);
        while (link(q) != NULL_POINTER) q = link(q);
        const Pointer rule = make_rule();
        set_width(rule, rule_width);
        set_link(q, rule);
      }
      report_head(msg::REPORT_OVERFULL, vertical);
      put_char(' ');
      put_char('(');
      put_fixed(excess);
      put_string(vertical ? msg::REPORT_TOO_HIGH : msg::REPORT_TOO_WIDE);
      report_ending(r, vertical);
    }
  } else {
    packaging.recent_badness = compute_badness(-e, packaging.shrink_sum[0]);
    if (packaging.recent_badness > badness_limit) report_badness(msg::REPORT_TIGHT, r, vertical);
  }
}

}  // namespace

void init_packaging() { packaging = PackagingState{}; }

// Builds a horizontal box around the list in one pass that gathers width, height, depth and glue
// totals. While migration_tail is set, inserts, marks and adjustments are moved out to the list
// ending there; when it is null they stay in the box and add nothing to its size.
Pointer pack_hbox(Pointer list_head, Fixed16 size, int mode) {
  packaging.recent_badness = 0;
  const Pointer r = make_empty_box();
  set_type(r, NODE_HBOX);
  set_list(r, list_head);
  Fixed16 h = 0, d = 0;
  int64_t x = 0;
  clear_totals();
  // q is the cell whose link is p: the box's list word first.
  Pointer q = r + NODE_LIST_WORD;
  Pointer p = list_head;
  while (p != NULL_POINTER) {
    // A ligature is measured by its own character, not by the characters it was made from.
    if (is_char_node(p) || type(p) == NODE_LIGATURE) {
      const Pointer c = is_char_node(p) ? p : lig_char(p);
      const int f = char_font(c), code = char_code(c);
      const FontWord ci = glyph_info(f, code);
      x += glyph_width(f, ci);
      h = std::max(h, glyph_height(f, ci));
      d = std::max(d, glyph_depth(f, ci));
    } else {
      const int k = type(p);
      if (k == NODE_HBOX || k == NODE_VBOX || k == NODE_RULE || k == NODE_UNSET) {
        x += width(p);
        // A positive shift lowers the box: height 10, depth 2 and shift 3 count as 7 and 5. The
        // running dimensions of a rule are hugely negative and so lose to h and d, which start at
        // 0.
        const int64_t s = (k == NODE_HBOX || k == NODE_VBOX) ? shift(p) : 0;
        h = std::max<Fixed16>(h, clamp32(height(p) - s));
        d = std::max<Fixed16>(d, clamp32(depth(p) + s));
      } else if ((k == NODE_INSERT || k == NODE_MARK || k == NODE_ADJUST) &&
                 packaging.migration_tail != NULL_POINTER) {
        // The node leaves the list: its successor takes its place.
        const Pointer next = link(p);
        Pointer& tail = packaging.migration_tail;
        if (k == NODE_ADJUST) {
          // Only the contents of an adjustment move on; its own node is released once the list has
          // been taken from it. An empty list leaves the tail where it was.
          set_link(tail, adjust_list(p));
          while (link(tail) != NULL_POINTER) tail = link(tail);
          release_node(p, NODE_SMALL_SIZE);
        } else {
          set_link(tail, p);
          tail = p;
        }
        // If the first node leaves, q is the box's list word, so this same store corrects the head
        // of the list. After it q stays put, being still the cell before p.
        set_link(q, next);
        p = next;
        continue;
      } else if (k == NODE_GLUE) {
        const Pointer g = glue_spec(p);
        x += width(g);
        add_glue_totals(g);
        // Leaders also count with the height and depth of their box, while their width comes from
        // the glue.
        if (subtype(p) >= NODE_GLUE_ALIGNED_LEADERS && leader_box(p) != NULL_POINTER) {
          h = std::max(h, height(leader_box(p)));
          d = std::max(d, depth(leader_box(p)));
        }
      } else if (k == NODE_KERN || k == NODE_MATH_SHIFT) {
        x += width(p);
      }
    }
    q = p;
    p = link(p);
  }
  // An insert or mark moved last still links to its old successor inside the box, so the migrated
  // list has to be cut off here.
  if (packaging.migration_tail != NULL_POINTER) set_link(packaging.migration_tail, NULL_POINTER);
  set_height(r, h);
  set_depth(r, d);
  // An exact size is the final width; otherwise it is added to the natural width, so 90 with size
  // 10 gives 100.
  const int64_t w = mode == SIZE_EXACT ? int64_t{size} : x + size;
  set_width(r, clamp32(w));
  set_glue(r, x, w, false);
  return r;
}

// Stacks the list into a vertical box. The depth d of the latest box is added to x only when
// another box, glue or kern follows, so the last depth stays out of the natural height. Boxes of
// height 7, depth 2 and height 8, depth 3 give x = 7 + 2 + 8 = 17 and d = 3.
Pointer pack_vbox(Pointer list_head, Fixed16 size, int mode, Fixed16 depth_max) {
  packaging.recent_badness = 0;
  const Pointer r = make_empty_box();
  set_type(r, NODE_VBOX);
  set_list(r, list_head);
  Fixed16 w = 0, d = 0;
  int64_t x = 0;
  clear_totals();
  for (Pointer p = list_head; p != NULL_POINTER; p = link(p)) {
    if (is_char_node(p)) stop_internal(msg::PACK_CHAR_IN_VLIST);
    const int k = type(p);
    if (k == NODE_HBOX || k == NODE_VBOX || k == NODE_RULE || k == NODE_UNSET) {
      x += int64_t{d} + height(p);
      d = depth(p);
      const int64_t s = (k == NODE_HBOX || k == NODE_VBOX) ? shift(p) : 0;
      w = std::max<Fixed16>(w, clamp32(width(p) + s));
    } else if (k == NODE_GLUE) {
      const Pointer g = glue_spec(p);
      x += int64_t{d} + width(g);
      // The depth has just gone into x, so a list that ends in glue gives a box of depth 0.
      d = 0;
      add_glue_totals(g);
      if (subtype(p) >= NODE_GLUE_ALIGNED_LEADERS && leader_box(p) != NULL_POINTER)
        w = std::max(w, width(leader_box(p)));
    } else if (k == NODE_KERN) {
      x += int64_t{d} + width(p);
      d = 0;
    }
  }
  set_width(r, w);
  // Depth beyond the limit is moved into the height: with x = 17, d = 3 and a limit of 1, x
  // becomes 19 and the depth 1.
  if (d > depth_max) {
    x += int64_t{d} - depth_max;
    set_depth(r, depth_max);
  } else {
    set_depth(r, d);
  }
  const int64_t h = mode == SIZE_EXACT ? int64_t{size} : x + size;
  set_height(r, clamp32(h));
  set_glue(r, x, h, true);
  return r;
}

void append_with_interline(Pointer b) {
  ModeLevel& level = mode_nest.current;
  // A previous depth at or below this value suppresses the glue, and the box is appended directly.
  if (previous_depth() > PREV_DEPTH_IGNORED) {
    const int64_t d =
        int64_t{width(glue_par(GPAR_BASELINE))} - previous_depth() - height(b);
    Pointer g;
    // The glue makes up the baseline distance: 12 less a previous depth of 3 and a height of 7
    // leaves 2. If less than the limit remains, the interline parameter is used instead.
    if (d < dimen_par(DPAR_INTERLINE_LIMIT)) {
      g = make_param_glue(GPAR_INTERLINE);
    } else {
      g = make_private_param_glue(GPAR_BASELINE);
      // Only the width changes; the stretch and shrink copied from the parameter remain. The spec
      // must be a private copy, or this would alter the parameter itself.
      set_width(memory.scratch_pointer, clamp32(d));
    }
    set_link(level.list_tail, g);
    level.list_tail = g;
  }
  set_link(level.list_tail, b);
  level.list_tail = b;
  // Stored last, because the distance above needed the depth of the box before this one.
  set_previous_depth(depth(b));
}

void append_migrated_material() {
  if (packaging.migration_tail == NULL_POINTER) return;
  // A tail still at the list head means that nothing was gathered. Otherwise the whole chain is
  // spliced in by its two ends, and the head is emptied for the next use.
  if (packaging.migration_tail != LOC_ADJUSTMENTS_HEAD) {
    ModeLevel& level = mode_nest.current;
    set_link(level.list_tail, link(LOC_ADJUSTMENTS_HEAD));
    level.list_tail = packaging.migration_tail;
    set_link(LOC_ADJUSTMENTS_HEAD, NULL_POINTER);
  }
  // Also ends the migration, so later calls of pack_hbox keep such nodes in their boxes until a
  // tail is set again.
  packaging.migration_tail = NULL_POINTER;
}

}  // namespace zav
