// Pens: convex polygons whose vertices are kept by octant (the offsets). A pen is made from a
// convex cycle or as the polygon of an ellipse, turned back into a cycle, asked for the vertex
// that touches in a direction, and drawn along a curve by filling the envelope that it sweeps.
//
// A pen node has PEN_NODE_SIZE words: word 0's info holds the references beyond the first
// (null: one) and its link 1 when the pen came from a cycle of more than one knot; word k
// (k = octant code 1 .. 8) holds in info the offset count of that octant minus one and in
// link its first offset; word 9 the largest magnitude of a vertex coordinate. Offsets are
// COORDINATE_NODE_SIZE nodes (info: previous, link: next, then x and y) holding the vertex in
// the octant's frame; the offsets of one octant form a ring traversed in the direction of
// rising slope: w_0 (the first) .. w_n and one more, w_{n+1}. Copies of border vertices make
// the edge from w_0 to w_1 flat and the one from w_n to w_{n+1} steep in the frame, so that the
// offset for any direction of the octant is one of w_1 .. w_n. LOC_POINT_PEN is the pen of the
// single point (0, 0) and is never released.
#pragma once
#include <cstdint>

#include "fontengine/arithmetic.h"
#include "fontengine/memory.h"
#include "fontengine/sizes.h"
#include "fontengine/string_pool.h"

namespace vl {

constexpr int32_t PEN_MAX_WORD = 9;  // the word of the largest vertex coordinate
// Vertices must stay below this in magnitude, so that a pen added to a curve stays in range.
constexpr int32_t PEN_COORD_LIMIT = F28_ONE - 32768;

// Pen fields.
inline int32_t pen_references(Pointer p) { return info(p); }
inline void set_pen_references(Pointer p, int32_t v) { set_info(p, v); }
inline bool pen_from_many_knots(Pointer p) { return link(p) != 0; }
inline int32_t pen_offset_count(Pointer p, int code) { return info(p + code); }  // n_k
inline void set_pen_offset_count(Pointer p, int code, int32_t n) { set_info(p + code, n); }
inline Pointer pen_first_offset(Pointer p, int code) { return link(p + code); }
inline void set_pen_first_offset(Pointer p, int code, Pointer w) { set_link(p + code, w); }
inline int32_t pen_max_coord(Pointer p) { return word_int(p + PEN_MAX_WORD); }
inline void set_pen_max_coord(Pointer p, int32_t v) { set_word_int(p + PEN_MAX_WORD, v); }

// Offset (coordinate node) fields.
inline Pointer offset_prev(Pointer w) { return info(w); }
inline void set_offset_prev(Pointer w, Pointer v) { set_info(w, v); }
inline Pointer offset_next(Pointer w) { return link(w); }
inline void set_offset_next(Pointer w, Pointer v) { set_link(w, v); }
inline int32_t offset_x(Pointer w) { return word_int(w + 1); }
inline void set_offset_x(Pointer w, int32_t v) { set_word_int(w + 1, v); }
inline int32_t offset_y(Pointer w) { return word_int(w + 2); }
inline void set_offset_y(Pointer w, int32_t v) { set_word_int(w + 2, v); }

// The state of pen making and envelope filling.
struct PensState {
  Pointer cur_pen = LOC_POINT_PEN;  // the pen that fill_pen_envelope draws with
  Fixed16 found_x = 0;              // the vertex found by find_pen_offset
  Fixed16 found_y = 0;
};
extern PensState pens;

void init_pens();

// A knot at (x, y) with both sides explicit and both control points at the knot.
Pointer point_knot(Fixed16 x, Fixed16 y);

// A new pen (one reference) from the convex counter-clockwise cycle h, whose knots are left
// to the caller. Repeated vertices count once. A cycle that is not convex, or whose
// coordinates reach PEN_COORD_LIMIT, is reported as an error and gives LOC_POINT_PEN. An
// octant of MAX_PEN_OFFSETS edges or more stops the run with the capacity error.
Pointer pen_from_cycle(Pointer h);

// A cycle of point knots through the pen's vertices, counter-clockwise from the first octant.
Pointer pen_to_path(Pointer p);

// Sets pens.found_x/found_y to the vertex of pen p that lies farthest to the right of the
// direction (x, y); (0, 0) for the direction (0, 0).
void find_pen_offset(Fixed16 x, Fixed16 y, Pointer p);

// The polygon (a cycle of point knots, symmetric about the origin) that stands for the
// ellipse of diameters major and minor turned by theta, on the half-pixel lattice: the edges
// of its box, their corners cut by tangents of the ellipse as long as a cut clears a lattice
// step; the caller makes it a pen with pen_from_cycle. INT_DIAGONAL_CORRECTION shrinks
// diagonal edges.
Pointer ellipse_polygon(Fixed16 major, Fixed16 minor, Angle20 theta);

// References: a copy of a pen value adds one; dropping one releases the pen when none is left
// (LOC_POINT_PEN is never released).
void add_pen_reference(Pointer p);
void drop_pen_reference(Pointer p);
// Releases every offset and the pen node itself.
void release_pen(Pointer p);

// Makes p the current pen and tells grid rounding where its edges are (the first offsets of
// the second and seventh octants give east and west, of the fourth and first north and
// south), and whether the curve is drawn on both sides.
void set_current_pen(Pointer p, bool double_path);

// Adds to the current picture, with the current weight, the envelope of the current pen (set
// with set_current_pen) moved along the cycle spec (made by make_cycle_spec with the pen's largest coordinate as safety
// margin); releases the cycle specification.
void fill_pen_envelope(Pointer spec);

// The whole way from a curve to the edges of its stroke with pen p and weight w; h is left as
// it was. A contour (a cycle that is filled as it is drawn) adds the envelope of the cycle
// alone; otherwise the curve is drawn on both sides: an open curve there and back, a cycle
// together with its reverse, and a curve of one point gives the pen itself there. An open
// curve given as a contour adds nothing (the statement reports that). Where a curve drawn on
// both sides turns more tightly than the pen is wide, every pixel that the pen surely passed
// over gets the weight w, even where the envelopes of the two sides would cancel.
void stroke_path(Pointer h, Pointer p, int32_t w, bool contour);

// Shows the pen's vertices as a headed diagnostic.
void trace_pen(Pointer p, StrNumber s, bool new_line);

}  // namespace vl
