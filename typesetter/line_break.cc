/*
 * Cuts an open paragraph's node list into line boxes on the enclosing list, choosing all breaks
 * together by least total demerits rather than line by line. break_paragraph prepares the list,
 * margins and line lengths, then runs up to three passes, in which scan_paragraph sums widths and
 * hands possible breaks to consider_break. Active nodes are breaks from which a further line may
 * start, break records keep the chain behind them, and delta nodes hold width differences between
 * neighbours. Once choose_best_candidate accepts a pass, emit_lines follows the records and packs
 * the lines. The working state is global, so only one paragraph can be in progress at a time.
 */
#include "typesetter/line_break.h"

#include <algorithm>

#include "typesetter/commands.h"
#include "typesetter/display.h"
#include "typesetter/equivalents.h"
#include "typesetter/errors.h"
#include "typesetter/font_metrics.h"
#include "typesetter/hyphenation.h"
#include "typesetter/patterns.h"
#include "typesetter/mode_nest.h"
#include "typesetter/name_table.h"
#include "typesetter/nodes.h"
#include "typesetter/packaging.h"
#include "typesetter/print.h"
#include "typesetter/strings/line_break.h"
#include "typesetter/strings/print.h"

namespace zav {

LineBreakState line_break;

// The working width arrays below are not part of this state; break_paragraph and the passes fill
// them anew before reading them.
void init_line_break() { line_break = LineBreakState{}; }

namespace {

LineBreakState& lb = line_break;

// ---- Fields of the break nodes -----------------------------------------------------------
inline Pointer break_record(Pointer a) { return info(a + 1); }
// An active node keeps its tightness class and list link in its first word, its break record and
// line number in the second, and its demerits in the third.
inline void set_break_record(Pointer a, Pointer r) { set_info(a + 1, r); }
// This is the number of the line that would begin at the break, so the line that ends there has
// the number one less.
inline int32_t starts_line(Pointer a) { return link(a + 1); }
inline void set_starts_line(Pointer a, int32_t l) { set_link(a + 1, l); }
inline int32_t path_demerits(Pointer a) { return word_int(a + 2); }
inline void set_path_demerits(Pointer a, int32_t d) { set_word_int(a + 2, d); }
inline int32_t record_serial(Pointer r) { return info(r); }
// While breaks are being chosen this leads back towards the paragraph start; emit_lines turns the
// chain around, after which the same field leads to the next break.
inline Pointer prev_record(Pointer r) { return info(r + 1); }
inline void set_prev_record(Pointer r, Pointer q) { set_info(r + 1, q); }
// Null stands for the end of the paragraph.
inline Pointer break_at(Pointer r) { return link(r + 1); }

// Widths are summed in 64 bits; a delta node keeps each difference in a word, held to 32 bits.
using Widths = int64_t[7];
// Entry 1 is natural width, 2 to 5 are stretch by order of infinity, 6 is finite shrink, and 0 is
// unused. g_margin holds the margin glue, g_run the totals from the first active break to the scan
// position, g_scan the same for the candidate being examined, and g_after the starting totals for
// a line that begins at the current break.
Widths g_margin, g_after, g_run, g_scan;

// The lower bound leaves out INT32_MIN, so a held value can be negated without overflow.
inline int32_t clamp32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN + 1, INT32_MAX));
}
inline int64_t delta_of(Pointer d, int k) { return word_int(d + k); }

// Demerits beyond these bounds are held there, so that no sum wraps around.
constexpr int64_t DEMERITS_HIGH = COST_MAX - 1;
// Both bounds stay inside COST_MAX, which is kept to mean that no candidate has been found.
constexpr int64_t DEMERITS_LOW = -(COST_MAX - 1);
inline int64_t clamp_demerits(int64_t d) { return std::clamp(d, DEMERITS_LOW, DEMERITS_HIGH); }

void copy_public_widths() {
  for (int k = 0; k < 7; ++k) {
    lb.margin_widths[k] = clamp32(g_margin[k]);
    lb.run_widths[k] = clamp32(g_run[k]);
    lb.scan_widths[k] = clamp32(g_scan[k]);
    lb.after_break_widths[k] = clamp32(g_after[k]);
  }
}

Fixed16 char_node_width(Pointer p) {
  const int f = char_font(p);
  return glyph_width(f, glyph_info(f, char_code(p)));
}

// The width of a node of a discretionary's lists or of the nodes it replaces.
Fixed16 disc_item_width(Pointer s, int32_t where) {
  // The caller passes `where` so that the internal stop can name the place at which an unexpected
  // node turned up.
  if (is_char_node(s)) return char_node_width(s);
  const int k = type(s);
  if (k == NODE_LIGATURE) return char_node_width(lig_char(s));
  if (k == NODE_HBOX || k == NODE_VBOX || k == NODE_RULE || k == NODE_KERN) return width(s);
  stop_internal(where);
}

void report_infinite_shrink() {
  print_error_head(msg::INFINITE_SHRINK);
  set_help(help::INFINITE_SHRINK);
  report_error();
}

// The current line's length for lines beginning after line l.
void line_measure(int32_t l, Fixed16& w, Fixed16& indent) {
  if (l > lb.shaped_lines) {
    w = lb.late_width;
    indent = lb.late_indent;
  } else if (paragraph_shape() != NULL_POINTER) {
    indent = word_int(paragraph_shape() + 2 * l - 1);
    w = word_int(paragraph_shape() + 2 * l);
  } else {
    w = lb.early_width;
    indent = lb.early_indent;
  }
}

// ---- Tracing ---------------------------------------------------------------------------------

void show_upto_scan_position() {
  // Several feasible candidates can share one scan position; the text up to it is shown for the
  // first of them only.
  if (lb.shown_upto == lb.scan_pos) return;
  put_string_fresh(msg::EMPTY_STRING);
  if (lb.scan_pos == NULL_POINTER) {
    display_list_briefly(link(lb.shown_upto));
  } else {
    // The list is cut after the scan position so that the display ends there, and it must be
    // joined again before the scan goes on.
    const Pointer saved = link(lb.scan_pos);
    set_link(lb.scan_pos, NULL_POINTER);
    put_string_fresh(msg::EMPTY_STRING);
    display_list_briefly(link(lb.shown_upto));
    set_link(lb.scan_pos, saved);
  }
  lb.shown_upto = lb.scan_pos;
}

void trace_feasible_break(Pointer r, int32_t b, int32_t pi, int64_t d, bool artificial) {
  show_upto_scan_position();
  put_string_fresh(msg::TRACE_AT);
  const Pointer p = lb.scan_pos;
  if (p == NULL_POINTER) {
    put_escaped(primitive_name(CMD_PARAGRAPH_END, PARAGRAPH_END_PRIMITIVE));
  } else if (type(p) != NODE_GLUE) {
    if (type(p) == NODE_PENALTY)
      put_escaped(primitive_name(CMD_PENALTY, 0));
    else if (type(p) == NODE_DISCRETIONARY)
      put_escaped(primitive_name(CMD_DISCRETIONARY_BREAK, DISC_GENERAL));
    else if (type(p) == NODE_KERN)
      put_escaped(primitive_name(CMD_EXPLICIT_KERN, KERN_EXPLICIT_CODE));
    else
      put_escaped(msg::TRACE_MATH);
  }
  put_string(msg::TRACE_VIA);
  // Serial 0 stands for the start of the paragraph, which has no record.
  put_integer(break_record(r) == NULL_POINTER ? 0 : record_serial(break_record(r)));
  put_string(msg::TRACE_B);
  if (b > BADNESS_INFINITE_BREAK)
    put_char('*');
  else
    put_integer(b);
  put_string(msg::TRACE_P);
  put_integer(pi);
  put_string(msg::TRACE_D);
  if (artificial)
    put_char('*');
  else
    put_integer(clamp32(d));
}

void trace_new_break(Pointer a, Pointer rec) {
  put_string_fresh(msg::TRACE_AT_AT);
  put_integer(record_serial(rec));
  put_string(msg::TRACE_LINE);
  put_integer(starts_line(a) - 1);
  put_char('.');
  put_integer(subtype(a));
  if (type(a) == BREAK_HYPHENATED) put_char('-');
  put_string(msg::TRACE_T);
  put_integer(path_demerits(a));
  put_string(msg::TRACE_ARROW);
  put_integer(prev_record(rec) == NULL_POINTER ? 0 : record_serial(prev_record(rec)));
}

// ---- Considering a break -----------------------------------------------------------------------

Pointer new_delta(const Widths& a, const Widths& b) {
  // Adding a delta node's six words to g_scan turns the totals for the candidates before it into
  // those for the candidates after it.
  const Pointer d = alloc_node(DELTA_NODE_SIZE);
  set_type(d, BREAK_DELTA);
  set_subtype(d, 0);
  for (int k = 1; k <= 6; ++k) set_word_int(d + k, clamp32(a[k] - b[k]));
  return d;
}

// Both trailing pointers move along with the insertion, because deactivation later needs the node
// before before_candidate to unlink a delta node.
void insert_after_candidate(Pointer n) {
  set_link(n, link(lb.before_candidate));
  set_link(lb.before_candidate, n);
  lb.before_before = lb.before_candidate;
  lb.before_candidate = n;
}

// The widths right after a break at the scan position: the margins, less the discardable items
// that follow, and for a discretionary its post-break text in place of what it replaces.
void compute_after_break_widths(int kind) {
  // Items dropped after the break are subtracted here in advance, because the scan will still add
  // them. Glue of width 3 at the break makes entry 1 smaller by 3, and the scan's later addition
  // of 3 brings it back.
  for (int k = 1; k <= 6; ++k) g_after[k] = g_margin[k];
  Pointer s = lb.scan_pos;
  if (kind == BREAK_HYPHENATED && s != NULL_POINTER) {
    int t = replaced_count(s);
    Pointer v = s;
    for (; t > 0; --t) {
      v = link(v);
      g_after[1] -= disc_item_width(v, msg::WHERE_DISC_BEFORE);
    }
    for (Pointer q = after_break(s); q != NULL_POINTER; q = link(q))
      g_after[1] += disc_item_width(q, msg::WHERE_DISC_AFTER);
    // scan_paragraph adds the pre-break width to g_run only while this break is considered. Adding
    // it here cancels it in the difference from g_scan, so the next line is not charged for it.
    g_after[1] += lb.prebreak_width;
    // Discardable items are not skipped when the post-break text begins the line.
    s = after_break(s) == NULL_POINTER ? link(v) : NULL_POINTER;
  }
  for (; s != NULL_POINTER; s = link(s)) {
    // The first item that would not vanish at the start of a line ends the skipping.
    if (is_char_node(s)) return;
    const int k = type(s);
    if (k == NODE_GLUE) {
      const Pointer v = glue_spec(s);
      g_after[1] -= width(v);
      g_after[2 + stretch_order(v)] -= stretch(v);
      g_after[6] -= shrink(v);
    } else if (k == NODE_PENALTY) {
    } else if (k == NODE_MATH_SHIFT) {
      g_after[1] -= width(s);
    } else if (k == NODE_KERN) {
      if (subtype(s) != NODE_KERN_EXPLICIT) return;
      g_after[1] -= width(s);
    } else {
      return;
    }
  }
}

// Turns the best candidate of each tightness class into an active node ending at the scan
// position. It runs when the candidates for one line number, or for a stretch of equally wide
// lines, are exhausted; r is the node that comes next. The after-break widths are computed once
// per break, however many such groups there are.
void create_new_active_nodes(Pointer r, int kind, bool& widths_pending) {
  if (widths_pending) {
    compute_after_break_widths(kind);
    widths_pending = false;
  }
  // The new nodes need the totals in g_after. A delta node just before them is adjusted, at the
  // front of the list g_run itself is replaced, and otherwise a new delta node is put in, so two
  // delta nodes never stand side by side here.
  if (type(lb.before_candidate) == BREAK_DELTA && lb.before_candidate != LOC_ACTIVE_HEAD) {
    for (int k = 1; k <= 6; ++k)
      set_word_int(lb.before_candidate + k,
                   clamp32(delta_of(lb.before_candidate, k) - g_scan[k] + g_after[k]));
  } else if (lb.before_candidate == LOC_ACTIVE_HEAD) {
    for (int k = 1; k <= 6; ++k) g_run[k] = g_after[k];
  } else {
    insert_after_candidate(new_delta(g_after, g_scan));
  }
  // A class can still win later if it is worse than the best by no more than the extra cost of
  // incompatible neighbours. With a best of 1000 and an extra of 500, classes up to 1500 get a
  // node and the others are dropped.
  const int64_t adj = int_par(IPAR_INCOMPATIBLE_LINES_DEMERITS);
  const int64_t adj_abs = adj < 0 ? -adj : adj;
  if (adj_abs >= COST_MAX - lb.overall_best)
    lb.overall_best = COST_MAX - 1;
  else
    lb.overall_best += adj_abs;
  for (int fit = FIT_VERY_LOOSE; fit <= FIT_TIGHT; ++fit) {
    if (lb.class_best[fit] <= lb.overall_best) {
      const Pointer rec = alloc_node(BREAK_RECORD_SIZE);
      // This link only strings all records together for release; the path through the paragraph
      // runs through prev_record.
      set_link(rec, lb.passive_list);
      lb.passive_list = rec;
      set_link(rec + 1, lb.scan_pos);
      set_info(rec, ++lb.record_counter);
      set_prev_record(rec, lb.class_record[fit]);
      const Pointer a = alloc_node(ACTIVE_NODE_SIZE);
      set_type(a, kind);
      set_subtype(a, fit);
      set_break_record(a, rec);
      set_starts_line(a, lb.class_line[fit] + 1);
      // The value is below COST_MAX here, because overall_best has been held below it and the
      // class is no worse.
      set_path_demerits(a, static_cast<int32_t>(lb.class_best[fit]));
      set_link(a, link(lb.before_candidate));
      set_link(lb.before_candidate, a);
      lb.before_candidate = a;
      if (int_par(IPAR_TRACE_PARAGRAPHS) > 0) trace_new_break(a, rec);
    }
    // Cleared for the next group of candidates met during the same walk.
    lb.class_best[fit] = COST_MAX;
  }
  lb.overall_best = COST_MAX;
  // Candidates from r onwards still count from their own breaks, so a second delta node leads back
  // from g_after to g_scan. At the end of the list nothing follows that would need it.
  if (r != LOC_ACTIVE_HEAD) insert_after_candidate(new_delta(g_scan, g_after));
}

// Fits t of stretch or shrink s into the 32-bit arguments of the badness function, halving
// both (which keeps their ratio) when a sum has left that range.
int32_t badness_of(int64_t t, int64_t s) {
  // A stretch of 4000000000 against a shortfall of 3000000000 becomes 2000000000 against
  // 1500000000 after one halving.
  while (t > INT32_MAX || s > INT32_MAX) {
    t /= 2;
    s /= 2;
  }
  return compute_badness(static_cast<Fixed16>(t), static_cast<Fixed16>(s));
}

// Tries a line from each active node to the scan position, keeps the cheapest in each tightness
// class, and drops nodes from which no further line can start. The list is a ring closed by
// LOC_ACTIVE_HEAD, whose very large line number makes the last group finish before the return.
void consider_break(int32_t pi, int kind) {
  if (pi >= PENALTY_NEVER) return;
  if (pi <= PENALTY_FORCE) pi = PENALTY_FORCE;
  bool widths_pending = true;
  lb.before_candidate = LOC_ACTIVE_HEAD;
  lb.before_before = NULL_POINTER;
  int32_t width_line = 0;
  int64_t line_width = 0;
  // The walk starts from the totals of the first active node; g_run itself must survive for the
  // next scan position.
  for (int k = 1; k <= 6; ++k) g_scan[k] = g_run[k];
  for (;;) {
    Pointer r = link(lb.before_candidate);
    if (type(r) == BREAK_DELTA) {
      for (int k = 1; k <= 6; ++k) g_scan[k] += delta_of(r, k);
      lb.before_before = lb.before_candidate;
      lb.before_candidate = r;
      continue;
    }
    const int32_t l = starts_line(r);
    // Active nodes are ordered by line number, so a larger one closes the group before it, and
    // only then does the line width have to be found again.
    if (l > width_line) {
      // Lines after uniform_from are equally wide, so candidates starting line uniform_from and
      // later ones compete in one group and no nodes are made between them.
      if (lb.overall_best < COST_MAX && (width_line != lb.uniform_from || r == LOC_ACTIVE_HEAD))
        create_new_active_nodes(r, kind, widths_pending);
      if (r == LOC_ACTIVE_HEAD) return;
      Fixed16 w, indent;
      if (l > lb.uniform_from) {
        w = lb.late_width;
        // With this value no real line number is larger, so the rest of the list up to the head is
        // one group.
        width_line = LINE_NUMBER_UNIFORM;
      } else {
        width_line = l;
        line_measure(l, w, indent);
      }
      line_width = w;
    }
    // The badness of a line from r to here, and its tightness class.
    int32_t b;
    int fit;
    const int64_t shortfall = line_width - g_scan[1];
    if (shortfall > 0) {
      // Any infinite stretch fills the line without badness, whatever the shortfall.
      if (g_scan[3] != 0 || g_scan[4] != 0 || g_scan[5] != 0) {
        b = 0;
        fit = FIT_DECENT;
      } else {
        if (shortfall > 7230584 && g_scan[2] <= 1663496) {
          b = BADNESS_INFINITE_BREAK;
        } else {
          b = badness_of(shortfall, g_scan[2]);
        }
        fit = b > 99 ? FIT_VERY_LOOSE : b > 12 ? FIT_LOOSE : FIT_DECENT;
      }
    } else {
      // Glue may not shrink beyond its stated amount, so such a line is overfull and gets a value
      // above every acceptable badness.
      if (-shortfall > g_scan[6])
        b = BADNESS_INFINITE_BREAK + 1;
      else
        b = badness_of(-shortfall, g_scan[6]);
      fit = b > 12 ? FIT_TIGHT : FIT_DECENT;
    }
    bool stays_active;
    bool artificial = false;
    bool feasible = true;
    if (b > BADNESS_INFINITE_BREAK || pi == PENALTY_FORCE) {
      // Here r is the only active node and nothing feasible has been found, so dropping it would
      // leave the last pass with no solution. The line is accepted however bad it is, which is why
      // the last pass always reaches the end.
      if (lb.last_pass && lb.overall_best == COST_MAX && link(r) == LOC_ACTIVE_HEAD &&
          lb.before_candidate == LOC_ACTIVE_HEAD) {
        artificial = true;
      } else if (b > lb.badness_limit) {
        feasible = false;
      }
      // An overfull line would only grow with later text, and no line may run past a forced break,
      // so r is finished after this position.
      stays_active = false;
    } else {
      // A node that stays is stepped over before the limit is tested. On the other path
      // before_candidate must still precede r, because the unlinking below depends on it.
      lb.before_candidate = r;
      if (b > lb.badness_limit) continue;
      stays_active = true;
    }
    if (feasible) {
      int64_t d = 0;
      if (!artificial) {
        // With a line penalty of 10, badness 20 and a break penalty of 50 this gives 30 squared
        // plus 2500, or 3400; a break penalty of -50 gives 900 - 2500 = -1600. A forcing penalty
        // adds nothing, since every solution must break there.
        d = int64_t{int_par(IPAR_PER_LINE_PENALTY)} + b;
        d = (d >= 10000 || d <= -10000) ? 100000000 : d * d;
        if (pi > 0)
          d += int64_t{pi} * pi;
        else if (pi > PENALTY_FORCE)
          d -= int64_t{pi} * pi;
        if (kind == BREAK_HYPHENATED && type(r) == BREAK_HYPHENATED)
          d += lb.scan_pos != NULL_POINTER ? int_par(IPAR_CONSECUTIVE_HYPHEN_DEMERITS)
                                           : int_par(IPAR_LAST_LINE_HYPHEN_DEMERITS);
        // Classes next to each other are compatible; a step of two or more between this line and
        // the one before it costs extra.
        if (fit - subtype(r) > 1 || subtype(r) - fit > 1)
          d += int_par(IPAR_INCOMPATIBLE_LINES_DEMERITS);
      }
      // A forced line costs nothing itself, but the path to it still carries its total.
      d = clamp_demerits(d + path_demerits(r));
      if (int_par(IPAR_TRACE_PARAGRAPHS) > 0) trace_feasible_break(r, b, pi, d, artificial);
      // On equal demerits the candidate met later replaces the earlier one.
      if (d <= lb.class_best[fit]) {
        lb.class_best[fit] = d;
        lb.class_record[fit] = break_record(r);
        lb.class_line[fit] = l;
        if (d < lb.overall_best) lb.overall_best = d;
      }
    }
    if (stays_active) continue;
    // Deactivate r: unlink and free it, and merge the width differences around it.
    set_link(lb.before_candidate, link(r));
    release_node(r, ACTIVE_NODE_SIZE);
    // With r gone, a delta node after it may have lost its purpose. At the front it is folded into
    // g_run, so that the list begins with a real candidate again.
    if (lb.before_candidate == LOC_ACTIVE_HEAD) {
      r = link(LOC_ACTIVE_HEAD);
      if (type(r) == BREAK_DELTA && r != LOC_ACTIVE_HEAD) {
        for (int k = 1; k <= 6; ++k) g_run[k] += delta_of(r, k);
        for (int k = 1; k <= 6; ++k) g_scan[k] = g_run[k];
        set_link(LOC_ACTIVE_HEAD, link(r));  // unlinked before it is freed
        release_node(r, DELTA_NODE_SIZE);
      }
    } else if (type(lb.before_candidate) == BREAK_DELTA) {
      r = link(lb.before_candidate);
      if (r == LOC_ACTIVE_HEAD) {
        // A delta node at the end of the list leads to no candidate, so its effect on g_scan is
        // undone and it is removed.
        for (int k = 1; k <= 6; ++k) g_scan[k] -= delta_of(lb.before_candidate, k);
        set_link(lb.before_before, LOC_ACTIVE_HEAD);
        release_node(lb.before_candidate, DELTA_NODE_SIZE);
        lb.before_candidate = lb.before_before;
      } else if (type(r) == BREAK_DELTA) {
        for (int k = 1; k <= 6; ++k) {
          // Two delta nodes have become neighbours; their sum goes into the first, and g_scan
          // moves past the second as the walk would have done.
          g_scan[k] += delta_of(r, k);
          set_word_int(lb.before_candidate + k,
                       clamp32(delta_of(lb.before_candidate, k) + delta_of(r, k)));
        }
        set_link(lb.before_candidate, link(r));
        release_node(r, DELTA_NODE_SIZE);
      }
    }
  }
}

void consider_break_at(int32_t pi, int kind) {
  consider_break(pi, kind);
  // A discretionary shown by the trace is shown with the nodes it replaces.
  if (lb.shown_upto == lb.scan_pos && lb.scan_pos != NULL_POINTER &&
      type(lb.scan_pos) == NODE_DISCRETIONARY) {
    // scan_paragraph jumps over the replaced nodes, so without this step the next trace would show
    // them a second time.
    for (int t = replaced_count(lb.scan_pos); t > 0 && link(lb.shown_upto) != NULL_POINTER; --t)
      lb.shown_upto = link(lb.shown_upto);
  }
}

// ---- Passes --------------------------------------------------------------------------------

void free_break_nodes() {
  Pointer q = link(LOC_ACTIVE_HEAD);
  while (q != LOC_ACTIVE_HEAD) {
    const Pointer next = link(q);
    // The two kinds of node in this list have different sizes, so the type must be read before the
    // release.
    release_node(q, type(q) == BREAK_DELTA ? DELTA_NODE_SIZE : ACTIVE_NODE_SIZE);
    q = next;
  }
  // The head linked to itself is the empty list, the form tested for when a pass has run out of
  // candidates.
  set_link(LOC_ACTIVE_HEAD, LOC_ACTIVE_HEAD);
  q = lb.passive_list;
  while (q != NULL_POINTER) {
    const Pointer next = link(q);
    release_node(q, BREAK_RECORD_SIZE);
    q = next;
  }
  lb.passive_list = NULL_POINTER;
}

// Must run before the glue is summed, because the totals have one shrink entry and no place for an
// order.
void check_shrinkage(Pointer g) {
  const Pointer s = glue_spec(g);
  if (shrink_order(s) != ORDER_NORMAL && shrink(s) != 0) set_glue_spec(g, make_shrink_finite(s));
}

void add_glue_widths(Widths& w, Pointer spec) {
  w[1] += width(spec);
  w[2 + stretch_order(spec)] += stretch(spec);
  w[6] += shrink(spec);
}

// One pass over the paragraph, which follows LOC_SCRATCH_HEAD.
void scan_paragraph() {
  // g_run grows with each node passed, but a node that may be a break is offered to consider_break
  // first, because it does not belong to the line that ends there.
  Pointer p = link(LOC_SCRATCH_HEAD);
  lb.scan_pos = p;
  lb.scan_prev = p;
  lb.text_breaks = true;
  // Losing the last active node means that this pass has failed. scan_pos is then still inside the
  // paragraph, which is how break_paragraph recognises it.
  while (lb.scan_pos != NULL_POINTER && link(LOC_ACTIVE_HEAD) != LOC_ACTIVE_HEAD) {
    p = lb.scan_pos;
    if (is_char_node(p)) {
      lb.scan_prev = p;
      // No break is possible between characters, so a run is added in one go. scan_prev stays on
      // its first character, which is enough for the tests that read it.
      do {
        g_run[1] += char_node_width(p);
        p = link(p);
      } while (p != NULL_POINTER && is_char_node(p));
      lb.scan_pos = p;
      if (p == NULL_POINTER) break;
    }
    const int k = type(p);
    if (k == NODE_HBOX || k == NODE_VBOX || k == NODE_RULE) {
      g_run[1] += width(p);
    } else if (k == NODE_EXTENSION) {
      if (subtype(p) == NODE_EXT_LANGUAGE)
        set_hyphenation_language(language_number(p), language_left_min(p), language_right_min(p));
    } else if (k == NODE_GLUE) {
      if (lb.text_breaks) {
        const Pointer q = lb.scan_prev;
        // Glue is a break only after something that would not vanish at a break, so of two glues
        // in a row only the first counts.
        if (is_char_node(q) || type(q) < NODE_MATH_SHIFT ||
            (type(q) == NODE_KERN && subtype(q) != NODE_KERN_EXPLICIT))
          consider_break_at(0, BREAK_UNHYPHENATED);
      }
      // Making shrink finite can replace the specification, so the node is read again when its
      // widths are added.
      check_shrinkage(p);
      add_glue_widths(g_run, glue_spec(p));
      if (lb.hyphen_pass && lb.text_breaks) try_hyphenate_word(p);
    } else if (k == NODE_KERN || k == NODE_MATH_SHIFT) {
      // Switched before the test below, so glue right after a formula can be a break while glue
      // inside the formula cannot.
      if (k == NODE_MATH_SHIFT) lb.text_breaks = subtype(p) == NODE_MATH_AFTER;
      if (k == NODE_MATH_SHIFT || subtype(p) == NODE_KERN_EXPLICIT) {
        const Pointer n = link(p);
        if (n != NULL_POINTER && !is_char_node(n) && type(n) == NODE_GLUE && lb.text_breaks)
          consider_break_at(0, BREAK_UNHYPHENATED);
      }
      g_run[1] += width(p);
    } else if (k == NODE_LIGATURE) {
      g_run[1] += char_node_width(lig_char(p));
    } else if (k == NODE_DISCRETIONARY) {
      int64_t w = 0;
      for (Pointer s = before_break(p); s != NULL_POINTER; s = link(s))
        w += disc_item_width(s, msg::WHERE_DISC_BEFORE);
      lb.prebreak_width = clamp32(w);
      if (before_break(p) == NULL_POINTER) {
        consider_break_at(int_par(IPAR_EXPLICIT_HYPHEN_PENALTY), BREAK_HYPHENATED);
      } else {
        // The pre-break text belongs to the line only if it ends here, so its width is added for
        // this one call and taken out again.
        g_run[1] += lb.prebreak_width;
        consider_break_at(int_par(IPAR_HYPHEN_BREAK_PENALTY), BREAK_HYPHENATED);
        g_run[1] -= lb.prebreak_width;
      }
      Pointer s = link(p);
      // Without a break at the discretionary the replaced nodes are set, so their widths count;
      // jumping past them also means that no break is considered inside them.
      for (int t = replaced_count(p); t > 0 && s != NULL_POINTER; --t, s = link(s))
        g_run[1] += disc_item_width(s, msg::WHERE_PARAGRAPH_SCAN);
      lb.scan_prev = p;
      lb.scan_pos = s;
      continue;
    } else if (k == NODE_PENALTY) {
      consider_break_at(penalty(p), BREAK_UNHYPHENATED);
    } else if (k == NODE_MARK || k == NODE_INSERT || k == NODE_ADJUST) {
    } else {
      stop_internal(msg::WHERE_PARAGRAPH_SCAN);
    }
    lb.scan_prev = p;
    lb.scan_pos = link(p);
  }
}

// The best of the active nodes left at the end, with the looseness taken into account;
// true when the choice is final for this pass.
bool choose_best_candidate() {
  // The active list must not be empty. Path demerits are held below COST_MAX, so at least one node
  // is chosen.
  Pointer r = link(LOC_ACTIVE_HEAD);
  int64_t fewest = COST_MAX;
  for (; r != LOC_ACTIVE_HEAD; r = link(r)) {
    if (type(r) != BREAK_DELTA && path_demerits(r) < fewest) {
      fewest = path_demerits(r);
      lb.chosen_candidate = r;
    }
  }
  lb.chosen_lines = starts_line(lb.chosen_candidate);
  const int32_t looseness = int_par(IPAR_LINE_COUNT_CHANGE);
  if (looseness == 0) return true;
  r = link(LOC_ACTIVE_HEAD);
  lb.line_difference = 0;
  lb.chosen_demerits = fewest;
  Pointer taken = lb.chosen_candidate;
  for (; r != LOC_ACTIVE_HEAD; r = link(r)) {
    if (type(r) == BREAK_DELTA) continue;
    // If the cheapest path ends with chosen_lines = 6 and the wanted change is 1, a node with 7
    // differs by 1 and is taken. One with 8 differs by 2 and is passed over, because it overshoots
    // the wish.
    const int64_t diff = int64_t{starts_line(r)} - lb.chosen_lines;
    if ((diff < lb.line_difference && looseness <= diff) ||
        (diff > lb.line_difference && looseness >= diff)) {
      taken = r;
      lb.line_difference = static_cast<int32_t>(diff);
      lb.chosen_demerits = path_demerits(r);
    } else if (diff == lb.line_difference && path_demerits(r) < lb.chosen_demerits) {
      taken = r;
      lb.chosen_demerits = path_demerits(r);
    }
  }
  lb.chosen_candidate = taken;
  lb.chosen_lines = starts_line(taken);
  // An earlier pass is repeated if the wanted change was not fully reached; the last pass settles
  // for the nearest found.
  return lb.line_difference == looseness || lb.last_pass;
}

// ---- Emitting the lines ------------------------------------------------------------------------

void append_to_current_list(Pointer p) {
  set_link(mode_nest.current.list_tail, p);
  mode_nest.current.list_tail = p;
}

// Cuts one line after another off the front of the list at LOC_SCRATCH_HEAD, which holds the text
// not yet set, and appends each box with its penalty to the current list.
void emit_lines(int32_t widow_value) {
  // The chain of records, followed from the first break.
  Pointer q = break_record(lb.chosen_candidate);
  Pointer r = NULL_POINTER;
  do {
    const Pointer s = prev_record(q);
    set_prev_record(q, r);
    r = q;
    q = s;
  } while (q != NULL_POINTER);
  Pointer rec = r;
  const int32_t first_line = mode_nest.current.paragraph_lines + 1;
  int32_t cur_line = first_line;
  do {
    q = break_at(rec);
    bool disc_break = false;
    bool post_disc_break = false;
    bool right_margin_placed = false;
    if (q != NULL_POINTER) {
      if (type(q) == NODE_GLUE) {
        // The node's hold on its old specification is given up before it takes over the right
        // margin glue, for which a reference is then added.
        glue_spec_release(glue_spec(q));
        set_glue_spec(q, glue_par(GPAR_RIGHT_MARGIN));
        set_subtype(q, GPAR_RIGHT_MARGIN + 1);
        glue_spec_add_ref(glue_par(GPAR_RIGHT_MARGIN));
        right_margin_placed = true;
      } else {
        if (type(q) == NODE_DISCRETIONARY) {
          // The discretionary becomes a fixed break: the replaced nodes are freed, the post-break
          // text is put before the remaining text, and the pre-break text ends this line.
          int t = replaced_count(q);
          Pointer after;
          if (t == 0) {
            after = link(q);
          } else {
            Pointer v = q;
            for (; t > 1; --t) v = link(v);
            const Pointer last = link(v);
            after = link(last);
            // Cut off behind the last replaced node, so that the release frees the replaced nodes
            // and not the rest of the paragraph.
            set_link(last, NULL_POINTER);
            release_node_list(link(q));
            set_replaced_count(q, 0);
          }
          if (after_break(q) != NULL_POINTER) {
            Pointer s = after_break(q);
            while (link(s) != NULL_POINTER) s = link(s);
            set_link(s, after);
            after = after_break(q);
            set_after_break(q, NULL_POINTER);
            post_disc_break = true;
          }
          if (before_break(q) != NULL_POINTER) {
            Pointer s = before_break(q);
            set_link(q, s);
            while (link(s) != NULL_POINTER) s = link(s);
            // The lists now belong to the main list; leaving the old pointer in place would give
            // the same nodes two owners.
            set_before_break(q, NULL_POINTER);
            q = s;
          }
          set_link(q, after);
          disc_break = true;
        } else if (type(q) == NODE_MATH_SHIFT || type(q) == NODE_KERN) {
          // A gap or formula edge at the break takes no space at the end of the line.
          set_width(q, 0);
        }
      }
    } else {
      // The final break has no node, so q goes to the end of the remaining list.
      q = LOC_SCRATCH_HEAD;
      while (link(q) != NULL_POINTER) q = link(q);
    }
    if (!right_margin_placed) {
      const Pointer g = make_param_glue(GPAR_RIGHT_MARGIN);
      set_link(g, link(q));
      set_link(q, g);
      q = g;
    }
    // The line is the list up to q.
    r = link(q);
    set_link(q, NULL_POINTER);
    q = link(LOC_SCRATCH_HEAD);
    set_link(LOC_SCRATCH_HEAD, r);
    if (glue_par(GPAR_LEFT_MARGIN) != LOC_GLUE_ZERO) {
      const Pointer g = make_param_glue(GPAR_LEFT_MARGIN);
      set_link(g, q);
      q = g;
    }
    Fixed16 w, indent;
    line_measure(cur_line, w, indent);
    set_link(LOC_ADJUSTMENTS_HEAD, NULL_POINTER);
    // A migration tail that is not null makes packing collect material that moves out of the line,
    // and it is set back to null after this one box.
    packaging.migration_tail = LOC_ADJUSTMENTS_HEAD;
    const Pointer line = pack_hbox(q, w, SIZE_EXACT);
    set_shift(line, indent);
    append_with_interline(line);
    append_migrated_material();
    packaging.migration_tail = NULL_POINTER;
    if (cur_line + 1 != lb.chosen_lines) {
      int64_t pen = int_par(IPAR_BETWEEN_LINES_PENALTY);
      if (cur_line == first_line) pen += int_par(IPAR_AFTER_FIRST_LINE_PENALTY);
      if (cur_line + 2 == lb.chosen_lines) pen += widow_value;
      if (disc_break) pen += int_par(IPAR_AFTER_HYPHEN_PAGE_PENALTY);
      if (pen != 0) append_to_current_list(make_penalty(clamp32(pen)));
    }
    ++cur_line;
    rec = prev_record(rec);
    // Post-break text begins the next line, so nothing in front of it may be discarded.
    if (rec != NULL_POINTER && !post_disc_break) {
      // Discard the glue, penalties, formula edges and gaps that begin the next line.
      r = LOC_SCRATCH_HEAD;
      for (;;) {
        q = link(r);
        // Stopping at the next chosen break keeps that node alive, since its record still points
        // to it.
        if (q == break_at(rec) || q == NULL_POINTER || is_char_node(q)) break;
        if (type(q) < NODE_MATH_SHIFT) break;
        if (type(q) == NODE_KERN && subtype(q) != NODE_KERN_EXPLICIT) break;
        r = q;
      }
      if (r != LOC_SCRATCH_HEAD) {
        set_link(r, NULL_POINTER);
        release_node_list(link(LOC_SCRATCH_HEAD));
        set_link(LOC_SCRATCH_HEAD, q);
      }
    }
  } while (rec != NULL_POINTER);
  // Every line must have been made and all text used up; anything else means that the records and
  // the list disagree.
  if (cur_line != lb.chosen_lines || link(LOC_SCRATCH_HEAD) != NULL_POINTER)
    stop_internal(msg::WHERE_LINE_BREAKING);
  mode_nest.current.paragraph_lines = lb.chosen_lines - 1;
}

}  // namespace

Pointer make_shrink_finite(Pointer p) {
  // The message is given once per paragraph, because break_paragraph clears the flag at its start.
  if (!lb.shrink_error_given) {
    report_infinite_shrink();
    lb.shrink_error_given = true;
  }
  // Works on a copy because other nodes may share the specification. The caller's reference to p
  // is given up, so the caller must store the result in its place.
  const Pointer q = copy_glue_spec(p);
  set_shrink_order(q, ORDER_NORMAL);
  glue_spec_release(p);
  return q;
}

void break_paragraph(int32_t widow_value) {
  packaging.report_first_line = mode_nest.current.start_line;
  // The paragraph ends in a penalty that forbids a break and the last line's fill glue.
  const Pointer head = mode_nest.current.list_head;
  Pointer tail = mode_nest.current.list_tail;
  // Glue at the very end would add space before the fill glue, so its node is turned into the
  // penalty; its specification and leader box have to be released first.
  if (tail != head && !is_char_node(tail) && type(tail) == NODE_GLUE) {
    glue_spec_release(glue_spec(tail));
    release_node_list(leader_box(tail));
    set_type(tail, NODE_PENALTY);
    set_subtype(tail, 0);
    set_penalty(tail, PENALTY_NEVER);
  } else {
    const Pointer pen = make_penalty(PENALTY_NEVER);
    set_link(tail, pen);
    tail = pen;
  }
  const Pointer fill = make_param_glue(GPAR_LAST_LINE_FILL);
  set_link(tail, fill);
  // Linked only now, so that an empty paragraph, where tail is head itself, also finds its penalty
  // and fill glue.
  set_link(LOC_SCRATCH_HEAD, link(head));
  const int32_t g = mode_nest.current.paragraph_lines;
  // The paragraph's own level packs the starting language and the two hyphenation minimums into
  // this count. For 8585221 the language is 5, the left minimum 2 and the right minimum 3. It must
  // be read before pop_mode, after which the field belongs to the enclosing level.
  const int32_t initial_language = g % 65536;
  const int32_t initial_left_min = g / 4194304;
  const int32_t initial_right_min = (g / 65536) % 64;
  pop_mode();

  lb.shrink_error_given = false;
  // Corrected margins are stored back as parameters, because emit_lines puts the same glue into
  // the lines and g_margin below has no place for infinite shrink.
  for (int side : {GPAR_LEFT_MARGIN, GPAR_RIGHT_MARGIN}) {
    const Pointer q = glue_par(side);
    if (shrink_order(q) != ORDER_NORMAL && shrink(q) != 0)
      set_entry_value(EQ_GLUE_PARAMS + side, make_shrink_finite(q));
  }
  for (int k = 0; k < 7; ++k) g_margin[k] = 0;
  add_glue_widths(g_margin, glue_par(GPAR_LEFT_MARGIN));
  add_glue_widths(g_margin, glue_par(GPAR_RIGHT_MARGIN));
  lb.overall_best = COST_MAX;
  for (int fit = 0; fit < 4; ++fit) lb.class_best[fit] = COST_MAX;

  // Line lengths.
  const Pointer shape = paragraph_shape();
  const Fixed16 hang = dimen_par(DPAR_HANGING_INDENT);
  const Fixed16 measure = dimen_par(DPAR_LINE_WIDTH);
  if (shape != NULL_POINTER) {
    const int32_t n = info(shape);
    lb.shaped_lines = n - 1;
    lb.late_indent = word_int(shape + 2 * n - 1);
    lb.late_width = word_int(shape + 2 * n);
  } else if (hang != 0) {
    const int32_t after = int_par(IPAR_HANGING_AFTER);
    const Fixed16 narrow = clamp32(int64_t{measure} - (hang < 0 ? -int64_t{hang} : hang));
    // INT32_MIN has no positive counterpart, so it is handled apart.
    lb.shaped_lines = after < 0 ? (after == INT32_MIN ? INT32_MAX : -after) : after;
    if (after < 0) {
      lb.early_width = narrow;
      lb.early_indent = hang >= 0 ? hang : 0;
      lb.late_width = measure;
      lb.late_indent = 0;
    } else {
      lb.early_width = measure;
      lb.early_indent = 0;
      lb.late_width = narrow;
      lb.late_indent = hang >= 0 ? hang : 0;
    }
  } else {
    lb.shaped_lines = 0;
    lb.late_width = measure;
    lb.late_indent = 0;
  }
  // When a different number of lines is wanted, paths of different length must not compete, so the
  // groups stay separate for every line number.
  lb.uniform_from = int_par(IPAR_LINE_COUNT_CHANGE) == 0 ? lb.shaped_lines : LINE_NUMBER_UNLIMITED;

  const bool tracing = int_par(IPAR_TRACE_PARAGRAPHS) > 0;
  if (int_par(IPAR_FIRST_PASS_TOLERANCE) >= 0) {
    lb.badness_limit = int_par(IPAR_FIRST_PASS_TOLERANCE);
    lb.hyphen_pass = false;
    lb.last_pass = false;
    if (tracing) {
      begin_diagnostic();
      put_string_fresh(msg::TRACE_FIRST_PASS);
    }
  } else {
    lb.badness_limit = int_par(IPAR_SECOND_PASS_TOLERANCE);
    lb.hyphen_pass = true;
    lb.last_pass = dimen_par(DPAR_FINAL_PASS_STRETCH) <= 0;
    if (tracing) begin_diagnostic();
  }

  // Any type but a delta one will do for the head, so that the walks do not take it for a width
  // difference.
  set_type(LOC_ACTIVE_HEAD, BREAK_HYPHENATED);
  set_subtype(LOC_ACTIVE_HEAD, 0);
  set_starts_line(LOC_ACTIVE_HEAD, LINE_NUMBER_UNLIMITED);
  set_link(LOC_ACTIVE_HEAD, LOC_ACTIVE_HEAD);
  lb.passive_list = NULL_POINTER;
  for (;;) {
    // The limit stays below the value given to overfull lines, so no tolerance, however large,
    // makes them feasible by itself.
    if (lb.badness_limit > BADNESS_INFINITE_BREAK) lb.badness_limit = BADNESS_INFINITE_BREAK;
    // The hyphenating passes (the first one already when its tolerance is negative) need the
    // packed patterns and start from the paragraph's language.
    if (lb.hyphen_pass) {
      pack_patterns();
      set_hyphenation_language(initial_language, initial_left_min, initial_right_min);
    }
    const Pointer first = alloc_node(ACTIVE_NODE_SIZE);
    set_type(first, BREAK_UNHYPHENATED);
    set_subtype(first, FIT_DECENT);
    set_link(first, LOC_ACTIVE_HEAD);
    set_break_record(first, NULL_POINTER);
    // Counting goes on from the lines the enclosing level already has, for instance when a
    // paragraph continues after a display.
    set_starts_line(first, mode_nest.current.paragraph_lines + 1);
    set_path_demerits(first, 0);
    set_link(LOC_ACTIVE_HEAD, first);
    for (int k = 1; k <= 6; ++k) g_run[k] = g_margin[k];
    lb.passive_list = NULL_POINTER;
    lb.record_counter = 0;
    lb.shown_upto = LOC_SCRATCH_HEAD;
    packaging.short_display_font = 0;
    scan_paragraph();
    if (lb.scan_pos == NULL_POINTER) {
      // The end of the paragraph is a forced break of the hyphenated kind, so that a hyphen at the
      // end of the line before the last can be charged.
      consider_break_at(PENALTY_FORCE, BREAK_HYPHENATED);
      if (link(LOC_ACTIVE_HEAD) != LOC_ACTIVE_HEAD && choose_best_candidate()) break;
    }
    free_break_nodes();
    if (!lb.hyphen_pass) {
      if (tracing) put_string_fresh(msg::TRACE_SECOND_PASS);
      lb.badness_limit = int_par(IPAR_SECOND_PASS_TOLERANCE);
      lb.hyphen_pass = true;
      // Without extra stretch for a further pass, this second one is the last and has to succeed.
      lb.last_pass = dimen_par(DPAR_FINAL_PASS_STRETCH) <= 0;
    } else {
      if (tracing) put_string_fresh(msg::TRACE_EMERGENCY_PASS);
      // The extra stretch counts in each line's badness but is in no glue node, so the lines are
      // judged more mildly without being given any real stretch.
      g_margin[2] += dimen_par(DPAR_FINAL_PASS_STRETCH);
      lb.last_pass = true;
    }
  }
  copy_public_widths();
  if (tracing) end_diagnostic(true);
  emit_lines(widow_value);
  // The records must live until here, because emit_lines reads the chosen breaks from them.
  free_break_nodes();
  packaging.report_first_line = 0;
}

}  // namespace zav
