/*
 * Turns a math list, a chain of atoms with a nucleus and scripts, into a horizontal list of
 * characters, boxes, kerns and glue. math_to_hlist makes two passes: the first translates the
 * atoms, leaves each result in its atom and records the greatest height and depth; the second
 * sizes the fences from these, adds spacing and penalties, joins the results and frees the atoms.
 * Nested formulas are translated by recursion, often through field_to_box. Style, size, math unit
 * and the last fetched character are shared state, which math_to_hlist saves on entry and restores
 * on return.
 */
#include "typesetter/math_layout.h"

#include "typesetter/arithmetic.h"
#include "typesetter/equivalents.h"
#include "typesetter/errors.h"
#include "typesetter/nodes.h"
#include "typesetter/packaging.h"
#include "typesetter/print.h"
#include "typesetter/strings/math_layout.h"

namespace zav {

MathLayoutState math_layout;

void init_math_layout() { math_layout = MathLayoutState{}; }

namespace {

MathLayoutState& ml = math_layout;

// ---- Parameters of the current size ---------------------------------------------------------
Fixed16 sym(int n) { return math_symbol_param(n, ml.cur_size); }
Fixed16 ext(int n) { return math_extension_param(n, ml.cur_size); }
Fixed16 x_height() { return sym(5); }
// The size is an argument because variable_delimiter is told its size by the caller and does not
// look at cur_size.
Fixed16 axis_height(int s) { return math_symbol_param(22, s); }
Fixed16 rule_thickness() { return ext(8); }

// Sums are formed in 64 bits and brought back here, so an oversized formula stops at plus or minus
// DIMEN_LIMIT instead of wrapping round.
Fixed16 clamp_dimen(int64_t v) {
  return static_cast<Fixed16>(v > DIMEN_LIMIT ? DIMEN_LIMIT : v < -DIMEN_LIMIT ? -DIMEN_LIMIT : v);
}
Fixed16 iabs(Fixed16 v) { return v < 0 ? clamp_dimen(-int64_t{v}) : v; }

void set_style(int s) {
  // The three values belong together, so a style change must go through here. Styles come in pairs
  // whose odd member is cramped: 0 and 1 are display, 2 and 3 text, 4 and 5 script, 6 and 7
  // scriptscript.
  ml.cur_style = s;
  ml.cur_size = style_size(s);
  // Must follow the change of size, since sym reads cur_size. A math unit is an eighteenth of the
  // quad: with a quad of 10pt it is about 0.56pt.
  ml.cur_mu = divide_scaled(sym(6), 18);
}

// ---- Small constructors ---------------------------------------------------------------------
Pointer new_atom(int kind) {
  const Pointer p = alloc_node(NODE_ATOM_SIZE);
  set_type(p, kind);
  set_subtype(p, 0);
  set_link(p, NULL_POINTER);
  // make_ord tests the script fields of atoms made here without their having been set, so a zero
  // word has to read as an empty field.
  for (int k = 1; k < NODE_ATOM_SIZE; ++k) memory.words[p + k] = MemoryWord{};
  return p;
}

// A rule of thickness t across its box.
Pointer fraction_rule(Fixed16 t) {
  const Pointer p = make_rule();
  set_height(p, t);
  set_depth(p, 0);
  return p;
}

// Box b under a kern of t, a rule of thickness t and a kern of k.
Pointer overbar(Pointer b, Fixed16 k, Fixed16 t) {
  // Built from the bottom upwards. The kern of t at the top keeps material stacked above from
  // touching the rule.
  Pointer p = make_kern(k);
  set_link(p, b);
  const Pointer q = fraction_rule(t);
  set_link(q, p);
  p = make_kern(t);
  set_link(p, q);
  return pack_vbox(p, 0, SIZE_PLUS);
}

Pointer char_box(int f, int32_t c) {
  const FontWord ci = glyph_info(f, c);
  const Pointer b = make_empty_box();
  // The italic correction counts as width, so a slanted character does not stick out of its box.
  set_width(b, clamp_dimen(int64_t{glyph_width(f, ci)} + glyph_italic(f, ci)));
  set_height(b, glyph_height(f, ci));
  set_depth(b, glyph_depth(f, ci));
  const Pointer p = alloc_word();
  set_char_font(p, f);
  set_char_code(p, c);
  set_link(p, NULL_POINTER);
  set_list(b, p);
  return b;
}

void stack_into_box(Pointer b, int f, int32_t c) {
  const Pointer p = char_box(f, c);
  set_link(p, list(b));
  set_list(b, p);
  // Pieces are added on top, so the height is that of the newest piece and whatever lies under its
  // baseline counts as depth. The depth is not kept up here; variable_delimiter sets it after the
  // last piece.
  set_height(b, height(p));
}

Fixed16 height_plus_depth(int f, int32_t c) {
  const FontWord ci = glyph_info(f, c);
  return clamp_dimen(int64_t{glyph_height(f, ci)} + glyph_depth(f, ci));
}

// Box b centred in width w with infinite glue on both sides.
Pointer rebox(Pointer b, Fixed16 w) {
  // Takes over box b. When the width differs and the box has contents, the node of b is freed and
  // another box is returned, so callers must carry on with the result and forget b.
  if (width(b) != w && list(b) != NULL_POINTER) {
    // A vertical list cannot take the horizontal glue added below, so a vbox is first wrapped in
    // an hbox.
    if (type(b) == NODE_VBOX) b = pack_hbox(b, 0, SIZE_PLUS);
    Pointer p = list(b);
    if (is_char_node(p) && link(p) == NULL_POINTER)
      set_link(p, make_kern(clamp_dimen(int64_t{w} - glyph_width(char_font(p), glyph_info(char_font(p), char_code(p))))));
    // Frees the box node alone; its list lives on between the two glue items.
    release_node(b, NODE_BOX_SIZE);
    const Pointer g = make_glue(LOC_GLUE_INF1_BOTH);
    set_link(g, p);
    while (link(p) != NULL_POINTER) p = link(p);
    set_link(p, make_glue(LOC_GLUE_INF1_BOTH));
    return pack_hbox(g, w, SIZE_EXACT);
  }
  set_width(b, w);
  return b;
}

// Glue spec g in math units as a new spec in points.
Pointer math_glue(Pointer g, Fixed16 m) {
  // Works on a copy so that the spec g, which may be shared, keeps its math units. The caller owns
  // the new reference and has to release it or hand it on.
  const Pointer p = copy_glue_spec(g);
  set_width(p, math_units_to_points(width(g), m));
  // Infinite stretch is not a length in math units, so it stays as copied; shrink is treated
  // alike.
  if (stretch_order(p) == ORDER_NORMAL) set_stretch(p, math_units_to_points(stretch(g), m));
  if (shrink_order(p) == ORDER_NORMAL) set_shrink(p, math_units_to_points(shrink(g), m));
  return p;
}

// Fetches the math character of field a in the current size, or empties the field.
void fetch(Pointer a) {
  // The result goes into shared state that the next fetch overwrites, so a caller that needs it
  // longer copies it. Callers check glyph_exists on fetched_info, which is cleared on both failure
  // paths.
  ml.fetched_char = field_char(a);
  // The fonts of each size form a block of 16 families and the size code is the start of the
  // block: family 2 at size code 16 is entry 18.
  ml.fetched_font = family_font(field_family(a) + ml.cur_size);
  ml.fetched_info = FontWord{};
  if (ml.fetched_font == EMPTY_FONT) {
    print_error_head(msg::MATH_FAMILY_UNDEFINED);
    put_size(ml.cur_size);
    put_char(' ');
    put_integer(field_family(a));
    put_string(msg::MATH_FAMILY_UNDEFINED_REST);
    put_string(ml.fetched_char);
    put_char(')');
    set_help(help::MATH_FAMILY_UNDEFINED);
    report_error();
    // With the field empty, later steps treat the atom as having no such character and do not
    // report it again.
    set_field_kind(a, FIELD_EMPTY);
    return;
  }
  ml.fetched_info = glyph_info(ml.fetched_font, ml.fetched_char);
  if (!glyph_exists(ml.fetched_info)) {
    warn_missing_char(ml.fetched_font, ml.fetched_char);
    set_field_kind(a, FIELD_EMPTY);
    ml.fetched_info = FontWord{};
  }
}

// The field's translation is kept in the field's own word once made.
Pointer new_hlist(Pointer q) { return word_int(q + ATOM_NUCLEUS_WORD); }
// This overwrites the nucleus word, so the nucleus kind and character must not be read from the
// atom afterwards.
void set_new_hlist(Pointer q, Pointer p) { set_word_int(q + ATOM_NUCLEUS_WORD, p); }

// ---- Atoms ----------------------------------------------------------------------------------

void make_over(Pointer q) {
  const Fixed16 t = rule_thickness();
  // The nucleus is cramped because something stands above it. With a rule of 0.4pt, the space
  // under the rule is 1.2pt and the space above it 0.4pt.
  set_field_list(nucleus(q), overbar(field_to_box(nucleus(q), style_cramped(ml.cur_style)), 3 * t, t));
  set_field_kind(nucleus(q), FIELD_SUB_BOX);
}

void make_under(Pointer q) {
  const Pointer x = field_to_box(nucleus(q), ml.cur_style);
  const Fixed16 t = rule_thickness();
  const Pointer p = make_kern(3 * t);
  set_link(x, p);
  set_link(p, fraction_rule(t));
  const Pointer y = pack_vbox(x, 0, SIZE_PLUS);
  // The whole extent plus one more thickness of space below the rule. The nucleus keeps its
  // height, so its baseline does not move and the additions become depth: for a nucleus 7 high and
  // 2 deep with t = 0.4, delta is 7 + 2 + 1.2 + 0.4 + 0.4 = 11, giving height 7 and depth 4.
  const Fixed16 delta = clamp_dimen(int64_t{height(y)} + depth(y) + t);
  set_height(y, height(x));
  set_depth(y, clamp_dimen(int64_t{delta} - height(y)));
  set_field_list(nucleus(q), y);
  set_field_kind(nucleus(q), FIELD_SUB_BOX);
}

void make_vcenter(Pointer q) {
  const Pointer v = field_list(nucleus(q));
  if (type(v) != NODE_VBOX) stop_internal(msg::WHERE_MATH_VCENTER);
  // Only the split between height and depth changes, which centres the box on the axis: a total of
  // 20 with the axis at 2.5 becomes height 12.5 and depth 7.5.
  const Fixed16 delta = clamp_dimen(int64_t{height(v)} + depth(v));
  set_height(v, clamp_dimen(int64_t{axis_height(ml.cur_size)} + halve(delta)));
  set_depth(v, clamp_dimen(int64_t{delta} - height(v)));
}

void make_radical(Pointer q) {
  const Pointer x = field_to_box(nucleus(q), style_cramped(ml.cur_style));
  const Fixed16 t = rule_thickness();
  // Display style leaves the rule thickness plus a quarter of the x-height above the contents; the
  // other styles leave one and a quarter thicknesses.
  Fixed16 clr = ml.cur_style < 2 ? clamp_dimen(int64_t{t} + iabs(x_height()) / 4) : clamp_dimen(int64_t{t} + iabs(t) / 4);
  const Pointer y = variable_delimiter(left_delimiter(q), ml.cur_size,
                                       clamp_dimen(int64_t{height(x)} + depth(x) + clr + t));
  // The sign found may be deeper than asked for. Half of the excess, rounded up, is added to the
  // clearance so that the contents sit near the middle: an excess of 3 adds 2.
  const int64_t delta = int64_t{depth(y)} - (int64_t{height(x)} + depth(x) + clr);
  if (delta > 0) clr = clamp_dimen(clr + (delta + 1) / 2);
  set_shift(y, clamp_dimen(-(int64_t{height(x)} + clr)));
  // The rule is made as thick as the sign is high, and the sign was raised to the same level, so
  // the two join without a step.
  set_link(y, overbar(x, clr, height(y)));
  set_field_list(nucleus(q), pack_hbox(y, 0, SIZE_PLUS));
  set_field_kind(nucleus(q), FIELD_SUB_BOX);
}

void make_math_accent(Pointer q) {
  fetch(accent_field(q));
  // Without an accent glyph the nucleus is left as it is, and the atom is set as if it had no
  // accent.
  if (!glyph_exists(ml.fetched_info)) return;
  // Copied at once, because fetching the nucleus below overwrites the shared values.
  const FontWord accent_info = ml.fetched_info;
  int32_t c = ml.fetched_char;
  const int f = ml.fetched_font;
  Fixed16 s = 0;
  if (field_kind(nucleus(q)) == FIELD_MATH_CHAR) {
    fetch(nucleus(q));
    if (glyph_tag(ml.fetched_info) == runtime::mtr::TAG_LIGKERN) {
      int32_t a = lig_kern_entry(ml.fetched_font, ml.fetched_info);
      const int32_t skew = font_record(ml.fetched_font).skew_code;
      for (;;) {
        const FontWord st = lig_kern_step(a);
        // A kern between the nucleus character and the font's skew character gives the sideways
        // shift of the accent. The first step for that character ends the search, even when it is
        // no usable kern, and s then stays 0.
        if (step_next_char(st) == skew) {
          if (step_is_kern(st) && st.byte(0) <= runtime::mtr::SKIP_STOP) s = kern_amount(ml.fetched_font, st);
          break;
        }
        if (step_is_last(st)) break;
        a = lig_kern_next(a);
      }
    }
  }
  Pointer x = field_to_box(nucleus(q), style_cramped(ml.cur_style));
  const Fixed16 w = width(x);
  Fixed16 h = height(x);
  FontWord i = accent_info;
  for (;;) {
    if (glyph_tag(i) != runtime::mtr::TAG_CHAIN) break;
    const int32_t y = glyph_successor(i);
    const FontWord ni = glyph_info(f, y);
    // Moves along the chain of variants while the next one is no wider than the nucleus. With
    // widths 5, 8 and 12 over a nucleus 10 wide, the accent of width 8 is used.
    if (!glyph_exists(ni) || glyph_width(f, ni) > w) break;
    c = y;
    i = ni;
  }
  // An accent is drawn to sit over a letter of x-height, so it has to rise only by the height
  // beyond that. The negative kern of delta below leaves a rise of h - delta, which is zero for a
  // low nucleus.
  Fixed16 delta = h < font_param(f, runtime::mtr::PARAM_X_HEIGHT) ? h : font_param(f, runtime::mtr::PARAM_X_HEIGHT);
  if ((field_kind(superscript(q)) != FIELD_EMPTY || field_kind(subscript(q)) != FIELD_EMPTY) &&
      field_kind(nucleus(q)) == FIELD_MATH_CHAR) {
    // Scripts on a single character move with it into a new atom inside the nucleus, so they sit
    // against the letter and not against the taller accented box. delta and h grow with the new
    // box; w stays the width of the bare letter, which keeps the accent centred over it.
    release_node_list(x);
    x = new_atom(ATOM_ORD);
    memory.words[nucleus(x)] = memory.words[nucleus(q)];
    memory.words[superscript(x)] = memory.words[superscript(q)];
    memory.words[subscript(x)] = memory.words[subscript(q)];
    // Both atoms now point to the same script contents. Clearing them here leaves one owner and
    // keeps math_to_hlist from attaching them a second time.
    memory.words[superscript(q)] = MemoryWord{};
    memory.words[subscript(q)] = MemoryWord{};
    set_field_kind(nucleus(q), FIELD_SUB_LIST);
    set_field_list(nucleus(q), x);
    x = field_to_box(nucleus(q), ml.cur_style);
    delta = clamp_dimen(int64_t{delta} + height(x) - h);
    h = height(x);
  }
  Pointer y = char_box(f, c);
  set_shift(y, clamp_dimen(int64_t{s} + halve(clamp_dimen(int64_t{w} - width(y)))));
  // The accent must not widen the result, whose width is taken from the nucleus box below.
  set_width(y, 0);
  Pointer p = make_kern(-delta);
  set_link(p, x);
  set_link(y, p);
  y = pack_vbox(y, 0, SIZE_PLUS);
  set_width(y, width(x));
  // The accented box may not be lower than its nucleus, so a kern on top makes up the difference.
  if (height(y) < h) {
    p = make_kern(clamp_dimen(int64_t{h} - height(y)));
    set_link(p, list(y));
    set_list(y, p);
    set_height(y, h);
  }
  set_field_list(nucleus(q), y);
  set_field_kind(nucleus(q), FIELD_SUB_BOX);
}

void make_fraction(Pointer q) {
  if (thickness(q) == FRACTION_DEFAULT_THICKNESS) set_thickness(q, rule_thickness());
  Pointer x = field_to_box(numerator(q), style_numerator(ml.cur_style));
  Pointer z = field_to_box(denominator(q), style_denominator(ml.cur_style));
  // The narrower part is centred in the width of the wider one, so both have equal width before
  // they are stacked.
  if (width(x) < width(z)) x = rebox(x, width(z)); else z = rebox(z, width(x));
  int64_t shift_up, shift_down;
  if (ml.cur_style < 2) {
    shift_up = sym(8);
    shift_down = sym(11);
  } else {
    shift_down = sym(12);
    shift_up = thickness(q) != 0 ? sym(9) : sym(10);
  }
  const int64_t t = thickness(q);
  const int64_t axis = axis_height(ml.cur_size);
  if (t == 0) {
    const int64_t clr = ml.cur_style < 2 ? 7 * int64_t{rule_thickness()} : 3 * int64_t{rule_thickness()};
    // Without a rule one gap counts, from the bottom of the numerator to the top of the
    // denominator. The shortfall is halved, rounding up, and both parts move by it: a gap of 4
    // where 9 is needed gives delta 3 and a final gap of 10.
    const int64_t delta = (clr - ((shift_up - depth(x)) - (height(z) - shift_down)) + 1) >> 1;
    if (delta > 0) {
      shift_up += delta;
      shift_down += delta;
    }
  } else {
    const int64_t clr = ml.cur_style < 2 ? 3 * t : t;
    const int64_t half_t = (t + 1) >> 1;
    // With a rule, each part is measured against its own edge of the rule, which is centred on the
    // axis. One part may therefore move while the other stays.
    const int64_t d1 = clr - ((shift_up - depth(x)) - (axis + half_t));
    const int64_t d2 = clr - ((axis - half_t) - (height(z) - shift_down));
    if (d1 > 0) shift_up += d1;
    if (d2 > 0) shift_down += d2;
  }
  const Pointer v = make_empty_box();
  set_type(v, NODE_VBOX);
  set_height(v, clamp_dimen(shift_up + height(x)));
  set_depth(v, clamp_dimen(depth(z) + shift_down));
  set_width(v, width(x));
  Pointer p;
  if (t == 0) {
    p = make_kern(clamp_dimen((shift_up - depth(x)) - (height(z) - shift_down)));
    set_link(p, z);
  } else {
    const int64_t half_t = (t + 1) >> 1;
    Pointer y = fraction_rule(static_cast<Fixed16>(t));
    // The kerns are computed after the shifts are final, so the parts land where the box height
    // and depth say they do. From the top the list reads numerator, kern, rule, kern, denominator.
    p = make_kern(clamp_dimen((axis - half_t) - (height(z) - shift_down)));
    set_link(y, p);
    set_link(p, z);
    p = make_kern(clamp_dimen((shift_up - depth(x)) - (axis + half_t)));
    set_link(p, y);
  }
  set_link(x, p);
  set_list(v, x);
  // The delimiter size is a font parameter chosen by style; it does not follow the height of this
  // fraction.
  const Fixed16 delta = ml.cur_style < 2 ? sym(20) : sym(21);
  Pointer l = variable_delimiter(left_delimiter(q), ml.cur_size, delta);
  set_link(l, v);
  set_link(v, variable_delimiter(right_delimiter(q), ml.cur_size, delta));
  // Stored as the finished translation, not as a nucleus, which is why math_to_hlist skips the
  // nucleus and script step for fractions.
  set_new_hlist(q, pack_hbox(l, 0, SIZE_PLUS));
}

Fixed16 make_op(Pointer q) {
  // Only an operator left at the normal setting gains limits in display style; a placement chosen
  // explicitly is kept.
  if (subtype(q) == ATOM_OP_NORMAL && ml.cur_style < 2) set_subtype(q, ATOM_OP_LIMITS);
  Fixed16 delta;
  if (field_kind(nucleus(q)) == FIELD_MATH_CHAR) {
    fetch(nucleus(q));
    // Display style moves one step along the chain to a larger variant and no further. The new
    // code is stored in the field because field_to_box fetches the character again from there.
    if (ml.cur_style < 2 && glyph_tag(ml.fetched_info) == runtime::mtr::TAG_CHAIN) {
      const int32_t c = glyph_successor(ml.fetched_info);
      const FontWord i = glyph_info(ml.fetched_font, c);
      if (glyph_exists(i)) {
        ml.fetched_char = c;
        ml.fetched_info = i;
        set_field_char(nucleus(q), c);
      }
    }
    delta = glyph_exists(ml.fetched_info) ? glyph_italic(ml.fetched_font, ml.fetched_info) : 0;
    const Pointer x = field_to_box(nucleus(q), ml.cur_style);
    // A subscript set beside the operator is tucked in under its slant by removing the italic
    // correction from the width. The returned delta lets make_scripts move the superscript back
    // out.
    if (field_kind(subscript(q)) != FIELD_EMPTY && subtype(q) != ATOM_OP_LIMITS)
      set_width(x, clamp_dimen(int64_t{width(x)} - delta));
    // Centres the symbol on the axis, a positive shift being downwards. With height 8, depth 2 and
    // the axis at 2.5, the shift is 3 - 2.5 = 0.5, so it reaches from 7.5 above the baseline to
    // 2.5 below.
    set_shift(x, clamp_dimen(halve(clamp_dimen(int64_t{height(x)} - depth(x))) - int64_t{axis_height(ml.cur_size)}));
    set_field_kind(nucleus(q), FIELD_SUB_BOX);
    set_field_list(nucleus(q), x);
  } else {
    delta = 0;
  }
  if (subtype(q) != ATOM_OP_LIMITS) return delta;
  // Both limits are boxed even when empty, which keeps the width code uniform; an empty one is
  // freed further down.
  Pointer x = field_to_box(superscript(q), style_superscript(ml.cur_style));
  Pointer y = field_to_box(nucleus(q), ml.cur_style);
  Pointer z = field_to_box(subscript(q), style_subscript(ml.cur_style));
  const Pointer v = make_empty_box();
  set_type(v, NODE_VBOX);
  Fixed16 w = width(y);
  if (width(x) > w) w = width(x);
  if (width(z) > w) w = width(z);
  x = rebox(x, w);
  y = rebox(y, w);
  z = rebox(z, w);
  // In a vertical list a positive shift goes to the right, so the limits follow the slant: the
  // upper moves right by half the correction and the lower left by as much.
  set_shift(x, halve(delta));
  set_shift(z, -halve(delta));
  set_width(v, w);  // the operator and its limits take the width of the widest
  set_height(v, height(y));
  set_depth(v, depth(y));
  if (field_kind(superscript(q)) == FIELD_EMPTY) {
    release_node_list(x);
    set_list(v, y);
  } else {
    // The gap aims to put the baseline of the limit ext(11) above the operator, but is at least
    // ext(9). With 2 and 1.1 and a limit 0.5 deep, the gap is 1.5.
    int64_t shift_up = int64_t{ext(11)} - depth(x);
    if (shift_up < ext(9)) shift_up = ext(9);
    Pointer p = make_kern(clamp_dimen(shift_up));
    set_link(p, y);
    set_link(x, p);
    p = make_kern(ext(13));
    set_link(p, x);
    set_list(v, p);
    // The upper limit adds to the height and the lower one to the depth, so the baseline of the
    // box stays that of the operator.
    set_height(v, clamp_dimen(int64_t{height(v)} + ext(13) + height(x) + depth(x) + shift_up));
  }
  if (field_kind(subscript(q)) == FIELD_EMPTY) {
    release_node_list(z);
  } else {
    int64_t shift_down = int64_t{ext(12)} - height(z);
    if (shift_down < ext(10)) shift_down = ext(10);
    Pointer p = make_kern(clamp_dimen(shift_down));
    set_link(y, p);
    set_link(p, z);
    p = make_kern(ext(13));
    set_link(z, p);
    set_depth(v, clamp_dimen(int64_t{depth(v)} + ext(13) + height(z) + depth(z) + shift_down));
  }
  set_new_hlist(q, v);
  return delta;
}

// Ligatures and kerns of an ordinary atom with the text characters after it.
void make_ord(Pointer q) {
  // Counts ligature steps across restarts, so lig_kern_guard can end a ligature program that would
  // otherwise go round for ever.
  int32_t steps = 0;
  for (;;) {
    // Tested again on each restart, since a ligature can give q the scripts of the atom it absorbs
    // or put a different neighbour after it.
    if (field_kind(subscript(q)) != FIELD_EMPTY || field_kind(superscript(q)) != FIELD_EMPTY ||
        field_kind(nucleus(q)) != FIELD_MATH_CHAR)
      return;
    Pointer p = link(q);
    if (p == NULL_POINTER || type(p) < ATOM_ORD || type(p) > ATOM_PUNCT ||
        field_kind(nucleus(p)) != FIELD_MATH_CHAR || field_family(nucleus(p)) != field_family(nucleus(q)))
      return;
    // Marks q as running text, for which math_to_hlist drops the italic correction if the font has
    // interword space.
    set_field_kind(nucleus(q), FIELD_MATH_TEXT_CHAR);
    fetch(nucleus(q));
    if (glyph_tag(ml.fetched_info) != runtime::mtr::TAG_LIGKERN) return;
    int32_t a = lig_kern_entry(ml.fetched_font, ml.fetched_info);
    const int32_t next = field_char(nucleus(p));
    bool acted = false;
    for (;;) {
      const FontWord st = lig_kern_step(a);
      if (step_next_char(st) == next && st.byte(0) <= runtime::mtr::SKIP_STOP) {
        if (step_is_kern(st)) {
          const Pointer k = make_kern(kern_amount(ml.fetched_font, st));
          // The kern goes between the two atoms and q is finished; the next atom gets its own turn
          // later in the first pass.
          set_link(k, link(q));
          set_link(q, k);
          return;
        }
        if (!lig_kern_guard(ml.fetched_font, steps)) return;
        const int op = step_op(st);
        const int32_t r = step_remainder(st);
        // Codes 1 and 5 replace the character of q, 2 and 6 that of the next atom, and 3, 7 and 11
        // put a new atom between the two. The remaining case merges the next atom into q.
        switch (op) {
          case 1: case 5:
            set_field_char(nucleus(q), r);
            break;
          case 2: case 6:
            set_field_char(nucleus(p), r);
            break;
          case 3: case 7: case 11: {
            const Pointer n = new_atom(ATOM_ORD);
            set_field_family(nucleus(n), field_family(nucleus(q)));
            set_field_char(nucleus(n), r);
            // Code 11 marks the new atom as text already, so make_ord returns at once when it
            // reaches that atom and no further ligature starts from it.
            set_field_kind(nucleus(n), op < 11 ? FIELD_MATH_CHAR : FIELD_MATH_TEXT_CHAR);
            set_link(n, link(q));
            set_link(q, n);
            break;
          }
          default:
            set_link(q, link(p));
            set_field_char(nucleus(q), r);
            // The absorbed atom is about to be freed, so its scripts move to q, whose own were
            // found empty above.
            memory.words[subscript(q)] = memory.words[subscript(p)];
            memory.words[superscript(q)] = memory.words[superscript(p)];
            release_node(p, NODE_ATOM_SIZE);
            break;
        }
        // Codes above 3 end the work on q. The others restore its plain character kind, without
        // which the test at the top of the loop would refuse to look at the new pair.
        if (op > 3) return;
        set_field_kind(nucleus(q), FIELD_MATH_CHAR);
        acted = true;
        break;
      }
      if (step_is_last(st)) return;
      a = lig_kern_next(a);
    }
    if (!acted) return;
  }
}

void make_scripts(Pointer q, Fixed16 delta) {
  Pointer p = new_hlist(q);
  int64_t shift_up, shift_down;
  // A nucleus that starts with a character begins with no shift, so the minimum shifts below
  // decide. Behind a box, the scripts start from its top and bottom edges instead.
  if (is_char_node(p)) {
    shift_up = 0;
    shift_down = 0;
  } else {
    const Pointer z = pack_hbox(p, 0, SIZE_PLUS);
    const int t = ml.cur_style < 4 ? MATH_SCRIPT_SIZE : MATH_SCRIPTSCRIPT_SIZE;
    shift_up = int64_t{height(z)} - math_symbol_param(18, t);
    shift_down = int64_t{depth(z)} + math_symbol_param(19, t);
    // The box served only for measuring. Its list is detached first, because freeing the box with
    // it would destroy the nucleus.
    set_list(z, NULL_POINTER);
    release_node_list(z);
  }
  Pointer x;
  if (field_kind(superscript(q)) == FIELD_EMPTY) {
    x = field_to_box(subscript(q), style_subscript(ml.cur_style));
    set_width(x, clamp_dimen(int64_t{width(x)} + dimen_par(DPAR_SPACE_AFTER_SCRIPT)));
    // A lone subscript drops by the largest of three amounts: the drop from the nucleus, sym(16),
    // and what keeps its top at or below four fifths of the x-height.
    if (shift_down < sym(16)) shift_down = sym(16);
    const int64_t clr = int64_t{height(x)} - iabs(clamp_dimen(4 * int64_t{x_height()})) / 5;
    if (shift_down < clr) shift_down = clr;
    set_shift(x, clamp_dimen(shift_down));
  } else {
    x = field_to_box(superscript(q), style_superscript(ml.cur_style));
    set_width(x, clamp_dimen(int64_t{width(x)} + dimen_par(DPAR_SPACE_AFTER_SCRIPT)));
    // The least rise depends on the style: cramped, display, or other uncramped. The next test
    // also keeps the bottom of the superscript at least a quarter of the x-height above the
    // baseline.
    int64_t clr = ml.cur_style % 2 == 1 ? sym(15) : ml.cur_style < 2 ? sym(13) : sym(14);
    if (shift_up < clr) shift_up = clr;
    clr = int64_t{depth(x)} + iabs(x_height()) / 4;
    if (shift_up < clr) shift_up = clr;
    if (field_kind(subscript(q)) == FIELD_EMPTY) {
      set_shift(x, clamp_dimen(-shift_up));
    } else {
      const Pointer y = field_to_box(subscript(q), style_subscript(ml.cur_style));
      set_width(y, clamp_dimen(int64_t{width(y)} + dimen_par(DPAR_SPACE_AFTER_SCRIPT)));
      if (shift_down < sym(17)) shift_down = sym(17);
      // The two scripts need a gap of four rule thicknesses. The subscript first moves down by the
      // whole shortfall; if the superscript still hangs below four fifths of the x-height, both
      // are then raised equally, which leaves the gap unchanged.
      clr = 4 * int64_t{rule_thickness()} - ((shift_up - depth(x)) - (height(y) - shift_down));
      if (clr > 0) {
        shift_down += clr;
        clr = iabs(clamp_dimen(4 * int64_t{x_height()})) / 5 - (shift_up - depth(x));
        if (clr > 0) {
          shift_up += clr;
          shift_down -= clr;
        }
      }
      // Only the superscript moves right by the italic correction; the subscript stays close under
      // a slanted nucleus.
      set_shift(x, delta);
      p = make_kern(clamp_dimen((shift_up - depth(x)) - (height(y) - shift_down)));
      set_link(x, p);
      set_link(p, y);
      x = pack_vbox(x, 0, SIZE_PLUS);
      // The baseline of the packed box is that of its last item, the subscript, so lowering the
      // box by shift_down places both scripts.
      set_shift(x, clamp_dimen(shift_down));
    }
  }
  if (new_hlist(q) == NULL_POINTER) {
    set_new_hlist(q, x);
  } else {
    p = new_hlist(q);
    while (link(p) != NULL_POINTER) p = link(p);
    set_link(p, x);
  }
}

// The fence of atom q, sized for material from the axis up to max_h and down to max_d.
int make_left_right(Pointer q, int style, Fixed16 max_d, Fixed16 max_h) {
  // Fences use the style the list began with, whatever style changes occurred between them.
  set_style(style);
  const Fixed16 axis = axis_height(ml.cur_size);
  const int64_t up = int64_t{max_h} - axis;
  const int64_t down = int64_t{max_d} + axis;
  // A fence is centred on the axis, so the larger distance decides. For height 12, depth 5 and the
  // axis at 2.5, the distances are 9.5 and 7.5, and d is 9.5.
  const Fixed16 d = clamp_dimen(up > down ? up : down);
  const Fixed16 v = fence_size(d, int_par(IPAR_DELIMITER_RATIO), dimen_par(DPAR_DELIMITER_MAX_SHORT));
  set_new_hlist(q, variable_delimiter(fence_delimiter(q), ml.cur_size, v));
  // Maps a left fence to the opening kind and a right fence to the closing kind, which relies on
  // both pairs of codes lying equally far apart.
  return type(q) - (ATOM_LEFT - ATOM_OPEN);
}

// The spacing digit between atom kinds r and t (ordinary .. inner).
int spacing_digit(int r, int t) {
  const StrNumber s = msg::MATH_SPACING;
  // The string serves as a table with eight entries to a row, the row chosen by the left atom and
  // the column by the right one. Kinds outside ordinary to inner would read past the intended
  // entry.
  return string_pool.chars[string_pool.offsets[s] + 8 * (r - ATOM_ORD) + (t - ATOM_ORD)];
}

}  // namespace

Fixed16 math_symbol_param(int n, int s) { return font_param(family_font(MATH_SYMBOL_FAMILY + s), n); }
Fixed16 math_extension_param(int n, int s) { return font_param(family_font(MATH_EXTENSION_FAMILY + s), n); }

bool math_fonts_sufficient(bool& symbol_missing) {
  // Distinguishes the two failures: true with a false result means the symbol fonts fall short,
  // false with a false result means the extension fonts do.
  symbol_missing = false;
  for (int s = MATH_TEXT_SIZE; s <= MATH_SCRIPTSCRIPT_SIZE; s += 16)
    if (font_record(family_font(MATH_SYMBOL_FAMILY + s)).param_count < MATH_SYMBOL_PARAMS) {
      symbol_missing = true;
      return false;
    }
  for (int s = MATH_TEXT_SIZE; s <= MATH_SCRIPTSCRIPT_SIZE; s += 16)
    if (font_record(family_font(MATH_EXTENSION_FAMILY + s)).param_count < MATH_EXTENSION_PARAMS) return false;
  return true;
}

Fixed16 math_units_to_points(Fixed16 v, Fixed16 m) {
  int32_t n = m / 65536;
  int32_t f = m % 65536;
  // Keeps the fraction non-negative by rounding n downwards. For m = -1.25, division gives n = -1
  // and f = -16384; this turns them into -2 and 49152, and -2 + 0.75 is again -1.25.
  if (f < 0) {
    --n;
    f += 65536;
  }
  arithmetic.overflow = false;
  const Fixed16 part = scale_ratio(v, f, 65536);
  return add_scaled_product(n, v, part);
}

Fixed16 fence_size(Fixed16 d, int32_t factor, Fixed16 shortfall) {
  // Two lower bounds, the larger of which wins: a fraction of the full extent 2d, and that extent
  // less a fixed shortfall. For d = 655360 (10pt), factor 901 and a shortfall of 5pt, a is 1310 *
  // 901 = 1180310 and b is 983040, so the fence is about 18pt. Dividing first truncates d / 500.
  const int64_t a = int64_t{d / 500} * factor;
  const int64_t b = 2 * int64_t{d} - shortfall;
  const int64_t v = a > b ? a : b;
  return static_cast<Fixed16>(v > DIMEN_LIMIT ? DIMEN_LIMIT : v < -DIMEN_LIMIT ? -DIMEN_LIMIT : v);
}

Pointer variable_delimiter(Pointer q, int s, Fixed16 v) {
  int best_font = EMPTY_FONT;
  int32_t best_char = 0;
  FontWord best_info;
  Fixed16 w = 0;
  bool large_attempt = false;
  int z = small_family(q);
  int32_t x = small_char(q);
  bool done = false;
  for (;;) {
    // Family and character both zero mean that no such variant is given, so the round is skipped.
    if (z != 0 || x != 0) {
      // Starts with the font of size s and steps towards the text size: for s = 32 the families z
      // + 32, z + 16 and z are tried.
      for (int zz = z + s; zz >= z && !done; zz -= 16) {
        const int g = family_font(zz);
        if (g == EMPTY_FONT) continue;
        int32_t y = x;
        const FontRecord& r = font_record(g);
        if (y < r.low_char || y > r.high_char) continue;
        for (;;) {
          const FontWord ci = glyph_info(g, y);
          if (!glyph_exists(ci)) break;
          // An extensible character can be built to the height needed, so it ends the search
          // whatever its own size.
          if (glyph_tag(ci) == runtime::mtr::TAG_EXTENSIBLE) {
            best_font = g;
            best_char = y;
            best_info = ci;
            done = true;
            break;
          }
          const Fixed16 u = height_plus_depth(g, y);
          // Keeps the largest glyph so far, so if none reaches v the biggest one found is still
          // used. An equal size does not replace an earlier find.
          if (u > w) {
            best_font = g;
            best_char = y;
            best_info = ci;
            w = u;
            if (u >= v) {
              done = true;
              break;
            }
          }
          if (glyph_tag(ci) != runtime::mtr::TAG_CHAIN) break;
          y = glyph_successor(ci);
        }
      }
    }
    if (done || large_attempt) break;
    // The second round repeats the search with the large variant; best_font and w carry over, so a
    // large glyph must beat the small ones already seen.
    large_attempt = true;
    z = large_family(q);
    x = large_char(q);
  }
  Pointer b;
  // The recipe test reads the chosen character's own info, in the chosen font.
  if (best_font != EMPTY_FONT && glyph_tag(best_info) == runtime::mtr::TAG_EXTENSIBLE) {
    const int f = best_font;
    b = make_empty_box();
    set_type(b, NODE_VBOX);
    const FontWord r = ext_recipe_of(f, best_info);
    const int top = r.byte(0), mid = r.byte(1), bot = r.byte(2), rep = r.byte(3);
    const FontWord rep_info = glyph_info(f, rep);
    set_width(b, clamp_dimen(int64_t{glyph_width(f, rep_info)} + glyph_italic(f, rep_info)));
    const int64_t u = height_plus_depth(f, rep);
    int64_t total = 0;
    if (bot != 0) total += height_plus_depth(f, bot);
    if (mid != 0) total += height_plus_depth(f, mid);
    if (top != 0) total += height_plus_depth(f, top);
    int64_t n = 0;
    if (u > 0 && total < v) {
      // Each repetition adds u, twice over when there is a middle piece.
      const int64_t step = mid != 0 ? 2 * u : u;
      // Rounds up to the fewest repetitions that reach v. With v = 30, fixed pieces of 12 and u =
      // 4 around a middle piece, the step is 8 and n is (18 + 7) / 8 = 3, for a total of 36.
      n = (int64_t{v} - total + step - 1) / step;
      // Each repetition allocates nodes, so a tiny piece and a huge v are stopped here before the
      // loops run.
      if (n > MATH_EXTENSIBLE_PIECES_MAX) stop_capacity(msg::CAP_EXTENSIBLE_PIECES, MATH_EXTENSIBLE_PIECES_MAX);
      total += n * step;
    }
    // Pieces are stacked from the bottom upwards, as stack_into_box puts each new one on top; the
    // same count on both sides keeps the middle piece centred among the repetitions.
    if (bot != 0) stack_into_box(b, f, bot);
    for (int64_t m = 0; m < n; ++m) stack_into_box(b, f, rep);
    if (mid != 0) {
      stack_into_box(b, f, mid);
      for (int64_t m = 0; m < n; ++m) stack_into_box(b, f, rep);
    }
    if (top != 0) stack_into_box(b, f, top);
    set_depth(b, clamp_dimen(total - height(b)));
  } else if (best_font != EMPTY_FONT) {
    b = char_box(best_font, best_char);
  } else {
    b = make_empty_box();
    set_width(b, dimen_par(DPAR_EMPTY_DELIMITER_SPACE));
  }
  // Centres the result on the axis of size s, the empty box included.
  set_shift(b, clamp_dimen(halve(clamp_dimen(int64_t{height(b)} - depth(b))) - int64_t{axis_height(s)}));
  return b;
}

Pointer field_to_box(Pointer p, int s) {
  Pointer q;
  switch (field_kind(p)) {
    case FIELD_MATH_CHAR: {
      const Pointer a = new_atom(ATOM_ORD);
      // The field is copied into a temporary atom, which math_to_hlist frees along with the rest
      // of its list. The field at p is unchanged.
      memory.words[nucleus(a)] = memory.words[p];
      q = math_to_hlist(a, s, false);
      break;
    }
    case FIELD_SUB_BOX:
      // The box is handed on, not copied, so the field and the caller refer to the same node.
      q = field_list(p);
      break;
    case FIELD_SUB_LIST:
      q = math_to_hlist(field_list(p), s, false);
      break;
    default:
      q = make_empty_box();
      break;
  }
  Pointer x;
  if (q == NULL_POINTER || is_char_node(q))
    x = pack_hbox(q, 0, SIZE_PLUS);
  else if (link(q) == NULL_POINTER && type(q) <= NODE_VBOX && shift(q) == 0)
    x = q;
  else
    x = pack_hbox(q, 0, SIZE_PLUS);
  q = list(x);
  // A lone character followed by a kern loses that kern, which is its italic correction. The box
  // has been packed already, so its width still includes the correction.
  if (q != NULL_POINTER && is_char_node(q)) {
    const Pointer r = link(q);
    if (r != NULL_POINTER && link(r) == NULL_POINTER && !is_char_node(r) && type(r) == NODE_KERN) {
      release_node(r, NODE_SMALL_SIZE);
      set_link(q, NULL_POINTER);
    }
  }
  return x;
}

Pointer math_to_hlist(Pointer mlist, int style, bool penalties) {
  // The whole state is copied, so a nested call gives its caller back the style, the penalty
  // setting and the last fetched character.
  const MathLayoutState saved = ml;
  ml.penalties = penalties;
  set_style(style);
  Pointer q = mlist;
  Pointer r = NULL_POINTER;
  // Starting as if after an operator makes a binary operator at the head of the list ordinary,
  // since it has no left operand.
  int r_type = ATOM_OP;
  Fixed16 max_h = 0, max_d = 0;
  // First pass.
  while (q != NULL_POINTER) {
    Fixed16 delta = 0;
    bool check_dimensions = true;  // the atom's translation is measured
    bool attach_scripts = true;    // its nucleus is translated and its scripts attached
    bool done_with_node = false;   // not an atom: nothing more to do here
    switch (type(q)) {
      case ATOM_BIN:
        if (r_type == ATOM_BIN || r_type == ATOM_OP || r_type == ATOM_REL || r_type == ATOM_OPEN ||
            r_type == ATOM_PUNCT || r_type == ATOM_LEFT) {
          set_type(q, ATOM_ORD);
          // q is not advanced, so the atom is taken again as an ordinary one and make_ord still
          // sees it.
          continue;
        }
        break;
      case ATOM_REL: case ATOM_CLOSE: case ATOM_PUNCT: case ATOM_RIGHT:
        // The binary operator just before has no right operand, so it is changed after the fact
        // through r.
        if (r_type == ATOM_BIN) set_type(r, ATOM_ORD);
        if (type(q) == ATOM_RIGHT) {
          // What follows a closing fence is spaced as after an opening one.
          r = q;
          r_type = ATOM_LEFT;
          set_style(style);
          q = link(q);
          continue;
        }
        break;
      case ATOM_LEFT:
        // Fences are neither translated nor measured here; their size depends on max_h and max_d,
        // known only after the whole pass.
        r = q;
        r_type = type(r);
        q = link(q);
        continue;
      case ATOM_FRACTION:
        make_fraction(q);
        attach_scripts = false;
        break;
      case ATOM_OP:
        delta = make_op(q);
        if (subtype(q) == ATOM_OP_LIMITS) attach_scripts = false;
        break;
      case ATOM_ORD:
        make_ord(q);
        break;
      case ATOM_OPEN: case ATOM_INNER:
        break;
      case ATOM_RADICAL: make_radical(q); break;
      case ATOM_OVER: make_over(q); break;
      case ATOM_UNDER: make_under(q); break;
      case ATOM_ACCENT: make_math_accent(q); break;
      case ATOM_VCENTER: make_vcenter(q); break;
      case NODE_STYLE:
        set_style(subtype(q));
        done_with_node = true;
        break;
      case NODE_CHOICE: {
        Pointer p = NULL_POINTER;
        // Halving the style drops the cramped bit: styles 4 and 5 both give 2, the script list.
        const int c = ml.cur_style / 2;
        const Pointer lists[4] = {display_list(q), text_list(q), script_list(q), scriptscript_list(q)};
        for (int k = 0; k < 4; ++k)
          if (k == c) p = lists[k]; else release_node_list(lists[k]);
        // The node becomes a style node for the style already in force, and the chosen list is
        // spliced in after it. The pass then runs on into that list, whose items are translated
        // like the others.
        set_type(q, NODE_STYLE);
        set_subtype(q, ml.cur_style);
        set_width(q, 0);
        set_depth(q, 0);
        if (p != NULL_POINTER) {
          const Pointer z = link(q);
          set_link(q, p);
          while (link(p) != NULL_POINTER) p = link(p);
          set_link(p, z);
        }
        done_with_node = true;
        break;
      }
      case NODE_INSERT: case NODE_MARK: case NODE_ADJUST: case NODE_EXTENSION:
      case NODE_PENALTY: case NODE_DISCRETIONARY:
        done_with_node = true;
        break;
      case NODE_RULE:
        if (height(q) > max_h) max_h = height(q);
        if (depth(q) > max_d) max_d = depth(q);
        done_with_node = true;
        break;
      case NODE_GLUE: {
        if (subtype(q) == NODE_GLUE_MATH_UNITS) {
          const Pointer x = glue_spec(q);
          const Pointer y = math_glue(x, ml.cur_mu);
          // The converted spec replaces the old one in this item, so the item's reference to the
          // old one is given up.
          glue_spec_release(x);
          set_glue_spec(q, y);
          set_subtype(q, NODE_GLUE_NORMAL);
        } else if (ml.cur_size != MATH_TEXT_SIZE && subtype(q) == NODE_GLUE_COND_MATH) {
          // In script sizes this conditional item cancels the glue or kern right after it; the
          // item itself stays in the list.
          const Pointer p = link(q);
          if (p != NULL_POINTER && (type(p) == NODE_GLUE || type(p) == NODE_KERN)) {
            set_link(q, link(p));
            set_link(p, NULL_POINTER);
            release_node_list(p);
          }
        }
        done_with_node = true;
        break;
      }
      case NODE_KERN:
        if (subtype(q) == NODE_KERN_MATH) {
          set_width(q, math_units_to_points(width(q), ml.cur_mu));
          set_subtype(q, NODE_KERN_FONT);
        }
        done_with_node = true;
        break;
      default:
        stop_internal(msg::WHERE_MATH_LIST);
    }
    if (done_with_node) {
      q = link(q);
      continue;
    }
    if (attach_scripts) {
      Pointer p = NULL_POINTER;
      switch (field_kind(nucleus(q))) {
        case FIELD_MATH_CHAR:
        case FIELD_MATH_TEXT_CHAR: {
          fetch(nucleus(q));
          if (glyph_exists(ml.fetched_info)) {
            delta = glyph_italic(ml.fetched_font, ml.fetched_info);
            p = make_char_node(ml.fetched_font, ml.fetched_char);
            if (field_kind(nucleus(q)) == FIELD_MATH_TEXT_CHAR &&
                font_param(ml.fetched_font, runtime::mtr::PARAM_SPACE) != 0)
              delta = 0;
            // With no subscript the italic correction becomes a kern at once. With one it stays in
            // delta, and make_scripts applies it to a superscript only.
            if (field_kind(subscript(q)) == FIELD_EMPTY && delta != 0) {
              set_link(p, make_kern(delta));
              delta = 0;
            }
          }
          break;
        }
        case FIELD_EMPTY:
          break;
        case FIELD_SUB_BOX:
          p = field_list(nucleus(q));
          break;
        case FIELD_SUB_LIST: {
          const Pointer h = math_to_hlist(field_list(nucleus(q)), ml.cur_style, false);
          p = pack_hbox(h, 0, SIZE_PLUS);
          break;
        }
        default:
          stop_internal(msg::WHERE_MATH_LIST);
      }
      set_new_hlist(q, p);
      if (field_kind(subscript(q)) != FIELD_EMPTY || field_kind(superscript(q)) != FIELD_EMPTY)
        make_scripts(q, delta);
    }
    if (check_dimensions) {
      // A throwaway box measures the translation; its list is detached before the node is freed,
      // as the second pass still needs it.
      const Pointer z = pack_hbox(new_hlist(q), 0, SIZE_PLUS);
      if (height(z) > max_h) max_h = height(z);
      if (depth(z) > max_d) max_d = depth(z);
      set_list(z, NULL_POINTER);
      release_node(z, NODE_BOX_SIZE);
    }
    r = q;
    r_type = type(r);
    q = link(q);
  }
  // A binary operator at the end of the list has no right operand either.
  if (r_type == ATOM_BIN) set_type(r, ATOM_ORD);
  // Second pass: spacing and penalties.
  const Pointer head = LOC_SCRATCH_HEAD;
  // The scratch head is shared, so its old link is kept and put back before returning.
  const Pointer saved_head_link = link(head);
  Pointer p = head;
  set_link(p, NULL_POINTER);
  q = mlist;
  // Zero means that no atom has come yet, so no spacing goes before the first one.
  r_type = 0;
  // The first pass may have ended in another style. Starting again here and replaying the style
  // nodes gives each atom the style it was translated in.
  set_style(style);
  while (q != NULL_POINTER) {
    int t = ATOM_ORD;
    // Must match the size the atom was allocated with, because release_node is given it below; the
    // kinds with other sizes set their own.
    int s = NODE_ATOM_SIZE;
    int32_t pen = 10000;
    bool is_atom = true;
    switch (type(q)) {
      case ATOM_OP: case ATOM_OPEN: case ATOM_CLOSE: case ATOM_PUNCT: case ATOM_INNER:
        t = type(q);
        break;
      case ATOM_BIN:
        t = ATOM_BIN;
        pen = int_par(IPAR_BINARY_OP_BREAK_PENALTY);
        break;
      case ATOM_REL:
        t = ATOM_REL;
        pen = int_par(IPAR_RELATION_BREAK_PENALTY);
        break;
      case ATOM_ORD: case ATOM_VCENTER: case ATOM_OVER: case ATOM_UNDER:
        break;
      case ATOM_RADICAL: case ATOM_ACCENT:
        s = NODE_RADICAL_SIZE;
        break;
      case ATOM_FRACTION:
        t = ATOM_INNER;
        s = NODE_FRACTION_SIZE;
        break;
      case ATOM_LEFT: case ATOM_RIGHT:
        t = make_left_right(q, style, max_d, max_h);
        break;
      case NODE_STYLE: {
        set_style(subtype(q));
        const Pointer next = link(q);
        release_node(q, NODE_STYLE_SIZE);
        q = next;
        continue;
      }
      default:
        is_atom = false;
        break;
    }
    if (!is_atom) {
      // Items that are not atoms keep their place.
      set_link(p, q);
      // r_type is left alone, so the spacing between two atoms is still chosen when a kern or
      // similar item stands between them, and goes after that item.
      p = q;
      q = link(q);
      set_link(p, NULL_POINTER);
      continue;
    }
    if (r_type > 0) {
      const int d = spacing_digit(r_type, t);
      int x = 0;
      // Digits 1, 3 and 4 ask for thin, medium and thick space in display and text styles only;
      // digit 2 asks for thin space in every style.
      if (d == '1' || d == '3' || d == '4') {
        if (ml.cur_style < 4) x = d == '1' ? GPAR_MATH_THIN : d == '3' ? GPAR_MATH_MEDIUM : GPAR_MATH_THICK;
      } else if (d == '2') {
        x = GPAR_MATH_THIN;
      } else if (d != '0') {
        stop_internal(msg::WHERE_MATH_SPACING);
      }
      if (x != 0) {
        const Pointer y = math_glue(glue_par(x), ml.cur_mu);
        const Pointer z = make_glue(y);
        // The glue item keeps its own reference, so the one held since math_glue made the spec is
        // given up here.
        glue_spec_release(y);
        set_subtype(z, x + 1);
        set_link(p, z);
        p = z;
      }
    }
    if (new_hlist(q) != NULL_POINTER) {
      set_link(p, new_hlist(q));
      do p = link(p); while (link(p) != NULL_POINTER);
    }
    if (ml.penalties && link(q) != NULL_POINTER && pen < 10000) {
      // r_type is only borrowed for this test and is set again below. No break penalty goes before
      // an explicit penalty or a relation, so two relations in a row are not separated.
      r_type = type(link(q));
      if (r_type != NODE_PENALTY && r_type != ATOM_REL) {
        const Pointer z = make_penalty(pen);
        set_link(p, z);
        p = z;
      }
    }
    // The atom after a right fence is spaced as if it followed an opening one, in step with the
    // first pass.
    if (type(q) == ATOM_RIGHT) t = ATOM_OPEN;
    r_type = t;
    const Pointer next = link(q);
    release_node(q, s);
    q = next;
  }
  const Pointer result = link(head);
  set_link(head, saved_head_link);
  // Restored after the last use of style and penalties; the result is already held in a local.
  ml = saved;
  return result;
}

}  // namespace zav
