// Digitizing and filling cycles: a closed curve is cut into pieces that each travel within one
// octant of directions, each piece is brought into the first-octant frame (both coordinates
// non-decreasing, slope at most 1), key points may be rounded to the grid, and every octant
// run is digitized exactly into unit moves that become edges of the current image.
//
// A cycle spec is a ring of knots in octant-frame coordinates. Inside a run a knot's out_type
// is the octant code of the cubic that follows and its in_type the serial number (1 .. 255,
// wrapping) of the source segment the cubic before it came from. A knot whose out_type is
// KNOT_ENDPOINT ends a run; the knot after it starts the next run: its in_type is
// KNOT_ENDPOINT and its in_x holds the run's octant code. A knot with both types KNOT_ENDPOINT
// is a run of no length through an octant that the curve turns past at a corner. The out_y
// of an end knot and the in_y of a start knot hold 1 when the boundary is diagonal, 0 when it
// is parallel to an axis. The cycle spec starts at a start knot.
#pragma once
#include <cstdint>

#include "fontengine/arithmetic.h"
#include "fontengine/memory.h"
#include "fontengine/sizes.h"
#include "fontengine/string_pool.h"

namespace vl {

// Octant codes: 1 + (1 if x is negated) + (2 if y is negated) + (4 if x and y are exchanged).
constexpr int OCTANT_FIRST = 1;
constexpr int OCTANT_SECOND = 5;
constexpr int OCTANT_THIRD = 6;
constexpr int OCTANT_FOURTH = 2;
constexpr int OCTANT_FIFTH = 4;
constexpr int OCTANT_SIXTH = 8;
constexpr int OCTANT_SEVENTH = 7;
constexpr int OCTANT_EIGHTH = 3;
constexpr int OCTANT_NEGATE_X = 1;
constexpr int OCTANT_NEGATE_Y = 2;
constexpr int OCTANT_EXCHANGE = 4;

// The position 1 .. 8 of each code counter-clockwise from the positive x axis (index 0 unused).
constexpr int OCTANT_POSITION[9] = {0, 1, 4, 8, 5, 2, 3, 7, 6};
// The code at each position 1 .. 8.
constexpr int OCTANT_AT_POSITION[9] = {0, 1, 5, 6, 2, 4, 8, 7, 3};

// The corrections by code that decide on which side of a lattice point a curve passes, so that
// digitizing is symmetric under the octant transformations.
constexpr int CORR_X[9] = {0, 0, 1, -1, 0, 0, -1, 1, 0};
constexpr int CORR_Y[9] = {0, 0, 0, 1, 1, 0, 1, 0, 1};
constexpr int CORR_XY[9] = {0, 0, 1, 0, 1, 1, 0, 1, 0};

inline bool negates_x(int code) { return ((code - 1) & OCTANT_NEGATE_X) != 0; }
inline bool negates_y(int code) { return ((code - 1) & OCTANT_NEGATE_Y) != 0; }
inline bool exchanges(int code) { return ((code - 1) & OCTANT_EXCHANGE) != 0; }

// A point into the frame of `code` and back. Frame coordinates may reach twice the largest
// coordinate, so they are formed in 64 bits; the cycle spec's coordinates are clamped to keep them
// within 32 bits.
void to_octant_frame(int code, int32_t& x, int32_t& y);
void from_octant_frame(int code, int32_t& x, int32_t& y);
// The sign changes between the frames of two codes of the same exchange state.
void change_octant(int32_t& x, int32_t& y, int from, int to);

// The state of digitizing.
struct DigitizingState {
  int32_t turn_count = 0;            // full counter-clockwise turns of the last spec made
  int32_t coord_limit = 0;           // largest coordinate magnitude of the last spec made
  bool reverse_turns = false;        // corners of unclear sense turn clockwise
  int32_t round_before[ROUNDING_TABLE_SIZE + 1] = {};  // rounding table: the values found
  int32_t round_after[ROUNDING_TABLE_SIZE + 1] = {};   // the values they are moved to
  Pointer round_node[ROUNDING_TABLE_SIZE + 1] = {};    // the knots they belong to
  int32_t round_count = 0;           // entries in use
  int32_t round_high_water = 0;      // the most entries ever used (statistics)
  int32_t round_grain = FIXED_ONE;   // the rounding grain
  // The edges of the pen that grid rounding allows for, set by the drawing code (all 0 for the
  // null pen), and whether the curve is drawn on both sides.
  Fixed16 pen_west = 0;
  Fixed16 pen_east = 0;
  Fixed16 pen_south = 0;
  Fixed16 pen_north = 0;
  // The pen's extremes across the diagonals, for rounding where the curve runs diagonally: the
  // largest and smallest x - y and x + y of its vertices.
  int32_t pen_max_diff = 0;
  int32_t pen_min_diff = 0;
  int32_t pen_max_sum = 0;
  int32_t pen_min_sum = 0;
  bool double_path = false;
};
extern DigitizingState digitizing;

void init_digitizing();

// The cycle spec made from the cyclic curve h (whose knots are used up). Coordinates beyond
// 2^28 - 32768 - 1 - safety_margin are clamped with an error. tracing > 0 shows the curve and
// the cycle spec. Returns null when every point of the curve coincides (nothing to fill).
Pointer make_cycle_spec(Pointer h, int32_t safety_margin, int32_t tracing);

// Adds the edges of spec h to the current image with the current weight; releases h.
void fill_cycle_spec(Pointer h);

// Appends the moves of one cubic, non-decreasing in both coordinates of the first-octant frame.
void digitize_cubic(int32_t x0, int32_t x1, int32_t x2, int32_t x3, int32_t y0, int32_t y1,
                    int32_t y2, int32_t y3, int32_t xi, int32_t eta);

// Cuts the cubic from p to its successor at t (de Casteljau); returns the new knot, which keeps
// p's out_type and the successor's in_type.
Pointer split_cubic(Pointer p, Fraction28 t);

// Removes isolated jogs from moves[b .. t].
void smooth_move_table(int32_t b, int32_t t);

// The nearest value to b that is congruent to -o modulo the rounding grain (the larger when
// two are equally near), and the compromise of two pen edges.
int32_t nearest_grid_value(int32_t b, int32_t o);
int32_t grid_compromise(int32_t u, int32_t v);

// Fills the cyclic curve h (left as it was) into the current image with weight w: the whole
// way from a curve to edges.
void fill_cycle(Pointer h, int32_t w);

// The number of counter-clockwise turns of the cyclic curve h (left as it was). It is counted
// on a copy scaled down by 8, which has the same turns, so no coordinate overflows.
int32_t turning_number(Pointer h);

// Diagnostics.
void put_octant_name(int code);  // the direction the octant of `code` goes
void trace_cycle_spec(Pointer h, StrNumber s);
// Shows where spec h goes through octants the wrong way, then reports error s.
void print_odd_cycle(Pointer h, StrNumber s);

}  // namespace vl
