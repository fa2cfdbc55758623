/*
 * Collects finished vertical material on the current page, finds the cheapest place to end it and
 * hands the result over in box 255. run_page_builder moves nodes from the contribution list, keeps
 * running sums in page_so_far and records the best break. Once a break is forced or costs
 * COST_MAX, break_page_now packs the page up to the best break, returns the rest to the
 * contributions and starts the output text or ships the box. While that text runs, output_active
 * keeps the builder idle; resume_after_output clears it and restarts the builder. split_box and
 * oversized insertions share find_vertical_break, which also leaves a height in split_extent.
 */
#include "typesetter/page_builder.h"

#include <algorithm>
#include <span>

#include "typesetter/commands.h"
#include "typesetter/display.h"
#include "typesetter/dvi_output.h"
#include "typesetter/equivalents.h"
#include "typesetter/errors.h"
#include "typesetter/expansion.h"
#include "typesetter/input_stack.h"
#include "typesetter/line_break.h"
#include "typesetter/list_building.h"
#include "typesetter/main_control.h"
#include "typesetter/mode_nest.h"
#include "typesetter/name_table.h"
#include "typesetter/nodes.h"
#include "typesetter/packaging.h"
#include "typesetter/print.h"
#include "typesetter/save_stack.h"
#include "typesetter/scanning.h"
#include "typesetter/strings/keywords.h"
#include "typesetter/strings/page_builder.h"
#include "typesetter/strings/print.h"
#include "typesetter/strings/token_lists.h"

namespace zav {

PageBuilderState page_builder;

void init_page_builder() {
  // The page's list head and the insertion ring's head are set up with the word memory.
  page_builder = PageBuilderState{};
}

namespace {

PageBuilderState& pg = page_builder;

// The lower bound leaves out INT32_MIN, so a clamped value can be negated without overflow.
inline int32_t clamp32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN + 1, INT32_MAX));
}
// Page sums are formed in 64 bits and then pass through here, so extreme input saturates at the
// largest dimension instead of wrapping round.
inline Fixed16 clamp_dimen(int64_t v) {
  return static_cast<Fixed16>(std::clamp<int64_t>(v, -int64_t{DIMEN_LIMIT}, DIMEN_LIMIT));
}

// An insertion's height as it counts against the page: scaled by the class's count register
// in thousandths, the product formed in 64 bits.
Fixed16 scaled_insert_height(Fixed16 h, int n) {
  const int32_t count = count_register(n);
  if (count == 1000) return h;
  // The division comes first, so a remainder below 1000 units is dropped: h = 2500 with count 500
  // gives 2 * 500 = 1000. A count of 1000 has returned above with h unrounded.
  return clamp_dimen(int64_t{h / 1000} * count);
}

// Gives a reference, so the sums are read and assigned through the same call. Adding an order of
// infinity to PAGE_STRETCH selects the stretch sum of that order.
Fixed16& so_far(int k) { return pg.page_so_far[k]; }

void report_infinite_shrink(int32_t message, std::span<const int32_t> help_text) {
  print_error_head(message);
  set_help(help_text);
  report_error();
}

// A private copy of glue spec p with finite shrink (p released).
Pointer finite_copy(Pointer p) {
  // Other nodes may share p, so it is copied rather than changed in place. The reference released
  // is the one held by the caller's node, which must therefore be given the returned spec.
  const Pointer q = copy_glue_spec(p);
  set_shrink_order(q, ORDER_NORMAL);
  glue_spec_release(p);
  return q;
}

// Reports the error of box register n, then shows and deletes the box.
void delete_box_with_report(int n) {
  // The caller has printed the message head and set the help text already. The box must be shown
  // before it is released, and the register cleared after, so that it does not keep a dead
  // pointer.
  report_error();
  begin_diagnostic();
  put_string_fresh(msg::BOX_DELETED);
  show_box(box_register(n));
  end_diagnostic(true);
  release_node_list(box_register(n));
  set_box_register(n, NULL_POINTER);
}

void put_totals() {
  put_fixed(so_far(PAGE_TOTAL));
  for (int k = PAGE_STRETCH; k <= PAGE_STRETCH_FILLL; ++k) {
    if (so_far(k) == 0) continue;
    put_string(msg::GLUE_PLUS);
    put_fixed(so_far(k));
    if (k > PAGE_STRETCH) {
      put_string(msg::KW_FUL);
      // The first infinite order prints the keyword alone and each higher one adds a letter: for k
      // = PAGE_STRETCH + 3 the loop runs with j = 3 and 2 and adds two.
      for (int j = k - PAGE_STRETCH; j > 1; --j) put_char('l');
    }
  }
  if (so_far(PAGE_SHRINK) != 0) {
    put_string(msg::GLUE_MINUS);
    put_fixed(so_far(PAGE_SHRINK));
  }
}

// The badness of filling height `goal` with `total` and the stretch and shrink given.
int32_t fill_badness(Fixed16 total, Fixed16 goal, const Fixed16* stretches, Fixed16 shrinks) {
  // Any infinite stretch fills the gap at badness 0. Without it the gap is measured against the
  // finite stretch: total 90 and goal 100 with stretch 10 is badness 100.
  if (total < goal) {
    if (stretches[1] != 0 || stretches[2] != 0 || stretches[3] != 0) return 0;
    return compute_badness(clamp_dimen(int64_t{goal} - total), stretches[0]);
  }
  // Unlike stretch, shrink cannot be exceeded. With total 110, goal 100 and shrink 5 the material
  // does not fit, and COST_MAX tells the callers to stop looking further.
  if (int64_t{total} - goal > shrinks) return COST_MAX;
  return compute_badness(clamp_dimen(int64_t{total} - goal), shrinks);
}

// The cost of a break with badness b and penalty pi, with the insertion penalties so far.
int32_t break_cost(int32_t b, int32_t pi, int32_t held) {
  int32_t c;
  // The order of the tests matters: material that does not fit costs COST_MAX even at a forced
  // break, and a forced break otherwise costs its penalty whatever the badness. In the ordinary
  // case badness 100, penalty 50 and held 20 give 170.
  if (b == COST_MAX)
    c = COST_MAX;
  else if (pi <= PENALTY_FORCE)
    c = pi;
  else if (b < BADNESS_INFINITE_BREAK)
    c = clamp32(int64_t{b} + pi + held);
  else
    c = PAGE_DEPLORABLE;
  // Insertion penalties this high override every result above, a forced break included.
  if (held >= 10000) c = COST_MAX;
  return c;
}

void move_mark_reference(int k, Pointer tokens) {
  // The old list is released before the new one is counted, so the new one must have another
  // holder meanwhile: the bottom mark's slot or a mark node.
  if (expansion.current_marks[k] != NULL_POINTER) token_list_release(expansion.current_marks[k]);
  expansion.current_marks[k] = tokens;
  if (tokens != NULL_POINTER) token_list_add_ref(tokens);
}

// ---- Insertions ------------------------------------------------------------------------------

void contribute_insertion(Pointer p) {
  // An insertion can open a page before its first box. The totals start here, and the inserts-only
  // state lets the first box still bring the top glue without resetting them.
  if (pg.page_contents == PAGE_CONTENTS_EMPTY) start_page_totals(PAGE_CONTENTS_INSERTS_ONLY);
  const int n = subtype(p);
  // The records form a ring in ascending order of class. The search ends at the last record whose
  // class is not above n: with classes 3 and 7 present, n = 5 stops at 3, and the new record goes
  // between them.
  Pointer r = LOC_PAGE_INSERT_HEAD;
  while (link(r) != LOC_PAGE_INSERT_HEAD && n >= subtype(link(r))) r = link(r);
  if (subtype(r) != n) {
    // The class's first insertion on this page: a new record after r.
    const Pointer q = alloc_node(PAGE_INS_NODE_SIZE);
    set_link(q, link(r));
    set_link(r, q);
    r = q;
    set_subtype(r, n);
    set_type(r, PAGE_INS_INSERTING);
    set_broken_at(r, NULL_POINTER);
    set_broken_insert(r, NULL_POINTER);
    set_last_insert(r, NULL_POINTER);
    set_best_insert(r, NULL_POINTER);
    Pointer b = box_register(n);
    if (b != NULL_POINTER && type(b) != NODE_VBOX) {
      print_error_head(msg::INSERT_NEEDS_VBOX);
      put_escaped(primitive_name(CMD_INSERTION, 0));
      put_integer(n);
      set_help(help::INSERT_NEEDS_VBOX);
      delete_box_with_report(n);
      b = NULL_POINTER;
    }
    // Box n may hold material already, and that counts against both the class's size limit and the
    // page.
    set_height(r, b == NULL_POINTER ? 0 : clamp_dimen(int64_t{height(b)} + depth(b)));
    set_best_insert(r, NULL_POINTER);
    // The class's glue is charged once per page, with its first insertion. Its width lowers the
    // goal, while its stretch and shrink join those of the page: goal 500, scaled box height 20
    // and glue width 10 leave 470.
    const Pointer skip = glue_register(n);
    const Fixed16 h = scaled_insert_height(height(r), n);
    so_far(PAGE_GOAL) = clamp_dimen(int64_t{so_far(PAGE_GOAL)} - h - width(skip));
    so_far(PAGE_STRETCH + stretch_order(skip)) =
        clamp_dimen(int64_t{so_far(PAGE_STRETCH + stretch_order(skip))} + stretch(skip));
    so_far(PAGE_SHRINK) = clamp_dimen(int64_t{so_far(PAGE_SHRINK)} + shrink(skip));
    if (shrink_order(skip) != ORDER_NORMAL && shrink(skip) != 0) {
      print_error_head(msg::INFINITE_SHRINK_INSERTED);
      put_escaped(primitive_name(CMD_REGISTER_ACCESS, REGISTER_GLUE));
      put_integer(n);
      set_help(help::INFINITE_SHRINK_INSERTED);
      report_error();
    }
  }
  // Once an insertion of this class has been split, later ones cannot go on this page. They only
  // add their penalty, and last_insert keeps pointing at the split one.
  if (type(r) == PAGE_INS_SPLIT_UP) {
    pg.insert_penalties = clamp32(int64_t{pg.insert_penalties} + split_penalty(p));
    return;
  }
  set_last_insert(r, p);
  // The space left, counting the page's shrink: goal 500, total 400, depth 10 and shrink 20 leave
  // 110.
  const int64_t room = int64_t{so_far(PAGE_GOAL)} - so_far(PAGE_TOTAL) - so_far(PAGE_DEPTH) +
                       so_far(PAGE_SHRINK);
  const Fixed16 h = scaled_insert_height(height(p), n);
  // Two limits apply: the scaled height must fit the page, and the unscaled height must fit the
  // class's own maximum. A scaled height of zero or less takes no page space and passes the first
  // test.
  if ((h <= 0 || h <= room) && int64_t{height(p)} + height(r) <= dimen_register(n)) {
    so_far(PAGE_GOAL) = clamp_dimen(int64_t{so_far(PAGE_GOAL)} - h);
    set_height(r, clamp_dimen(int64_t{height(r)} + height(p)));
    return;
  }
  // Split the insertion: as much of it as fits.
  int64_t w;
  const int32_t count = count_register(n);
  // With such a count the insertion uses no page space, so only the class's maximum limits the
  // split.
  if (count <= 0) {
    w = DIMEN_LIMIT;
  } else {
    w = int64_t{so_far(PAGE_GOAL)} - so_far(PAGE_TOTAL) - so_far(PAGE_DEPTH);
    // Turns page space back into insertion height, the reverse of the scaling: 100000 units at
    // count 500 allow 200000 units of insertion.
    if (count != 1000) w = (w / count) * 1000;
  }
  w = std::min<int64_t>(w, int64_t{dimen_register(n)} - height(r));
  // Besides returning the break, the call stores the height plus depth of the part before it in
  // split_extent, which the lines below use.
  const Pointer q = find_vertical_break(insert_list(p), clamp_dimen(w), depth(p));
  set_height(r, clamp_dimen(int64_t{height(r)} + pg.split_extent));
  if (int_par(IPAR_TRACE_PAGES) > 0) {
    begin_diagnostic();
    put_string_fresh(msg::PAGE_TRACE_SPLIT);
    put_integer(n);
    put_string(msg::PAGE_TRACE_SPLIT_TO);
    put_fixed(clamp_dimen(w));
    put_char(',');
    put_fixed(pg.split_extent);
    put_string(msg::PAGE_TRACE_P);
    if (q == NULL_POINTER)
      put_integer(PENALTY_FORCE);
    else if (type(q) == NODE_PENALTY)
      put_integer(penalty(q));
    else
      put_char('0');
    end_diagnostic(false);
  }
  // From here split_extent is the scaled amount charged to the page. The record's height above
  // needed the unscaled one, so the two updates cannot change places.
  if (count != 1000) pg.split_extent = clamp_dimen(int64_t{pg.split_extent / 1000} * count);
  so_far(PAGE_GOAL) = clamp_dimen(int64_t{so_far(PAGE_GOAL)} - pg.split_extent);
  set_type(r, PAGE_INS_SPLIT_UP);
  set_broken_at(r, q);
  set_broken_insert(r, p);
  // A null q is a break at the end of the list and counts as a forced penalty; a break at glue or
  // a kern adds nothing.
  if (q == NULL_POINTER)
    pg.insert_penalties = clamp32(int64_t{pg.insert_penalties} + PENALTY_FORCE);
  else if (type(q) == NODE_PENALTY)
    pg.insert_penalties = clamp32(int64_t{pg.insert_penalties} + penalty(q));
}

// ---- Firing the output -----------------------------------------------------------------------

// Makes box register n a vertical box (an empty one when void) and returns its last node, or
// the box's list word when the list is empty.
Pointer ensure_vbox_tail(int n) {
  if (box_register(n) == NULL_POINTER) {
    const Pointer b = make_empty_box();
    set_type(b, NODE_VBOX);
    set_box_register(n, b);
  }
  // The link of the list word is the box's list pointer itself, so a caller can append with
  // set_link on the result even when the box is empty.
  Pointer p = box_register(n) + NODE_LIST_WORD;
  while (link(p) != NULL_POINTER) p = link(p);
  return p;
}

// Expects the finished page in box 255. With an output text this only sets up its reading and
// returns; the text is carried out later and resume_after_output finishes the job.
void fire_output_routine_or_ship() {
  if (token_par(TOKS_OUTPUT_TEXT) != NULL_POINTER) {
    // At the limit the error is reported and control falls through to the default output, which
    // ships the page and so ends the run of fruitless cycles.
    if (pg.dead_cycles >= int_par(IPAR_MAX_EMPTY_OUTPUTS)) {
      print_error_head(msg::OUTPUT_LOOP);
      put_integer(pg.dead_cycles);
      put_string(msg::OUTPUT_LOOP_REST);
      set_help(help::OUTPUT_LOOP);
      report_error();
    } else {
      pg.output_active = true;
      ++pg.dead_cycles;
      // The text builds its material on a mode level of its own, in internal vertical mode, and
      // resume_after_output later moves that list to the contributions.
      push_mode();
      mode_nest.current.mode = -MODE_VERTICAL;
      set_previous_depth(PREV_DEPTH_IGNORED);
      mode_nest.current.start_line = -input_stack.current_line;
      push_token_list(token_par(TOKS_OUTPUT_TEXT), TL_OUTPUT);
      open_group(GROUP_OUTPUT);
      reset_paragraph_shape();
      read_group_open();
      return;
    }
  }
  // The default output: held-over insertions go back to the contributions; the page is shipped.
  if (link(LOC_CURRENT_PAGE) != NULL_POINTER) {
    // With no contributions waiting, the held list's last node becomes their tail. Otherwise the
    // old contributions are hung behind it before the head is redirected, or they would be lost.
    if (link(LOC_CONTRIBUTION_HEAD) == NULL_POINTER)
      contribution_tail() = pg.page_tail;
    else
      set_link(pg.page_tail, link(LOC_CONTRIBUTION_HEAD));
    set_link(LOC_CONTRIBUTION_HEAD, link(LOC_CURRENT_PAGE));
    set_link(LOC_CURRENT_PAGE, NULL_POINTER);
    pg.page_tail = LOC_CURRENT_PAGE;
  }
  ship_page(box_register(255));
  set_box_register(255, NULL_POINTER);
}

}  // namespace

Pointer& contribution_tail() {
  // The contributions are the list of the outermost mode level, which is in current at depth 0 and
  // saved in levels[0] when modes are nested. A reference is returned because callers assign the
  // tail.
  return mode_nest.depth == 0 ? mode_nest.current.list_tail : mode_nest.levels[0].list_tail;
}

// Goal and depth limit are copied from the parameters here, so later changes to those parameters
// affect the next page, not this one. The least cost starts at COST_MAX, which any first break
// equals or beats.
void start_page_totals(int s) {
  pg.page_contents = s;
  so_far(PAGE_GOAL) = dimen_par(DPAR_PAGE_GOAL_HEIGHT);
  pg.page_max_depth = dimen_par(DPAR_PAGE_MAX_DEPTH);
  for (int k = PAGE_TOTAL; k <= PAGE_DEPTH; ++k) so_far(k) = 0;
  pg.least_page_cost = COST_MAX;
  if (int_par(IPAR_TRACE_PAGES) > 0) {
    begin_diagnostic();
    put_string_fresh(msg::PAGE_TRACE_GOAL);
    put_fixed(so_far(PAGE_GOAL));
    put_string(msg::PAGE_TRACE_MAX_DEPTH);
    put_fixed(pg.page_max_depth);
    end_diagnostic(false);
  }
}

// Takes the contributions one node at a time until none are left, a final kern must wait, or an
// output text has been started.
void run_page_builder() {
  if (link(LOC_CONTRIBUTION_HEAD) == NULL_POINTER || pg.output_active) return;
  do {
    const Pointer p = link(LOC_CONTRIBUTION_HEAD);
    // The last item's values, for the commands that read them.
    if (pg.last_glue != POINTER_MAX) glue_spec_release(pg.last_glue);
    pg.last_penalty = 0;
    pg.last_kern = 0;
    if (type(p) == NODE_GLUE) {
      pg.last_glue = glue_spec(p);
      // The extra reference keeps the spec alive after its node has been recycled or shipped. It
      // is given up when the next node is examined or the page is broken.
      glue_spec_add_ref(pg.last_glue);
    } else {
      pg.last_glue = POINTER_MAX;
      if (type(p) == NODE_PENALTY)
        pg.last_penalty = penalty(p);
      else if (type(p) == NODE_KERN)
        pg.last_kern = width(p);
    }
    // The actions run on into each other: a breakpoint that does not end the page goes on to
    // UPDATE_HEIGHTS or CONTRIBUTE, and UPDATE_HEIGHTS goes on to CONTRIBUTE.
    enum { CONTRIBUTE, UPDATE_HEIGHTS, RECYCLE, BREAKPOINT } action = CONTRIBUTE;
    int32_t pi = 0;
    const int k = type(p);
    if (k == NODE_HBOX || k == NODE_VBOX || k == NODE_RULE) {
      if (pg.page_contents < PAGE_CONTENTS_BOX_THERE) {
        // The page starts: top glue in front of the first box, less the box's height.
        if (pg.page_contents == PAGE_CONTENTS_EMPTY)
          start_page_totals(PAGE_CONTENTS_BOX_THERE);
        else
          pg.page_contents = PAGE_CONTENTS_BOX_THERE;
        const Pointer g = make_private_param_glue(GPAR_PAGE_TOP);
        // make_private_param_glue leaves its new spec in scratch_pointer, which must be read
        // before anything else uses that field.
        const Pointer spec = memory.scratch_pointer;
        // Top glue of 10pt before a box 7pt high becomes 3pt, and before one 12pt high it becomes
        // 0, never negative. The next pass takes the glue, and the box follows after it.
        set_width(spec, width(spec) > height(p) ? width(spec) - height(p) : 0);
        set_link(g, p);
        set_link(LOC_CONTRIBUTION_HEAD, g);
        continue;
      }
      // A depth enters the total only when something follows it. With total 100 and depth 2, a box
      // of height 7 and depth 3 gives total 109 and depth 3.
      so_far(PAGE_TOTAL) = clamp_dimen(int64_t{so_far(PAGE_TOTAL)} + so_far(PAGE_DEPTH) + height(p));
      so_far(PAGE_DEPTH) = depth(p);
    } else if (k == NODE_EXTENSION || k == NODE_MARK) {
    } else if (k == NODE_GLUE) {
      if (pg.page_contents < PAGE_CONTENTS_BOX_THERE) {
        // Glue, kerns and penalties before the first box are dropped, so a page does not start
        // with leftover space.
        action = RECYCLE;
      } else {
        const Pointer q = pg.page_tail;
        action = (!is_char_node(q) && type(q) < NODE_MATH_SHIFT) ? BREAKPOINT : UPDATE_HEIGHTS;
      }
    } else if (k == NODE_KERN) {
      if (pg.page_contents < PAGE_CONTENTS_BOX_THERE) {
        action = RECYCLE;
      } else if (link(p) == NULL_POINTER) {
        return;  // what follows decides whether the kern is a breakpoint
      } else {
        action = type(link(p)) == NODE_GLUE ? BREAKPOINT : UPDATE_HEIGHTS;
      }
    } else if (k == NODE_PENALTY) {
      if (pg.page_contents < PAGE_CONTENTS_BOX_THERE) {
        action = RECYCLE;
      } else {
        action = BREAKPOINT;
        pi = penalty(p);
      }
    } else if (k == NODE_INSERT) {
      contribute_insertion(p);
    } else {
      stop_internal(msg::WHERE_PAGE);
    }
    if (action == BREAKPOINT) {
      // A penalty of PENALTY_NEVER or more forbids the break, and the node is simply added to the
      // page.
      if (pi < PENALTY_NEVER) {
        const int32_t b = fill_badness(so_far(PAGE_TOTAL), so_far(PAGE_GOAL),
                                       &so_far(PAGE_STRETCH), so_far(PAGE_SHRINK));
        const int32_t c = break_cost(b, pi, pg.insert_penalties);
        if (int_par(IPAR_TRACE_PAGES) > 0) {
          begin_diagnostic();
          put_string_fresh(msg::PAGE_TRACE_PERCENT);
          put_string(msg::PAGE_TRACE_T);
          put_totals();
          put_string(msg::PAGE_TRACE_G);
          put_fixed(so_far(PAGE_GOAL));
          put_string(msg::PAGE_TRACE_B);
          if (b == COST_MAX) put_char('*'); else put_integer(b);
          put_string(msg::PAGE_TRACE_P);
          put_integer(pi);
          put_string(msg::PAGE_TRACE_C);
          if (c == COST_MAX) put_char('*'); else put_integer(c);
          if (c <= pg.least_page_cost) put_char('#');
          end_diagnostic(false);
        }
        // Equal costs favour the later break, which puts more on the page.
        if (c <= pg.least_page_cost) {
          pg.best_page_break = p;
          // The goal is saved with the break because insertions that come later lower it, and the
          // page must be packed to the height valid at this point.
          pg.best_size = so_far(PAGE_GOAL);
          pg.least_page_cost = c;
          // Remembers for each class the last insertion that belongs to a page ending here;
          // break_page_now leaves the later ones for another page.
          for (Pointer r = link(LOC_PAGE_INSERT_HEAD); r != LOC_PAGE_INSERT_HEAD; r = link(r))
            set_best_insert(r, last_insert(r));
        }
        if (c == COST_MAX || pi <= PENALTY_FORCE) {
          // p is still at the head of the contributions. If an output text was started, it has to
          // be read before building can go on; after the default output the loop continues with
          // the new head.
          break_page_now(p);
          if (pg.output_active) return;
          continue;
        }
      }
      action = (type(p) == NODE_GLUE || type(p) == NODE_KERN) ? UPDATE_HEIGHTS : CONTRIBUTE;
    }
    if (action == UPDATE_HEIGHTS) {
      if (type(p) == NODE_GLUE) {
        Pointer q = glue_spec(p);
        so_far(PAGE_STRETCH + stretch_order(q)) =
            clamp_dimen(int64_t{so_far(PAGE_STRETCH + stretch_order(q))} + stretch(q));
        so_far(PAGE_SHRINK) = clamp_dimen(int64_t{so_far(PAGE_SHRINK)} + shrink(q));
        // Infinite shrink would let a page of any length fit. The error is reported and the node
        // gets a spec whose shrink is finite.
        if (shrink_order(q) != ORDER_NORMAL && shrink(q) != 0) {
          report_infinite_shrink(msg::INFINITE_SHRINK_PAGE, help::INFINITE_SHRINK_PAGE);
          q = finite_copy(q);
          set_glue_spec(p, q);
        }
        so_far(PAGE_TOTAL) = clamp_dimen(int64_t{so_far(PAGE_TOTAL)} + so_far(PAGE_DEPTH) + width(q));
      } else {
        so_far(PAGE_TOTAL) = clamp_dimen(int64_t{so_far(PAGE_TOTAL)} + so_far(PAGE_DEPTH) + width(p));
      }
      so_far(PAGE_DEPTH) = 0;
      action = CONTRIBUTE;
    }
    if (action == CONTRIBUTE) {
      // Depth beyond the limit counts as height: with depth 5 and limit 2, the total grows by 3
      // and the depth becomes 2.
      if (so_far(PAGE_DEPTH) > pg.page_max_depth) {
        so_far(PAGE_TOTAL) =
            clamp_dimen(int64_t{so_far(PAGE_TOTAL)} + so_far(PAGE_DEPTH) - pg.page_max_depth);
        so_far(PAGE_DEPTH) = pg.page_max_depth;
      }
      set_link(pg.page_tail, p);
      pg.page_tail = p;
      // The head must take over link(p) before that link is cleared, or the remaining
      // contributions would be lost.
      set_link(LOC_CONTRIBUTION_HEAD, link(p));
      set_link(p, NULL_POINTER);
    } else {  // RECYCLE
      set_link(LOC_CONTRIBUTION_HEAD, link(p));
      // Without this cut, release_node_list would free all the contributions behind p as well.
      set_link(p, NULL_POINTER);
      release_node_list(p);
    }
  } while (link(LOC_CONTRIBUTION_HEAD) != NULL_POINTER);
  // The loop has emptied the list, so its tail must point at the head again for the next append.
  contribution_tail() = LOC_CONTRIBUTION_HEAD;
}

// c is the node that triggered the break and is still among the contributions. The best break is
// either c itself or an earlier node already on the page.
void break_page_now(Pointer c) {
  Pointer best = pg.best_page_break;
  if (!is_char_node(best) && best != NULL_POINTER && type(best) == NODE_PENALTY) {
    define_word_global(EQ_INT_PARAMS + IPAR_OUTPUT_BREAK_PENALTY, penalty(best));
    // The penalty node returns to the contributions, where its old value could force the same
    // break again. The output text can still read that value from the parameter just set.
    set_penalty(best, PENALTY_NEVER);
  } else {
    define_word_global(EQ_INT_PARAMS + IPAR_OUTPUT_BREAK_PENALTY, PENALTY_NEVER);
  }
  Pointer* marks = expansion.current_marks;
  if (marks[MARK_BOTTOM] != NULL_POINTER) {
    // The last mark of the previous page becomes the top mark of this one, and the first mark is
    // cleared so that the walk below can find it.
    move_mark_reference(MARK_TOP, marks[MARK_BOTTOM]);
    if (marks[MARK_FIRST] != NULL_POINTER) token_list_release(marks[MARK_FIRST]);
    marks[MARK_FIRST] = NULL_POINTER;
  }
  // A break at c takes the whole page, and c is not on it. A null best then lets the walk run to
  // the end of the list.
  if (c == best) {
    pg.best_page_break = NULL_POINTER;
    best = NULL_POINTER;
  }
  if (box_register(255) != NULL_POINTER) {
    print_error_head(msg::BOX255_NOT_VOID);
    set_help(help::BOX255_NOT_VOID);
    delete_box_with_report(255);
  }
  // From here the field counts the insertions held over to a later page instead of adding up
  // penalties.
  pg.insert_penalties = 0;
  const Pointer saved_split_top = glue_par(GPAR_SPLIT_TOP);
  // The parameter is replaced for a while during the walk; this reference keeps its old spec alive
  // until it is put back.
  glue_spec_add_ref(saved_split_top);
  const bool holding = int_par(IPAR_KEEP_INSERTS) > 0;
  if (!holding) {
    // From now on last_insert holds the place in the class's box where the next material is
    // appended, no longer an insertion node.
    for (Pointer r = link(LOC_PAGE_INSERT_HEAD); r != LOC_PAGE_INSERT_HEAD; r = link(r))
      if (best_insert(r) != NULL_POINTER) set_last_insert(r, ensure_vbox_tail(subtype(r)));
  }
  // Walk the page up to the best break: marks, and insertions into their boxes.
  Pointer prev = LOC_CURRENT_PAGE;
  Pointer p = link(prev);
  Pointer hold_tail = LOC_HOLDING_HEAD;
  set_link(LOC_HOLDING_HEAD, NULL_POINTER);
  while (p != best) {
    if (type(p) == NODE_INSERT) {
      if (!holding) {
        Pointer r = link(LOC_PAGE_INSERT_HEAD);
        while (subtype(r) != subtype(p)) r = link(r);
        bool waits;
        // A null best_insert means that the class is complete for this page, or had nothing up to
        // the chosen break, so the insertion waits.
        if (best_insert(r) == NULL_POINTER) {
          waits = true;
        } else {
          waits = false;
          Pointer s = last_insert(r);
          set_link(s, insert_list(p));
          if (best_insert(r) == p) {
            // This insertion was split: the part before broken_at stays in the box and the rest
            // goes back into the node.
            if (type(r) == PAGE_INS_SPLIT_UP && broken_insert(r) == p && broken_at(r) != NULL_POINTER) {
              while (link(s) != broken_at(r)) s = link(s);
              set_link(s, NULL_POINTER);
              glue_spec_release(glue_par(GPAR_SPLIT_TOP));
              // prune_top takes its glue from this parameter, so the insertion's own split-top
              // glue has to be in place before the call.
              set_entry_value(EQ_GLUE_PARAMS + GPAR_SPLIT_TOP, split_top_glue(p));
              glue_spec_add_ref(split_top_glue(p));
              set_insert_list(p, prune_top(broken_at(r)));
              if (insert_list(p) != NULL_POINTER) {
                // The box is packed only to measure the remainder. Its list is detached before the
                // box node is freed, since the insertion still owns those nodes.
                const Pointer t = pack_vbox(insert_list(p), 0, SIZE_PLUS);
                set_height(p, clamp_dimen(int64_t{height(t)} + depth(t)));
                set_list(t, NULL_POINTER);
                release_node(t, NODE_BOX_SIZE);
                waits = true;
              }
            }
            // Marks the class as complete, so that its later insertions on this page are held.
            set_best_insert(r, NULL_POINTER);
            const int n = subtype(r);
            const Pointer old = box_register(n);
            const Pointer contents = list(old);
            set_list(old, NULL_POINTER);
            release_node(old, NODE_BOX_SIZE);
            // Appending changed the list but not the box's dimensions, so the contents are packed
            // afresh at their natural size.
            set_box_register(n, pack_vbox(contents, 0, SIZE_PLUS));
          } else {
            while (link(s) != NULL_POINTER) s = link(s);
            set_last_insert(r, s);
          }
        }
        // Take the insertion node off the page.
        set_link(prev, link(p));
        set_link(p, NULL_POINTER);
        if (waits) {
          set_link(hold_tail, p);
          hold_tail = p;
          ++pg.insert_penalties;
        } else {
          // The insertion's list now belongs to the box, so only the glue reference and the node
          // itself are released.
          glue_spec_release(split_top_glue(p));
          release_node(p, NODE_INSERT_SIZE);
        }
        // p has left the page, so stepping back to prev makes the common advance below reach its
        // successor without skipping a node.
        p = prev;
      }
    } else if (type(p) == NODE_MARK) {
      if (marks[MARK_FIRST] == NULL_POINTER) {
        marks[MARK_FIRST] = mark_tokens(p);
        token_list_add_ref(mark_tokens(p));
      }
      move_mark_reference(MARK_BOTTOM, mark_tokens(p));
    }
    prev = p;
    p = link(prev);
  }
  glue_spec_release(glue_par(GPAR_SPLIT_TOP));
  // Hands the reference taken before the walk back to the parameter, so no further count is
  // needed.
  set_entry_value(EQ_GLUE_PARAMS + GPAR_SPLIT_TOP, saved_split_top);
  // The nodes from the break on go back to the contributions.
  if (p != NULL_POINTER) {
    if (link(LOC_CONTRIBUTION_HEAD) == NULL_POINTER) contribution_tail() = pg.page_tail;
    // The returned nodes end at the old page tail, so the waiting contributions are linked behind
    // it and the order of the text is kept.
    set_link(pg.page_tail, link(LOC_CONTRIBUTION_HEAD));
    set_link(LOC_CONTRIBUTION_HEAD, p);
    set_link(prev, NULL_POINTER);
  }
  const int32_t saved_badness = int_par(IPAR_VBOX_BADNESS_LIMIT);
  const Fixed16 saved_fuzz = dimen_par(DPAR_VBOX_FUZZ);
  // A loose or overfull page is not reported at this point; both limits are raised for this one
  // packing and restored right after.
  set_int_par(IPAR_VBOX_BADNESS_LIMIT, BADNESS_INFINITE_BREAK);
  set_dimen_par(DPAR_VBOX_FUZZ, DIMEN_LIMIT);
  set_box_register(255, pack_vbox(link(LOC_CURRENT_PAGE), pg.best_size, SIZE_EXACT, pg.page_max_depth));
  set_int_par(IPAR_VBOX_BADNESS_LIMIT, saved_badness);
  set_dimen_par(DPAR_VBOX_FUZZ, saved_fuzz);
  if (pg.last_glue != POINTER_MAX) glue_spec_release(pg.last_glue);
  // A new, empty page; the held insertions begin it.
  pg.last_glue = POINTER_MAX;
  pg.page_contents = PAGE_CONTENTS_EMPTY;
  pg.page_tail = LOC_CURRENT_PAGE;
  set_link(LOC_CURRENT_PAGE, NULL_POINTER);
  pg.last_penalty = 0;
  pg.last_kern = 0;
  so_far(PAGE_DEPTH) = 0;
  pg.page_max_depth = 0;
  // The held insertions wait on the otherwise empty page until the output step puts them in front
  // of the contributions.
  if (hold_tail != LOC_HOLDING_HEAD) {
    set_link(LOC_CURRENT_PAGE, link(LOC_HOLDING_HEAD));
    pg.page_tail = hold_tail;
    set_link(LOC_HOLDING_HEAD, NULL_POINTER);
  }
  Pointer r = link(LOC_PAGE_INSERT_HEAD);
  while (r != LOC_PAGE_INSERT_HEAD) {
    const Pointer next = link(r);
    release_node(r, PAGE_INS_NODE_SIZE);
    r = next;
  }
  // An empty ring is a head linked to itself, the condition on which the loops over the records
  // end.
  set_link(LOC_PAGE_INSERT_HEAD, LOC_PAGE_INSERT_HEAD);
  // A page without marks of its own takes the mark in force at its top as its first mark.
  if (marks[MARK_TOP] != NULL_POINTER && marks[MARK_FIRST] == NULL_POINTER) {
    marks[MARK_FIRST] = marks[MARK_TOP];
    token_list_add_ref(marks[MARK_TOP]);
  }
  // Comes last because an output text or the shipping step needs the new page, the marks and box
  // 255 in their final state.
  fire_output_routine_or_ship();
}

// Looks for the cheapest break that fills height h with depth at most d. The result is the node to
// break at, or null for the end of the list, and split_extent receives the extent before it.
Pointer find_vertical_break(Pointer p, Fixed16 h, Fixed16 d) {
  Pointer prev = p;
  int32_t least = COST_MAX;
  Pointer best = NULL_POINTER;
  int64_t active[7] = {};  // 1 height, 2..5 stretch by order, 6 shrink
  int64_t prev_depth = 0;
  for (;;) {
    int32_t pi = 0;
    bool breakpoint = false;
    bool heights = false;
    if (p == NULL_POINTER) {
      // The end of the list counts as a forced break, so the loop returns there at the latest and
      // does not step past the end.
      pi = PENALTY_FORCE;
      breakpoint = true;
    } else {
      const int k = type(p);
      if (k == NODE_HBOX || k == NODE_VBOX || k == NODE_RULE) {
        active[1] += prev_depth + height(p);
        prev_depth = depth(p);
      } else if (k == NODE_EXTENSION || k == NODE_MARK || k == NODE_INSERT) {
      } else if (k == NODE_GLUE) {
        // Glue that follows a box, rule, mark or other item below math is a legal break;
        // leading glue (p is the first node) is not.
        if (p != prev && !is_char_node(prev) && type(prev) < NODE_MATH_SHIFT)
          breakpoint = true;
        heights = true;
      } else if (k == NODE_KERN) {
        // A kern before glue is a legal break, also at the top of the list; one at the end
        // counts as followed by a penalty.
        const Pointer n = link(p);
        breakpoint = n == NULL_POINTER || type(n) == NODE_GLUE;
        heights = true;
      } else if (k == NODE_PENALTY) {
        pi = penalty(p);
        breakpoint = true;
      } else {
        stop_internal(msg::WHERE_VERTICAL_BREAK);
      }
    }
    if (breakpoint && pi < PENALTY_NEVER) {
      Fixed16 stretches[4];
      for (int j = 0; j < 4; ++j) stretches[j] = clamp_dimen(active[2 + j]);
      const int32_t b = fill_badness(clamp_dimen(active[1]), h, stretches, clamp_dimen(active[6]));
      const int32_t c = break_cost(b, pi, 0);
      if (c <= least) {
        best = p;
        least = c;
        // The depth of the last item is included, since the extent covers everything before the
        // break.
        pg.split_extent = clamp_dimen(active[1] + prev_depth);
      }
      if (c == COST_MAX || pi <= PENALTY_FORCE) return best;
    }
    if (heights && p != NULL_POINTER) {
      if (type(p) == NODE_GLUE) {
        Pointer q = glue_spec(p);
        active[2 + stretch_order(q)] += stretch(q);
        active[6] += shrink(q);
        if (shrink_order(q) != ORDER_NORMAL && shrink(q) != 0) {
          report_infinite_shrink(msg::INFINITE_SHRINK_SPLIT, help::INFINITE_SHRINK_SPLIT);
          q = finite_copy(q);
          set_glue_spec(p, q);
        }
        active[1] += prev_depth + width(q);
      } else {
        active[1] += prev_depth + width(p);
      }
      prev_depth = 0;
    }
    // The same rule as on the page: with d = 2, a depth of 5 adds 3 to the height and stays at 2.
    if (prev_depth > d) {
      active[1] += prev_depth - d;
      prev_depth = d;
    }
    prev = p;
    p = link(prev);
  }
}

Pointer prune_top(Pointer p) {
  // A fixed node in front lets the first item be removed, or glue be put before it, in the same
  // way as any other.
  Pointer prev = LOC_SCRATCH_HEAD;
  set_link(LOC_SCRATCH_HEAD, p);
  while (p != NULL_POINTER) {
    const int k = type(p);
    // The first box or rule ends the pruning. It gets split-top glue less its height, so 10pt
    // before a height of 7pt leaves 3pt. Marks, insertions and extensions before it are kept.
    if (k == NODE_HBOX || k == NODE_VBOX || k == NODE_RULE) {
      const Pointer g = make_private_param_glue(GPAR_SPLIT_TOP);
      const Pointer spec = memory.scratch_pointer;
      set_link(prev, g);
      set_link(g, p);
      set_width(spec, width(spec) > height(p) ? width(spec) - height(p) : 0);
      break;
    }
    if (k == NODE_EXTENSION || k == NODE_MARK || k == NODE_INSERT) {
      prev = p;
      p = link(prev);
    } else if (k == NODE_GLUE || k == NODE_KERN || k == NODE_PENALTY) {
      const Pointer q = p;
      p = link(q);
      set_link(q, NULL_POINTER);
      set_link(prev, p);
      release_node_list(q);
    } else {
      stop_internal(msg::WHERE_PRUNING);
    }
  }
  return link(LOC_SCRATCH_HEAD);
}

// Returns the top of box n packed to exactly height h and leaves the remainder in the register. A
// void register gives null, and so does a box of another type, which stays where it is.
Pointer split_box(int n, Fixed16 h) {
  Pointer* marks = expansion.current_marks;
  // The two split marks are set and cleared together, so testing the first one covers both.
  if (marks[MARK_SPLIT_FIRST] != NULL_POINTER) {
    token_list_release(marks[MARK_SPLIT_FIRST]);
    marks[MARK_SPLIT_FIRST] = NULL_POINTER;
    token_list_release(marks[MARK_SPLIT_BOTTOM]);
    marks[MARK_SPLIT_BOTTOM] = NULL_POINTER;
  }
  const Pointer v = box_register(n);
  if (v == NULL_POINTER) return NULL_POINTER;
  if (type(v) != NODE_VBOX) {
    print_error_head(msg::SPLIT_NEEDS_VBOX);
    set_help(help::SPLIT_NEEDS_VBOX);
    report_error();
    return NULL_POINTER;
  }
  Pointer q = find_vertical_break(list(v), h, dimen_par(DPAR_SPLIT_DEPTH_LIMIT));
  Pointer p = list(v);
  // Nothing comes before the break, so the split-off part is an empty list.
  if (p == q) {
    set_list(v, NULL_POINTER);
  } else {
    for (;;) {
      if (type(p) == NODE_MARK) {
        if (marks[MARK_SPLIT_FIRST] == NULL_POINTER) {
          marks[MARK_SPLIT_FIRST] = mark_tokens(p);
          marks[MARK_SPLIT_BOTTOM] = mark_tokens(p);
          // Two references are taken because the first and the bottom mark share this token list
          // and are released separately.
          token_list_add_ref(mark_tokens(p));
          token_list_add_ref(mark_tokens(p));
        } else {
          token_list_release(marks[MARK_SPLIT_BOTTOM]);
          marks[MARK_SPLIT_BOTTOM] = mark_tokens(p);
          token_list_add_ref(mark_tokens(p));
        }
      }
      if (link(p) == q) {
        set_link(p, NULL_POINTER);
        break;
      }
      p = link(p);
    }
  }
  q = prune_top(q);
  // p has moved down the list during the walk, so its head is fetched again before the box node
  // goes.
  p = list(v);
  set_list(v, NULL_POINTER);
  release_node(v, NODE_BOX_SIZE);
  // When pruning leaves nothing, the register becomes void instead of holding an empty box.
  set_box_register(n, q == NULL_POINTER ? NULL_POINTER : pack_vbox(q, 0, SIZE_PLUS));
  return pack_vbox(p, h, SIZE_EXACT, dimen_par(DPAR_SPLIT_DEPTH_LIMIT));
}

// Finishes what fire_output_routine_or_ship began, once the output text has been read. The
// material it built is collected before pop_mode drops its level.
void resume_after_output() {
  InputLevel& cur = current_input();
  const bool is_list = cur.scan_state == STATE_TOKEN_LIST;
  if (!is_list || cur.next_pos != NULL_POINTER ||
      (cur.kind_or_slot != TL_OUTPUT && cur.kind_or_slot != TL_BACKUP)) {
    print_error_head(msg::UNBALANCED_OUTPUT);
    set_help(help::UNBALANCED_OUTPUT);
    report_error();
    // Only what is left of a token list is discarded: the rest of a file is never read away.
    while (current_input().scan_state == STATE_TOKEN_LIST && current_input().next_pos != NULL_POINTER)
      next_token();
  }
  if (current_input().scan_state == STATE_TOKEN_LIST) pop_token_list();
  end_paragraph();
  close_group();
  pg.output_active = false;
  pg.insert_penalties = 0;
  if (box_register(255) != NULL_POINTER) {
    print_error_head(msg::OUTPUT_UNUSED_255);
    set_help(help::OUTPUT_UNUSED_255);
    delete_box_with_report(255);
  }
  ModeLevel& level = mode_nest.current;
  if (level.list_tail != level.list_head) {
    // The page holds at most the held insertions here, so the output's own material follows them.
    set_link(pg.page_tail, link(level.list_head));
    pg.page_tail = level.list_tail;
  }
  if (link(LOC_CURRENT_PAGE) != NULL_POINTER) {
    // The current level is the output text's own, so the tail of the contributions is in
    // levels[0], and it must be set before pop_mode brings the outer level back.
    Pointer& tail = mode_nest.levels[0].list_tail;
    if (link(LOC_CONTRIBUTION_HEAD) == NULL_POINTER) tail = pg.page_tail;
    set_link(pg.page_tail, link(LOC_CONTRIBUTION_HEAD));
    // The resulting order is held insertions, then the output's material, then the contributions
    // that were waiting.
    set_link(LOC_CONTRIBUTION_HEAD, link(LOC_CURRENT_PAGE));
    set_link(LOC_CURRENT_PAGE, NULL_POINTER);
    pg.page_tail = LOC_CURRENT_PAGE;
  }
  pop_mode();
  // Works only because output_active was cleared above; otherwise the call would return at once.
  run_page_builder();
}

}  // namespace zav
